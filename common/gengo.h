#pragma once
// The era table the accounting product keeps (GENGO) and the date texts built
// from it. The program starts with the built-in table and replaces it with
// the system database's rows after logon.
#include <string>
#include <vector>

#include "common/date.h"

namespace korvel {

struct TGengoRec {
    std::string name;    // "令和"
    std::string sign;    // "R"
    TDateTime start = 0; // first day of the era
    int startYear = 0;   // Western year of the first day
};
using TGengoArray = std::vector<TGengoRec>;  // newest era first

struct TWarekiRec {
    std::string name;
    std::string sign;
    int year = 0;  // year within the era, or the Western year
    int month = 0;
    int day = 0;
};

// 令和, 平成, 昭和, 大正, 明治.
TGengoArray BuiltInGengoTable();
// The process-wide era table.
const TGengoArray& GengoTable();
void SetGengoTable(TGengoArray table);  // an empty table restores the built-in one

// Era display (operator setting): true shows dates in Japanese eras.
bool EraDisplay();
void SetEraDisplay(bool on);

TWarekiRec EraOfDate(TDateTime date, const TGengoArray& table);
TWarekiRec EraOfDate(TDateTime date);

// Format keys such as "yyyy年m月d日"; kind 0 no era, 1 era name, 2 era sign.
std::string KanjiDate(const std::string& formatKey, int kind, TDateTime date);
std::string SlashDate(const std::string& formatKey, int kind, TDateTime date);
// "start ～ end" in the current display.
std::string PeriodText(TDateTime start, TDateTime end);

// Delphi-like FormatDateTime for the patterns the texts use (yyyy yy mm m dd d).
std::string FormatDatePattern(const std::string& pattern, TDateTime date);

}  // namespace korvel
