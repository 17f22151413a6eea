#pragma once
// The six schedules' line tables: the item names of a line, in the order the
// importing product expects them.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvel {

struct LineTable {
    std::string name;                 // "TEIGAKU_MEISAI_19"
    std::vector<std::string> items;   // full item names, in order
    // Index of an item given by its suffix ("_0100", "_ZOKUSEI");
    // throws std::logic_error for a suffix the table does not have.
    int Index(const std::string& suffix) const;

    std::unordered_map<std::string, int> bySuffix;  // "_0100" → index
};

const LineTable& TeigakuTable();     // straight-line, 61 items
const LineTable& TeirituTable();     // declining-balance, 69 items
const LineTable& KintouTable();      // equal amortisation, 17 items
const LineTable& IkkatuTable();      // lump-sum, 15 items
const LineTable& IkkatuToukiTable(); // lump-sum summary, 9 items
const LineTable& ShougakuTable();    // small-amount, 15 items
const LineTable& LeaseTable();       // lease, 60 items
const LineTable& LeaseOtherTable();  // lease summary, 2 items

// The item codes of the tables above, in order, separated by one blank
// ("ZOKUSEI 0100" gives the items NAME_ZOKUSEI and NAME_0100). They are
// constants so that the schedules find their items' places when they are
// compiled.
inline constexpr std::string_view kTeigakuCodes =
    "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0540 0550 0600 0700 0800 0900 1000 1100 "
    "1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2500 2600 2700 2810 2820 "
    "2900 3000 3110 3120 3130 3210 3220 3300 3400 3500 3600 3700 3800 3900 4000 4100 4200 4300 4400 4500 "
    "4600 4700";
inline constexpr std::string_view kTeirituCodes =
    "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0450 0510 0520 0530 0540 0550 0600 0700 0800 0900 0910 "
    "1000 1100 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2510 2500 2610 "
    "2600 2700 2800 2900 3000 3100 3210 3220 3300 3400 3510 3520 3530 3610 3620 3700 3800 3900 4000 4100 "
    "4200 4300 4400 4500 4600 4700 4800 4900 5000 5100";
inline constexpr std::string_view kKintouCodes =
    "ZOKUSEI 0110 0120 0130 0210 0220 0230 0300 0400 0500 0600 0700 0800 0900 1000 1100 1200";
inline constexpr std::string_view kIkkatuCodes =
    "0110 0120 0130 0140 0150 0160 0200 0300 0400 0500 0600 0700 0800 0900 1000";
inline constexpr std::string_view kIkkatuToukiCodes =
    "0200 0300 0400 0500 0600 0700 0800 0900 1000";
inline constexpr std::string_view kShougakuCodes =
    "0110 0120 0130 0210 0220 0230 0310 0320 0330 0410 0420 0430 0500 0600 0700";
inline constexpr std::string_view kLeaseCodes =
    "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0600 0700 0800 0900 1000 1110 1120 1130 "
    "1140 1150 1160 1170 1180 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2200 2300 2410 2420 2500 "
    "2600 2710 2720 2730 2810 2820 2900 3000 3100 3200 3300 3400 3500 3600 3700 3800 3900 4000 4100 4200 "
    "4300";

}  // namespace korvel
