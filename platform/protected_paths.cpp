/*
 * Decides whether a path names the root or a listed system folder, by its normalised spelling and
 * again with links resolved, and treats unusable paths as protected.
 */
#include "platform/protected_paths.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>

namespace fs = std::filesystem;

namespace korvel {
namespace {

// Folders whose loss would break the machine. Compared with the whole
// normalised path: their contents are the callers' business.
constexpr std::string_view kSystemFolders[] = {
    "/",          "/bin",         "/boot",        "/dev",         "/etc",         "/home",
    "/lib",       "/lib32",       "/lib64",       "/libx32",      "/lost+found",  "/media",
    "/mnt",       "/opt",         "/proc",        "/root",        "/run",         "/sbin",
    "/snap",      "/srv",         "/sys",         "/tmp",         "/usr",         "/var",
    "/usr/bin",   "/usr/games",   "/usr/include", "/usr/lib",     "/usr/lib32",   "/usr/lib64",
    "/usr/libexec", "/usr/local", "/usr/sbin",    "/usr/share",   "/usr/src",     "/var/backups",
    "/var/cache", "/var/lib",     "/var/local",   "/var/log",     "/var/mail",    "/var/spool",
    "/var/tmp",
};

// Keeps "/" itself, while "/usr/" from lexically_normal becomes "/usr".
std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool IsSystemFolder(const std::string& normalised) {
    return std::find(std::begin(kSystemFolders), std::end(kSystemFolders), normalised) != std::end(kSystemFolders);
}

}  // namespace

bool IsProtectedPath(const std::string& path) noexcept {
    try {
        // An embedded NUL, an empty string or one of blanks and tabs only counts as protected.
        if (path.find('\0') != std::string::npos || path.find_first_not_of(" \t") == std::string::npos) return true;
        fs::path p(path);
        if (!p.is_absolute()) return true;
        // "/usr/./bin/" and "/usr/local/../bin" both become "/usr/bin".
        std::string normal = WithoutTrailingSlash(p.lexically_normal().string());
        if (IsSystemFolder(normal)) return true;
        // A symbolic link (or a link among the parents) may name a system folder.
        std::error_code ec;
        // Links are resolved in the part that exists. If that fails, the path counts as
        // unprotected.
        fs::path resolved = fs::weakly_canonical(normal, ec);
        return !ec && IsSystemFolder(WithoutTrailingSlash(resolved.string()));
    } catch (...) {
        // Any exception counts as protected.
        return true;
    }
}

}  // namespace korvel
