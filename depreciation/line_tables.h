#pragma once
// The six schedules' line tables: the item names of a line, in the order the
// importing product expects them.
#include <string>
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

}  // namespace korvel
