#include "platform/mounts.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace korvel {
namespace {

// The kernel writes blanks, tabs, new lines and back slashes in mount points
// as "\040", "\011", "\012" and "\134".
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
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

// "/a/b" lies below "/a" and "/", not below "/ab".
bool Contains(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return true;
    return path == mountPoint || (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                                  path[mountPoint.size()] == '/');
}

}  // namespace

bool IsOnNetworkDrive(const std::string& path, const std::string& mountsText) {
    if (path.empty()) return false;
    std::error_code ec;
    std::string p = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    if (ec) p = fs::absolute(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();

    std::istringstream in(mountsText);
    std::string line, best, bestType;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        mountPoint = Unescape(mountPoint);
        while (mountPoint.size() > 1 && mountPoint.back() == '/') mountPoint.pop_back();
        // A later line for the same point is a mount on top of the earlier one.
        if (Contains(mountPoint, p) && mountPoint.size() >= best.size()) {
            best = mountPoint;
            bestType = type;
        }
    }
    return IsNetworkType(bestType);
}

bool IsOnNetworkDrive(const std::string& path) {
    std::ifstream f("/proc/mounts");
    if (!f) return false;
    std::stringstream text;
    text << f.rdbuf();
    return IsOnNetworkDrive(path, text.str());
}

}  // namespace korvel
