#include "common/field_split.h"

namespace korvel {

std::string FieldSplit(const std::string& text, char separator, int n) {
    if (n < 1) return {};
    std::string lines = text;
    for (auto& c : lines)
        if (c == separator) c = '\n';
    // Line breaks as a string list reads them: CR LF, LF or CR end a line.
    int line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        bool end = i == lines.size() || lines[i] == '\n' || lines[i] == '\r';
        if (!end) continue;
        if (line == n) return lines.substr(start, i - start);
        if (i < lines.size() && lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') ++i;
        start = i + 1;
        ++line;
        if (start >= lines.size()) break;
    }
    return {};
}

}  // namespace korvel
