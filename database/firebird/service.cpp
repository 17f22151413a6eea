/*
 * Drives the engine's service manager. ServiceManager attaches once with a parameter buffer built
 * from the login. Validate, Backup and Restore each call Attach first, start one service action
 * with its own buffer, and then ReadLines polls the same handle for isc_info_svc_line output until
 * none is left. ReadServiceLines parses one reply buffer and works only on the bytes it is given,
 * not on the handle. The handle in service_ is shared by every call and is given up only in the
 * destructor.
 */
#include "database/firebird/service.h"

#include <ibase.h>

#include "database/firebird/fb_api.h"

namespace korvel::fb {

using namespace detail;

ServiceManager::ServiceManager(ServiceLogin login) : login_(std::move(login)) {}

ServiceManager::~ServiceManager() {
    auto* svc = static_cast<Firebird::IService*>(service_);
    if (!svc) return;
    // If detach throws, the destructor swallows the error and releases the handle instead, so
    // destruction never propagates an exception.
    try {
        Call([&](auto* st) { svc->detach(st); });
    } catch (...) {
        svc->release();
    }
}

void ServiceManager::Attach() {
    // Attach does nothing when a handle is already held, so each action method can call it every
    // time.
    if (service_) return;
    HandBackStopSignals handBack;
    // An empty server gives "service_mgr", the local engine. "host" gives "host:service_mgr" and
    // "host/port" gives "host/port:service_mgr".
    std::string name = login_.server.empty() ? "service_mgr" : login_.server + ":service_mgr";
    service_ = Call([&](auto* st) {
        Owned<Firebird::IXpbBuilder> spb(Util()->getXpbBuilder(st, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0));
        // An empty user, password or role is left out of the buffer rather than sent as an empty
        // string.
        if (!login_.user.empty()) spb->insertString(st, isc_spb_user_name, login_.user.c_str());
        if (!login_.password.empty()) spb->insertString(st, isc_spb_password, login_.password.c_str());
        if (!login_.role.empty()) spb->insertString(st, isc_spb_sql_role_name, login_.role.c_str());
        // Database paths and the strings above are UTF-8 (the engine's form).
        spb->insertTag(st, isc_spb_utf8_filename);
        Ref<Firebird::IProvider> prov(Master()->getDispatcher());
        return prov->attachServiceManager(st, name.c_str(), spb->getBufferLength(st), spb->getBuffer(st));
    });
}

std::vector<std::string> ServiceManager::ReadLines(const std::function<void(const std::string&)>& onLine) {
    auto* svc = static_cast<Firebird::IService*>(service_);
    std::vector<std::string> lines;
    // Replies must stay below 64 KiB: a full-size buffer came back truncated.
    std::vector<unsigned char> buf(16000);
    const unsigned char request[] = {isc_info_svc_line};
    // Each pass sends one isc_info_svc_line request and passes every line of the reply to onLine
    // (when set) and to the returned list. The loop ends when a reply has no non-empty line and is
    // not truncated.
    for (;;) {
        Call([&](auto* st) {
            svc->query(st, 0, nullptr, sizeof request, request, static_cast<unsigned>(buf.size()), buf.data());
            return 0;
        });
        const bool more = ReadServiceLines(buf.data(), buf.size(), [&](const std::string& line) {
            if (onLine) onLine(line);
            lines.push_back(line);
        });
        if (!more) break;
    }
    return lines;
}

bool ReadServiceLines(const unsigned char* reply, std::size_t size,
                      const std::function<void(const std::string&)>& onLine) {
    bool more = false;
    const unsigned char* p = reply;
    const unsigned char* end = reply + size;
    // Parsing stops at isc_info_end, at the end of the buffer, or at any tag other than a line or
    // a truncation mark.
    while (p < end && *p != isc_info_end) {
        unsigned char tag = *p++;
        if (tag == isc_info_svc_line) {
            if (end - p < 2) throw DataAccessError("service reply broken: no length after a line tag");
            // The two length bytes are read by isc_portable_integer as little-endian. For example,
            // 0x05 0x00 gives 5, so the next five bytes form one line, converted from engine text
            // to UTF-8.
            auto len = static_cast<std::size_t>(isc_portable_integer(p, 2));
            p += 2;
            if (len > static_cast<std::size_t>(end - p))
                throw DataAccessError("service reply broken: a line runs past the reply's end");
            // A zero-length line adds nothing and leaves more unchanged, so a reply that holds
            // only such a line ends the loop in ReadLines.
            if (len > 0) {
                more = true;
                onLine(EngineTextToUtf8(std::string(reinterpret_cast<const char*>(p), len)));
                p += len;
            }
        } else if (tag == isc_info_truncated) {
            // A truncated reply returns true at once, whatever was read before it, so ReadLines
            // queries again.
            return true;
        } else {
            break;
        }
    }
    return more;
}

std::vector<std::string> ServiceManager::Validate(const std::string& database,
                                                  const std::function<void(const std::string&)>& onLine) {
    Attach();
    auto* svc = static_cast<Firebird::IService*>(service_);
    // The action's output is not read here; ReadLines collects it afterwards on the same handle.
    Call([&](auto* st) {
        Owned<Firebird::IXpbBuilder> spb(Util()->getXpbBuilder(st, Firebird::IXpbBuilder::SPB_START, nullptr, 0));
        spb->insertTag(st, isc_action_svc_repair);
        spb->insertString(st, isc_spb_dbname, database.c_str());
        // Checksum errors are ignored during the full validation, so the run goes on past them and
        // reports its findings as lines.
        spb->insertInt(st, isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full | isc_spb_rpr_ignore_checksum);
        svc->start(st, spb->getBufferLength(st), spb->getBuffer(st));
        return 0;
    });
    return ReadLines(onLine);
}

void ServiceManager::Backup(const std::string& database, const std::string& backupFile,
                            const std::function<void(const std::string&)>& onLine) {
    Attach();
    auto* svc = static_cast<Firebird::IService*>(service_);
    Call([&](auto* st) {
        Owned<Firebird::IXpbBuilder> spb(Util()->getXpbBuilder(st, Firebird::IXpbBuilder::SPB_START, nullptr, 0));
        spb->insertTag(st, isc_action_svc_backup);
        spb->insertString(st, isc_spb_dbname, database.c_str());
        spb->insertString(st, isc_spb_bkp_file, backupFile.c_str());
        spb->insertTag(st, isc_spb_verbose);
        spb->insertInt(st, isc_spb_options,
                       isc_spb_bkp_ignore_limbo | isc_spb_bkp_no_garbage_collect | isc_spb_bkp_non_transportable);
        svc->start(st, spb->getBufferLength(st), spb->getBuffer(st));
        return 0;
    });
    // Here the lines are only streamed to onLine; the list that ReadLines returns is dropped.
    ReadLines(onLine);
}

void ServiceManager::Restore(const std::string& backupFile, const std::string& database, bool activeIndexes,
                             const std::function<void(const std::string&)>& onLine) {
    Attach();
    auto* svc = static_cast<Firebird::IService*>(service_);
    Call([&](auto* st) {
        Owned<Firebird::IXpbBuilder> spb(Util()->getXpbBuilder(st, Firebird::IXpbBuilder::SPB_START, nullptr, 0));
        spb->insertTag(st, isc_action_svc_restore);
        spb->insertString(st, isc_spb_bkp_file, backupFile.c_str());
        spb->insertString(st, isc_spb_dbname, database.c_str());
        spb->insertInt(st, isc_spb_res_buffers, 4096);
        spb->insertInt(st, isc_spb_res_page_size, 16384);
        spb->insertTag(st, isc_spb_verbose);
        // Replace lets an existing database file be overwritten, and create lets a new one be
        // made.
        unsigned options = isc_spb_res_replace | isc_spb_res_create;
        if (!activeIndexes) options |= isc_spb_res_deactivate_idx;
        spb->insertInt(st, isc_spb_options, static_cast<int>(options));
        svc->start(st, spb->getBufferLength(st), spb->getBuffer(st));
        return 0;
    });
    ReadLines(onLine);
}

}  // namespace korvel::fb
