/*
 * Holds the fixed SYSDEF column list, a map ordering that ignores ASCII letter case, lookups that
 * fall back to 0 or empty text, 1-based flag bits, and readers of "key=value" text in which a
 * COLOR setting becomes a number.
 */
#include "database/operator_settings.h"

#include <algorithm>
#include <sstream>

#include "platform/ini_file.h"

namespace korvel {

// Built once on the first call, so every caller gets the same vector in the same order.
const std::vector<std::string>& SysDefColumns() {
    static const std::vector<std::string> columns = {
        "DataDir", "PrinterName", "MFTop", "MFLeft", "MFWidth", "MFHeight", "LastMenu", "FontName", "FontSize",
        "FontStyle", "FontCharset", "FontHeight", "GridResize", "ShowHint", "GridMaxRow", "GridRsiz", "ClientColor",
        "ClientColor1", "ClientColor2", "ClientColor3", "ForeColor", "BorderColor", "ActiveColor", "ThruBorderColor",
        "ColHeaderColor", "FixedTopColor", "RowHeaderColor", "FixedLeftColor", "TotalColor", "NetColor1", "NetColor2",
        "PLineColor1", "PLineColor2", "PreviewZOOM", "PanelColor", "PanelBackColor", "MenuPrintSw", "Shouhyou",
        "HojWait", "DicSwitch", "DicTekAuto", "DicTorAuto", "DicUsednt", "DicType", "DicNum1", "DicNum2",
        "DicSortType", "ColHeaderGradColor1", "ColHeaderGradColor2", "ShowDataSentaku", "ZenkaiDrive", "UserPrint",
        "SwkTotal", "SwkLine", "KingakuPlus", "ZeroPrint", "SankakuPlus", "TEK_AUTOUP", "TOR_AUTOUP", "Reserve1",
        "Reserve2", "Reserve3", "Reserve4", "Reserve5", "SSTR"};
    return columns;
}

// Every other name, listed or not, counts as numeric.
bool IsSysDefTextColumn(const std::string& column) {
    for (const char* t : {"DataDir", "PrinterName", "FontName", "ZenkaiDrive", "SSTR"})
        if (SameTextAscii(column, t)) return true;
    return false;
}

// Folds only a-z to upper case, so "fontname" and "FontName" are one map key; a name that is a
// prefix of another sorts first, e.g. "Dic" before "DicNum1".
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// A missing column reads as 0, the same as a stored zero.
long long TOperatorSettings::Number(const std::string& column) const {
    auto it = numbers.find(column);
    return it == numbers.end() ? 0 : it->second;
}

std::string TOperatorSettings::Text(const std::string& column) const {
    auto it = texts.find(column);
    return it == texts.end() ? std::string() : it->second;
}

// Bit 3 of 5 (binary 101) is set; bits outside 1 to 24 always test false, and SetFlagBit leaves
// the value unchanged for them.
bool TestFlagBit(long long value, int bit) { return bit >= 1 && bit <= 24 && ((value >> (bit - 1)) & 1) != 0; }

long long SetFlagBit(long long value, int bit) {
    if (bit < 1 || bit > 24) return value;
    return value | (1LL << (bit - 1));
}

// Drops a trailing carriage return so CRLF text matches, trims only the key side, and returns
// everything after the first '=' of the first matching line: key "a" on "a=b=c" gives "b=c"; no
// match gives empty text.
std::string KeyValueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto eq = line.find('=');
        if (eq != std::string::npos && SameTextAscii(TrimAscii(line.substr(0, eq)), key)) return line.substr(eq + 1);
    }
    return {};
}

// stoll takes a leading integer, so "255x" gives 255; text without one throws and, like a stored
// 0, yields kDefaultStyleColor.
RegValue StyleSettingOf(const std::string& text, const std::string& name) {
    const std::string value = KeyValueOf(text, name);
    if (!SameTextAscii(name, "COLOR")) return value;
    long long colour = 0;
    try {
        colour = std::stoll(TrimAscii(value));
    } catch (const std::exception&) {
        colour = 0;
    }
    return colour == 0 ? kDefaultStyleColor : colour;
}

}  // namespace korvel
