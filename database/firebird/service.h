#pragma once
// The engine's service manager: database validation, backup and restore,
// with the output streamed line by line.
#include <functional>
#include <string>
#include <vector>

namespace korvel::fb {

// The role that carries an administrator's rights in a database and on the
// service manager. A login that was not granted it in a database connects
// there without it, as it would have without asking.
inline constexpr const char* kAdminRole = "RDB$ADMIN";

struct ServiceLogin {
    std::string server;    // empty: the embedded engine (local); else "host" or "host/port"
    std::string user;
    std::string password;
    std::string role = {};  // "RDB$ADMIN": a server administrator's rights
};

class ServiceManager {
public:
    explicit ServiceManager(ServiceLogin login);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Connects to the service manager (the server's, or the embedded
    // engine's); Validate does when it has not been. Throws DatabaseError:
    // the server not reached, the login or the service refused.
    void Attach();

    // Full validation of a database file (validate-full, ignore-checksum).
    // Returns the lines the engine reported; no line means sound. Engine
    // failures throw DatabaseError (a damaged file often throws here).
    std::vector<std::string> Validate(const std::string& database,
                                      const std::function<void(const std::string&)>& onLine = {});

    // Backup of `database` into `backupFile` (a path as the service's engine
    // sees it): verbose, limbo transactions ignored, no garbage collection,
    // non-transportable. Each output line goes to `onLine`. Throws
    // DatabaseError when the engine refuses or the backup fails.
    void Backup(const std::string& database, const std::string& backupFile,
                const std::function<void(const std::string&)>& onLine = {});

    // Restore of `backupFile` into `database`, replacing a file that is
    // there: 4096 page buffers, 16384-byte pages, verbose; the indexes stay
    // inactive unless `activeIndexes`. Throws DatabaseError on failure.
    void Restore(const std::string& backupFile, const std::string& database, bool activeIndexes,
                 const std::function<void(const std::string&)>& onLine = {});

private:
    std::vector<std::string> ReadLines(const std::function<void(const std::string&)>& onLine);

    ServiceLogin login_;
    void* service_ = nullptr;  // Firebird::IService*
};

// The isc_info_svc_line items of one service reply of `size` bytes, handed
// to `onLine` in order; true when more lines may follow. A length that runs
// past the reply's end is a broken reply: DataAccessError, never a read
// beyond the buffer.
bool ReadServiceLines(const unsigned char* reply, std::size_t size,
                      const std::function<void(const std::string&)>& onLine);

}  // namespace korvel::fb
