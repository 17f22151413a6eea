#include "database/firebird/fb_api.h"

#include <ibase.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <langinfo.h>

#include "platform/cp932.h"
#include "platform/stop_request.h"

namespace korvel::fb {

DatabaseError::DatabaseError(std::string message, long engineCode, int sqlCode, std::string sqlState)
    : std::runtime_error(std::move(message)), engineCode_(engineCode), sqlCode_(sqlCode), sqlState_(std::move(sqlState)) {}

namespace detail {

namespace {

// The engine converts database and file names between UTF-8 and the
// character set of the process's LC_CTYPE, and keeps the converter it makes
// at its first conversion (which may run on a thread of its own, as a
// service does). A program that never chose a locale runs in "C", that is
// ASCII, and every name with a Japanese folder in it then fails with "Cannot
// transliterate character". Our names are UTF-8 bytes, the same bytes the
// file system holds, so the engine must meet a UTF-8 LC_CTYPE before its
// first use (Qt switches its programs to one the same way).
void GiveTheEngineUtf8Names() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name)) return;
}

}  // namespace

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = [] {
        GiveTheEngineUtf8Names();
        return Firebird::fb_get_master_interface();
    }();
    return master;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

namespace {

// Whether `bytes` is well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80) continue;
        // How many continuation bytes follow, and the range of the first.
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (end - p < more || *p < low || *p > high) return false;
        for (int i = 1; i < more; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += more;
    }
    return true;
}

}  // namespace

std::string EngineTextToUtf8(const std::string& bytes) {
    // File names come in UTF-8 (the engine's form of them), values in the
    // connection character set. Japanese CP932 text is next to never
    // well-formed UTF-8, so a text that is is taken as such.
    if (IsUtf8(bytes)) return bytes;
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

HandBackStopSignals::~HandBackStopSignals() { KeepStopRequests(); }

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
