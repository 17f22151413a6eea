/*
 * Fills one schedule line, a vector of strings in the order of its table's item codes, from a
 * register row and its period, with one fill function per depreciation method. The public line
 * functions size a fresh line to the method's table and fill it through Made. MakeLineInto instead
 * blanks the caller's line to the table size and fills it in place. Both turn a MoneyRangeError
 * raised during filling into the error from ThrowAmountOutOfRange, while other exceptions pass
 * through unchanged. Items are addressed by suffix through Line, whose keys become indices when
 * compiling, and the two cut-off day numbers decide which rules the straight-line and
 * declining-balance lines follow.
 */
#include "depreciation/schedules.h"

#include <string>

#include "common/japanese_calendar.h"
#include "common/sjis_text.h"
#include "depreciation/line_tables.h"
#include "depreciation/rate_tables.h"
#include "export/export_error.h"

namespace korvel {
namespace {

// Both cut-offs are computed once during static initialisation, and every date test below compares
// day numbers against them through OnOrAfter.
const long kNewMethodStart = DayNumber(EncodeDate(2007, 4, 1));
const long k200TableStart = DayNumber(EncodeDate(2012, 4, 1));

// A date that falls on the cut-off day itself counts as on or after it.
bool OnOrAfter(TDateTime d, long day) { return DayNumber(d) >= day; }

// Place of the item `suffix` ("_0100") in a table's codes. Evaluated only
// when compiling: a suffix the table does not have is a compile error.
consteval int ItemIndex(std::string_view codes, std::string_view suffix) {
    if (suffix.empty() || suffix[0] != '_') throw "an item suffix begins with '_'";
    suffix.remove_prefix(1);
    // The codes are separated by spaces: for the codes "ZOKUSEI 0100 0300" and the suffix "_0300",
    // the scan passes "ZOKUSEI" (0) and "0100" (1), then matches "0300" and returns 2.
    int index = 0;
    std::size_t at = 0;
    while (at < codes.size()) {
        std::size_t end = codes.find(' ', at);
        if (end == std::string_view::npos) end = codes.size();
        if (codes.substr(at, end - at) == suffix) return index;
        ++index;
        // This skips the space; after the last code, at becomes size() + 1 and the loop ends.
        at = end + 1;
    }
    throw "no such item in the table";
}

// Item setter over a line of a table, by item suffix; the suffixes are
// looked up when compiling, not per item and row.
template <const std::string_view& Codes>
class Line {
public:
    // Key converts implicitly from a string literal through a consteval constructor, so l["_0100"]
    // becomes a fixed index when compiling, and an unknown suffix fails the build.
    struct Key {
        consteval Key(const char* suffix) : index(ItemIndex(Codes, suffix)) {}
        int index;
    };

    // `items` has the table's size and only empty strings.
    explicit Line(ScheduleLine& items) : items_(items) {}
    // There is no bounds check: the index is valid for Codes, so the line must already hold the
    // table's item count (Made and Blank see to it).
    std::string& operator[](Key k) { return items_[static_cast<std::size_t>(k.index)]; }

private:
    // This is a reference to the caller's line, so a Line must not outlive it.
    ScheduleLine& items_;
};

// `line` as a line of `count` empty items, keeping the strings it has.
void Blank(ScheduleLine& line, std::size_t count) {
    line.resize(count);
    // clear keeps each string's capacity, which is what lets MakeLineInto reuse one line across
    // rows. resize alone would leave the previous row's texts in the surviving items.
    for (auto& item : line) item.clear();
}

}  // namespace

bool IsOldMethod(TDateTime acquired) { return !OnOrAfter(acquired, kNewMethodStart); }

bool InFivePercentPhase(const TAssetRow& a, const TSchedulePeriod& p) {
    // A period must start and end on or after kNewMethodStart. A period that straddles the cut-off
    // is never in the phase.
    if (!OnOrAfter(p.kishu, kNewMethodStart) || !OnOrAfter(p.kimatu, kNewMethodStart)) return false;
    // The phase holds when the sum of syoukinkei and matumisyoukin is at most five percent of cost
    // in yen. For example, a cost of 1,000,000 gives 50,000, so a sum of 50,000 qualifies and
    // 50,001 does not.
    return RoundYen(0, MulRound(a.syutokin, 0.05L)) >= AddMoney(a.syoukinkei, a.matumisyoukin);
}

void CheckAcquisitionDate(const TAssetRow& a) {
    // A zero date counts as unset. The check runs before JapaneseParts is asked for the date's
    // parts.
    if (a.syutodate == 0) throw EDataExportError("取得年月が設定されていません。", 4, "資産名:" + a.meisyou);
}

long long MonthsUsed(const TAssetRow& a) {
    // The count includes both ends: a start of 1 and an end of 12 give 12. An end before the start
    // gives zero or less, and that result is passed on unchanged.
    return static_cast<long long>(a.syoukikanEnd) - a.syoukikanStr + 1;
}

void ThrowAmountOutOfRange(const TAssetRow& a) {
    throw EDataExportError("資産「" + a.meisyou + "」（管理番号:" + std::to_string(a.kanri) +
                               "）の金額が扱える範囲を超えているため、計算できません。",
                           4, "資産名:" + a.meisyou);
}

bool UsesRateTable200(const TAssetRow& a, const TSchedulePeriod& p) {
    // Only a period ending on or after kNewMethodStart can use the 200% table.
    if (!OnOrAfter(p.kimatu, kNewMethodStart)) return false;
    // A flag that is not set counts as 0.
    int t250 = a.teiritu250.value_or(0), t200 = a.teiritu200.value_or(0);
    // From k200TableStart on, the 200% table is the default. Only teiritu250 = 1 together with
    // teiritu200 ≠ 1 keeps the 250% table: flags 1/0 give false, while 1/1 and 0/0 give true.
    if (OnOrAfter(a.syutodate, k200TableStart)) return !(t250 == 1 && t200 != 1);
    // Between the two cut-offs the 200% table is used only on request (teiritu200 = 1). An asset
    // acquired earlier never uses it.
    if (OnOrAfter(a.syutodate, kNewMethodStart)) return t200 == 1;
    return false;
}


namespace {

// The items the straight-line, declining-balance and lease tables share
// under the same codes: the attribute, the two 16-byte names, the date check
// right after them, and the acquisition date in full and again without day.
template <const std::string_view& Codes>
void SetNamesAndDates(Line<Codes>& l, const TAssetRow& a, const char* attribute) {
    l["_ZOKUSEI"] = attribute;
    l["_0100"] = CutName16(a.kname);
    l["_0300"] = CutName16(a.meisyou);
    // The names are already written when this check throws. Made then discards its line, but a
    // line reused by MakeLineInto keeps them.
    CheckAcquisitionDate(a);
    const JapaneseDateParts d = JapaneseParts(a.syutodate);
    l["_0410"] = d.era;
    l["_0420"] = d.year;
    l["_0430"] = d.month;
    l["_0440"] = d.day;
    // The second date group repeats era, year and month without the day, by copying the strings
    // just written.
    l["_0510"] = l["_0410"];
    l["_0520"] = l["_0420"];
    l["_0530"] = l["_0430"];
}

// Months, useful life, cost and book values of the straight-line and
// declining-balance tables.
template <const std::string_view& Codes>
void SetBookValues(Line<Codes>& l, const TAssetRow& a, const TSchedulePeriod& p) {
    l["_0540"] = std::to_string(MonthsUsed(a));
    l["_0550"] = std::to_string(p.periodMonths);
    l["_0600"] = std::to_string(a.taiyouyy);
    l["_0700"] = FormatHash(a.syutokin);
    // The same cost appears in both _0700 and _0900, and the same matumisyoukin in both _1000 and
    // _1300.
    l["_0900"] = l["_0700"];
    l["_1000"] = FormatHash(a.matumisyoukin);
    l["_1300"] = FormatHash(a.matumisyoukin);
    l["_1400"] = FormatHash(a.syoukinkei);
    l["_1600"] = FormatHash(AddMoney(a.matumisyoukin, a.syoukinkei));
}

// On the straight-line line, old-method assets fill the items from _1700 on, either as ordinary
// depreciation or in the five-percent phase. New-method assets fill _2500 to _2900.
void FillTeigaku(const TAssetRow& a, const TSchedulePeriod& p, ScheduleLine& items) {
    using L = Line<kTeigakuCodes>;
    L l(items);
    SetNamesAndDates(l, a, "2");
    SetBookValues(l, a, p);
    // This key names the item that holds syoukinkei. Each branch sets it to the item it filled, so
    // the copy at the end always reads a filled item.
    L::Key total = "_2900";
    if (IsOldMethod(a.syutodate)) {
        // This is ten percent of cost in yen. A cost of 1,000,000 gives 100,000 here, and _1900
        // then gets 900,000.
        Money tenth = RoundYen(0, MulRound(a.syutokin, 0.1L));
        l["_1700"] = FormatHash(tenth);
        l["_1800"] = FormatHash(RoundYen(0, MulRound(a.syutokin, 0.05L)));
        if (!InFivePercentPhase(a, p)) {
            l["_1900"] = FormatHash(SubMoney(a.syutokin, tenth));
            l["_2000"] = FormatFixed(a.syouritu, 3);
            l["_2100"] = FormatHash(a.futusyoukin);
            l["_2220"] = FormatHash(a.warisyoukin);
            // This is a fixed formula text, not a computed amount.
            l["_2310"] = "(21)+(22)";
            l["_2320"] = FormatZero(a.syoukinkei);
            total = "_2320";
        } else {
            l["_2400"] = FormatZero(a.syoukinkei);
            total = "_2400";
        }
    } else {
        l["_2500"] = FormatHash(a.kisokin);
        l["_2600"] = FormatFixed(a.syouritu, 3);
        l["_2700"] = FormatHash(a.futusyoukin);
        l["_2820"] = FormatHash(a.warisyoukin);
        l["_2900"] = FormatZero(a.syoukinkei);
        total = "_2900";
    }
    // t refers into the line. Each assignment copies the string, and the vector is never resized
    // here, so the reference stays valid.
    const std::string& t = l[total];
    l["_3000"] = t;
    l["_3400"] = t;
    l["_3500"] = t;
}

// The declining-balance line follows the same old/new split as the straight-line line. The
// new-method branch also compares the ordinary amount with the guarantee amount taken from the
// chosen rate table's row.
void FillTeiritu(const TAssetRow& a, const TSchedulePeriod& p, ScheduleLine& items) {
    using L = Line<kTeirituCodes>;
    L l(items);
    // The table is chosen once, before any item is written. Only the new-method branch reads a row
    // from it.
    const RateRow* table = UsesRateTable200(a, p) ? RateTable200() : RateTable250();
    SetNamesAndDates(l, a, "2");
    // _0450 carries the teiritu250 flag, which is 0 when it is not set.
    l["_0450"] = std::to_string(a.teiritu250.value_or(0));
    SetBookValues(l, a, p);
    l["_1800"] = FormatHash(a.kisokin);
    L::Key total = "_3300";
    if (IsOldMethod(a.syutodate)) {
        l["_1900"] = FormatHash(RoundYen(0, MulRound(a.syutokin, 0.05L)));
        if (!InFivePercentPhase(a, p)) {
            l["_2000"] = FormatFixed(a.syouritu, 3);
            l["_2100"] = FormatHash(a.futusyoukin);
            l["_2220"] = FormatHash(a.warisyoukin);
            l["_2310"] = "(21)+(22)";
            l["_2320"] = FormatZero(a.syoukinkei);
            total = "_2320";
        } else {
            l["_2400"] = FormatZero(a.syoukinkei);
            total = "_2400";
        }
    } else {
        // The row is looked up by the useful life taiyouyy.
        const RateRow& row = RateRowFor(table, a.taiyouyy);
        const long double g = row.guaranteeRate;
        const bool by200Request = a.teiritu200.value_or(0) == 1;
        // With the 200% request, the guarantee is based on syutokukagakuchosei and rounded to yen.
        // Otherwise it is based on syutokin and left unrounded until it is written. For example, a
        // cost of 1,000,000 at a rate of 0.02 gives 20,000.
        Money guarantee = by200Request ? RoundYen(0, MulRound(a.syutokukagakuchosei, g)) : MulRound(a.syutokin, g);
        // The ordinary amount is also kept unrounded; rounding happens only for display at _2600.
        Money ordinary = MulRound(a.kisokin, static_cast<long double>(a.syouritu));
        // This item is written only with the request, and holds cost minus syutokukagakuchosei.
        if (by200Request) l["_0910"] = FormatHash(SubMoney(a.syutokin, a.syutokukagakuchosei));
        l["_2500"] = FormatFixed(a.syouritu, 3);
        l["_2600"] = FormatHash(RoundYen(0, ordinary));
        l["_2700"] = FormatFixed(row.guaranteeRate, 5);
        l["_2800"] = FormatHash(RoundYen(0, guarantee));
        // The revised items appear only when the guarantee exceeds the ordinary amount. The
        // comparison uses the unrounded values.
        if (guarantee > ordinary) {
            // isinpKaitei = 1 selects the entered revised amount instead of the computed one.
            l["_2900"] = FormatHash(a.isinpKaitei == 1 ? a.kaiteisyutokukagakuInput : a.kaiteisyutokukagaku);
            l["_3000"] = FormatFixed(row.revisedRate, 3);
            l["_3100"] = FormatHash(a.futusyoukin);
        }
        l["_3220"] = FormatHash(a.warisyoukin);
        l["_3300"] = FormatZero(a.syoukinkei);
        total = "_3300";
    }
    const std::string& t = l[total];
    l["_3400"] = t;
    l["_3800"] = t;
    l["_3900"] = t;
}

// The method 3 line has attribute "1", the names, the acquisition era, year and month without a
// day, and syoukinkei twice. The period is unused.
void FillKintou(const TAssetRow& a, const TSchedulePeriod&, ScheduleLine& items) {
    Line<kKintouCodes> l(items);
    l["_ZOKUSEI"] = "1";
    l["_0110"] = CutName16(a.kname);
    l["_0130"] = CutName16(a.meisyou);
    CheckAcquisitionDate(a);
    const JapaneseDateParts d = JapaneseParts(a.syutodate);
    l["_0210"] = d.era;
    l["_0220"] = d.year;
    l["_0230"] = d.month;
    l["_0300"] = FormatHash(a.kisokin);
    // taiyouyy is widened before multiplying, so a large value cannot overflow int; 3 years give
    // 36.
    l["_0400"] = std::to_string(static_cast<long long>(a.taiyouyy) * 12);
    l["_0500"] = std::to_string(MonthsUsed(a));
    l["_0600"] = FormatHash(a.syoukinkei);
    l["_0700"] = FormatHash(a.syoukinkei);
}

// The method 4 line has no names or dates: only kisokin, the months used, and syoukinkei in two
// items.
void FillIkkatu(const TAssetRow& a, const TSchedulePeriod&, ScheduleLine& items) {
    Line<kIkkatuCodes> l(items);
    l["_0200"] = FormatHash(a.kisokin);
    l["_0300"] = std::to_string(MonthsUsed(a));
    l["_0400"] = FormatHash(a.syoukinkei);
    l["_0500"] = FormatHash(a.syoukinkei);
}

void FillShougaku(const TAssetRow& a, const TSchedulePeriod&, ScheduleLine& items) {
    Line<kShougakuCodes> l(items);
    // Each name is split into pieces 16 wide. Only the first two pieces are written, and any
    // further pieces are dropped.
    auto names = SplitByWidth(a.kname, 16);
    l["_0110"] = names[0];
    if (names.size() > 1) l["_0120"] = names[1];
    auto assets = SplitByWidth(a.meisyou, 16);
    l["_0310"] = assets[0];
    if (assets.size() > 1) l["_0320"] = assets[1];
    CheckAcquisitionDate(a);
    const JapaneseDateParts d = JapaneseParts(a.syutodate);
    l["_0410"] = d.era;
    l["_0420"] = d.year;
    l["_0430"] = d.month;
    l["_0500"] = FormatHash(a.syutokin);
    l["_0700"] = FormatHash(a.syutokin);
}

// The lease line has attribute "1", the shared names and dates, cost, zankahosyougaku and their
// difference, the useful life, the months used and futusyoukin.
void FillLease(const TAssetRow& a, const TSchedulePeriod&, ScheduleLine& items) {
    Line<kLeaseCodes> l(items);
    SetNamesAndDates(l, a, "1");
    l["_1700"] = FormatHash(a.syutokin);
    l["_1800"] = FormatHash(a.zankahosyougaku);
    l["_1900"] = FormatHash(SubMoney(a.syutokin, a.zankahosyougaku));
    l["_2420"] = std::to_string(a.taiyouyy);
    l["_2500"] = std::to_string(MonthsUsed(a));
    l["_2600"] = FormatHash(a.futusyoukin);
}

void FillIkkatuTouki(Money total, int sdaiHasuu1, ScheduleLine& items) {
    Line<kIkkatuToukiCodes> l(items);
    // One third of total is rounded according to sdaiHasuu1 and goes in both _0400 and _0500;
    // 300,000 gives 100,000. _0300 is always 12.
    std::string third = FormatHash(RoundYen(sdaiHasuu1, MulRound(total, 1.0L / 3.0L)));
    l["_0200"] = FormatHash(total);
    l["_0300"] = "12";
    l["_0400"] = third;
    l["_0500"] = third;
}

using FillFn = void (*)(const TAssetRow&, const TSchedulePeriod&, ScheduleLine&);

// The line is sized to the table before filling. ThrowAmountOutOfRange never returns, so the
// return below is reached only after a fill that succeeds.
ScheduleLine Made(const LineTable& table, FillFn fill, const TAssetRow& a, const TSchedulePeriod& p) {
    ScheduleLine line(table.items.size());
    try {
        fill(a, p, line);
    } catch (const MoneyRangeError&) {
        ThrowAmountOutOfRange(a);
    }
    return line;
}

}  // namespace

// Each public line function pairs one method's table with its fill function.
ScheduleLine TeigakuLine(const TAssetRow& a, const TSchedulePeriod& p) { return Made(TeigakuTable(), FillTeigaku, a, p); }
ScheduleLine TeirituLine(const TAssetRow& a, const TSchedulePeriod& p) { return Made(TeirituTable(), FillTeiritu, a, p); }
ScheduleLine KintouLine(const TAssetRow& a, const TSchedulePeriod& p) { return Made(KintouTable(), FillKintou, a, p); }
ScheduleLine IkkatuLine(const TAssetRow& a, const TSchedulePeriod& p) { return Made(IkkatuTable(), FillIkkatu, a, p); }
ScheduleLine ShougakuLine(const TAssetRow& a, const TSchedulePeriod& p) {
    return Made(ShougakuTable(), FillShougaku, a, p);
}
ScheduleLine LeaseLine(const TAssetRow& a, const TSchedulePeriod& p) { return Made(LeaseTable(), FillLease, a, p); }

// Unlike Made, this has no handler, so a MoneyRangeError leaves IkkatuTouki as it is.
ScheduleLine IkkatuTouki(Money total, int sdaiHasuu1) {
    ScheduleLine line(IkkatuToukiTable().items.size());
    FillIkkatuTouki(total, sdaiHasuu1, line);
    return line;
}

void MakeLineInto(int gshouhou, const TAssetRow& a, const TSchedulePeriod& p, ScheduleLine& line) {
    try {
        switch (gshouhou) {
            // Blank runs before each fill so that no item of the previous row or method survives.
            // Each case returns the void fill call directly.
            case 1: Blank(line, TeigakuTable().items.size()); return FillTeigaku(a, p, line);
            case 2: Blank(line, TeirituTable().items.size()); return FillTeiritu(a, p, line);
            case 3: Blank(line, KintouTable().items.size()); return FillKintou(a, p, line);
            case 4: Blank(line, IkkatuTable().items.size()); return FillIkkatu(a, p, line);
            case 5: Blank(line, ShougakuTable().items.size()); return FillShougaku(a, p, line);
            // Any value outside 1 to 5, including 0 or a negative one, gives the lease line.
            default: Blank(line, LeaseTable().items.size()); return FillLease(a, p, line);
        }
    } catch (const MoneyRangeError&) {
        ThrowAmountOutOfRange(a);
    }
}

}  // namespace korvel
