#pragma once
// TMojiBunkatu: cuts a text into pieces at a delimiter or by byte width,
// never breaking a double-byte character (widths count CP932 bytes).
#include <string>
#include <vector>

namespace korvel {

class TMojiBunkatu {
public:
    char Delimiter = ',';
    std::vector<std::string> Items;  // UTF-8
    int Count = 0;

    void Clear();
    void Split(const std::string& text);
    void SplitByWidth(const std::string& text, int width);
    std::string Get(int index) const;
};

// The loader base; it carries no behaviour of its own.
class TZaimuDataLoad {
public:
    virtual ~TZaimuDataLoad() = default;
};

}  // namespace korvel
