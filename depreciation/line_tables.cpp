#include "depreciation/line_tables.h"

#include <sstream>
#include <stdexcept>

namespace korvel {
namespace {

// "ZOKUSEI 0100 0200" → "T_ZOKUSEI", "T_0100", "T_0200"
LineTable Make(const std::string& name, const std::string& codes) {
    LineTable t{name, {}, {}};
    std::istringstream in(codes);
    std::string code;
    while (in >> code) {
        t.bySuffix.emplace("_" + code, static_cast<int>(t.items.size()));
        t.items.push_back(name + "_" + code);
    }
    return t;
}

}  // namespace

int LineTable::Index(const std::string& suffix) const {
    auto it = bySuffix.find(suffix);
    if (it == bySuffix.end()) throw std::logic_error("no item " + name + suffix);
    return it->second;
}

const LineTable& TeigakuTable() {
    static const LineTable t = Make(
        "TEIGAKU_MEISAI_19",
        "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0540 0550 0600 0700 0800 0900 1000 1100 1200 "
        "1300 1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2500 2600 2700 2810 2820 2900 3000 "
        "3110 3120 3130 3210 3220 3300 3400 3500 3600 3700 3800 3900 4000 4100 4200 4300 4400 4500 4600 4700");
    return t;
}

const LineTable& TeirituTable() {
    static const LineTable t = Make(
        "TEIRITU_MEISAI_19",
        "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0450 0510 0520 0530 0540 0550 0600 0700 0800 0900 0910 1000 "
        "1100 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2510 2500 2610 2600 2700 "
        "2800 2900 3000 3100 3210 3220 3300 3400 3510 3520 3530 3610 3620 3700 3800 3900 4000 4100 4200 4300 4400 "
        "4500 4600 4700 4800 4900 5000 5100");
    return t;
}

const LineTable& KintouTable() {
    static const LineTable t = Make(
        "KINTOUSHOUKYAKU_MEISAI",
        "ZOKUSEI 0110 0120 0130 0210 0220 0230 0300 0400 0500 0600 0700 0800 0900 1000 1100 1200");
    return t;
}

const LineTable& IkkatuTable() {
    static const LineTable t =
        Make("IKKATU_MEISAI", "0110 0120 0130 0140 0150 0160 0200 0300 0400 0500 0600 0700 0800 0900 1000");
    return t;
}

const LineTable& IkkatuToukiTable() {
    static const LineTable t = Make("IKKATU_TOUKI", "0200 0300 0400 0500 0600 0700 0800 0900 1000");
    return t;
}

const LineTable& ShougakuTable() {
    static const LineTable t =
        Make("SHOUGAKU_MEISAI", "0110 0120 0130 0210 0220 0230 0310 0320 0330 0410 0420 0430 0500 0600 0700");
    return t;
}

const LineTable& LeaseTable() {
    static const LineTable t = Make(
        "LEASE_MEISAI",
        "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0600 0700 0800 0900 1000 1110 1120 1130 1140 "
        "1150 1160 1170 1180 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2200 2300 2410 2420 2500 2600 2710 "
        "2720 2730 2810 2820 2900 3000 3100 3200 3300 3400 3500 3600 3700 3800 3900 4000 4100 4200 4300");
    return t;
}

const LineTable& LeaseOtherTable() {
    static const LineTable t{"LEASE_OTHER", {"LEASE_BIKOU_UP", "LEASE_BIKOU_DW"}, {{"_UP", 0}, {"_DW", 1}}};
    return t;
}

}  // namespace korvel
