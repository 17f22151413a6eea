#pragma once
// The logged-on operator's settings: the SYSDEF row, the office rows of
// SYSTEMINI and the SYSREG values, loaded by TDM::fnGetSysDef.
#include <map>
#include <string>
#include <vector>

#include "database/settings_registry.h"

namespace korvel {

// Column names compare as the engine compares unquoted names.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct TOperatorSettings {
    // SYSDEF columns by name, in any spelling.
    std::map<std::string, long long, CaseInsensitiveLess> numbers;
    std::map<std::string, std::string, CaseInsensitiveLess> texts;
    // Reserve2: switches 1 and 2. Reserve4: switches 1 to 4 and 7 to 11, and
    // a three-way value kept in switches 5 and 6.
    bool reserve2[3] = {};
    bool reserve4[12] = {};
    int reserve4ThreeWay = 0;
    // SYSTEMINI row 10
    std::string officeName, officeAddress, officeTel;
    long long officeReserve[3] = {};
    // SYSREG values read for the operator
    std::map<std::string, RegValue> sysreg;

    long long Number(const std::string& column) const;
    std::string Text(const std::string& column) const;
    // Switch 1 of Reserve4: store shared data back automatically at the end.
    bool AutoSharedUpload() const { return reserve4[1]; }
};

// The SYSDEF columns written back, in their order; the text columns among them.
const std::vector<std::string>& SysDefColumns();
bool IsSysDefTextColumn(const std::string& column);

// Bit n (from 1) of a set; the shared flag routines.
bool TestFlagBit(long long value, int bit);
long long SetFlagBit(long long value, int bit);

// "key=value" lines of an SSTR text.
std::string KeyValueOf(const std::string& text, const std::string& key);

// A setting of a screen style text (STYLECOLOR.SSTR, "key=value" lines):
// "COLOR" is an integer colour, 16756608 when missing or zero; every other
// name is text.
constexpr long long kDefaultStyleColor = 16756608;
RegValue StyleSettingOf(const std::string& text, const std::string& name);

}  // namespace korvel
