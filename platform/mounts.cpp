/*
 * Decides whether a path lies on a network drive: it parses a mounts table into mount points,
 * appends the folders declared in the registry file, and picks the innermost mount that contains
 * the absolute path. The forms without a table read /proc/mounts and the declared list themselves;
 * the others take both as arguments, so the same decision can be made on given text. Declared
 * folders are stored in the NetworkMounts section relative to the machine root and are accepted
 * only below it.
 */
#include "platform/mounts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ini_file.h"
#include "platform/machine_root.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

constexpr const char* kDeclaredSection = "NetworkMounts";

// The kernel writes blanks, tabs, new lines and back slashes in mount points
// as "\040", "\011", "\012" and "\134".
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash needs three more characters after it; "/mnt/my\040share" becomes "/mnt/my
        // share", and a backslash without three octal digits is copied as is.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool IsNetworkType(const std::string& type) {
    return type == "cifs" || type == "smb3" || type == "smbfs" || type == "nfs" || type == "nfs4" ||
           type == "sshfs" || type == "fuse.sshfs";
}

std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves links in the existing part of the path, so a path through a link
    // is matched against the mount it really lies on; on error a lexical normal form is used
    // instead.
    std::string p = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    if (ec) p = fs::absolute(path).lexically_normal().string();
    return WithoutTrailingSlash(p);
}

// "/a/b" lies below "/a" and "/", not below "/ab".
bool Contains(const std::string& mountPoint, const std::string& path) {
    // Handled apart because the slash check below would fail for "/": in "/a" the character after
    // the one-byte prefix is 'a'.
    if (mountPoint == "/") return true;
    return path == mountPoint || (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                                  path[mountPoint.size()] == '/');
}

struct Mount {
    std::string point;
    bool network = false;
};

// Every mount in table order, the declared ones last (a declared folder sits
// on whatever file system holds it, as a mount on top of it would).
std::vector<Mount> Mounts(const std::string& mountsText, const std::vector<std::string>& declared) {
    std::vector<Mount> out;
    std::istringstream in(mountsText);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Lines with fewer than three fields are skipped; the fields after the type are ignored.
        if (!(fields >> device >> mountPoint >> type)) continue;
        out.push_back({WithoutTrailingSlash(Unescape(mountPoint)), IsNetworkType(type)});
    }
    for (const auto& d : declared)
        if (!d.empty()) out.push_back({WithoutTrailingSlash(d), true});
    return out;
}

// The longest mount containing the path; a later one for the same point is
// a mount on top of the earlier.
const Mount* Innermost(const std::vector<Mount>& mounts, const std::string& absolutePath) {
    const Mount* best = nullptr;
    for (const auto& m : mounts)
        if (Contains(m.point, absolutePath) && (!best || m.point.size() >= best->point.size())) best = &m;
    return best;
}

std::string ProcMounts() {
    std::ifstream f("/proc/mounts");
    // Without /proc/mounts the table is empty and only declared folders can match.
    if (!f) return {};
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

}  // namespace

bool IsOnNetworkDrive(const std::string& path, const std::string& mountsText, const std::vector<std::string>& declared) {
    // Checked first because an empty path would otherwise be made absolute as the current folder.
    if (path.empty()) return false;
    const auto mounts = Mounts(mountsText, declared);
    const Mount* m = Innermost(mounts, Absolute(path));
    return m && m->network;
}

bool IsOnNetworkDrive(const std::string& path) { return IsOnNetworkDrive(path, ProcMounts(), DeclaredNetworkMounts()); }

std::vector<std::string> NetworkMountPoints(const std::string& mountsText, const std::vector<std::string>& declared) {
    const auto mounts = Mounts(mountsText, declared);
    std::vector<std::string> out;
    for (const auto& m : mounts) {
        // A network mount hidden under a later local mount on the same point
        // is no longer reachable.
        const Mount* top = Innermost(mounts, m.point);
        if (m.network && top && top->network) out.push_back(m.point);
    }
    std::sort(out.begin(), out.end());
    // A point mounted twice, or both mounted and declared, is listed once.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> NetworkMountPoints() {
    std::vector<std::string> declared;
    for (const auto& d : DeclaredNetworkMounts()) {
        std::error_code ec;
        // Only here are declared folders required to exist; IsOnNetworkDrive and NetworkMountOf
        // use every declared entry.
        if (fs::is_directory(d, ec)) declared.push_back(d);
    }
    return NetworkMountPoints(ProcMounts(), declared);
}

std::string NetworkMountOf(const std::string& path) {
    if (path.empty()) return {};
    const auto mounts = Mounts(ProcMounts(), DeclaredNetworkMounts());
    const Mount* m = Innermost(mounts, Absolute(path));
    return m && m->network ? m->point : std::string();
}

std::vector<std::string> DeclaredNetworkMounts() {
    const std::string root = MachineRoot();
    // Without a machine root the registry section is not read at all.
    if (root.empty()) return {};
    const std::string base = Absolute(root);
    std::vector<std::string> out;
    IniFile ini(RegistryFile());
    for (const auto& key : ini.ReadSection(kDeclaredSection)) {
        const std::string value = ini.ReadString(kDeclaredSection, key, "");
        if (value.empty()) continue;
        // Relative values are joined to the root: root "/m" and "Share" give "/m/Share".
        const std::string folder = Absolute(value.front() == '/' ? value : base + "/" + value);
        // Only the machine's own folders stand in for a mount.
        if (folder != base && Contains(base, folder)) out.push_back(folder);
    }
    return out;
}

bool DeclareNetworkMount(const std::string& folder) {
    const std::string root = MachineRoot();
    if (root.empty()) return false;
    const std::string base = Absolute(root);
    const std::string abs = Absolute(folder);
    // The root itself and any folder outside it are refused.
    if (abs == base || !Contains(base, abs)) return false;
    const auto known = DeclaredNetworkMounts();
    // Both sides are absolute paths, so a folder that is already declared returns true without a
    // write.
    if (std::find(known.begin(), known.end(), abs) != known.end()) return true;
    Registry reg;
    // Stored relative to the root: base "/m" and "/m/Share" give "Share", the +1 skipping the
    // slash.
    const std::string relative = abs.substr(base.size() + 1);
    // Takes the first MountN the registry has no entry for, so with Mount1 and Mount3 present the
    // new folder becomes Mount2.
    for (int n = 1;; ++n) {
        const std::string key = "Mount" + std::to_string(n);
        if (!reg.ReadString(kDeclaredSection, key)) {
            reg.WriteString(kDeclaredSection, key, relative);
            return true;
        }
    }
}

}  // namespace korvel
