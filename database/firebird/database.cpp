/*
 * Keeps one connection to a Firebird database: its name and a list of "key=value" parameters, from
 * which Connect and CreateDatabase build the engine's connection block. The attachment pointer
 * alone marks the connected state. Every path that ends it (Disconnect, DropDatabase, ForceClose
 * and the destructor) first tells the registered listeners, so bound queries let go of their
 * handles. Two free helpers split a server connection string and end the program without unloading
 * the engine.
 */
#include "database/firebird/database.h"

#include <algorithm>

#include <unistd.h>

#include <cstdio>

#include "database/firebird/fb_api.h"
#include "platform/ini_file.h"

namespace korvel::fb {

using namespace detail;

Database::Database() = default;

// A destructor must not throw, so when the engine refuses the detach, the client side is released
// instead.
Database::~Database() {
    if (!attachment_) return;
    NotifyClosing();
    try {
        Call([&](auto* st) { attachment_->detach(st); });
        attachment_ = nullptr;
    } catch (...) {
        ForceClose();
    }
}

// Replaces the whole list, and a role is listed only when one is given. The dialect is set too,
// since BuildDpb always sends it.
void Database::SetParams(const ConnectParams& p) {
    params_.clear();
    params_.push_back("user_name=" + p.user);
    params_.push_back("password=" + p.password);
    params_.push_back("lc_ctype=" + p.lcCtype);
    if (!p.role.empty()) params_.push_back("sql_role_name=" + p.role);
    SqlDialect = p.dialect;
}

// The first entry whose trimmed key matches, ignoring case, wins, and its value after '=' is taken
// as it is. A missing key gives an empty string, which BuildDpb leaves out.
std::string Database::ParamValue(const std::string& key) const {
    for (const auto& p : params_) {
        auto eq = p.find('=');
        if (eq != std::string::npos && SameTextAscii(TrimAscii(p.substr(0, eq)), key)) return p.substr(eq + 1);
    }
    return {};
}

namespace {
Owned<Firebird::IXpbBuilder> BuildDpb(const std::string& user, const std::string& password,
                                      const std::string& lcCtype, const std::string& role, int dialect) {
    return Call([&](auto* st) {
        Owned<Firebird::IXpbBuilder> dpb(Util()->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0));
        if (!user.empty()) dpb->insertString(st, isc_dpb_user_name, user.c_str());
        if (!password.empty()) dpb->insertString(st, isc_dpb_password, password.c_str());
        if (!lcCtype.empty()) dpb->insertString(st, isc_dpb_lc_ctype, lcCtype.c_str());
        if (!role.empty()) dpb->insertString(st, isc_dpb_sql_role_name, role.c_str());
        // The name and the strings above are UTF-8, whatever the locale says.
        dpb->insertTag(st, isc_dpb_utf8_filename);
        dpb->insertInt(st, isc_dpb_sql_dialect, dialect);
        return dpb;
    });
}
}  // namespace

void Database::Connect() {
    if (attachment_) return;
    // Keeps the stop-signal hand-back in scope for the attach, whether it succeeds or throws.
    HandBackStopSignals handBack;
    auto dpb = BuildDpb(ParamValue("user_name"), ParamValue("password"), ParamValue("lc_ctype"),
                        ParamValue("sql_role_name"), SqlDialect);
    attachment_ = Call([&](auto* st) {
        Ref<Firebird::IProvider> prov(Master()->getDispatcher());
        return prov->attachDatabase(st, name_.c_str(), dpb->getBufferLength(st), dpb->getBuffer(st));
    });
}

void Database::CreateDatabase(int pageSize, const std::string& defaultCharset) {
    if (attachment_) return;
    HandBackStopSignals handBack;
    auto dpb = BuildDpb(ParamValue("user_name"), ParamValue("password"), ParamValue("lc_ctype"),
                        ParamValue("sql_role_name"), SqlDialect);
    Call([&](auto* st) {
        // Page size and default character set apply only when creating, so they are added to the
        // same block here.
        dpb->insertInt(st, isc_dpb_page_size, pageSize);
        if (!defaultCharset.empty()) dpb->insertString(st, isc_dpb_set_db_charset, defaultCharset.c_str());
        return 0;
    });
    attachment_ = Call([&](auto* st) {
        Ref<Firebird::IProvider> prov(Master()->getDispatcher());
        return prov->createDatabase(st, name_.c_str(), dpb->getBufferLength(st), dpb->getBuffer(st));
    });
}

void Database::Disconnect() {
    if (!attachment_) return;
    NotifyClosing();
    // A refused detach throws before the pointer is cleared, so Connected stays true and
    // ForceClose can still drop it.
    Call([&](auto* st) { attachment_->detach(st); });
    attachment_ = nullptr;
}

void Database::ForceClose() noexcept {
    if (!attachment_) return;
    NotifyClosing();
    // Releasing without detach frees the client side; a dead server cannot
    // be asked anything any more.
    attachment_->release();
    attachment_ = nullptr;
}

void Database::DropDatabase() {
    // A drop needs an attachment, so an unconnected component connects first; the drop then ends
    // the attachment.
    if (!attachment_) Connect();
    NotifyClosing();
    Call([&](auto* st) { attachment_->dropDatabase(st); });
    attachment_ = nullptr;
}

void Database::AddListener(Listener* l) { listeners_.push_back(l); }

void Database::RemoveListener(Listener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void Database::NotifyClosing() noexcept {
    // Iterates a copy, since a listener may remove itself while being told.
    auto copy = listeners_;
    for (auto* l : copy) l->ConnectionClosing();
}

// "srv/3050:/data/a.fdb" gives host "srv/3050" and path "/data/a.fdb". A name with no colon, a
// colon first or last, or a port that is empty or not all digits gives false and leaves host and
// path untouched.
bool SplitConnectionString(const std::string& name, std::string& host, std::string& path) {
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) return false;
    const std::string server = name.substr(0, colon);
    const std::size_t slash = server.find('/');
    if (slash != std::string::npos) {
        // host/port: one slash, a host before it and only digits after it
        const std::string port = server.substr(slash + 1);
        if (slash == 0 || port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
    }
    host = server;
    path = name.substr(colon + 1);
    return true;
}

void EndProgram(int code) noexcept {
    // _exit skips exit handlers and static destructors, so the C output streams are flushed here
    // first.
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace korvel::fb
