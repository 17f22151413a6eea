/*
 * Converts between the day-count TDateTime and calendar dates. EncodeDate counts days from 1970
 * with DaysFromCivil and adds the 25569 days from 1899-12-30; DecodeDate undoes both through
 * CivilFromDays. IncMonth, the formatters and the parser all go through this pair, so every date
 * here is proleptic Gregorian.
 */
#include "common/date.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvel {
namespace {

// Days from 1970-01-01 (proleptic Gregorian), H. Hinnant's algorithm.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years are counted from March here, so January and February belong to the previous year and
    // the leap day falls at the year's end.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

Ymd CivilFromDays(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Ymd{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

constexpr long kEpochOffset = 25569;  // 1970-01-01 as a day count from 1899-12-30

}  // namespace

bool IsValidDate(int year, int month, int day) {
    // Only years 1 to 9999 pass, and the day is checked against the month's length, so 2023/2/29
    // fails.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

TDateTime EncodeDate(int year, int month, int day) {
    return static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                  kEpochOffset);
}

// The 1e-9 lifts a value stored just below a whole day: 45000.9999999999 counts as day 45001.
long DayNumber(TDateTime date) { return static_cast<long>(std::floor(date + 1e-9)); }

Ymd DecodeDate(TDateTime date) { return CivilFromDays(DayNumber(date) - kEpochOffset); }

TDateTime IncMonth(TDateTime date, int months) {
    Ymd d = DecodeDate(date);
    long total = static_cast<long>(d.year) * 12 + (d.month - 1) + months;
    int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
    // The day is clipped to the new month: 2024-01-31 plus one month gives 2024-02-29, and the
    // time of day is added back unchanged.
    int day = std::min(d.day, DaysInMonth(y, m));
    return EncodeDate(y, m, day) + (date - std::floor(date));
}

std::string FormatYyyymmdd(TDateTime date) {
    Ymd d = DecodeDate(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

std::string FormatSlashDate(TDateTime date) {
    Ymd d = DecodeDate(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
    return buf;
}

std::string DateText(int kind, TDateTime date) {
    // Exactly 0 is the unset date and gives empty text.
    if (date == 0) return {};
    Ymd d = DecodeDate(date);
    char buf[48];
    if (kind == 2) {
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.year % 100, d.month, d.day);
    } else if (kind == 4) {
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
    } else {
        // The time of day is the fraction of the day, counted in whole minutes.
        const double fraction = std::fabs(date - std::floor(date));
        // The 1e-6 rounds up fractions a hair short of a minute, and the clamp keeps 23:59 as the
        // latest time; a fraction of 0.5 gives 720 minutes, "12:00".
        const long minutes = std::min(1439L, static_cast<long>(std::floor(fraction * 1440.0 + 1e-6)));
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02ld:%02ld", d.year, d.month, d.day, minutes / 60, minutes % 60);
    }
    return buf;
}

TDateTime ParseSlashDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The %c after the day catches trailing text, so "2024/5/7x" is refused while a trailing space
    // is accepted; a missing or invalid date gives 0.
    if (std::sscanf(text.c_str(), " %d/%d/%d%c", &y, &m, &d, &tail) < 3) return 0;
    if (tail != 0 && tail != ' ') return 0;
    return IsValidDate(y, m, d) ? EncodeDate(y, m, d) : 0;
}

}  // namespace korvel
