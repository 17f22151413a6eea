#include "common/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvel {

Money AddMoney(Money a, Money b) {
    Money r;
    if (__builtin_add_overflow(a, b, &r)) throw MoneyRangeError();
    return r;
}

Money SubMoney(Money a, Money b) {
    Money r;
    if (__builtin_sub_overflow(a, b, &r)) throw MoneyRangeError();
    return r;
}

namespace {
// The range of Money as long double: -2^63 is held exactly, 2^63 is the
// first value above the range.
constexpr long double kMoneyLow = -9223372036854775808.0L;
constexpr long double kMoneyHigh = 9223372036854775808.0L;

Money Checked(long double v) {
    if (!(v >= kMoneyLow && v < kMoneyHigh)) throw MoneyRangeError();  // NaN too
    return static_cast<Money>(v);
}
}  // namespace

Money MulRound(Money m, long double factor) {
    long double p = static_cast<long double>(m) * factor;
    // rintl rounds in the current mode exactly as nearbyintl does (ties to
    // even by default); nearbyintl also saves and restores the FPU
    // environment to keep the inexact flag, which costs twenty times the
    // rounding and which nothing here reads.
    return Checked(std::rintl(p));
}

Money MoneyFromYen(double yen) { return Checked(std::round(yen * static_cast<double>(kMoneyUnitsPerYen))); }

Money RoundYen(int mode, Money m) {
    Money q = m / kMoneyUnitsPerYen;  // towards zero
    Money r = m % kMoneyUnitsPerYen;
    Money whole;
    if (mode == 0) {
        whole = q;
    } else if (mode == 1) {
        whole = q + (r > 0 ? 1 : r < 0 ? -1 : 0);
    } else {
        const Money half = kMoneyUnitsPerYen / 2;
        whole = q + (r >= half ? 1 : r <= -half ? -1 : 0);
    }
    Money out;
    if (__builtin_mul_overflow(whole, kMoneyUnitsPerYen, &out)) throw MoneyRangeError();
    return out;
}

Money RoundAmount(int mode, Money m) {
    if (mode == 2) return RoundYen(1, m);
    if (mode == 0) return RoundYen(0, m);
    return RoundYen(3, m);
}

std::int64_t NearestYenEven(Money m) {
    std::int64_t q = m / kMoneyUnitsPerYen;
    std::int64_t r = std::llabs(m % kMoneyUnitsPerYen);
    std::int64_t away = m < 0 ? -1 : 1;
    if (r > kMoneyUnitsPerYen / 2 || (r == kMoneyUnitsPerYen / 2 && (q % 2) != 0)) q += away;
    return q;
}

namespace {
// std::to_string's digits, without its zero-filled buffer.
std::string Decimal(std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}
}  // namespace

std::string FormatHash(Money m) {
    std::int64_t y = NearestYenEven(m);
    return y == 0 ? std::string() : Decimal(y);
}

std::string FormatZero(Money m) { return Decimal(NearestYenEven(m)); }

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.erase(0, 1);
    std::size_t dot = s.find('.');
    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    bool up = fp.size() > static_cast<std::size_t>(decimals) && fp[decimals] >= '5';
    fp.resize(decimals, '0');
    std::string digits = ip + fp;
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i];
    }
    std::string intPart = digits.substr(0, digits.size() - decimals);
    std::string out = intPart.empty() ? "0" : intPart;
    if (decimals > 0) out += "." + digits.substr(digits.size() - decimals);
    bool allZero = out.find_first_not_of("0.") == std::string::npos;
    return (neg && !allZero ? "-" : "") + out;
}

}  // namespace korvel
