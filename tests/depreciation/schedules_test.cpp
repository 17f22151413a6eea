// Register rows turned into schedule lines: the pure rules, no database.
// Expected texts are worked out by hand from the depreciation rules, not
// taken from the code under test.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/sjis_text.h"
#include "depreciation/line_tables.h"
#include "depreciation/rate_tables.h"
#include "depreciation/schedules.h"
#include "export/export_error.h"

using namespace korvel;

namespace {

using LineFn = ScheduleLine (*)(const TAssetRow&, const TSchedulePeriod&);
// Expected item texts by suffix ("_0100").
using Items = std::map<std::string, std::string>;

// Wraps EncodeDate so the case tables can write dates as Date(y, m, d); the rows that must lack an
// acquisition date use 0 instead.
TDateTime Date(int y, int m, int d) { return EncodeDate(y, m, d); }

// Whole yen plus 1/10000 yen units.
Money YenAnd(long long yen, long long units) { return Yen(yen) + (yen < 0 ? -units : units); }

// The fiscal year from April of `year`: twelve months, rounding 0.
TSchedulePeriod FiscalYear(int year) {
    // FiscalYear(2025) runs from 2025-04-01 to 2026-03-31, which is why the end uses year + 1;
    // most tests below build their lines for that year.
    return TSchedulePeriod{Date(year, 4, 1), Date(year + 1, 3, 31), 12, 0};
}

// Builds the padding expected after a short name: a field of 16 bytes takes the name and then
// spaces, e.g. 建物 uses 4 bytes and is followed by Blanks(12).
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Every item of `line` against `expected`; an item not named there must be
// empty, unless it is in `skip` (items another test covers).
void ExpectLine(const LineTable& t, const ScheduleLine& line, const Items& expected,
                const std::set<std::string>& skip = {}) {
    // ASSERT rather than EXPECT: the loop below indexes t.items by the line's positions, so a line
    // of another length must end the check before it reads past the table; the failure returns
    // from this helper only.
    ASSERT_EQ(line.size(), t.items.size()) << t.name;
    // The loop below visits only the table's items, so an expected suffix missing from the table
    // would otherwise pass unnoticed; each must occur exactly once.
    for (const auto& [suffix, text] : expected) EXPECT_EQ(t.bySuffix.count(suffix), 1u) << t.name << suffix;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Each item is the table name followed by its suffix, so cutting off the name leaves e.g.
        // "_0100" from "TEIGAKU_MEISAI_19_0100".
        const std::string suffix = t.items[i].substr(t.name.size());
        auto it = expected.find(suffix);
        // A skipped suffix is passed over only when the case does not expect it; an item that is
        // both expected and skipped is still compared.
        if (it == expected.end() && skip.count(suffix)) continue;
        // An item the case does not name must come out as the empty string, which is how unfilled
        // items are checked.
        EXPECT_EQ(line[i], it == expected.end() ? "" : it->second) << t.items[i];
    }
}

// Reads one item by suffix; Index throws std::logic_error for a suffix the table lacks, and at()
// guards against a line shorter than the table.
std::string Item(const LineTable& t, const ScheduleLine& line, const std::string& suffix) {
    return line.at(static_cast<std::size_t>(t.Index(suffix)));
}

// Items a straight-line line fills whatever the case; the declining-balance
// line adds KISOKIN.
const std::set<std::string> kTeigakuCommon = {"_ZOKUSEI", "_0100", "_0300", "_0410", "_0420", "_0430", "_0440",
                                              "_0510",    "_0520", "_0530", "_0540", "_0550", "_0600", "_0700",
                                              "_0900",    "_1000", "_1300", "_1400", "_1600"};
// Skip set for declining-balance lines: the straight-line items plus _1800. Tests about phases and
// rates can then leave out the names, dates and amounts already checked in EveryMethodMapsItsRow.
std::set<std::string> TeirituCommon() {
    std::set<std::string> s = kTeigakuCommon;
    s.insert("_1800");
    return s;
}

}  // namespace

// Each table's item names are spelled out, in order, as codes that the loop prefixes with the
// table name and an underscore, e.g. "0100" becomes "TEIGAKU_MEISAI_19_0100".
TEST(LineTables, ItemsInTheImportingProductsOrder) {
    struct Case {
        const LineTable& table;
        const char* name;
        const char* codes;
    } cases[] = {
        {TeigakuTable(), "TEIGAKU_MEISAI_19",
         "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0540 0550 0600 0700 0800 0900 1000 1100 1200 1300 "
         "1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2500 2600 2700 2810 2820 2900 3000 3110 3120 "
         "3130 3210 3220 3300 3400 3500 3600 3700 3800 3900 4000 4100 4200 4300 4400 4500 4600 4700"},
        {TeirituTable(), "TEIRITU_MEISAI_19",
         "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0450 0510 0520 0530 0540 0550 0600 0700 0800 0900 0910 1000 1100 "
         "1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2510 2500 2610 2600 2700 2800 2900 "
         "3000 3100 3210 3220 3300 3400 3510 3520 3530 3610 3620 3700 3800 3900 4000 4100 4200 4300 4400 4500 4600 4700 "
         "4800 4900 5000 5100"},
        {KintouTable(), "KINTOUSHOUKYAKU_MEISAI",
         "ZOKUSEI 0110 0120 0130 0210 0220 0230 0300 0400 0500 0600 0700 0800 0900 1000 1100 1200"},
        {IkkatuTable(), "IKKATU_MEISAI", "0110 0120 0130 0140 0150 0160 0200 0300 0400 0500 0600 0700 0800 0900 1000"},
        {IkkatuToukiTable(), "IKKATU_TOUKI", "0200 0300 0400 0500 0600 0700 0800 0900 1000"},
        {ShougakuTable(), "SHOUGAKU_MEISAI", "0110 0120 0130 0210 0220 0230 0310 0320 0330 0410 0420 0430 0500 0600 0700"},
        {LeaseTable(), "LEASE_MEISAI",
         "ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0600 0700 0800 0900 1000 1110 1120 1130 1140 1150 "
         "1160 1170 1180 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2200 2300 2410 2420 2500 2600 2710 2720 2730 "
         "2810 2820 2900 3000 3100 3200 3300 3400 3500 3600 3700 3800 3900 4000 4100 4200 4300"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> items;
        std::istringstream in(c.codes);
        // Stream extraction splits the code string on whitespace, so the long literals can be
        // broken across source lines at any space.
        for (std::string code; in >> code;) items.push_back(std::string(c.name) + "_" + code);
        EXPECT_EQ(c.table.name, c.name);
        EXPECT_EQ(c.table.items, items) << c.name;
    }
    // The counts are stated apart from the code strings. 61 is ZOKUSEI plus sixty codes, so a code
    // dropped from both the table and the string above still fails here.
    EXPECT_EQ(TeigakuTable().items.size(), 61u);
    EXPECT_EQ(TeirituTable().items.size(), 69u);
    EXPECT_EQ(LeaseTable().items.size(), 60u);
    // The other-lease table does not follow the name-plus-code pattern, so its two items are given
    // in full.
    EXPECT_EQ(LeaseOtherTable().name, "LEASE_OTHER");
    EXPECT_EQ(LeaseOtherTable().items, (std::vector<std::string>{"LEASE_BIKOU_UP", "LEASE_BIKOU_DW"}));
    // The order is the table's, not numeric: _2510 sits directly before _2500, and Index returns
    // the position.
    EXPECT_EQ(TeirituTable().Index("_2510") + 1, TeirituTable().Index("_2500"));
    // _0910 exists only in the declining-balance table, so asking the straight-line table for it
    // throws instead of returning a position.
    EXPECT_THROW(TeigakuTable().Index("_0910"), std::logic_error);
}

// In these cases, lives below 3 and lives outside 0 to 100 give a row of zeros in both tables. The
// other lives give the revised and guarantee rates of the 250% and 200% tables.
TEST(RateTables, RevisedAndGuaranteeRatesByUsefulLife) {
    struct Case {
        int life;
        double revised250, guarantee250, revised200, guarantee200;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0},
        {2, 0, 0, 0, 0},
        {3, 1.000, 0.02789, 1.000, 0.11089},
        {5, 1.000, 0.06249, 0.500, 0.10800},
        {10, 0.334, 0.04448, 0.250, 0.06552},
        {73, 0.035, 0.00751, 0.027, 0.01063},
        {100, 0.026, 0.00546, 0.020, 0.00742},
        {-1, 0, 0, 0, 0},   // outside the table: no rates
        {101, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const RateRow& r250 = RateRowFor(RateTable250(), c.life);
        const RateRow& r200 = RateRowFor(RateTable200(), c.life);
        // Exact comparison of doubles is used because the expected values are plain decimal
        // constants with no arithmetic applied to them.
        EXPECT_EQ(r250.revisedRate, c.revised250) << c.life;
        EXPECT_EQ(r250.guaranteeRate, c.guarantee250) << c.life;
        EXPECT_EQ(r200.revisedRate, c.revised200) << c.life;
        EXPECT_EQ(r200.guaranteeRate, c.guarantee200) << c.life;
    }
}

// CutName16 yields exactly 16 bytes of double-byte text. Shorter names are padded with spaces and
// longer ones are cut. A double-byte character that would straddle byte 16 becomes a space, e.g.
// 15 letters plus 髙 give the 15 letters and one space.
TEST(CutName16, PadsCutsAndNeverLeavesHalfACharacter) {
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"現金", "現金" + Blanks(12)},
        {"ABCDEFGHIJKLMNO髙", "ABCDEFGHIJKLMNO "},  // 16th byte is the lead byte of 髙
        {"機械装置及び運搬", "機械装置及び運搬"},  // exactly 16 bytes
        {"機械装置及び運搬具", "機械装置及び運搬"},
        {"ｱｲｳ", "ｱｲｳ" + Blanks(13)},                // half-width kana is one byte each
        {"", Blanks(16)},
        {"①㈱～－", "①㈱～－" + Blanks(8)},
    };
    for (const auto& c : cases) EXPECT_EQ(CutName16(c.name), c.expected) << c.name;
}

// One row per method, all for fiscal 2025. Straight-line: _0540 9 is months 4 to 12, and _1600
// 15,690,000 is 15,096,000 plus 594,000. Declining-balance: _1900 250,000 is five percent of
// 5,000,000. Equal amortisation: _0400 60 is 5 years of 12 months. Lump-sum: _0300 8 is months 5
// to 12. Lease: _1900 6,500,000 is 7,000,000 less the 500,000 guarantee, and _2500 6 is months 1
// to 6.
TEST(Schedules, EveryMethodMapsItsRow) {
    struct Case {
        const char* what;
        LineFn make;
        const LineTable& table;
        TAssetRow row;
        Items expected;
    } cases[] = {
        {"straight-line, new method", TeigakuLine, TeigakuTable(),
         {.kname = "建物", .meisyou = "第二倉庫①", .syutodate = Date(2019, 5, 1), .taiyouyy = 31,
          .syoukikanStr = 4, .syoukikanEnd = 12, .syutokin = Yen(18000000), .kisokin = Yen(17000000),
          .matumisyoukin = Yen(15096000), .syoukinkei = Yen(594000), .futusyoukin = Yen(500000),
          .warisyoukin = Yen(94000), .syouritu = 0.033},
         {{"_ZOKUSEI", "2"}, {"_0100", "建物" + Blanks(12)}, {"_0300", "第二倉庫①" + Blanks(6)},
          {"_0410", "令和"}, {"_0420", "01"}, {"_0430", "05"}, {"_0440", "01"},
          {"_0510", "令和"}, {"_0520", "01"}, {"_0530", "05"}, {"_0540", "9"}, {"_0550", "12"},
          {"_0600", "31"}, {"_0700", "18000000"}, {"_0900", "18000000"}, {"_1000", "15096000"},
          {"_1300", "15096000"}, {"_1400", "594000"}, {"_1600", "15690000"}, {"_2500", "17000000"},
          {"_2600", "0.033"}, {"_2700", "500000"}, {"_2820", "94000"}, {"_2900", "594000"},
          {"_3000", "594000"}, {"_3400", "594000"}, {"_3500", "594000"}}},
        {"declining-balance, old method", TeirituLine, TeirituTable(),
         {.kname = "機械装置", .meisyou = "旋盤ＮＣ－１", .syutodate = Date(2003, 4, 1), .taiyouyy = 10,
          .syoukikanStr = 1, .syoukikanEnd = 12, .syutokin = Yen(5000000), .kisokin = Yen(600000),
          .matumisyoukin = Yen(495000), .syoukinkei = Yen(105000), .futusyoukin = Yen(100000),
          .warisyoukin = Yen(5000), .syouritu = 0.206},
         {{"_ZOKUSEI", "2"}, {"_0100", "機械装置" + Blanks(8)}, {"_0300", "旋盤ＮＣ－１" + Blanks(4)},
          {"_0410", "平成"}, {"_0420", "15"}, {"_0430", "04"}, {"_0440", "01"}, {"_0450", "0"},
          {"_0510", "平成"}, {"_0520", "15"}, {"_0530", "04"}, {"_0540", "12"}, {"_0550", "12"},
          {"_0600", "10"}, {"_0700", "5000000"}, {"_0900", "5000000"}, {"_1000", "495000"},
          {"_1300", "495000"}, {"_1400", "105000"}, {"_1600", "600000"}, {"_1800", "600000"},
          {"_1900", "250000"}, {"_2000", "0.206"}, {"_2100", "100000"}, {"_2220", "5000"},
          {"_2310", "(21)+(22)"}, {"_2320", "105000"}, {"_3400", "105000"}, {"_3800", "105000"},
          {"_3900", "105000"}}},
        {"equal amortisation", KintouLine, KintouTable(),
         {.kname = "長期前払費用（均等償却）", .meisyou = "㈱港湾協会 加入金", .syutodate = Date(2022, 4, 1),
          .taiyouyy = 5, .syoukikanStr = 1, .syoukikanEnd = 12, .syutokin = Yen(700000), .kisokin = Yen(600000),
          .syoukinkei = Yen(120000)},
         {{"_ZOKUSEI", "1"}, {"_0110", "長期前払費用（均"}, {"_0130", "㈱港湾協会 加入 "},
          {"_0210", "令和"}, {"_0220", "04"}, {"_0230", "04"}, {"_0300", "600000"}, {"_0400", "60"},
          {"_0500", "12"}, {"_0600", "120000"}, {"_0700", "120000"}}},
        {"lump-sum: no names, no date", IkkatuLine, IkkatuTable(),
         {.kname = "一括償却資産", .meisyou = "パソコン一式", .syutodate = 0, .syoukikanStr = 5,
          .syoukikanEnd = 12, .syutokin = Yen(200000), .kisokin = Yen(180000), .syoukinkei = Yen(60000)},
         {{"_0200", "180000"}, {"_0300", "8"}, {"_0400", "60000"}, {"_0500", "60000"}}},
        {"small-amount", ShougakuLine, ShougakuTable(),
         {.kname = "消耗品費", .meisyou = "タブレット端末（営業部門用・２台）", .syutodate = Date(2025, 11, 3),
          .taiyouyy = 4, .syutokin = Yen(98000), .kisokin = Yen(1)},
         {{"_0110", "消耗品費"}, {"_0310", "タブレット端末（"}, {"_0320", "営業部門用・２台"},
          {"_0410", "令和"}, {"_0420", "07"}, {"_0430", "11"}, {"_0500", "98000"}, {"_0700", "98000"}}},
        {"lease", LeaseLine, LeaseTable(),
         {.kname = "リース資産", .meisyou = "産業用ロボット", .syutodate = Date(2024, 10, 1), .taiyouyy = 7,
          .syoukikanStr = 1, .syoukikanEnd = 6, .syutokin = Yen(7000000), .kisokin = Yen(6000000),
          .futusyoukin = Yen(1000000), .zankahosyougaku = Yen(500000)},
         {{"_ZOKUSEI", "1"}, {"_0100", "リース資産" + Blanks(6)}, {"_0300", "産業用ロボット" + Blanks(2)},
          {"_0410", "令和"}, {"_0420", "06"}, {"_0430", "10"}, {"_0440", "01"},
          {"_0510", "令和"}, {"_0520", "06"}, {"_0530", "10"}, {"_1700", "7000000"}, {"_1800", "500000"},
          {"_1900", "6500000"}, {"_2420", "7"}, {"_2500", "6"}, {"_2600", "1000000"}}},
    };
    // The equal-amortisation name shows the 16-byte cut: ㈱港湾協会, a space and 加入 fill 15 bytes, so 金
    // would straddle byte 16 and a space takes its place. The lump-sum line carries no names and
    // no date.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No skip set is given, so each case must list every item its method fills; all the others
        // must be empty.
        ExpectLine(c.table, c.make(c.row, FiscalYear(2025)), c.expected);
    }
}

// Which case an old- or new-method asset falls into, and the case's items.
TEST(Schedules, OldMethodFivePercentPhaseAndNewMethod) {
    // Old-method asset acquired in 2000 with cost 1,000,000, so ten percent is 100,000 (_1700) and
    // five percent is 50,000 (_1800). The book value before this year's depreciation is 40,000 +
    // 10,000 = 50,000, exactly the five-percent amount.
    const TAssetRow million{.syutodate = Date(2000, 4, 1), .taiyouyy = 10, .syutokin = Yen(1000000),
                            .kisokin = Yen(1000000), .matumisyoukin = Yen(40000), .syoukinkei = Yen(10000),
                            .futusyoukin = Yen(10000), .syouritu = 0.090};
    // Copies the row, lets the case change the copy and returns it, so every case starts from an
    // unchanged million.
    auto with = [](TAssetRow r, auto change) {
        change(r);
        return r;
    };
    const TSchedulePeriod fy2008 = FiscalYear(2008);
    struct Case {
        const char* what;
        LineFn make;
        const LineTable& table;
        TSchedulePeriod period;
        TAssetRow row;
        Items expected;
    } cases[] = {
        {"five-percent amount equals the book value before depreciation: final phase", TeigakuLine, TeigakuTable(),
         fy2008, million,
         {{"_1700", "100000"}, {"_1800", "50000"}, {"_2400", "10000"}, {"_3000", "10000"}, {"_3400", "10000"},
          {"_3500", "10000"}}},
        {"one yen more of depreciation: not in the final phase", TeigakuLine, TeigakuTable(), fy2008,
         with(million, [](TAssetRow& r) { r.syoukinkei = Yen(10001); }),
         {{"_1700", "100000"}, {"_1800", "50000"}, {"_1900", "900000"}, {"_2000", "0.090"}, {"_2100", "10000"},
          {"_2310", "(21)+(22)"}, {"_2320", "10001"}, {"_3000", "10001"}, {"_3400", "10001"}, {"_3500", "10001"}}},
        {"fiscal year beginning before 2007-04-01: never the final phase", TeigakuLine, TeigakuTable(),
         TSchedulePeriod{Date(2006, 10, 1), Date(2007, 9, 30), 12, 0},
         with(million, [](TAssetRow& r) { r.matumisyoukin = Yen(1); }),
         {{"_1700", "100000"}, {"_1800", "50000"}, {"_1900", "900000"}, {"_2000", "0.090"}, {"_2100", "10000"},
          {"_2310", "(21)+(22)"}, {"_2320", "10000"}, {"_3000", "10000"}, {"_3400", "10000"}, {"_3500", "10000"}}},
        {"the phase test compares the truncated five-percent amount", TeigakuLine, TeigakuTable(), fy2008,
         with(million,
              [](TAssetRow& r) {
                  r.syutokin = Yen(1000019);  // five percent: 50,000.95 yen
                  // 40,000.5 + 10,000 = 50,000.5 lies above the truncated 50,000 but below
                  // 50,000.95. The expected non-final phase therefore shows that truncation comes
                  // before the comparison; _1900 900,018 is 1,000,019 less the ten-percent
                  // 100,001.
                  r.matumisyoukin = YenAnd(40000, 5000);
              }),
         {{"_1700", "100001"}, {"_1800", "50000"}, {"_1900", "900018"}, {"_2000", "0.090"}, {"_2100", "10000"},
          {"_2310", "(21)+(22)"}, {"_2320", "10000"}, {"_3000", "10000"}, {"_3400", "10000"}, {"_3500", "10000"}}},
        {"999 yen: tenth and twentieth truncated", TeigakuLine, TeigakuTable(), fy2008,
         with(million,
              [](TAssetRow& r) {
                  // A tenth of 999 (99.9) and a twentieth (49.95) are cut to 99 and 49. _1900 900
                  // is 999 less 99, not 90 percent of 999.
                  r.syutokin = Yen(999);
                  r.matumisyoukin = Yen(500);
                  r.syoukinkei = Yen(100);
                  r.futusyoukin = Yen(100);
              }),
         {{"_1700", "99"}, {"_1800", "49"}, {"_1900", "900"}, {"_2000", "0.090"}, {"_2100", "100"},
          {"_2310", "(21)+(22)"}, {"_2320", "100"}, {"_3000", "100"}, {"_3400", "100"}, {"_3500", "100"}}},
        {"acquired 2007-03-31: still the old method", TeigakuLine, TeigakuTable(), fy2008,
         with(million,
              [](TAssetRow& r) {
                  // One day before 2007-04-01 still gives the old-method items. The book value of
                  // 510,000 is far above five percent, and the warisyoukin of 3 appears in _2220.
                  r.syutodate = Date(2007, 3, 31);
                  r.matumisyoukin = Yen(500000);
                  r.warisyoukin = Yen(3);
              }),
         {{"_1700", "100000"}, {"_1800", "50000"}, {"_1900", "900000"}, {"_2000", "0.090"}, {"_2100", "10000"},
          {"_2220", "3"}, {"_2310", "(21)+(22)"}, {"_2320", "10000"}, {"_3000", "10000"}, {"_3400", "10000"},
          {"_3500", "10000"}}},
        {"acquired 2007-04-01, nothing depreciated: the new method with zeros", TeigakuLine, TeigakuTable(), fy2008,
         with(million,
              [](TAssetRow& r) {
                  // From 2007-04-01 on, the new-method items appear instead. With nothing
                  // depreciated, _2900 to _3500 print "0" rather than empty.
                  r.syutodate = Date(2007, 4, 1);
                  r.syoukinkei = 0;
                  r.futusyoukin = 0;
              }),
         {{"_2500", "1000000"}, {"_2600", "0.090"}, {"_2900", "0"}, {"_3000", "0"}, {"_3400", "0"},
          {"_3500", "0"}}},
        {"declining-balance in the final phase", TeirituLine, TeirituTable(), fy2008, million,
         {{"_0450", "0"}, {"_1900", "50000"}, {"_2400", "10000"}, {"_3400", "10000"}, {"_3800", "10000"},
          {"_3900", "10000"}}},
        {"declining-balance, one yen more: not in the final phase", TeirituLine, TeirituTable(), fy2008,
         with(million, [](TAssetRow& r) { r.syoukinkei = Yen(10001); }),
         {{"_0450", "0"}, {"_1900", "50000"}, {"_2000", "0.090"}, {"_2100", "10000"}, {"_2310", "(21)+(22)"},
          {"_2320", "10001"}, {"_3400", "10001"}, {"_3800", "10001"}, {"_3900", "10001"}}},
    };
    // In the declining-balance cases the five-percent amount lands in _1900. _0450 shows 0 because
    // the row sets no TEIRITU250 flag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The skip set is chosen by object identity, which relies on TeigakuTable() returning the
        // same table on every call; the common items are left to EveryMethodMapsItsRow.
        ExpectLine(c.table, c.make(c.row, c.period), c.expected,
                   &c.table == &TeigakuTable() ? kTeigakuCommon : TeirituCommon());
    }
}

// The cases read as rules for a year ending after the new methods. Assets acquired from 2012-04-01
// use the 200% table unless TEIRITU250 is 1 while TEIRITU200 is not. In the cases shown, earlier
// new-method assets use it when TEIRITU200 is 1. Old-method assets, and years ending 2007-03-31,
// do not use it. An absent flag acts like 0.
TEST(Schedules, DecliningBalanceRateTableChoice) {
    const TDateTime kimatu2025 = Date(2026, 3, 31);
    // An empty optional stands for a flag column the register does not have.
    const std::optional<int> none;
    struct Case {
        TDateTime kimatu;
        TDateTime acquired;
        std::optional<int> t250, t200;
        bool table200;
    } cases[] = {
        {kimatu2025, Date(2012, 4, 1), none, none, true},  // neither flag column present
        {kimatu2025, Date(2012, 4, 1), 0, 0, true},
        {kimatu2025, Date(2012, 4, 1), 1, 0, false},
        {kimatu2025, Date(2012, 4, 1), 1, none, false},
        {kimatu2025, Date(2012, 4, 1), 1, 1, true},
        {kimatu2025, Date(2012, 3, 31), 0, 0, false},
        {kimatu2025, Date(2012, 3, 31), none, none, false},
        {kimatu2025, Date(2010, 6, 1), none, 1, true},
        {kimatu2025, Date(2010, 6, 1), 1, 1, true},
        {kimatu2025, Date(2007, 4, 1), 0, 1, true},
        {kimatu2025, Date(2007, 3, 31), 0, 1, false},     // old method
        {Date(2007, 3, 31), Date(2006, 4, 1), 0, 1, false},  // year ending before the new methods
    };
    for (const auto& c : cases) {
        TAssetRow a{.syutodate = c.acquired, .teiritu250 = c.t250, .teiritu200 = c.t200};
        // The start date stays 2025-04-01 in every case and only the year end changes, so the last
        // case shows the choice follows the year-end date.
        TSchedulePeriod p{Date(2025, 4, 1), c.kimatu, 12, 0};
        // value_or(-1) prints a missing flag as -1 in the failure message.
        EXPECT_EQ(UsesRateTable200(a, p), c.table200)
            << FormatSlashDate(c.acquired) << " 250:" << c.t250.value_or(-1) << " 200:" << c.t200.value_or(-1);
    }
}

// New-method declining-balance assets: guarantee amount against the ordinary
// amount, the revised rate and cost.
TEST(Schedules, DecliningBalanceGuaranteeAndRevisedRate) {
    // Useful life 10, acquired 2010-07-01 with TEIRITU250 1: the 250% table.
    const TAssetRow base{.syutodate = Date(2010, 7, 1), .taiyouyy = 10, .syutokin = Yen(1000000),
                         .kisokin = Yen(150000), .matumisyoukin = Yen(112500), .syoukinkei = Yen(37500),
                         .futusyoukin = Yen(37500), .syouritu = 0.250, .teiritu250 = 1, .teiritu200 = 0,
                         .kaiteisyutokukagaku = Yen(150000), .kaiteisyutokukagakuInput = Yen(140000)};
    // Copies base, applies the case's change and returns the copy; base is captured by reference
    // and is never changed.
    auto with = [&](auto change) {
        TAssetRow r = base;
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        TAssetRow row;
        Items expected;
    } cases[] = {
        {"250% table: G 44,480 above N 37,500", base,
         {{"_0450", "1"}, {"_2500", "0.250"}, {"_2600", "37500"}, {"_2700", "0.04448"}, {"_2800", "44480"},
          {"_2900", "150000"}, {"_3000", "0.334"}, {"_3100", "37500"}, {"_3300", "37500"}, {"_3400", "37500"},
          {"_3800", "37500"}, {"_3900", "37500"}}},
        {"revised cost entered by hand", with([](TAssetRow& r) { r.isinpKaitei = 1; }),
         {{"_0450", "1"}, {"_2500", "0.250"}, {"_2600", "37500"}, {"_2700", "0.04448"}, {"_2800", "44480"},
          {"_2900", "140000"}, {"_3000", "0.334"}, {"_3100", "37500"}, {"_3300", "37500"}, {"_3400", "37500"},
          {"_3800", "37500"}, {"_3900", "37500"}}},
        {"G equal to N is not greater", with([](TAssetRow& r) { r.kisokin = Yen(177920); }),
         {{"_0450", "1"}, {"_2500", "0.250"}, {"_2600", "44480"}, {"_2700", "0.04448"}, {"_2800", "44480"},
          {"_3300", "37500"}, {"_3400", "37500"}, {"_3800", "37500"}, {"_3900", "37500"}}},
        {"useful life 2: no guarantee, nothing revised",
         with([](TAssetRow& r) {
             // Life 2 has no rates in either table. The guarantee rate therefore prints as
             // 0.00000, _2800 stays empty, and N is the whole 150,000 at rate 1.000.
             r.taiyouyy = 2;
             r.syouritu = 1.000;
             r.warisyoukin = Yen(7);
         }),
         {{"_0450", "1"}, {"_2500", "1.000"}, {"_2600", "150000"}, {"_2700", "0.00000"}, {"_3220", "7"},
          {"_3300", "37500"}, {"_3400", "37500"}, {"_3800", "37500"}, {"_3900", "37500"}}},
        {"acquired 2012-04-01 without flag columns: 200% table",
         with([](TAssetRow& r) {
             // Without flag columns, an asset acquired 2012-04-01 uses the 200% table: G =
             // 1,000,000 × 0.06552 = 65,520 against N = 200,000 × 0.200 = 40,000, with revised
             // rate 0.250.
             r.syutodate = Date(2012, 4, 1);
             r.teiritu250.reset();
             r.teiritu200.reset();
             r.kisokin = Yen(200000);
             r.syouritu = 0.200;
         }),
         {{"_0450", "0"}, {"_2500", "0.200"}, {"_2600", "40000"}, {"_2700", "0.06552"}, {"_2800", "65520"},
          {"_2900", "150000"}, {"_3000", "0.250"}, {"_3100", "37500"}, {"_3300", "37500"}, {"_3400", "37500"},
          {"_3800", "37500"}, {"_3900", "37500"}}},
        {"TEIRITU250 1 with the 200% table still gives _0450 1",
         with([](TAssetRow& r) {
             // TEIRITU250 stays 1 from base and TEIRITU200 becomes 1, which selects the 200%
             // table, yet _0450 still shows 1. The adjusted cost of 1,000,000 gives the same G of
             // 65,520.
             r.syutodate = Date(2012, 4, 1);
             r.teiritu200 = 1;
             r.syutokukagakuchosei = Yen(1000000);
             r.kisokin = Yen(200000);
             r.syouritu = 0.200;
         }),
         {{"_0450", "1"}, {"_2500", "0.200"}, {"_2600", "40000"}, {"_2700", "0.06552"}, {"_2800", "65520"},
          {"_2900", "150000"}, {"_3000", "0.250"}, {"_3100", "37500"}, {"_3300", "37500"}, {"_3400", "37500"},
          {"_3800", "37500"}, {"_3900", "37500"}}},
        // 200% table, life 5 (0.500, 0.10800). G from the adjusted cost
        // 200,005 is 21,600.54, truncated to 21,600: below N = 21,600.2.
        {"TEIRITU200 1: G from the adjusted cost, truncated before the comparison",
         with([](TAssetRow& r) {
             // _0910 is 800,000 less the adjusted 200,005, which is 599,995. N = 43,200.4 × 0.500
             // = 21,600.2 and shows in _2600 as 21,600.
             r.syutodate = Date(2010, 6, 1);
             r.taiyouyy = 5;
             r.teiritu250 = 0;
             r.teiritu200 = 1;
             r.syutokin = Yen(800000);
             r.syutokukagakuchosei = Yen(200005);
             r.kisokin = YenAnd(43200, 4000);
             r.syouritu = 0.500;
         }),
         {{"_0450", "0"}, {"_0910", "599995"}, {"_2500", "0.500"}, {"_2600", "21600"}, {"_2700", "0.10800"},
          {"_2800", "21600"}, {"_3300", "37500"}, {"_3400", "37500"}, {"_3800", "37500"}, {"_3900", "37500"}}},
        {"TEIRITU200 1: truncated G 21,601 above N",
         with([](TAssetRow& r) {
             // The adjusted cost 200,015 gives G = 21,601.62, cut to 21,601, which is above N =
             // 21,600.2. The revised items therefore appear, with the life-5 revised rate 0.500,
             // and _0910 is 800,000 − 200,015 = 599,985.
             r.syutodate = Date(2010, 6, 1);
             r.taiyouyy = 5;
             r.teiritu250 = 0;
             r.teiritu200 = 1;
             r.syutokin = Yen(800000);
             r.syutokukagakuchosei = Yen(200015);
             r.kisokin = YenAnd(43200, 4000);
             r.syouritu = 0.500;
         }),
         {{"_0450", "0"}, {"_0910", "599985"}, {"_2500", "0.500"}, {"_2600", "21600"}, {"_2700", "0.10800"},
          {"_2800", "21601"}, {"_2900", "150000"}, {"_3000", "0.500"}, {"_3100", "37500"}, {"_3300", "37500"},
          {"_3400", "37500"}, {"_3800", "37500"}, {"_3900", "37500"}}},
    };
    // Worked base: G is cost 1,000,000 × 0.04448 = 44,480, and N is 150,000 × 0.250 = 37,500 in
    // _2600. G above N fills the revised cost _2900 and the revised rate 0.334. isinpKaitei swaps
    // in the hand-entered 140,000. A kisokin of 177,920 makes N 44,480, equal to G, and those
    // items stay empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectLine(TeirituTable(), TeirituLine(c.row, FiscalYear(2025)), c.expected, TeirituCommon());
    }
}

// The cases send half a yen to the even yen: 0.5 to 0, 1.5 and 2.5 to 2, and -1.5 to -2. Anything
// past the half, such as 2.5001, goes up. The "#" format leaves a zero result empty, while the "0"
// format prints it.
TEST(Schedules, NumberFormatsOfMoneyAndRates) {
    // SYOUKINKEI goes to _1400 with "#" and to _2900 with "0"; SYOURITU to
    // _2600 with three decimals (straight-line, new method).
    struct Case {
        Money amount;
        const char* hash;
        const char* zero;
    } amounts[] = {
        {0, "", "0"},
        {YenAnd(0, 5000), "", "0"},
        {YenAnd(1, 5000), "2", "2"},
        {YenAnd(2, 5000), "2", "2"},
        {YenAnd(2, 5001), "3", "3"},
        {YenAnd(1234567, 4999), "1234567", "1234567"},
        {YenAnd(-1, 5000), "-2", "-2"},
        {YenAnd(0, -4999), "", "0"},
    };
    // Only the date is set; the same row is reused, and each loop changes just the field it tests.
    TAssetRow row{.syutodate = Date(2015, 4, 1)};
    for (const auto& c : amounts) {
        row.syoukinkei = c.amount;
        ScheduleLine line = TeigakuLine(row, FiscalYear(2025));
        EXPECT_EQ(Item(TeigakuTable(), line, "_1400"), c.hash) << c.amount;
        EXPECT_EQ(Item(TeigakuTable(), line, "_2900"), c.zero) << c.amount;
    }
    struct Rate {
        double rate;
        const char* text;
    } rates[] = {{0.0, "0.000"}, {0.25, "0.250"}, {1.0, "1.000"}, {0.0625, "0.063"}, {0.1, "0.100"},
                 {0.0334, "0.033"}};
    // Rates round differently from money: 0.0625, exact in binary, shows as 0.063 with three
    // decimals, and 0.0334 shows as 0.033.
    for (const auto& c : rates) {
        row.syouritu = c.rate;
        EXPECT_EQ(Item(TeigakuTable(), TeigakuLine(row, FiscalYear(2025)), "_2600"), c.text) << c.rate;
    }
}

// The acquisition date splits into era name, two-digit year, month and day. The cases sit on both
// sides of each era change, e.g. 1989-01-07 is 昭和 64 and the next day is 平成 01.
TEST(Schedules, EraPartsOfTheAcquisitionDate) {
    struct Case {
        TDateTime date;
        const char *era, *year, *month, *day;
    } cases[] = {
        {Date(2019, 4, 30), "平成", "31", "04", "30"},
        {Date(2019, 5, 1), "令和", "01", "05", "01"},
        {Date(1989, 1, 7), "昭和", "64", "01", "07"},
        {Date(1989, 1, 8), "平成", "01", "01", "08"},
        {Date(1926, 12, 25), "昭和", "01", "12", "25"},
        {Date(2026, 3, 31), "令和", "08", "03", "31"},
    };
    for (const auto& c : cases) {
        TAssetRow row{.syutodate = c.date};
        ScheduleLine line = LeaseLine(row, FiscalYear(2025));
        // The lease line is used because it repeats the parts in _0510 to _0530; the items it
        // fills for any row are skipped.
        ExpectLine(LeaseTable(), line,
                   {{"_0410", c.era}, {"_0420", c.year}, {"_0430", c.month}, {"_0440", c.day},
                    {"_0510", c.era}, {"_0520", c.year}, {"_0530", c.month}},
                   {"_ZOKUSEI", "_0100", "_0300", "_2420", "_2500"});
    }
}

// Every method but lump-sum needs an acquisition date, and 0 stands for none. Each such call must
// throw EDataExportError with code 4 and the full stored name in Detail.
TEST(Schedules, MissingAcquisitionDateStopsEveryDatedSchedule) {
    const std::string name = "長い名前の資産（二十文字を超える名称です）";
    struct Case {
        const char* what;
        LineFn make;
    } cases[] = {
        {"straight-line", TeigakuLine}, {"declining-balance", TeirituLine}, {"equal amortisation", KintouLine},
        {"small-amount", ShougakuLine}, {"lease", LeaseLine},
    };
    // The name is well over 16 bytes, so a cut name in Detail would show up.
    TAssetRow row{.kname = "建物", .meisyou = name, .syutodate = 0, .syutokin = Yen(100)};
    for (const auto& c : cases) {
        try {
            c.make(row, FiscalYear(2025));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EDataExportError& e) {
            EXPECT_STREQ(e.what(), "取得年月が設定されていません。") << c.what;
            EXPECT_EQ(e.Code(), 4) << c.what;
            EXPECT_EQ(e.Detail(), "資産名:" + name) << c.what;  // the name as stored, not cut
        }
    }
    // The lump-sum line uses no date, so the same row goes through.
    EXPECT_NO_THROW(IkkatuLine(row, FiscalYear(2025)));
}

// These calls must throw MoneyRangeError instead of wrapping around, including products with a NaN
// factor and conversions of NaN.
TEST(Money, ArithmeticOutsideTheRangeThrowsInsteadOfWrapping) {
    constexpr Money kMax = std::numeric_limits<Money>::max(), kMin = std::numeric_limits<Money>::min();
    const std::function<Money()> outside[] = {
        [] { return MulRound(Yen(1), 1e300L); },
        [] { return MulRound(Yen(-1), 1e300L); },
        [] { return MulRound(Yen(1), std::numeric_limits<long double>::quiet_NaN()); },
        [&] { return MulRound(kMax, 1.5L); },
        [&] { return AddMoney(kMax, 1); },
        [&] { return SubMoney(kMin, 1); },
        [&] { return RoundYen(1, kMax); },
        [&] { return RoundYen(3, kMax); },
        [] { return MoneyFromYen(1e300); },
        [] { return MoneyFromYen(std::numeric_limits<double>::quiet_NaN()); },
    };
    // The index in the message identifies which lambda did not throw.
    for (std::size_t i = 0; i < std::size(outside); ++i) EXPECT_THROW(outside[i](), MoneyRangeError) << i;
    // Results exactly at the limit stay valid: multiplying kMax by 1 and adding up to kMax
    // exactly.
    EXPECT_EQ(MulRound(kMax, 1.0L), kMax);
    EXPECT_EQ(AddMoney(kMax - 1, 1), kMax);
    // RoundYen with 0 drops the fraction, landing on the whole yen below kMax, which stays in
    // range; 1 and 3 are expected to throw for the same value.
    EXPECT_EQ(RoundYen(0, kMax), kMax - kMax % kMoneyUnitsPerYen);
    // -12.5 yen is -125,000 units, at 10,000 units per yen.
    EXPECT_EQ(MoneyFromYen(-12.5), -125000);
}

// Each case pushes one calculation out of Money's range. The error names the asset and its kanri
// number and carries code 4, both through the method's own function and through MakeLineInto.
TEST(Schedules, AmountsBeyondMoneyStopWithTheAssetNamed) {
    constexpr Money kMax = std::numeric_limits<Money>::max(), kMin = std::numeric_limits<Money>::min();
    const TAssetRow base{.kname = "機械装置", .kanri = 7, .meisyou = "プレス機", .syutodate = Date(2015, 4, 1),
                         .taiyouyy = 10, .syoukikanStr = 1, .syoukikanEnd = 12, .syutokin = Yen(1000000),
                         .kisokin = Yen(500000), .syouritu = 0.2};
    struct Case {
        const char* what;
        LineFn make;
        std::function<void(TAssetRow&)> change;
    } cases[] = {
        {"a rate of 1e300", TeirituLine, [](TAssetRow& a) { a.syouritu = 1e300; }},
        {"a rate that is no number", TeirituLine,
         [](TAssetRow& a) { a.syouritu = std::numeric_limits<double>::quiet_NaN(); }},
        {"book value and depreciation beyond 64 bits", TeigakuLine,
         [&](TAssetRow& a) { a.matumisyoukin = kMax; a.syoukinkei = Yen(1); }},
        {"cost less residual below the range", LeaseLine,
         [&](TAssetRow& a) { a.syutokin = kMin; a.zankahosyougaku = Yen(1); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of base, so one case's change cannot leak into the
        // next.
        TAssetRow row = base;
        c.change(row);
        try {
            c.make(row, FiscalYear(2025));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EDataExportError& e) {
            EXPECT_STREQ(e.what(), "資産「プレス機」（管理番号:7）の金額が扱える範囲を超えているため、計算できません。")
                << c.what;
            EXPECT_EQ(e.Code(), 4);
        }
        ScheduleLine line;
        // Method numbers 1, 2 and 6 are straight-line, declining-balance and lease, the same
        // numbering as byMethod in MakeLineIntoReusesALineAndMatchesTheMethodsFunction.
        EXPECT_THROW(MakeLineInto(c.make == TeirituLine ? 2 : c.make == TeigakuLine ? 1 : 6, row, FiscalYear(2025), line),
                     EDataExportError)
            << c.what;
    }
    // Month counts of any 32-bit values are counted, not wrapped.
    TAssetRow months = base;
    // The life in months is INT_MAX × 12 = 25,769,803,764, and the months from INT_MIN to INT_MAX
    // inclusive number 4,294,967,296. Both exceed int and must come out exact.
    months.taiyouyy = std::numeric_limits<int>::max();
    months.syoukikanStr = std::numeric_limits<int>::min();
    months.syoukikanEnd = std::numeric_limits<int>::max();
    const ScheduleLine kintou = KintouLine(months, FiscalYear(2025));
    EXPECT_EQ(Item(KintouTable(), kintou, "_0400"), "25769803764");
    EXPECT_EQ(Item(KintouTable(), kintou, "_0500"), "4294967296");
}

// IkkatuTouki takes a third of the total, with _0300 always 12. Mode 0 drops the fraction and 1
// rounds up. 2 rounds to nearest: 33,333.33 becomes 33,333 and 16,666.67 becomes 16,667. Mode 9
// gives 16,667 here, as modes 1 and 2 do.
TEST(Schedules, LumpSumThirdByRoundingSetting) {
    struct Case {
        Money total;
        int mode;
        const char* total_text;
        const char* third;
    } cases[] = {
        {Yen(300000), 0, "300000", "100000"},
        {Yen(100000), 0, "100000", "33333"},  // 33,333.3333 yen
        {Yen(100000), 1, "100000", "33334"},
        {Yen(100000), 2, "100000", "33333"},
        {Yen(50000), 0, "50000", "16666"},    // 16,666.6667 yen
        {Yen(50000), 1, "50000", "16667"},
        {Yen(50000), 2, "50000", "16667"},
        {Yen(50000), 9, "50000", "16667"},
        {Yen(30000), 1, "30000", "10000"},    // no fraction, nothing to round up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.total_text) + " mode " + std::to_string(c.mode));
        // No skip set is passed, so only these four items may be filled.
        ExpectLine(IkkatuToukiTable(), IkkatuTouki(c.total, c.mode),
                   {{"_0200", c.total_text}, {"_0300", "12"}, {"_0400", c.third}, {"_0500", c.third}});
    }
}

// Unlike CutName16, these pieces are not padded. The first takes up to 16 bytes without splitting
// a double-byte character, the second takes the next 16 at most, and the rest is dropped. 髙 at
// bytes 16 and 17 moves whole into the second piece; of the 40-byte name, the last 8 bytes are
// lost.
TEST(Schedules, SmallAmountNamesSplitIntoTwoSixteenBytePieces) {
    struct Case {
        std::string name;
        const char *first, *second;
    } cases[] = {
        {"一二三四五六七八九十壱弐参四五六七八九十", "一二三四五六七八", "九十壱弐参四五六"},  // 40 bytes
        {"ABCDEFGHIJKLMNO髙", "ABCDEFGHIJKLMNO", "髙"},  // 17 bytes, 髙 at bytes 16 and 17
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", ""},
        {"机", "机", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // kname and meisyou get the same text, so one case checks both the _01xx and the _03xx
        // pairs; the third items stay empty.
        TAssetRow row{.kname = c.name, .meisyou = c.name, .syutodate = Date(2025, 6, 1)};
        ScheduleLine line = ShougakuLine(row, FiscalYear(2025));
        EXPECT_EQ(Item(ShougakuTable(), line, "_0110"), c.first) << c.name;
        EXPECT_EQ(Item(ShougakuTable(), line, "_0120"), c.second) << c.name;
        EXPECT_EQ(Item(ShougakuTable(), line, "_0310"), c.first) << c.name;
        EXPECT_EQ(Item(ShougakuTable(), line, "_0320"), c.second) << c.name;
        EXPECT_EQ(Item(ShougakuTable(), line, "_0130"), "") << c.name;
        EXPECT_EQ(Item(ShougakuTable(), line, "_0330"), "") << c.name;
    }
}

// _1800 shows the residual guarantee and _1900 the cost less it. Either is empty when zero, e.g. a
// guarantee equal to the 7,000,000 cost leaves _1900 empty.
TEST(Schedules, LeaseResidualGuarantee) {
    struct Case {
        Money residual;
        const char *guarantee, *rest;
    } cases[] = {
        {Yen(500000), "500000", "6500000"},
        {0, "", "7000000"},
        {Yen(7000000), "7000000", ""},
    };
    for (const auto& c : cases) {
        TAssetRow row{.syutodate = Date(2024, 10, 1), .syutokin = Yen(7000000), .zankahosyougaku = c.residual};
        ScheduleLine line = LeaseLine(row, FiscalYear(2025));
        EXPECT_EQ(Item(LeaseTable(), line, "_1700"), "7000000");
        EXPECT_EQ(Item(LeaseTable(), line, "_1800"), c.guarantee) << c.residual;
        EXPECT_EQ(Item(LeaseTable(), line, "_1900"), c.rest) << c.residual;
    }
}

// Filling a line that held another method's line gives the method's own line.
TEST(Schedules, MakeLineIntoReusesALineAndMatchesTheMethodsFunction) {
    // The row sets fields for every method, so each method in turn writes a full line from the
    // same row.
    TAssetRow row{.kname = "機械装置及び運搬具", .meisyou = "旋盤①", .syutodate = Date(2006, 7, 15), .taiyouyy = 10,
                  .syoukikanStr = 4, .syoukikanEnd = 12, .syutokin = Yen(1000000), .kisokin = Yen(600000),
                  .matumisyoukin = Yen(300000), .syoukinkei = Yen(100000), .futusyoukin = Yen(100000),
                  .syouritu = 0.1, .teiritu250 = 1, .teiritu200 = 0, .zankahosyougaku = Yen(50000)};
    // Indexed by method number; 0 has no function.
    const LineFn byMethod[] = {nullptr, TeigakuLine, TeirituLine, KintouLine, IkkatuLine, ShougakuLine, LeaseLine};
    // The line starts with 80 items of text, more than any table has. A result equal to the
    // method's own line therefore shows that MakeLineInto resizes the line and clears items it
    // does not set.
    ScheduleLine line(80, "left over");
    // Two passes in a mixed order make each method follow a different one, whose line has another
    // length.
    for (int pass = 0; pass < 2; ++pass)
        for (int method : {2, 1, 5, 3, 6, 4}) {
            MakeLineInto(method, row, FiscalYear(2025), line);
            EXPECT_EQ(line, byMethod[method](row, FiscalYear(2025))) << method;
        }
    MakeLineInto(9, row, FiscalYear(2025), line);  // any other method is the lease line
    EXPECT_EQ(line, LeaseLine(row, FiscalYear(2025)));
    // Without a date, the straight-line method throws through MakeLineInto as well.
    row.syutodate = 0;
    EXPECT_THROW(MakeLineInto(1, row, FiscalYear(2025), line), EDataExportError);
}
