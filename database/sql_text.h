#pragma once
// Statement texts are kept as the lines a query component holds; joined with
// line breaks they are the text the engine prepares.
#include <cstddef>
#include <string>

namespace korvel {

template <std::size_t N>
std::string SqlLines(const char* const (&lines)[N]) {
    std::string s;
    for (const char* l : lines) {
        if (!s.empty()) s += "\n";
        s += l;
    }
    return s;
}

}  // namespace korvel
