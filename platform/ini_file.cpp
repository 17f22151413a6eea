#include "platform/ini_file.h"

#include <filesystem>
#include <thread>

#include "platform/atomic_file.h"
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
    return TrimAscii(t.substr(1, close - 1));
}

bool IsComment(const std::string& line) {
    std::string t = TrimAscii(line);
    return !t.empty() && t.front() == ';';
}

// "key=value" → (key, raw value)
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& line) {
    if (IsComment(line)) return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::make_pair(TrimAscii(line.substr(0, eq)), line.substr(eq + 1));
}

std::string CleanValue(const std::string& raw) {
    std::string v = TrimAscii(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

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

std::string TrimAscii(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return;
    std::string text = FromCp932(ReadWholeFile(path_));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

std::optional<IniFile::Range> IniFile::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i]);
        if (!name || !SameTextAscii(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end])) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKeyLine(const Range& r, const std::string& key) const {
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
        auto kv = KeyValue(lines_[i]);
        if (kv && SameTextAscii(kv->first, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Find(const std::string& section, const std::string& key) const {
    auto r = FindSection(section);
    if (!r) return std::nullopt;
    auto line = FindKeyLine(*r, TrimAscii(key));
    if (!line) return std::nullopt;
    return CleanValue(KeyValue(lines_[*line])->second);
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
    if (s[i] == '-' || s[i] == '+') neg = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return def;
    long long n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < (1LL << 40)) n = n * 10 + (s[i++] - '0');
    return static_cast<int>(neg ? -n : n);
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section).has_value(); }

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (auto r = FindSection(section))
        for (std::size_t i = r->header + 1; i < r->end; ++i)
            if (auto kv = KeyValue(lines_[i])) keys.push_back(kv->first);
    return keys;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> out;
    if (auto r = FindSection(section))
        for (std::size_t i = r->header + 1; i < r->end; ++i)
            if (auto kv = KeyValue(lines_[i])) out.push_back(kv->first + "=" + CleanValue(kv->second));
    return out;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (auto n = SectionName(l)) out.push_back(*n);
    return out;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    std::string k = TrimAscii(key);
    std::string line = k + "=" + value;
    auto r = FindSection(section);
    if (!r) {
        if (!lines_.empty() && !TrimAscii(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + section + "]");
        lines_.push_back(line);
        return;
    }
    if (auto at = FindKeyLine(*r, k)) {
        lines_[*at] = line;
        return;
    }
    // After the last non-blank line of the section, as Windows does.
    std::size_t pos = r->end;
    while (pos > r->header + 1 && TrimAscii(lines_[pos - 1]).empty()) --pos;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), line);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    auto r = FindSection(section);
    if (!r) return;
    if (auto at = FindKeyLine(*r, TrimAscii(key))) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
}

void IniFile::EraseSection(const std::string& section) {
    while (auto r = FindSection(section))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
}

void IniFile::UpdateFile() const {
    std::string text;
    for (const auto& l : lines_) {
        text += l;
        text += "\r\n";
    }
    WriteFileAtomically(path_, ToCp932(text));
}

void IniWriteValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value, bool deleteKey) {
    IniFile ini(file);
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
    return IniFile(file).ReadString(section, key, def);
}

}  // namespace korvel
