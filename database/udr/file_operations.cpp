#include "database/udr/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/protected_paths.h"

namespace fs = std::filesystem;

namespace korvel::udr {
namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr int kMaxDepth = 256;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The path an operation acts on, or nothing when the text is not a usable
// server path. A NUL inside would cut the path short at the system call.
std::optional<fs::path> ServerPath(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    fs::path p(text);
    if (!p.is_absolute()) return std::nullopt;
    return fs::path(WithoutTrailingSlash(p.lexically_normal().string()));
}

std::string ModeName(std::string_view mode) {
    auto b = mode.find_first_not_of(" \t"), e = mode.find_last_not_of(" \t");
    if (b == std::string_view::npos) return {};
    std::string m(mode.substr(b, e - b + 1));
    for (char& c : m)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return m;
}

// A path inside the scope: the scope folder it lies in and the names that
// lead from there to it.
struct Place {
    std::string root;
    std::vector<std::string> below;
};

// Where `text` lies in the scope, its symbolic links resolved; the last name
// only when `followLast` (reading follows a link, changing acts on the link).
std::optional<Place> Locate(const ServerScope& scope, const std::string& text, bool followLast) {
    auto p = ServerPath(text);
    if (!p) return std::nullopt;
    std::error_code ec;
    fs::path resolved;
    if (followLast || p->filename().empty())
        resolved = fs::weakly_canonical(*p, ec);
    else
        resolved = fs::weakly_canonical(p->parent_path(), ec) / p->filename();
    if (ec) return std::nullopt;
    std::optional<Place> best;
    for (const std::string& root : ScopeFolders(scope)) {
        const fs::path r(root);
        auto ri = r.begin();
        auto pi = resolved.begin();
        for (; ri != r.end() && pi != resolved.end() && *ri == *pi; ++ri, ++pi) {
        }
        if (ri != r.end() || (best && best->root.size() >= root.size())) continue;
        Place place{root, {}};
        for (; pi != resolved.end(); ++pi)
            if (!pi->empty()) place.below.push_back(pi->string());
        best = std::move(place);
    }
    return best;
}

Fd OpenChildFolder(int at, const std::string& name, bool create) {
    if (create && mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) return Fd();
    return Fd(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder `depth` names below the place's scope folder, reached one name
// at a time without following a link. `create` makes what is missing (the
// scope folder itself included: the installation named it).
Fd OpenFolder(const Place& place, std::size_t depth, bool create) {
    if (create) {
        std::error_code ec;
        fs::create_directories(place.root, ec);
    }
    Fd fd(open(place.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; fd && i < depth; ++i) fd = OpenChildFolder(fd.get(), place.below[i], create);
    return fd;
}

// The folder that holds the place's last name; none for a scope folder.
Fd OpenParent(const Place& place) {
    if (place.below.empty()) return Fd();
    return OpenFolder(place, place.below.size() - 1, false);
}

// A regular file opened for reading; a link, a FIFO or a device is refused
// before anything is read from it (and a FIFO never blocks the opening).
Fd OpenRegularFile(const ServerScope& scope, const std::string& path) {
    auto place = Locate(scope, path, true);
    if (!place) return Fd();
    Fd parent = OpenParent(*place);
    if (!parent) return Fd();
    Fd fd(openat(parent.get(), place->below.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fd();
    return fd;
}

void WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError("write failed");
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string TempName() {
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string name = ".korvel-";
    for (int i = 0; i < 16; ++i) name += digits[random() % 16];
    return name + ".tmp";
}

// Replaces the regular file `name` of `folder` (or makes it) with what `fill`
// writes into a fresh temporary file beside it: whole or not at all, with
// the replaced file's mode. Anything but a regular file is left alone.
int ReplaceFile(int folder, const std::string& name, const std::function<void(int)>& fill) {
    struct stat old {};
    const bool existed = fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed ? !S_ISREG(old.st_mode) : errno != ENOENT) return 0;
    std::string temp;
    Fd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp = TempName();
        fd = Fd(openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) return 0;
    }
    if (!fd) return 0;
    struct Leftover {
        int folder;
        const std::string& name;
        bool keep = false;
        ~Leftover() {
            if (!keep) unlinkat(folder, name.c_str(), 0);
        }
    } leftover{folder, temp};
    if (existed && fchmod(fd.get(), old.st_mode & 07777) != 0) return 0;
    try {
        fill(fd.get());
    } catch (const FileError&) {
        return 0;
    }
    if (fsync(fd.get()) != 0) return 0;
    fd = Fd();
    if (renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return 0;
    leftover.keep = true;
    fsync(folder);
    return 1;
}

// Removes the folder `name` of `parent` with everything in it. Links inside
// are removed, never followed; a folder swapped for a link on the way stops
// the removal.
bool RemoveTree(int parent, const std::string& name, int depth) {
    if (depth > kMaxDepth) return false;
    Fd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    std::vector<std::string> entries;
    {
        int listed = dup(fd.get());
        DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
        if (!dir) {
            if (listed >= 0) close(listed);
            return false;
        }
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") entries.push_back(n);
        }
        closedir(dir);
    }
    for (const auto& entry : entries) {
        struct stat st {};
        if (fstatat(fd.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!RemoveTree(fd.get(), entry, depth + 1)) return false;
        } else if (unlinkat(fd.get(), entry.c_str(), 0) != 0 && errno != ENOENT) {
            return false;
        }
    }
    return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

int CopyFileWhole(const ServerScope& scope, const std::string& source, const std::string& target) {
    Fd in = OpenRegularFile(scope, source);
    if (!in) return 0;
    auto place = Locate(scope, target, false);
    if (!place || IsProtectedPath(target)) return 0;
    Fd folder = OpenParent(*place);
    if (!folder) return 0;
    return ReplaceFile(folder.get(), place->below.back(), [&](int out) {
        std::vector<char> piece(kPieceBytes);
        for (;;) {
            ssize_t n = read(in.get(), piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw FileError("read failed");
            if (n == 0) break;
            WriteAll(out, piece.data(), static_cast<std::size_t>(n));
        }
    });
}

}  // namespace

int FileOperation(const ServerScope& scope, std::string_view mode, const std::string& path1,
                  const std::string& path2) noexcept {
    try {
        const std::string m = ModeName(mode);
        if (m == "FEXIST") return OpenRegularFile(scope, path1) ? 1 : 0;
        if (m == "FDEL") {
            auto place = Locate(scope, path1, false);
            if (!place || IsProtectedPath(path1)) return 0;
            Fd folder = OpenParent(*place);
            if (!folder) return 0;
            // unlinkat without AT_REMOVEDIR refuses a folder, whatever was
            // put in the file's place since it was named.
            return unlinkat(folder.get(), place->below.back().c_str(), 0) == 0 ? 1 : 0;
        }
        if (m == "FCOPY") return CopyFileWhole(scope, path1, path2);
        return 0;
    } catch (...) {
        return 0;
    }
}

int DirectoryTest(const ServerScope& scope, std::string_view mode, const std::string& path) noexcept {
    try {
        const std::string m = ModeName(mode);
        if (m == "DEXIST") {
            auto place = Locate(scope, path, true);
            return place && OpenFolder(*place, place->below.size(), false) ? 1 : 0;
        }
        if (m == "MKDIR") {
            auto place = Locate(scope, path, false);
            return place && OpenFolder(*place, place->below.size(), true) ? 1 : 0;
        }
        if (m == "RMDIR") {
            auto place = Locate(scope, path, false);
            if (!place || IsProtectedPath(path)) return 0;
            Fd folder = OpenParent(*place);
            return folder && RemoveTree(folder.get(), place->below.back(), 0) ? 1 : 0;
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

std::string LongToShortFileName(const std::string& path) noexcept {
    try {
        if (path.find('\0') != std::string::npos || path.find_first_not_of(" \t") == std::string::npos) return {};
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(path), ec);
        if (ec) return {};
        p = p.lexically_normal();
        fs::path resolved = fs::weakly_canonical(p, ec);
        return WithoutTrailingSlash((ec ? p : resolved).string());
    } catch (...) {
        return {};
    }
}

bool ReadFileInPieces(const ServerScope& scope, const std::string& path,
                      const std::function<void(const char*, std::size_t)>& sink) {
    Fd in = OpenRegularFile(scope, path);
    if (!in) return false;
    std::vector<char> piece(kPieceBytes);
    for (;;) {
        ssize_t n = read(in.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        sink(piece.data(), static_cast<std::size_t>(n));
    }
}

int WriteFileFromPieces(const ServerScope& scope, const std::string& path,
                        const std::function<bool(std::string&)>& nextPiece) {
    auto place = Locate(scope, path, false);
    if (!place || IsProtectedPath(path)) return 0;
    Fd folder = OpenParent(*place);
    if (!folder) return 0;
    return ReplaceFile(folder.get(), place->below.back(), [&](int out) {
        std::string piece;
        while (nextPiece(piece)) WriteAll(out, piece.data(), piece.size());
    });
}

}  // namespace korvel::udr
