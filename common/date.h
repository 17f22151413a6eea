#pragma once
// Day-count dates as the books keep them: days since 1899-12-30, the fraction
// being the time of day; 0 means "not set".
#include <string>

namespace korvel {

using TDateTime = double;

struct Ymd {
    int year = 0, month = 0, day = 0;
};

TDateTime EncodeDate(int year, int month, int day);
Ymd DecodeDate(TDateTime date);
bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);
// Whole day part (the time of day dropped).
long DayNumber(TDateTime date);
// Same day, `months` later or earlier; the day is clipped to the month.
TDateTime IncMonth(TDateTime date, int months);

// "yyyymmdd", "yyyy/mm/dd" of the Gregorian date.
std::string FormatYyyymmdd(TDateTime date);
std::string FormatSlashDate(TDateTime date);
// The date text of the settings and logs: kind 2 "yy/mm/dd", kind 4
// "yyyy/mm/dd", any other kind "yyyy/mm/dd hh:nn"; empty for a zero date.
std::string DateText(int kind, TDateTime date);
// "yyyy/mm/dd" (also "yyyy/m/d") → date; 0 when it is no date.
TDateTime ParseSlashDate(const std::string& text);

}  // namespace korvel
