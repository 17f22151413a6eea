#pragma once
// A transaction component bound to one connection. It can be started and
// ended many times; each start uses the component's parameter list.
#include <string>
#include <vector>

#include "database/firebird/database.h"

namespace Firebird {
class ITransaction;
}

namespace korvel::fb {

enum class TxKind {
    ReadCommitted,  // "read_committed", "rec_version", "nowait"
    Concurrency,    // "concurrency", "nowait" (snapshot)
};

class Query;

class Transaction : private Database::Listener {
public:
    Transaction(Database& db, TxKind kind);
    ~Transaction() override;  // rolls back when still active; never throws
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void StartTransaction();  // throws DatabaseError; the connection must be open
    // Starts it with `tables` reserved for protected writing: others read
    // them meanwhile, and writers that reserve them too take turns, each
    // waiting up to `waitSeconds` for the one before to end (then
    // DatabaseError, lock time-out). For work that must never interleave with
    // the same work of another program, and that every writer of those tables
    // runs this way.
    void StartReserving(const std::vector<std::string>& tables, int waitSeconds);
    void Commit();
    void Rollback();
    // Rolls back and swallows every failure (after a lost connection).
    void RollbackQuietly() noexcept;
    bool InTransaction() const { return tra_ != nullptr; }

    Database& DB() const { return db_; }
    Firebird::ITransaction* Handle() const { return tra_; }

    // Queries bound to this transaction close their cursors before it ends.
    void Attach(Query* q);
    void Detach(Query* q);

private:
    void ConnectionClosing() noexcept override;
    void CloseQueries() noexcept;

    Database& db_;
    TxKind kind_;
    Firebird::ITransaction* tra_ = nullptr;
    std::vector<Query*> queries_;
};

// Starts `tx` when it is not active and, at the end, commits (or on failure
// rolls back) only what it started: the rule every operation follows.
class OwnTransaction {
public:
    explicit OwnTransaction(Transaction& tx);
    ~OwnTransaction();  // rolls back what it started and was not committed
    OwnTransaction(const OwnTransaction&) = delete;
    OwnTransaction& operator=(const OwnTransaction&) = delete;

    bool Started() const { return started_; }
    void Commit();    // commits only when started here
    void Rollback();  // rolls back only when started here

private:
    Transaction& tx_;
    bool started_ = false;
};

}  // namespace korvel::fb
