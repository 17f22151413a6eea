/*
 * Wraps one engine transaction handle per Transaction. StartTransaction or StartReserving opens
 * it, with a parameter buffer chosen by kind or by the tables to lock. Commit, Rollback and
 * RollbackQuietly end it after closing every Query attached to it. Each Transaction registers as a
 * listener on its Database, so a closing connection rolls it back, and it unregisters in the
 * destructor. OwnTransaction is a scope guard that starts a transaction only when none is active
 * and ends only the one it started.
 */
#include "database/firebird/transaction.h"

#include <algorithm>

#include "database/firebird/fb_api.h"
#include "database/firebird/query.h"

namespace korvel::fb {

using namespace detail;

Transaction::Transaction(Database& db, TxKind kind) : db_(db), kind_(kind) { db_.AddListener(this); }

Transaction::~Transaction() {
    // Uncommitted work is rolled back quietly, so destroying an active Transaction never throws.
    RollbackQuietly();
    db_.RemoveListener(this);
}

void Transaction::StartTransaction() {
    if (tra_) throw DataAccessError("transaction is already active");
    if (!db_.Connected()) throw DataAccessError("database is not connected: " + db_.DatabaseName());
    tra_ = Call([&](auto* st) {
        Owned<Firebird::IXpbBuilder> tpb(Util()->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0));
        // ReadCommitted reads the newest committed record versions; any other kind uses snapshot
        // (concurrency) isolation. Both kinds fail at once on a lock conflict instead of waiting.
        if (kind_ == TxKind::ReadCommitted) {
            tpb->insertTag(st, isc_tpb_read_committed);
            tpb->insertTag(st, isc_tpb_rec_version);
        } else {
            tpb->insertTag(st, isc_tpb_concurrency);
        }
        tpb->insertTag(st, isc_tpb_nowait);
        return db_.Attachment()->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
    });
}

void Transaction::StartReserving(const std::vector<std::string>& tables, int waitSeconds) {
    if (tra_) throw DataAccessError("transaction is already active");
    if (!db_.Connected()) throw DataAccessError("database is not connected: " + db_.DatabaseName());
    tra_ = Call([&](auto* st) {
        Owned<Firebird::IXpbBuilder> tpb(Util()->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0));
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
        // Unlike StartTransaction, this waits up to waitSeconds for locks. Each listed table is
        // reserved for protected writing; for example, {"A","B"} adds lock_write A, protected,
        // lock_write B, protected.
        tpb->insertTag(st, isc_tpb_wait);
        tpb->insertInt(st, isc_tpb_lock_timeout, waitSeconds);
        for (const auto& table : tables) {
            tpb->insertString(st, isc_tpb_lock_write, table.c_str());
            tpb->insertTag(st, isc_tpb_protected);
        }
        return db_.Attachment()->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
    });
}

void Transaction::Commit() {
    if (!tra_) throw DataAccessError("commit without an active transaction");
    // Open cursors are closed before the commit. If commit throws, tra_ stays set and the
    // transaction still counts as active.
    CloseQueries();
    Call([&](auto* st) { tra_->commit(st); });
    tra_ = nullptr;
}

void Transaction::Rollback() {
    if (!tra_) throw DataAccessError("rollback without an active transaction");
    CloseQueries();
    Call([&](auto* st) { tra_->rollback(st); });
    tra_ = nullptr;
}

void Transaction::RollbackQuietly() noexcept {
    if (!tra_) return;
    CloseQueries();
    try {
        Call([&](auto* st) { tra_->rollback(st); });
        tra_ = nullptr;
    } catch (...) {
        // When rollback fails, the handle is released instead, so the transaction counts as ended
        // either way.
        tra_->release();
        tra_ = nullptr;
    }
}

void Transaction::ConnectionClosing() noexcept { RollbackQuietly(); }

void Transaction::Attach(Query* q) {
    // A query already in the list is not added a second time.
    if (std::find(queries_.begin(), queries_.end(), q) == queries_.end()) queries_.push_back(q);
}

void Transaction::Detach(Query* q) { queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end()); }

void Transaction::CloseQueries() noexcept {
    // The loop runs over a copy so it stays valid if CloseQuietly changes queries_.
    auto copy = queries_;
    for (auto* q : copy) q->CloseQuietly();
}

OwnTransaction::OwnTransaction(Transaction& tx) : tx_(tx) {
    // An active transaction is joined without being taken over; started_ records whether this
    // guard owns it.
    if (!tx_.InTransaction()) {
        tx_.StartTransaction();
        started_ = true;
    }
}

OwnTransaction::~OwnTransaction() {
    if (started_ && tx_.InTransaction()) tx_.RollbackQuietly();
}

void OwnTransaction::Commit() {
    if (started_ && tx_.InTransaction()) tx_.Commit();
    // started_ is cleared even when nothing was committed, so the destructor and later calls leave
    // the transaction alone.
    started_ = false;
}

void OwnTransaction::Rollback() {
    if (started_ && tx_.InTransaction()) tx_.Rollback();
    started_ = false;
}

}  // namespace korvel::fb
