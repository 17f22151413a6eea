#include "common/japanese_calendar.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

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
        const long day = DayNumber(date);
        Ymd d = DecodeDate(date);
        const EraYear e = EraYearOf(day, d);
        JapaneseDateParts p;
        p.era = names_.find(e.era)->second;
        TwoDigits(p.year, e.year);
        TwoDigits(p.month, d.month);
        TwoDigits(p.day, d.day);
        return p;
    }

private:
    struct EraYear {
        int32_t era = 0, year = 0;
        bool operator==(const EraYear&) const = default;
    };

    // Asking the calendar costs more than everything else about a date, and
    // a register has thousands of dates in a few hundred months. Eras only
    // follow one another and the era year only counts up, so when the
    // first and the last day of a month have the same era and era year,
    // every day between has them too; only a month in which an era or an
    // era year begins is asked day by day.
    EraYear EraYearOf(long day, const Ymd& d) {
        const long month = static_cast<long>(d.year) * 12 + d.month;
        auto m = months_.find(month);
        if (m == months_.end()) {
            const long first = day - (d.day - 1);
            const long last = first + DaysInMonth(d.year, d.month) - 1;
            const EraYear a = Ask(first), b = Ask(last);
            m = months_.emplace(month, a == b ? std::optional<EraYear>(a) : std::nullopt).first;
        }
        if (m->second) return *m->second;
        auto known = days_.find(day);
        if (known == days_.end()) known = days_.emplace(day, Ask(day)).first;
        return known->second;
    }

    EraYear Ask(long day) {
        UErrorCode st = U_ZERO_ERROR;
        // Noon GMT of the day, so no time zone moves the date.
        UDate ms = (static_cast<double>(day) - 25569.0) * 86400000.0 + 43200000.0;
        cal_->setTime(ms, st);
        int32_t era = cal_->get(UCAL_ERA, st);
        int32_t year = cal_->get(UCAL_YEAR, st);
        if (U_FAILURE(st)) throw std::runtime_error("Japanese calendar failed");
        EraName(era, ms);
        return {era, year};
    }

    const std::string& EraName(int32_t era, UDate ms) {
        auto it = names_.find(era);
        if (it != names_.end()) return it->second;
        icu::UnicodeString out;
        fmt_->format(ms, out);
        std::string utf8;
        out.toUTF8String(utf8);
        return names_.emplace(era, utf8).first->second;
    }

    // As "%02d" writes it.
    static void TwoDigits(std::string& out, int v) {
        if (v >= 0 && v <= 99) {
            out.assign({static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)});
            return;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d", v);
        out = buf;
    }

    std::unique_ptr<icu::Calendar> cal_;
    std::unique_ptr<icu::SimpleDateFormat> fmt_;
    std::map<int32_t, std::string> names_;
    std::unordered_map<long, std::optional<EraYear>> months_;  // year * 12 + month → the month's, when one
    std::unordered_map<long, EraYear> days_;                   // day number → the day's, in other months
};

}  // namespace

JapaneseDateParts JapaneseParts(TDateTime date) {
    thread_local IcuJapanese icu;
    return icu.Parts(date);
}

}  // namespace korvel
