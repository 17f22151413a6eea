/*
 * Keeps registry keys as sections of an ini file, and each call opens the file anew through
 * IniFile. Key paths are normalised before use and compared with section names through
 * SameTextAscii, so a key exists when its own section or any section below it does.
 */
#include "platform/registry.h"

#include <filesystem>

#include "platform/ini_file.h"
#include "platform/machine_root.h"

namespace korvel {

// "/SOFTWARE/X/" gives "SOFTWARE\X", and a path of slashes only gives an empty key.
std::string NormalizeKeyPath(const std::string& keyPath) {
    std::size_t b = 0, e = keyPath.size();
    while (b < e && (keyPath[b] == '\\' || keyPath[b] == '/')) ++b;
    while (e > b && (keyPath[e - 1] == '\\' || keyPath[e - 1] == '/')) --e;
    std::string s = keyPath.substr(b, e - b);
    for (auto& c : s)
        if (c == '/') c = '\\';
    return s;
}

Registry::Registry() : file_(RegistryFile()) {}
Registry::Registry(std::string file) : file_(std::move(file)) {}

bool Registry::KeyExists(const std::string& keyPath) const {
    std::string key = NormalizeKeyPath(keyPath);
    std::string prefix = key + "\\";
    for (const auto& s : IniFile(file_).Sections()) {
        std::string n = NormalizeKeyPath(s);
        if (SameTextAscii(n, key)) return true;
        // A deeper section such as "A\B\C" makes "A\B" exist without a section of its own.
        if (n.size() > prefix.size() && SameTextAscii(n.substr(0, prefix.size()), prefix)) return true;
    }
    return false;
}

std::vector<std::string> Registry::SubKeys(const std::string& keyPath) const {
    std::string prefix = NormalizeKeyPath(keyPath) + "\\";
    std::vector<std::string> out;
    for (const auto& s : IniFile(file_).Sections()) {
        std::string n = NormalizeKeyPath(s);
        if (n.size() <= prefix.size() || !SameTextAscii(n.substr(0, prefix.size()), prefix)) continue;
        std::string child = n.substr(prefix.size());
        // Only the first element after the prefix is kept, so "SOFTWARE\A\B" under "SOFTWARE"
        // yields "A". A name already listed in another spelling is skipped.
        child = child.substr(0, child.find('\\'));
        bool seen = false;
        for (const auto& o : out) seen = seen || SameTextAscii(o, child);
        if (!seen) out.push_back(child);
    }
    return out;
}

std::optional<std::string> Registry::ReadString(const std::string& keyPath, const std::string& name) const {
    return IniFile(file_).Find(NormalizeKeyPath(keyPath), name);
}

void Registry::WriteString(const std::string& keyPath, const std::string& name, const std::string& value) {
    // The file's folder is created first, and this overload throws on failure.
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
    IniFile ini(file_);
    ini.WriteString(NormalizeKeyPath(keyPath), name, value);
    ini.UpdateFile();
}

void Registry::CreateKey(const std::string& keyPath) {
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
    IniFile ini(file_);
    std::string key = NormalizeKeyPath(keyPath);
    if (ini.SectionExists(key)) return;
    ini.WriteString(key, "", "");  // creates the section with a placeholder line
    // Removing the placeholder at once leaves the key with no value of its own.
    ini.DeleteKey(key, "");
    ini.UpdateFile();
}

}  // namespace korvel
