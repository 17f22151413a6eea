#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/stop_request.h"

namespace korvel {
namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
// A temporary file is written in pieces of this size, each sent on its way to
// the disk at once (see AtomicFileWriter::Write).
constexpr std::size_t kWritebackBytes = 256 << 10;
constexpr const char kTempMark[] = ".tmp";
constexpr std::size_t kSuffixLength = 8;

std::string Why(const std::string& what, const std::string& path, int error) {
    if (error == ELOOP) return what + " " + path + ": a symbolic link stands where the file belongs";
    std::string why = what + " " + path + ": " + std::strerror(error);
    if (error == ENOSPC || error == EDQUOT) why += "\rディスクの空き容量が足りません。";
    return why;
}

std::string RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(std::string("no random bytes for a temporary name: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    std::string s;
    for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
    return s;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What another user left in a shared folder (writable by all, with the
// sticky bit, as /tmp): a link there is not followed and a pipe there is not
// written, as the kernel's protected_symlinks and protected_fifos have it,
// whatever this machine sets them to. Otherwise anyone who may write to /tmp
// could aim a file we write at any file we may replace, or read it himself.
bool LeftByAnother(const std::string& path, const struct stat& st) {
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid;
}

// Temporary files of `target` that a writer killed or cut off by a power
// failure left behind. A live writer holds the lock of its temporary file;
// one that is unlocked, ours and a regular file is a leftover, unless it is
// empty and new: a writer that has only just created it takes the lock
// next. Failures leave the file where it is, for a later run.
void RemoveLeftoverTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const auto slash = target.find_last_of('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempMark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {}, now {};
        const bool leftover = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                              (st.st_size > 0 || std::time(nullptr) - st.st_mtime > 60) &&
                              ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (leftover && ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

void ThrowIfStopped(const std::string& path) {
    if (StopRequested()) throw WriteStopped("stopped writing " + path + ": the program was asked to stop");
}

// `stoppable`: a stop request ends the writing (a reader that never reads
// would otherwise hold the program forever).
void WriteAll(int fd, std::string_view bytes, const std::string& path, bool stoppable = false) {
    while (!bytes.empty()) {
        if (stoppable) ThrowIfStopped(path);
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(Why("cannot write", path, errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Opens for reading without waiting on a FIFO or a device: only regular
// files are read.
int OpenRegularForReading(const std::string& path, struct stat& st) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw FileError(Why("cannot open", path, errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError("cannot read " + path + ": not a regular file");
    }
    return fd;
}

// A folder's entry (a rename) reaches the disk only when the folder itself
// is flushed. File systems that cannot flush a folder say so with EINVAL.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FileError(Why("cannot open the folder", folder, errno));
    int r = ::fsync(fd);
    int e = errno;
    ::close(fd);
    if (r != 0 && e != EINVAL && e != ENOTSUP) throw FileError(Why("cannot flush the folder", folder, e));
}

}  // namespace

// ---- FileLock ------------------------------------------------------------------

FileLock::FileLock(const std::string& path, unsigned creationMode) : path_(path) {
    for (;;) {
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, creationMode);
        bool created = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
            fd = ::open(path.c_str(), O_RDWR | flags);
            if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | flags);
            if (fd < 0 && errno == ENOENT) continue;  // removed in between: make it again
        }
        if (fd < 0) throw FileError(Why("cannot lock", path, errno));
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            throw FileError("cannot lock " + path + ": not a regular file");
        }
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw FileError(Why("cannot lock", path, e));
        }
        // The holder before us may have replaced the file: the lock counts
        // only when it is on the file that the path names now.
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            fd_ = fd;
            created_ = created;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    // An empty file that only the lock made is not left behind.
    struct stat held {}, now {};
    if (created_ && ::fstat(fd_, &held) == 0 && held.st_size == 0 && ::lstat(path_.c_str(), &now) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino)
        ::unlink(path_.c_str());
    ::close(fd_);
}

void FileLock::MoveTo(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    created_ = false;
}

// ---- AtomicFileWriter ------------------------------------------------------------

AtomicFileWriter::AtomicFileWriter(std::string target, unsigned creationMode) : target_(std::move(target)) {
    RemoveLeftoverTemporaries(target_);
    // A file without a name until Commit: a process killed while writing
    // leaves nothing behind. File systems without such files get a named
    // one, created exclusively.
    fd_ = ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode);
    if (fd_ >= 0) {
        anonymous_ = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw FileError(Why("cannot create a file beside", target_, errno));
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = target_ + kTempMark + RandomSuffix();
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100))
            throw FileError(Why("cannot create a file beside", target_, errno));
    }
    // Held while the file is written: it tells a later writer of the same
    // target that this temporary file is no leftover. Where the file system
    // has no locks, nobody can take the file for a leftover either.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd_, old.st_mode & 0777) != 0) {
        int e = errno;
        ::close(fd_);
        if (!anonymous_) ::unlink(temp_.c_str());
        throw FileError(Why("cannot keep the mode of", target_, e));
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFileWriter::GiveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0;; ++attempt) {
        std::string name = target_ + ".tmp" + RandomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = name;
            return;
        }
        if (errno != EEXIST || attempt >= 100) throw FileError(Why("cannot create a file beside", target_, errno));
    }
}

void AtomicFileWriter::Flush() {
    WriteAll(fd_, buffer_, target_);
    buffer_.clear();
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0 || committed_) throw FileError("write after commit: " + target_);
    if (buffer_.size() + bytes.size() <= kWritebackBytes) {
        buffer_.append(bytes);
        return;
    }
    Flush();
    if (bytes.size() >= kWritebackBytes)
        WriteAll(fd_, bytes, target_);
    else
        buffer_.append(bytes);
    // What is written goes to the disk now, while the rest is being made: the
    // flush at the commit then waits for little, and programs writing at once
    // do not queue all their bytes behind one another's flush. Only a hint;
    // the commit's flush is what makes the file safe.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void AtomicFileWriter::Commit(FileLock* lock) {
    if (fd_ < 0 || committed_) throw FileError("commit twice: " + target_);
    Flush();
    if (::fsync(fd_) != 0) throw FileError(Why("cannot write", target_, errno));
    if (lock) {
        // Nobody else knows the new file yet, so this lock is free; it is
        // taken before the rename so that the file is never seen unlocked.
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) throw FileError(Why("cannot lock", temp_, errno));
    }
    if (anonymous_) GiveName();
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw FileError(Why("cannot replace", target_, errno));
    committed_ = true;
    if (lock) {
        lock->MoveTo(fd_);
    } else {
        ::close(fd_);
    }
    fd_ = -1;
    SyncFolder(FolderOf(target_));
}

// ---- OutputFile ------------------------------------------------------------------

std::string FollowLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (LeftByAnother(at, st))
            throw FileError("cannot follow " + at + ": a symbolic link that another user left in a shared folder");
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) throw FileError(Why("cannot read the link", at, errno));
        link.resize(static_cast<std::size_t>(n));
        at = !link.empty() && link[0] == '/' ? link : FolderOf(at) + "/" + link;
    }
    throw FileError("cannot follow " + path + ": too many symbolic links in a row");
}

OutputFile::OutputFile(const std::string& target, unsigned creationMode, bool awaitReader) : target_(target) {
    if (target == kStandardOutput) {
        final_ = target;
        fd_ = STDOUT_FILENO;
        return;
    }
    final_ = FollowLinks(target);
    // Not following links from here on: one made there since would
    // otherwise choose what is written after all.
    struct stat st {};
    if (::lstat(final_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) throw FileError(Why("cannot write", target, EISDIR));
        if (LeftByAnother(final_, st))
            throw FileError("cannot write " + target + ": a pipe or device that another user left in a shared folder");
        // A FIFO waits here for its reader, as a shell's redirection does,
        // unless it is to be refused without one (ENXIO).
        const int wait = awaitReader ? 0 : O_NONBLOCK;
        do {
            ThrowIfStopped(target);
            fd_ = ::open(final_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | wait);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0 && errno == ENXIO && S_ISFIFO(st.st_mode))
            throw FileError("cannot write " + target + ": no program reads this pipe");
        if (fd_ < 0) throw FileError(Why("cannot open", target, errno));
        if (wait != 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        ownFd_ = true;
        struct stat held {};
        if (::fstat(fd_, &held) != 0 || S_ISREG(held.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            throw FileError("cannot write " + target + ": it was replaced while being opened");
        }
        return;
    }
    atomic_ = std::make_unique<AtomicFileWriter>(final_, creationMode);
}

OutputFile::~OutputFile() {
    if (ownFd_ && fd_ >= 0) ::close(fd_);
}

void OutputFile::Flush() {
    WriteAll(fd_, buffer_, target_, true);
    buffer_.clear();
}

void OutputFile::Write(std::string_view bytes) {
    if (committed_) throw FileError("write after commit: " + target_);
    ThrowIfStopped(target_);
    if (atomic_) return atomic_->Write(bytes);
    if (buffer_.size() + bytes.size() > kBufferBytes) {
        Flush();
        if (bytes.size() >= kBufferBytes) return WriteAll(fd_, bytes, target_, true);
    }
    buffer_.append(bytes);
}

void OutputFile::Commit() {
    if (committed_) throw FileError("commit twice: " + target_);
    if (atomic_) {
        atomic_->Commit();
    } else {
        Flush();
        // A device or pipe has nothing to flush to a disk; those that do
        // (a block device) report a failure here.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS)
            throw FileError(Why("cannot write", target_, errno));
        if (ownFd_) {
            int r = ::close(fd_);
            fd_ = -1;
            if (r != 0 && errno != EINTR) throw FileError(Why("cannot write", target_, errno));
        }
    }
    committed_ = true;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned creationMode) {
    AtomicFileWriter w(path, creationMode);
    w.Write(bytes);
    w.Commit();
}

void CopyFileAtomically(const std::string& from, const std::string& to) {
    struct stat st {};
    int in = OpenRegularForReading(from, st);
    try {
        AtomicFileWriter w(to, st.st_mode & 0777);
        std::string piece(kBufferBytes, '\0');
        for (;;) {
            ssize_t n = ::read(in, piece.data(), piece.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError(Why("cannot read", from, errno));
            }
            if (n == 0) break;
            w.Write(std::string_view(piece.data(), static_cast<std::size_t>(n)));
        }
        w.Commit();
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

std::string ReadWholeFile(const std::string& path) {
    struct stat st {};
    int fd = OpenRegularForReading(path, st);
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char piece[65536];
    for (;;) {
        ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw FileError(Why("cannot read", path, e));
        }
        if (n == 0) break;
        out.append(piece, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

void AppendToFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
    if (fd < 0) throw FileError(Why("cannot open", path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError("cannot write " + path + ": not a regular file");
    }
    try {
        WriteAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw FileError(Why("cannot write", path, errno));
}

}  // namespace korvel
