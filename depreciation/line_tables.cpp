/*
 * Builds each schedule's line table once, on first use, from its blank-separated code list. Every
 * code becomes a full item name, kept in the list's order, and a suffix key that maps back to that
 * item's position. Callers can then find an item's place in a line by its suffix through Index.
 */
#include "depreciation/line_tables.h"

#include <stdexcept>

namespace korvel {
namespace {

// "ZOKUSEI 0100 0200" → "T_ZOKUSEI", "T_0100", "T_0200"
LineTable Make(const std::string& name, std::string_view codes) {
    LineTable t{name, {}, {}};
    std::size_t at = 0;
    while (at < codes.size()) {
        std::size_t end = codes.find(' ', at);
        if (end == std::string_view::npos) end = codes.size();
        const std::string code(codes.substr(at, end - at));
        // An empty code is skipped, so a doubled or trailing blank adds no item and leaves no gap
        // in the positions.
        if (!code.empty()) {
            // The position is taken before push_back, so it equals the item's index: the first
            // code, "ZOKUSEI", maps "_ZOKUSEI" to 0.
            t.bySuffix.emplace("_" + code, static_cast<int>(t.items.size()));
            t.items.push_back(name + "_" + code);
        }
        // When `end` is the list's size, `at` passes the size and the loop ends.
        at = end + 1;
    }
    return t;
}

}  // namespace

int LineTable::Index(const std::string& suffix) const {
    auto it = bySuffix.find(suffix);
    // A lookup of an unknown suffix stops the caller with an exception rather than giving back a
    // position that does not exist.
    if (it == bySuffix.end()) throw std::logic_error("no item " + name + suffix);
    return it->second;
}

const LineTable& TeigakuTable() {
    // A function-local static is built on the first call only, and C++ makes that first build
    // thread-safe; later calls return the same table.
    static const LineTable t = Make("TEIGAKU_MEISAI_19", kTeigakuCodes);
    return t;
}

const LineTable& TeirituTable() {
    static const LineTable t = Make("TEIRITU_MEISAI_19", kTeirituCodes);
    return t;
}

const LineTable& KintouTable() {
    static const LineTable t = Make("KINTOUSHOUKYAKU_MEISAI", kKintouCodes);
    return t;
}

const LineTable& IkkatuTable() {
    static const LineTable t = Make("IKKATU_MEISAI", kIkkatuCodes);
    return t;
}

const LineTable& IkkatuToukiTable() {
    static const LineTable t = Make("IKKATU_TOUKI", kIkkatuToukiCodes);
    return t;
}

const LineTable& ShougakuTable() {
    static const LineTable t = Make("SHOUGAKU_MEISAI", kShougakuCodes);
    return t;
}

const LineTable& LeaseTable() {
    static const LineTable t = Make("LEASE_MEISAI", kLeaseCodes);
    return t;
}

const LineTable& LeaseOtherTable() {
    // Written out in full, because its item names ("LEASE_BIKOU_UP") do not take the form table
    // name + "_" + code that Make builds.
    static const LineTable t{"LEASE_OTHER", {"LEASE_BIKOU_UP", "LEASE_BIKOU_DW"}, {{"_UP", 0}, {"_DW", 1}}};
    return t;
}

}  // namespace korvel
