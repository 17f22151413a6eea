#pragma once
// Ini files with the semantics of the Windows private-profile functions:
// section and key names compare case-insensitively (ASCII), values are
// trimmed and lose one pair of enclosing quotes, writing a key keeps every
// other line of the file in place, and the file is CP932 with CR LF lines.
//
// Several programs (and computers) write the same files, so every write is a
// read-modify-write under the file's lock: UpdateFile applies this object's
// changes to the file as it is at that moment, not to the copy read earlier,
// and a change made by someone in between survives. Where a decision depends
// on what the file says (a lock taken only when free), Lock() holds the
// file's lock from the read to the write.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"

namespace korvel {

class IniFile {
public:
    // Loads `path`; a missing file is an empty one. Throws FileError naming
    // the file when it exists but cannot be read. Bytes that are no CP932
    // text are read as U+FFFD in their line only.
    explicit IniFile(std::string path);
    // Loads `path` under its exclusive lock, held until the object is
    // destroyed: nobody writes the file between this read and UpdateFile.
    static IniFile Lock(std::string path, unsigned creationMode = kNewFileMode);

    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    ~IniFile();

    const std::string& Path() const { return path_; }
    // The mode a file created by UpdateFile gets (less the umask).
    void SetCreationMode(unsigned mode) { creationMode_ = mode; }

    std::optional<std::string> Find(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def = {}) const;
    // Windows GetPrivateProfileInt: leading digits with optional sign, else
    // def; def also for a number outside the range of int.
    int ReadInteger(const std::string& section, const std::string& key, int def = 0) const;
    bool SectionExists(const std::string& section) const;
    // Key names of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // "name=value" lines of a section in file order.
    std::vector<std::string> ReadSectionValues(const std::string& section) const;
    std::vector<std::string> Sections() const;

    // A value is one line: CR and LF in it (and in the names) become blanks,
    // so text from elsewhere can never add keys or sections.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, long long value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

    // Writes the changes back (whole or not at all) under the file's lock.
    // A file they leave byte for byte as it is is not rewritten. Creates no
    // folders. Throws FileError or EncodingError naming the file.
    void UpdateFile();

private:
    struct Line {
        std::string text;  // UTF-8
        std::string raw;   // the bytes read, written back while the line is unchanged
        bool unchanged = false;
    };
    struct Edit {
        enum Kind { Write, Delete, Erase } kind;
        std::string section, key, value;
    };
    struct Range { std::size_t header; std::size_t end; };  // lines (header, end)

    IniFile(std::string path, std::unique_ptr<FileLock> lock);
    void Load();
    void Apply(const Edit& e);
    void Record(Edit e);
    std::optional<Range> FindSection(const std::string& section) const;
    std::optional<std::size_t> FindKeyLine(const Range& r, const std::string& key) const;
    std::string Bytes() const;
    void WriteBack(FileLock& lock);

    std::string path_;
    std::vector<Line> lines_;
    std::optional<std::string> loaded_;  // the file's bytes as read; none when it was missing
    std::vector<Edit> edits_;
    std::unique_ptr<FileLock> lock_;
    unsigned creationMode_ = kNewFileMode;
};

// Case-insensitive comparison of ASCII letters; other bytes compare exactly.
bool SameTextAscii(const std::string& a, const std::string& b);
std::string TrimAscii(const std::string& s);
// Case changes of ASCII letters only: double-byte text is left untouched.
std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);
// CR and LF replaced by blanks: what an ini line can hold of a text.
std::string OneLine(std::string s);

// The one-call forms used by the Parts: load, change, write back.
void IniWriteValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value, bool deleteKey = false);
std::string IniReadValue(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& def = {});

}  // namespace korvel
