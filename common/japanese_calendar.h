#pragma once
// Era parts of a date from the platform's Japanese calendar (ICU), which knows
// every era including 令和. This is what the schedules print for an
// acquisition date; the era table in gengo.h is the accounting product's own.
#include <string>

#include "common/date.h"

namespace korvel {

struct JapaneseDateParts {
    std::string era;    // "令和"
    std::string year;   // two digits: "01" in an era's first year, never "元"
    std::string month;  // "04"
    std::string day;    // "01"
};

// Throws std::runtime_error when the calendar is unavailable.
JapaneseDateParts JapaneseParts(TDateTime date);

}  // namespace korvel
