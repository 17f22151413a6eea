#pragma once
// Ini files with the semantics of the Windows private-profile functions:
// section and key names compare case-insensitively (ASCII), values are
// trimmed and lose one pair of enclosing quotes, writing a key keeps every
// other line of the file in place, and the file is CP932 with CR LF lines.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

class IniFile {
public:
    // Loads `path`; a missing file is an empty one. Throws FileError when the
    // file exists but cannot be read, EncodingError when it is no CP932 text.
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    std::optional<std::string> Find(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def = {}) const;
    // Windows GetPrivateProfileInt: leading digits with optional sign, else def.
    int ReadInteger(const std::string& section, const std::string& key, int def = 0) const;
    bool SectionExists(const std::string& section) const;
    // Key names of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // "name=value" lines of a section in file order.
    std::vector<std::string> ReadSectionValues(const std::string& section) const;
    std::vector<std::string> Sections() const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, long long value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

    // Writes the file back (whole or not at all). Creates no folders.
    void UpdateFile() const;

private:
    struct Range { std::size_t header; std::size_t end; };  // lines (header, end)
    std::optional<Range> FindSection(const std::string& section) const;
    std::optional<std::size_t> FindKeyLine(const Range& r, const std::string& key) const;

    std::string path_;
    std::vector<std::string> lines_;
};

// Case-insensitive comparison of ASCII letters; other bytes compare exactly.
bool SameTextAscii(const std::string& a, const std::string& b);
std::string TrimAscii(const std::string& s);
// Case changes of ASCII letters only: double-byte text is left untouched.
std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);

// The one-call forms used by the Parts: load, change, write back.
void IniWriteValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value, bool deleteKey = false);
std::string IniReadValue(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& def = {});

}  // namespace korvel
