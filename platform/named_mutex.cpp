#include "platform/named_mutex.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include "platform/runtime_folder.h"

namespace korvel {
namespace {

// Mutex names are fixed texts of the programs; anything that could leave the
// folder is refused rather than mapped.
void CheckName(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw std::system_error(EINVAL, std::generic_category(), "mutex name: " + name);
}

int OpenLockFile(const std::string& name, int flags) {
    int fd = open(NamedMutexFile(name).c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != ENOENT) throw std::system_error(errno, std::generic_category(), NamedMutexFile(name));
    return fd;
}

}  // namespace

std::string NamedMutexFile(const std::string& name) {
    CheckName(name);
    return PrivateRuntimeFolder() + "/" + name + ".lock";
}

bool NamedMutexExists(const std::string& name) {
    int fd = OpenLockFile(name, O_RDONLY);
    if (fd < 0) return false;  // never created
    // A holder keeps an exclusive lock; a probe's shared lock only fails then.
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

NamedMutex::NamedMutex(const std::string& name) {
    int fd = OpenLockFile(name, O_RDWR | O_CREAT);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), NamedMutexFile(name));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        if (e != EWOULDBLOCK) throw std::system_error(e, std::generic_category(), NamedMutexFile(name));
        return;
    }
    fd_ = fd;
}

NamedMutex::~NamedMutex() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace korvel
