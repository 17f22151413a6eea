#pragma once
#include <string>

namespace korvel {

// Field n (from 1) of `text` split at `separator`: every separator becomes a
// line break and line n is taken, so a field holding a line break splits
// further. A field that does not exist is empty.
std::string FieldSplit(const std::string& text, char separator, int n);

}  // namespace korvel
