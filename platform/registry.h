#pragma once
// The HKEY_LOCAL_MACHINE entries the programs read, kept in an ini-style file
// below the machine root: one section per key path (without the root key's
// name), its string values as name=value lines. Sub-keys are listed in the
// order their sections appear in the file.
#include <optional>
#include <string>
#include <vector>

namespace korvel {

class Registry {
public:
    // Opens the machine's registry file (platform/machine_root.h).
    Registry();
    explicit Registry(std::string file);

    bool KeyExists(const std::string& keyPath) const;
    // Names (last path element) of the direct sub-keys of keyPath.
    std::vector<std::string> SubKeys(const std::string& keyPath) const;
    std::optional<std::string> ReadString(const std::string& keyPath, const std::string& name) const;

    // For the installation tool: creates the key and writes the value.
    void WriteString(const std::string& keyPath, const std::string& name, const std::string& value);
    void CreateKey(const std::string& keyPath);

private:
    std::string file_;
};

// "\SOFTWARE\X\" → "SOFTWARE\X": leading and trailing back slashes dropped.
std::string NormalizeKeyPath(const std::string& keyPath);

}  // namespace korvel
