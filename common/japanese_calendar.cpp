#include "common/japanese_calendar.h"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace korvel {
namespace {

// One calendar and one era formatter per thread; building them per date
// would dominate the export of a large register.
class IcuJapanese {
public:
    IcuJapanese() {
        UErrorCode st = U_ZERO_ERROR;
        icu::Locale loc("ja_JP@calendar=japanese");
        cal_.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), loc, st));
        if (U_FAILURE(st) || !cal_) throw std::runtime_error("Japanese calendar unavailable");
        st = U_ZERO_ERROR;
        fmt_ = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("GGGG"), loc, st);
        if (U_FAILURE(st)) throw std::runtime_error("Japanese era format unavailable");
        fmt_->adoptCalendar(cal_->clone());
    }

    JapaneseDateParts Parts(TDateTime date) {
        Ymd d = DecodeDate(date);
        UErrorCode st = U_ZERO_ERROR;
        // Noon GMT of the day, so no time zone moves the date.
        UDate ms = (static_cast<double>(DayNumber(date)) - 25569.0) * 86400000.0 + 43200000.0;
        cal_->setTime(ms, st);
        int32_t era = cal_->get(UCAL_ERA, st);
        int32_t year = cal_->get(UCAL_YEAR, st);
        if (U_FAILURE(st)) throw std::runtime_error("Japanese calendar failed");
        JapaneseDateParts p;
        p.era = EraName(era, ms);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d", year);
        p.year = buf;
        std::snprintf(buf, sizeof buf, "%02d", d.month);
        p.month = buf;
        std::snprintf(buf, sizeof buf, "%02d", d.day);
        p.day = buf;
        return p;
    }

private:
    const std::string& EraName(int32_t era, UDate ms) {
        auto it = names_.find(era);
        if (it != names_.end()) return it->second;
        icu::UnicodeString out;
        fmt_->format(ms, out);
        std::string utf8;
        out.toUTF8String(utf8);
        return names_.emplace(era, utf8).first->second;
    }

    std::unique_ptr<icu::Calendar> cal_;
    std::unique_ptr<icu::SimpleDateFormat> fmt_;
    std::map<int32_t, std::string> names_;
};

}  // namespace

JapaneseDateParts JapaneseParts(TDateTime date) {
    thread_local IcuJapanese icu;
    return icu.Parts(date);
}

}  // namespace korvel
