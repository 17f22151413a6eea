// The file names of a batch export come from texts of the databases (data
// code, data name): whatever bytes those hold, every name stays inside the
// output folder, is a name a file system takes, differs from every other
// name even without letter case, and is kept whole in UTF-8.
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/batch_export.h"

using namespace korvel;

namespace {

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    std::vector<batch::DataSetEntry> sets;
    while (!in.Rest().empty() && sets.size() < 64) {
        batch::DataSetEntry e;
        const unsigned char how = in.Byte();
        e.place = how % 4;
        e.row.REC = in.Byte();
        if (how & 0x10) {
            e.row.GASSAN = 10;
            e.row.ROWNO = in.Byte();
        }
        e.row.DATACODE = in.Text();
        e.row.ENTTEXT = in.Text();
        sets.push_back(e);
    }
    const std::vector<std::string> names = batch::FileNames(sets);
    fuzz::Check(names.size() == sets.size(), "one name per data set");
    std::set<std::string> seen;
    for (const auto& name : names) {
        fuzz::Check(name.size() > 4 && name.size() <= 255, "a length a file system takes");
        fuzz::Check(name.compare(name.size() - 4, 4, ".xml") == 0, "ends in .xml");
        fuzz::Check(name.front() != '.', "not hidden, never . or ..");
        for (unsigned char c : name)
            fuzz::Check(c >= 0x20 && c != 0x7F && std::string("/\\:*?\"<>|").find(static_cast<char>(c)) == std::string::npos,
                        "no byte a file name may not hold");
        fuzz::Check(ValidUtf8(name), "whole UTF-8 characters");
        fuzz::Check(seen.insert(Lower(name)).second, "no two names alike without letter case");
    }
    return 0;
}
