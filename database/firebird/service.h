#pragma once
// The engine's service manager: database validation (and later backup and
// restore) with the output streamed line by line.
#include <functional>
#include <string>
#include <vector>

namespace korvel::fb {

struct ServiceLogin {
    std::string server;    // empty: the embedded engine (local); else "host" or "host/port"
    std::string user;
    std::string password;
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
