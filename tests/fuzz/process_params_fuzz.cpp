// The parameter text a named process is started with ("name=value" lines
// between carriage returns): the lines hold every byte but the line breaks,
// the mode's window-style line comes last, and the reader of a value and of
// a number takes nothing that is not there.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataselect/process_call.h"
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const int mode = in.Byte() % 3;
    const std::string key = in.Text();
    const std::string text(in.Rest());

    const std::vector<std::string> lines = ProcessParamLines(text, mode);
    std::string joined, expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        fuzz::Check(!lines[i].empty(), "no empty line");
        fuzz::Check(lines[i].find_first_of("\r\n") == std::string::npos, "no line break in a line");
        if (mode == 2 || i + 1 < lines.size()) joined += lines[i];
    }
    for (char c : text)
        if (c != '\r' && c != '\n') expected += c;
    fuzz::Check(joined == expected, "the lines hold the text");
    if (mode != 2) fuzz::Check(lines.back() == (mode == 0 ? "FormStyle=0" : "FormStyle=2"), "the mode's line last");

    std::string value;
    if (ProcessParamValue(lines, key.c_str(), value)) {
        bool found = false;
        for (const auto& line : lines) {
            const auto eq = line.find('=');
            if (eq == std::string::npos || !SameTextAscii(TrimAscii(line.substr(0, eq)), key.c_str())) continue;
            fuzz::Check(line.substr(eq + 1) == value, "the first line naming the key gives its value");
            found = true;
            break;
        }
        fuzz::Check(found, "a value comes from a line");
    }

    int n = 0;
    if (ProcessParamInt(text, n)) {
        const std::string t = TrimAscii(text);
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        fuzz::Check(errno == 0 && end == t.c_str() + t.size() && v == n && n != INT_MIN, "a number is the text");
        int again = 0;
        fuzz::Check(ProcessParamInt(std::to_string(n), again) && again == n, "a number reads back");
    }

    // The data selection's own parameters read back whatever the version text.
    const int syori = static_cast<int>(size % 7) - 1;
    const std::vector<std::string> own = ProcessParamLines(DataSelectionParams(mode, syori, key), 1);
    fuzz::Check(ProcessParamValue(own, "SyoriType", value) && ProcessParamInt(value, n) && n == syori, "SyoriType");
    if (key.find_first_of("\r\n") == std::string::npos && !key.empty())
        fuzz::Check(ProcessParamValue(own, "DataVerMajor", value) && value == key, "DataVerMajor");
    return 0;
}
