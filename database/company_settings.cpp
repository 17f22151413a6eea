/*
 * Derives the accounting-period values kept in TCompanySettings from its dates and closing day.
 * ClosingDateOf snaps a date to its accounting month's closing date, AccountingMonthDistance
 * counts months between two such dates, and the slot functions map month numbers into the year
 * layout. DerivePeriodValues combines them.
 */
#include "database/company_settings.h"

#include <algorithm>

namespace korvel {

TDateTime ClosingDateOf(TDateTime date, int sime) {
    Ymd d = DecodeDate(date);
    if (sime == 99) return EncodeDate(d.year, d.month, DaysInMonth(d.year, d.month));
    if (sime < 1 || sime > 28) return date;
    // A day past the closing day belongs to the next month's closing. With sime 20, Mar 25 gives
    // Apr 20 and Dec 25 gives Jan 20 of the next year.
    if (d.day > sime) {
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return EncodeDate(d.year, d.month, std::min(sime, DaysInMonth(d.year, d.month)));
}

int AccountingMonthDistance(TDateTime from, TDateTime to, int sime) {
    Ymd a = DecodeDate(ClosingDateOf(from, sime)), b = DecodeDate(ClosingDateOf(to, sime));
    return (b.year - a.year) * 12 + b.month - a.month;
}

int FirstMonthSlot(int m) {
    // Each quarter moves one slot further: 1–3 give 0–2, 4–6 give 4–6, 7–9 give 8–10 and 10–12
    // give 12–14. Anything else gives 0.
    if (m >= 1 && m <= 3) return m - 1;
    if (m >= 4 && m <= 6) return m;
    if (m >= 7 && m <= 9) return m + 1;
    if (m >= 10 && m <= 12) return m + 2;
    return 0;
}

int LastMonthSlot(int g) {
    // 0–11 map to 1–3, 5–7, 9–11, 13–15, so a full year's 11 gives 15. Values outside 0–11 give
    // -1.
    if (g >= 0 && g <= 2) return g + 1;
    if (g >= 3 && g <= 5) return g + 2;
    if (g >= 6 && g <= 8) return g + 3;
    if (g >= 9 && g <= 11) return g + 4;
    return -1;
}

void DerivePeriodValues(TCompanySettings& c) {
    c.periodMonths = AccountingMonthDistance(c.kishu, c.kimatu, c.sime);
    c.entryStartOffset = AccountingMonthDistance(c.kishu, c.kaisi, c.sime);
    c.firstMonthSlot = FirstMonthSlot(c.kaisiNo);
    c.lastMonthSlot = LastMonthSlot(c.periodMonths);
}

}  // namespace korvel
