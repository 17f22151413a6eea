#pragma once
// Named mutexes of the Windows kernel, as programs use them to keep a second
// copy from starting: a lock file named after the mutex in the private
// runtime folder, held with flock for as long as the mutex lives. The lock
// dies with its process, so a crashed holder never blocks a start.
#include <string>

namespace korvel {

// Whether a live process holds the mutex `name` ("exists" on Windows).
// Throws std::system_error when the runtime folder cannot be used.
bool NamedMutexExists(const std::string& name);

class NamedMutex {
public:
    // Creates (takes) the mutex. Held() is false when another process holds
    // it already; the runtime folder's failures throw std::system_error.
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The lock file of a mutex (for programs that stand in for other holders).
std::string NamedMutexFile(const std::string& name);

}  // namespace korvel
