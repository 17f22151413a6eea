/*
 * Reads and writes the installation's scope file in the Firebird root and decides which folders
 * and databases it admits. ReadServerScope takes the text only through ReadTrustedFile, which
 * checks owner and write bits on both the folder and the file, then parses key = value lines into
 * the three lists. Any failure there gives an empty scope. WriteServerScope writes the same format
 * back whole. ScopeFolders and IsScopeDatabase compare paths in their Resolved form, so a link and
 * its target meet.
 */
#include "database/udr/server_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace korvel::udr {
namespace {

// A larger file counts as absent: ReadTrustedFile reads nothing when fstat reports more than
// 1048576 bytes.
constexpr off_t kMaxScopeBytes = 1 << 20;

std::string Trim(const std::string& s) {
    // Strips only space, tab and carriage return, so CRLF lines parse like LF lines. An all-blank
    // line gives npos for b and returns empty text.
    std::size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// ASCII only, so keys match in any case: "dataroot", "DataRoot" and "DATAROOT" all become
// DATAROOT.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Nobody but the engine's user (or root) may have written it.
bool Trusted(const struct stat& st) {
    // Applied to the folder and to the file. Group or other write permission on either, or an
    // owner other than the effective user or root, makes the scope empty.
    return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The form WriteServerScope stores. It is made absolute against the current directory and
// normalised without touching the disk, so links stay as written. Trailing slashes go, except for
// "/" itself: "/srv/x/data/" becomes "/srv/x/data".
std::string Written(const std::string& path) {
    std::string s = fs::absolute(fs::path(path)).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Absolute, normalised, links resolved as far as the path exists.
std::string Resolved(const std::string& path) {
    std::error_code ec;
    // If weakly_canonical fails, the lexically normal path is used as it is, so the comparison
    // still runs instead of throwing.
    fs::path p = fs::weakly_canonical(fs::path(path).lexically_normal(), ec);
    std::string s = (ec ? fs::path(path).lexically_normal() : p).string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string ReadTrustedFile(const std::string& folder) {
    struct stat dir {};
    if (folder.empty() || stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !Trusted(dir)) return {};
    const std::string path = folder + "/" + kServerScopeFile;
    // O_NOFOLLOW refuses a link as the file itself. O_NONBLOCK keeps a FIFO from stalling the
    // open. S_ISREG on the opened descriptor then rejects anything but a regular file.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    // The checks run on the opened descriptor, so they hold for the very file that is read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Trusted(st) && st.st_size <= kMaxScopeBytes) {
        char buf[8192];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

ServerScope ReadServerScope(const std::string& firebirdRoot) noexcept {
    ServerScope scope;
    try {
        const std::string text = ReadTrustedFile(firebirdRoot);
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = Trim(text.substr(at, end - at));
            at = end + 1;
            const std::size_t eq = line.find('=');
            // A comment is only a line whose first non-blank character is #. Lines without = are
            // skipped.
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            const std::string key = Upper(Trim(line.substr(0, eq))), value = Trim(line.substr(eq + 1));
            // Values must be absolute and free of NUL; other values are dropped silently.
            // Duplicate entries are kept.
            if (value.empty() || value[0] != '/' || value.find('\0') != std::string::npos) continue;
            if (key == "DATAROOT") scope.dataRoots.push_back(value);
            if (key == "FOLDER") scope.folders.push_back(value);
            if (key == "DATABASE") scope.databases.push_back(value);
        }
    } catch (...) {
        // Any exception discards what was parsed so far, so a partial scope is never returned.
        return ServerScope{};
    }
    return scope;
}

void WriteServerScope(const std::string& firebirdRoot, const ServerScope& scope) {
    std::string text =
        "# Written by korvel-admin: the only folders and databases the server\n"
        "# procedures act in. Nobody but the installation may write this file.\n";
    auto lines = [&](const char* key, const std::vector<std::string>& paths) {
        for (const auto& p : paths) {
            // A line break would split one path into two entries on reading, so it is refused
            // before anything is written.
            if (p.find_first_of("\r\n") != std::string::npos) throw FileError("line break in a path: " + p);
            text += std::string(key) + " = " + Written(p) + "\n";
        }
    };
    lines("DataRoot", scope.dataRoots);
    lines("Folder", scope.folders);
    lines("Database", scope.databases);
    const std::string path = firebirdRoot + "/" + kServerScopeFile;
    WriteFileAtomically(path, text);
    // Mode 0644 leaves group and others without write permission, which Trusted requires on
    // reading.
    if (chmod(path.c_str(), 0644) != 0) throw FileError("cannot set the mode of " + path);
}

std::vector<std::string> ScopeFolders(const ServerScope& scope) {
    std::vector<std::string> out;
    for (const auto& root : scope.dataRoots) {
        // Each data root gives 100 entries, itself and its 99 data places. For example,
        // /srv/x/data gives /srv/x/data, then /srv/x/data01 through /srv/x/data99.
        out.push_back(Resolved(root));
        // The data places: row n of the places is the data root followed
        // directly by n in two digits.
        for (int n = 1; n <= 99; ++n) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "%02d", n);
            out.push_back(Resolved(root + suffix));
        }
    }
    for (const auto& folder : scope.folders) out.push_back(Resolved(folder));
    return out;
}

bool IsScopeDatabase(const ServerScope& scope, const std::string& databaseName) noexcept {
    try {
        // Empty or relative names are refused before resolving. An exception while resolving also
        // gives false, so the database is refused.
        if (databaseName.empty() || databaseName[0] != '/') return false;
        const std::string name = Resolved(databaseName);
        for (const auto& db : scope.databases)
            if (Resolved(db) == name) return true;
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace korvel::udr
