#include "database/firebird/fb_api.h"

#include <ibase.h>

#include <cmath>

#include "platform/cp932.h"

namespace korvel::fb {

DatabaseError::DatabaseError(std::string message, long engineCode, int sqlCode, std::string sqlState)
    : std::runtime_error(std::move(message)), engineCode_(engineCode), sqlCode_(sqlCode), sqlState_(std::move(sqlState)) {}

namespace detail {

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

std::string EngineTextToUtf8(const std::string& bytes) {
    try {
        return FromCp932(bytes);
    } catch (const EncodingError&) {
        std::string clean;
        for (unsigned char c : bytes) clean += c < 0x80 ? static_cast<char>(c) : '?';
        return clean;
    }
}

DatabaseError ToDatabaseError(const Firebird::IStatus* status) {
    const intptr_t* v = const_cast<Firebird::IStatus*>(status)->getErrors();
    long engine = 0;
    if (v && v[0] == isc_arg_gds) engine = static_cast<long>(v[1]);
    int sqlCode = v ? static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v))) : 0;
    char state[FB_SQLSTATE_SIZE] = {};
    if (v) fb_sqlstate(state, reinterpret_cast<const ISC_STATUS*>(v));
    char buf[4096] = {};
    Util()->formatStatus(buf, sizeof buf - 1, const_cast<Firebird::IStatus*>(status));
    std::string text = EngineTextToUtf8(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return DatabaseError(text, engine, sqlCode, state);
}

DatabaseError ToDatabaseError(const Firebird::FbException& e) { return ToDatabaseError(e.getStatus()); }

// ISC_DATE counts days from 1858-11-17; the day count of 1899-12-30 is 15018.
constexpr long kIscDateOf18991230 = 15018;

ISC_DATE ToIscDate(TDateTime d) { return static_cast<ISC_DATE>(DayNumber(d) + kIscDateOf18991230); }

ISC_TIME ToIscTime(TDateTime d) {
    double frac = d - std::floor(d);
    auto t = static_cast<long long>(std::llround(frac * 86400.0 * ISC_TIME_SECONDS_PRECISION));
    if (t >= 86400LL * ISC_TIME_SECONDS_PRECISION) t = 86400LL * ISC_TIME_SECONDS_PRECISION - 1;
    return static_cast<ISC_TIME>(t);
}

TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
    return static_cast<double>(static_cast<long>(date) - kIscDateOf18991230) +
           static_cast<double>(time) / (86400.0 * ISC_TIME_SECONDS_PRECISION);
}

}  // namespace detail
}  // namespace korvel::fb
