/*
 * Reads and edits ini files stored in CP932 and keeps every untouched line byte for byte. Load
 * splits the file into lines, each holding its raw bytes beside its decoded text, and every lookup
 * scans the decoded lines afresh, matching sections and keys case-insensitively in ASCII. Edits go
 * through Record, which applies them to the lines at once; for an IniFile opened without a lock it
 * also keeps them, so that UpdateFile can take the lock, reload the file and replay them onto its
 * current contents. WriteBack encodes the lines again and replaces the file through
 * AtomicFileWriter, skipping a rewrite that would change nothing.
 */
#include "platform/ini_file.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <thread>

#include "platform/cp932.h"

namespace korvel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "[name]" → name; anything else → nullopt.
std::optional<std::string> SectionName(const std::string& line) {
    std::string t = TrimAscii(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    // Text after the closing bracket is ignored, so "[Main] ;x" names Main; "[]" gives an empty
    // name and "[Main" none.
    return TrimAscii(t.substr(1, close - 1));
}

bool IsComment(const std::string& line) {
    std::string t = TrimAscii(line);
    return !t.empty() && t.front() == ';';
}

// "key=value" → (key, raw value)
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& line) {
    // A commented line is no key even when it holds '=', so ";a=b" is skipped.
    if (IsComment(line)) return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    // The key is trimmed here, but the value stays raw so CleanValue can trim it before stripping
    // quotes.
    return std::make_pair(TrimAscii(line.substr(0, eq)), line.substr(eq + 1));
}

// A line of the file as text. Bytes that are no CP932 become U+FFFD one
// character at a time, so one stray byte costs only itself.
std::string DecodeLine(std::string_view raw) {
    try {
        return FromCp932(raw);
    } catch (const EncodingError&) {
    }
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        // A lead byte followed by a valid trail byte is tried as one character, anything else as a
        // byte alone: 0x82 0x20 gives U+FFFD for 0x82 and then a space.
        const std::size_t n =
            IsLeadByte(c) && i + 1 < raw.size() && IsTrailByte(static_cast<unsigned char>(raw[i + 1])) ? 2 : 1;
        try {
            out += FromCp932(raw.substr(i, n));
        } catch (const EncodingError&) {
            // U+FFFD in UTF-8.
            out += "\xEF\xBF\xBD";
        }
        i += n;
    }
    return out;
}

std::string CleanValue(const std::string& raw) {
    std::string v = TrimAscii(raw);
    // Quotes go only when the same mark opens and closes the trimmed value: ' "a b" ' gives a b,
    // while "a' stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

// Only ASCII letters fold; bytes of 0x80 and above must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

std::string UpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string LowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Keeps a written section, key or value on its own line, so it cannot start a new key or section.
std::string OneLine(std::string s) {
    for (auto& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

std::string TrimAscii(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

IniFile::IniFile(std::string path) : path_(std::move(path)) { Load(); }

IniFile::IniFile(std::string path, std::unique_ptr<FileLock> lock) : path_(std::move(path)), lock_(std::move(lock)) {
    Load();
}

// The lock is taken, creating an empty file when missing, before Load reads, so the contents
// cannot change under this IniFile until it is destroyed; creationMode_ is kept for the later
// rewrite.
IniFile IniFile::Lock(std::string path, unsigned creationMode) {
    auto lock = std::make_unique<FileLock>(path, creationMode);
    IniFile ini(std::move(path), std::move(lock));
    ini.creationMode_ = creationMode;
    return ini;
}

IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;
IniFile::~IniFile() = default;

void IniFile::Load() {
    lines_.clear();
    loaded_.reset();
    struct stat st {};
    // Only a missing file counts as empty, and loaded_ then stays unset; any other stat failure
    // falls through to ReadWholeFile, which throws.
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) return;
    const std::string& bytes = loaded_.emplace(ReadWholeFile(path_));
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        // A CR before each LF is dropped and a last line without LF is kept; "a\r\nb" gives a and
        // b, while "a\r\n" gives only a, since the loop stops at the end.
        std::string raw = bytes.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line;
        line.text = DecodeLine(raw);
        // Bytes writes unchanged lines back from raw, so bytes that DecodeLine replaced with
        // U+FFFD survive a save.
        line.raw = std::move(raw);
        line.unchanged = true;
        lines_.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// Only the first header with a matching name counts; its range runs up to the next header or the
// end of the file.
std::optional<IniFile::Range> IniFile::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i].text);
        if (!name || !SameTextAscii(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].text)) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKeyLine(const Range& r, const std::string& key) const {
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
        auto kv = KeyValue(lines_[i].text);
        if (kv && SameTextAscii(kv->first, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Find(const std::string& section, const std::string& key) const {
    auto r = FindSection(section);
    if (!r) return std::nullopt;
    // Trimmed to match the trimmed keys KeyValue returns; the first matching key line wins.
    auto line = FindKeyLine(*r, TrimAscii(key));
    if (!line) return std::nullopt;
    return CleanValue(KeyValue(lines_[*line].text)->second);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    auto v = Find(section, key);
    return v ? *v : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    auto v = Find(section, key);
    if (!v || v->empty()) return def;
    const std::string& s = *v;
    std::size_t i = 0;
    bool neg = false;
    // Digits stop at the first non-digit, so "12abc" gives 12. With "-2147483648" the limit is
    // 2147483648 and n reaches it without exceeding it, giving INT_MIN; "2147483648" exceeds
    // INT_MAX and gives def.
    if (s[i] == '-' || s[i] == '+') neg = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return def;
    long long n = 0;
    const long long limit = neg ? -static_cast<long long>(INT_MIN) : INT_MAX;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + (s[i++] - '0');
        // A number the caller's int cannot hold is not taken for another one.
        if (n > limit) return def;
    }
    return static_cast<int>(neg ? -n : n);
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section).has_value(); }

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (auto r = FindSection(section))
        for (std::size_t i = r->header + 1; i < r->end; ++i)
            if (auto kv = KeyValue(lines_[i].text)) keys.push_back(kv->first);
    return keys;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> out;
    if (auto r = FindSection(section))
        for (std::size_t i = r->header + 1; i < r->end; ++i)
            if (auto kv = KeyValue(lines_[i].text)) out.push_back(kv->first + "=" + CleanValue(kv->second));
    return out;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (auto n = SectionName(l.text)) out.push_back(*n);
    return out;
}

void IniFile::Record(Edit e) {
    // Applied first, so reads on this object see the change at once.
    Apply(e);
    // A file read under its lock cannot have changed: nothing to replay.
    if (!lock_) edits_.push_back(std::move(e));
}

void IniFile::Apply(const Edit& e) {
    auto newLine = [](std::string text) {
        Line l;
        l.text = std::move(text);
        return l;
    };
    switch (e.kind) {
        case Edit::Write: {
            // The new line has no raw bytes and unchanged is false, so Bytes encodes it from text;
            // it is written as key=value with no spaces.
            Line line = newLine(e.key + "=" + e.value);
            auto r = FindSection(e.section);
            if (!r) {
                // A new section goes at the end, after a blank line unless the file is empty or
                // already ends with a blank one.
                if (!lines_.empty() && !TrimAscii(lines_.back().text).empty()) lines_.push_back(newLine(""));
                lines_.push_back(newLine("[" + e.section + "]"));
                lines_.push_back(std::move(line));
                return;
            }
            if (auto at = FindKeyLine(*r, e.key)) {
                // Only the first matching key is replaced in place; later duplicates stay.
                lines_[*at] = std::move(line);
                return;
            }
            // After the last non-blank line of the section, as Windows does.
            std::size_t pos = r->end;
            while (pos > r->header + 1 && TrimAscii(lines_[pos - 1].text).empty()) --pos;
            // With header 0, keys at 1 and 2, a blank at 3 and the next header at 4, pos moves
            // from 4 to 3 and the key goes in at 3, before the blank.
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
            return;
        }
        case Edit::Delete: {
            auto r = FindSection(e.section);
            if (!r) return;
            // Removes only the first matching key line.
            if (auto at = FindKeyLine(*r, e.key)) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
            return;
        }
        case Edit::Erase:
            // Repeats because FindSection finds only the first of duplicate sections; the comments
            // and blank lines inside each one go with it.
            while (auto r = FindSection(e.section))
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                             lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
            return;
    }
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Record({Edit::Write, OneLine(section), TrimAscii(OneLine(key)), OneLine(value)});
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    Record({Edit::Delete, OneLine(section), TrimAscii(OneLine(key)), {}});
}

void IniFile::EraseSection(const std::string& section) { Record({Edit::Erase, OneLine(section), {}, {}}); }

// Every line, the last too, ends in CRLF, so a file with LF endings or no final newline differs
// from loaded_ and is rewritten.
std::string IniFile::Bytes() const {
    std::string bytes;
    for (const auto& l : lines_) {
        if (l.unchanged) {
            bytes += l.raw;
        } else {
            try {
                bytes += ToCp932(l.text);
            } catch (const EncodingError&) {
                // U+FFFD stands for bytes a lenient read could not decode:
                // they are gone already, and go back as the usual "?".
                std::string t = l.text;
                // Each U+FFFD becomes '?' and encoding is tried again; a second failure means a
                // character CP932 cannot hold, reported with the path.
                for (std::size_t at; (at = t.find("\xEF\xBF\xBD")) != std::string::npos;) t.replace(at, 3, "?");
                try {
                    bytes += ToCp932(t);
                } catch (const EncodingError& e) {
                    throw EncodingError("cannot write " + path_ + ": " + e.what());
                }
            }
        }
        bytes += "\r\n";
    }
    return bytes;
}

void IniFile::UpdateFile() {
    if (lock_) {
        WriteBack(*lock_);
        return;
    }
    // The changes go onto the file as it is now, under its lock.
    FileLock lock(path_, creationMode_);
    // Load drops this object's edited lines; replaying edits_ in order rebuilds them on the
    // current contents, so keys another process wrote meanwhile survive. edits_ is cleared only
    // after WriteBack returns.
    Load();
    for (const auto& e : edits_) Apply(e);
    WriteBack(lock);
    edits_.clear();
}

// Every rewrite is flushed to the disk, so one that would change nothing
// (settings saved again as they are) is left out.
void IniFile::WriteBack(FileLock& lock) {
    std::string bytes = Bytes();
    // A file that the lock created empty is still written even when no lines changed: with a
    // missing file and no edits, loaded_ and Bytes are both empty, yet the empty placeholder is
    // replaced.
    if (loaded_ && *loaded_ == bytes && !lock.Created()) return;
    AtomicFileWriter w(path_, creationMode_);
    w.Write(bytes);
    w.Commit(&lock);
    // Updated only after Commit succeeds, so the next save with nothing changed is skipped.
    loaded_ = std::move(bytes);
}

void IniWriteValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value, bool deleteKey) {
    // Opened under its lock, so edits are applied directly and UpdateFile neither reloads nor
    // replays them.
    IniFile ini = IniFile::Lock(file);
    if (deleteKey)
        ini.DeleteKey(section, key);
    else
        ini.WriteString(section, key, value);
    ini.UpdateFile();
    // The Windows routine waits after flushing so that another process
    // reading the file next sees the change; kept for the same reason.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string IniReadValue(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& def) {
    // Read without a lock; a missing file or key gives def.
    return IniFile(file).ReadString(section, key, def);
}

}  // namespace korvel
