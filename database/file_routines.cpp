/*
 * File operations on data folders: copying or moving the files that match a one-star mask,
 * deleting to a trash folder or outright, renaming a path, copying one file and splitting setting
 * text. The copy, delete and rename routines first refuse protected paths with a message. They
 * then catch failures and return false, showing the error through the messenger where the caller
 * asks.
 */
#include "database/file_routines.h"

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/machine_root.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

// Trailing slashes are dropped so that filename() of a folder path is its last name, not empty:
// "/x/data/" becomes "/x/data", whose name is "data".
std::string Normal(const std::string& path) {
    std::string p = fs::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Only the first '*' is a wildcard, matching any run including none: with the mask "DB*.FDB", both
// "DB.FDB" and "DB01.FDB" match, and a later '*' must appear literally.
bool WildMatch(const std::string& pattern, const std::string& name) {
    auto star = pattern.find('*');
    if (star == std::string::npos) return pattern == name;
    std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::string TrashFolder() {
    std::string root = MachineRoot();
    // Without a machine root, the trash lives under the user's application data folder.
    return (root.empty() ? UserAppDataFolder() + "/Trash" : root + "/Trash");
}

}  // namespace

std::vector<std::string> MatchFiles(const std::string& sourceMask) {
    fs::path mask(sourceMask);
    std::vector<std::string> out;
    std::error_code ec;
    // A missing or unreadable folder sets ec and yields an empty list instead of throwing.
    for (const auto& e : fs::directory_iterator(mask.parent_path(), ec))
        if (e.is_regular_file() && WildMatch(mask.filename().string(), e.path().filename().string()))
            out.push_back(e.path().string());
    return out;
}

bool CopyFilesByMask(const std::string& sourceMask, const std::string& targetFolder, bool move, IMessenger& m) {
    std::string source = fs::path(sourceMask).parent_path().string();
    if (IsProtectedPath(source) || IsProtectedPath(targetFolder)) {
        m.Show(MsgType::Error, "指定ディレクトリ[" + source + "->" + targetFolder + "]の複写・移動はできません。 ",
               MsgButtons::Ok);
        return false;
    }
    try {
        fs::create_directories(targetFolder);
        for (const auto& f : MatchFiles(sourceMask)) {
            fs::path to = fs::path(targetFolder) / fs::path(f).filename();
            // Copied beside the target under a name of its own and renamed, so
            // a failed copy never leaves half a database under the real name.
            CopyFileAtomically(f, to.string());
            // Each source is removed only after its copy succeeded; a failure partway leaves
            // earlier files moved and later ones untouched.
            if (move) fs::remove(f);
        }
        return true;
    } catch (const std::exception& e) {
        m.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return false;
    }
}

bool DeletePath(const std::string& path, bool toTrash, bool showErrors, IMessenger& m) {
    if (IsProtectedPath(path)) {
        m.Show(MsgType::Error, "ルート・システムディレクトリは、削除できません。<" + path + "> ", MsgButtons::Ok);
        return false;
    }
    try {
        // A path that does not exist gives false without any message.
        if (!fs::exists(path)) return false;
        if (toTrash) {
            fs::path trash = TrashFolder();
            fs::create_directories(trash);
            fs::path target = trash / fs::path(Normal(path)).filename();
            // An existing name gets a numbered suffix: with "data" and "data.1" already in the
            // trash, the folder arrives as "data.2".
            for (int n = 1; fs::exists(target); ++n)
                target = trash / (fs::path(Normal(path)).filename().string() + "." + std::to_string(n));
            fs::rename(path, target);
        } else {
            fs::remove_all(path);
        }
        return true;
    } catch (const std::exception& e) {
        if (showErrors) m.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return false;
    }
}

bool RenamePath(const std::string& from, const std::string& to, bool showErrors, IMessenger& m) {
    if (IsProtectedPath(from) || IsProtectedPath(to)) {
        m.Show(MsgType::Error, "ルート・システムディレクトリは、変更できません。<" + from + "> ", MsgButtons::Ok);
        return false;
    }
    try {
        fs::rename(from, to);
        return true;
    } catch (const std::exception& e) {
        if (showErrors) m.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return false;
    }
}

bool CopySingleFile(const std::string& from, const std::string& to) {
    try {
        CopyFileAtomically(from, to);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

int SplitSettingText(const std::string& text, char separator, std::vector<std::string>& parts) {
    // Text from "//" on is dropped. The result counts separators, so parts has one more entry than
    // the count: "a,,b//x" with ',' gives {"a","","b"} and 2, and empty text gives {""} and 0.
    std::string t = text.substr(0, text.find("//"));
    parts.clear();
    int count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i] != separator) continue;
        parts.push_back(t.substr(start, i - start));
        if (i < t.size()) ++count;
        start = i + 1;
    }
    return count;
}

}  // namespace korvel
