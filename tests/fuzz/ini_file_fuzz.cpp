// Ini files as other programs and careless hands leave them: any bytes. The
// reader never fails on them, and a write keeps every value that could be
// read before and reads back as written.
#include <map>
#include <string>
#include <utility>

#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvel;

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every value the file answers, by (upper-cased section, upper-cased key).
Values Readable(const IniFile& ini) {
    Values v;
    for (const auto& section : ini.Sections())
        for (const auto& key : ini.ReadSection(section)) {
            auto id = std::make_pair(UpperAscii(section), UpperAscii(key));
            if (!v.count(id)) v[id] = ini.ReadString(section, key);
        }
    return v;
}

// What a value written reads back as: one line, trimmed, one pair of
// enclosing quotes gone.
std::string AsRead(const std::string& written) {
    std::string v = TrimAscii(OneLine(written));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const unsigned char op = in.Byte();
    std::string value;
    try {
        value = FromCp932(in.Text());  // a value the program could write
    } catch (const EncodingError&) {
        return 0;
    }
    const std::string path = fuzz::WriteScratchFile("fuzz.ini", in.Rest());

    IniFile before(path);
    const Values old = Readable(before);
    for (const auto& [id, v] : old) {
        fuzz::Check(before.Find(id.first, id.second).has_value(), "a listed key is found");
        fuzz::Check(before.SectionExists(id.first), "a listed section exists");
    }
    (void)before.ReadInteger("A", "B", 7);

    // A section of its own, or one the file has already (in another case).
    std::string section = "Fuzz";
    if ((op & 1) && !old.empty() && OneLine(old.begin()->first.first) == old.begin()->first.first)
        section = LowerAscii(old.begin()->first.first);
    const std::string key = (op & 2) ? "K" : "Value";
    IniFile ini(path);
    ini.WriteString(section, key, value);
    if (op & 4) ini.DeleteKey(section, key + "2");
    ini.UpdateFile();

    IniFile after(path);
    const auto read = after.Find(section, key);
    if (OneLine(section).find(']') == std::string::npos) {
        fuzz::Check(read.has_value(), "a written key is found");
        fuzz::Check(*read == AsRead(value), "a written value reads back");
    }
    const Values now = Readable(after);
    for (const auto& [id, v] : old) {
        if (SameTextAscii(id.first, section) && SameTextAscii(id.second, key)) continue;
        auto it = now.find(id);
        fuzz::Check(it != now.end(), "a key of the file is kept");
        fuzz::Check(it->second == v, "a value of the file is kept");
    }
    return 0;
}
