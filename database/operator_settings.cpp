#include "database/operator_settings.h"

#include <sstream>

#include "platform/ini_file.h"

namespace korvel {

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

bool IsSysDefTextColumn(const std::string& column) {
    for (const char* t : {"DataDir", "PrinterName", "FontName", "ZenkaiDrive", "SSTR"})
        if (SameTextAscii(column, t)) return true;
    return false;
}

long long TOperatorSettings::Number(const std::string& column) const {
    for (const auto& [k, v] : numbers)
        if (SameTextAscii(k, column)) return v;
    return 0;
}

std::string TOperatorSettings::Text(const std::string& column) const {
    for (const auto& [k, v] : texts)
        if (SameTextAscii(k, column)) return v;
    return {};
}

bool TestFlagBit(long long value, int bit) { return bit >= 1 && bit <= 24 && ((value >> (bit - 1)) & 1) != 0; }

long long SetFlagBit(long long value, int bit) {
    if (bit < 1 || bit > 24) return value;
    return value | (1LL << (bit - 1));
}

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

}  // namespace korvel
