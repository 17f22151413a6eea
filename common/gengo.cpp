/*
 * Turns day-count dates into Japanese era (wareki) text or Gregorian text. EraOfDate maps a date
 * to a row of the table held by Table, which starts as the built-in one and which SetGengoTable
 * may replace. KanjiDate, SlashDate and PeriodText use era rows while era display is on, and
 * otherwise use Gregorian fields and FormatDatePattern. KanjiDate and SlashDate each catch
 * exceptions and return a fixed Gregorian pattern instead.
 */
#include "common/gengo.h"

#include <cstdio>
#include <stdexcept>

namespace korvel {
namespace {

TGengoArray& Table() {
    static TGengoArray table = BuiltInGengoTable();
    return table;
}

bool& EraDisplayFlag() {
    static bool on = true;
    return on;
}

// snprintf cuts off any output longer than 255 bytes.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Trims spaces only, not tabs or line breaks; it removes the blank that an empty era part leaves
// in front.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

bool OneOf(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

std::string EraPart(const TWarekiRec& w, int kind, bool signForKind3) {
    if (kind == 0) return {};
    // Kind 0 gives no era and kind 2 gives the sign. Kind 3 gives the sign only when signForKind3
    // is set (SlashDate), and the name otherwise (KanjiDate), as any other kind does.
    if (kind == 2 || (signForKind3 && kind == 3)) return w.sign;
    return w.name;
}

}  // namespace

TGengoArray BuiltInGengoTable() {
    // 令和 is not in the table the accounting product shipped with; without
    // it every date from 2019-05-01 on would read as 平成 31 and later.
    return {
        {"令和", "R", EncodeDate(2019, 5, 1), 2019},
        {"平成", "H", EncodeDate(1989, 1, 8), 1989},
        {"昭和", "S", EncodeDate(1926, 12, 25), 1926},
        {"大正", "T", EncodeDate(1912, 7, 30), 1912},
        {"明治", "M", EncodeDate(1868, 9, 8), 1868},
    };
}

const TGengoArray& GengoTable() { return Table(); }

// An empty table brings back the built-in one, so the table is never left empty.
void SetGengoTable(TGengoArray table) { Table() = table.empty() ? BuiltInGengoTable() : std::move(table); }

bool EraDisplay() { return EraDisplayFlag(); }
void SetEraDisplay(bool on) { EraDisplayFlag() = on; }

TWarekiRec EraOfDate(TDateTime date, const TGengoArray& table) {
    TWarekiRec w;
    Ymd d = DecodeDate(date);
    bool taken = false;
    if (DayNumber(date) > 0) {
        for (const auto& g : table) {
            // Rows must run newest first: each row overwrites w, and an empty name ends the table.
            if (g.name.empty()) break;
            w.name = g.name;
            w.sign = g.sign;
            w.year = d.year - g.startYear + 1;
            taken = true;
            // The loop stops at the first era that began on or before the date. 2019-04-30 passes
            // 令和 and stops at 平成 with year 2019 - 1989 + 1 = 31. A date before every start keeps
            // the last row, so 1868-01-01 reads as 明治 1.
            if (DayNumber(g.start) <= DayNumber(date)) break;
        }
    }
    // A zero or negative date, or a table whose first name is empty, gives no era and the plain
    // Gregorian year.
    if (!taken) {
        w = TWarekiRec{};
        w.year = d.year;
    }
    w.month = d.month;
    w.day = d.day;
    return w;
}

TWarekiRec EraOfDate(TDateTime date) { return EraOfDate(date, GengoTable()); }

std::string FormatDatePattern(const std::string& pattern, TDateTime date) {
    Ymd d = DecodeDate(date);
    std::string out;
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < pattern.size() && (pattern[i + n] == c || pattern[i + n] == c - 32)) ++n;
        return n;
    };
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == 'y' || c == 'Y') {
            std::size_t n = run('y');
            // A run of one or two y gives two digits and a longer run four; m and d give two
            // digits from a run of two or more.
            out += n <= 2 ? Fmt("%02d", d.year % 100) : Fmt("%04d", d.year);
            i += n;
        } else if (c == 'm' || c == 'M') {
            std::size_t n = run('m');
            out += n >= 2 ? Fmt("%02d", d.month) : Fmt("%d", d.month);
            i += n;
        } else if (c == 'd' || c == 'D') {
            std::size_t n = run('d');
            out += n >= 2 ? Fmt("%02d", d.day) : Fmt("%d", d.day);
            i += n;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string KanjiDate(const std::string& key, int kind, TDateTime date) {
    try {
        if (EraDisplay()) {
            TWarekiRec w = EraOfDate(date);
            // e points into p, which stays alive until the formatting is done.
            std::string p = EraPart(w, kind, false);
            const char* e = p.c_str();
            std::string r;
            if (OneOf(key, {"yyyy年mm月dd日", "yy年mm月dd日"}))
                r = Fmt("%s %.2d年%.2d月%.2d日", e, w.year, w.month, w.day);
            else if (OneOf(key, {"yyyy年mm月", "yy年mm月"}))
                r = Fmt("%s %.2d年%.2d月", e, w.year, w.month);
            else if (OneOf(key, {"yyyy年", "yy年"}))
                r = Fmt("%s %.2d年", e, w.year);
            else if (OneOf(key, {"yyyy年m月d日", "yy年m月d日", "y年m月d日"}))
                r = Fmt("%s %2d年%2d月%2d日", e, w.year, w.month, w.day);
            else if (OneOf(key, {"yyyy年m月", "yy年m月", "y年m月"}))
                r = Fmt("%s %2d年%2d月", e, w.year, w.month);
            else if (key == "y")
                r = Fmt("%s %2d年", e, w.year);
            else if (OneOf(key, {"yyyy年 m月 d日", "yy年 m月 d日", "y年 m月 d日"}))
                r = Fmt("%s %2d年 %d月 %d日", e, w.year, w.month, w.day);
            else if (OneOf(key, {"yyyy年 m月", "yy年 m月", "y年 m月"}))
                r = Fmt("%s %2d年 %d月", e, w.year, w.month);
            // A key none of the lists match leaves r empty. Kind 0 trims the space standing where
            // the era would be, so "yy年mm月dd日" on 2024-05-07 gives "06年05月07日".
            return kind == 0 ? Trim(r) : r;
        }
        Ymd d = DecodeDate(date);
        int yy = d.year % 100;
        if (key == "yyyy年m月d日") return Fmt("%4d年%2d月%2d日", d.year, d.month, d.day);
        if (OneOf(key, {"yy年m月d日", "y年m月d日"})) return Fmt("%2d年%2d月%2d日", yy, d.month, d.day);
        if (key == "yyyy年m月") return Fmt("%4d年%2d月", d.year, d.month);
        if (OneOf(key, {"yy年m月", "y年m月"})) return Fmt("%.2d年%2d月", yy, d.month);
        if (key == "yyyy年 m月 d日") return Fmt("%4d年 %d月 %d日", d.year, d.month, d.day);
        if (key == "yyyy年 m月") return Fmt("%4d年 %d月", d.year, d.month);
        if (OneOf(key, {"yy年 m月 d日", "y年 m月 d日"})) return Fmt("%.2d年 %d月 %d日", yy, d.month, d.day);
        if (OneOf(key, {"yy年 m月", "y年 m月"})) return Fmt("%.2d年 %d月", yy, d.month);
        // Keys not listed are formatted as a y/m/d pattern of the Gregorian date.
        return FormatDatePattern(key, date);
    } catch (const std::exception&) {
        // Any std::exception gives the full Gregorian date instead.
        return FormatDatePattern("yyyy年mm月dd日", date);
    }
}

std::string SlashDate(const std::string& key, int kind, TDateTime date) {
    try {
        if (EraDisplay()) {
            TWarekiRec w = EraOfDate(date);
            std::string p = EraPart(w, kind, true);
            const char* e = p.c_str();
            std::string r;
            if (OneOf(key, {"yyyy/mm/dd", "yy/mm/dd"}))
                r = Fmt("%s %.2d/%.2d/%.2d", e, w.year, w.month, w.day);
            else if (OneOf(key, {"yyyy/mm", "yy/mm"}))
                r = Fmt("%s %.2d/%.2d", e, w.year, w.month);
            else if (OneOf(key, {"yyyy", "yy"}))
                r = Fmt("%s %.2d", e, w.year);
            else if (OneOf(key, {"yyyy/m/d", "yy/m/d", "y/m/d"}))
                r = Fmt("%s %2d/%2d/%2d", e, w.year, w.month, w.day);
            else if (OneOf(key, {"yyyy/m", "yy/m", "y/m"}))
                r = Fmt("%s %2d/%2d", e, w.year, w.month);
            else if (key == "y")
                r = Fmt("%s %2d", e, w.year);
            else if (key == "yy2/mm/dd")
                r = Fmt("%s%.2d/%.2d/%.2d", e, w.year, w.month, w.day);
            // Only "yy2/mm/dd" puts the era part straight against the year, as in "R06/05/07" for
            // kind 2 on 2024-05-07; the other keys leave a space.
            return kind == 0 ? Trim(r) : r;
        }
        Ymd d = DecodeDate(date);
        int yy = d.year % 100;
        if (key == "yyyy/m/d") return Fmt("%4d/%2d/%2d", d.year, d.month, d.day);
        if (OneOf(key, {"yy/m/d", "y/m/d"})) return Fmt("%2d/%2d/%2d", yy, d.month, d.day);
        if (key == "yyyy/m") return Fmt("%4d/%2d", d.year, d.month);
        if (OneOf(key, {"yy/m", "y/m/"})) return Fmt("%2d/%2d", yy, d.month);
        // Without era display, "yy2/mm/dd" is the plain two-digit-year pattern.
        if (key == "yy2/mm/dd") return FormatDatePattern("yy/mm/dd", date);
        return FormatDatePattern(key, date);
    } catch (const std::exception&) {
        return FormatDatePattern("yyyy/mm/dd", date);
    }
}

std::string PeriodText(TDateTime start, TDateTime end) {
    auto one = [](TDateTime date) {
        if (!EraDisplay()) return FormatDatePattern("yyyy/mm/dd", date);
        TWarekiRec w = EraOfDate(date);
        // Shows the era name, never its sign; a date with no era starts with a space.
        return Fmt("%s %.2d/%.2d/%.2d", w.name.c_str(), w.year, w.month, w.day);
    };
    return one(start) + " ～ " + one(end);
}

}  // namespace korvel
