#pragma once
// Money as the books keep it: a fixed-point amount of 1/10000 yen in a signed
// 64-bit integer. Sums and differences are exact; products with a floating
// factor go through extended precision and round to 1/10000, ties to even.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvel {

using Money = std::int64_t;
constexpr Money kMoneyUnitsPerYen = 10000;

constexpr Money Yen(std::int64_t yen) { return yen * kMoneyUnitsPerYen; }

// An amount the 64-bit fixed point cannot hold. Arithmetic that would leave
// the range throws it rather than wrap around into a wrong amount.
class MoneyRangeError : public std::range_error {
public:
    MoneyRangeError() : std::range_error("amount outside the range of money") {}
};

// a + b and a − b, exact; MoneyRangeError outside the range.
Money AddMoney(Money a, Money b);
Money SubMoney(Money a, Money b);

// m × factor in long double, rounded to 1/10000 yen, ties to even.
// MoneyRangeError when the product is outside the range (or not a number).
Money MulRound(Money m, long double factor);
// A floating amount of yen as money (a column of floating type).
Money MoneyFromYen(double yen);

// Whole yen by the depreciation rounding modes: 0 drops the fraction,
// 1 moves a non-zero fraction one yen away from zero, anything else rounds
// half away from zero. MoneyRangeError when the whole yen leaves the range.
Money RoundYen(int mode, Money m);

// The settings registry's amount rounding: 0 truncates, 2 moves a non-zero
// fraction away from zero, anything else rounds half away from zero.
Money RoundAmount(int mode, Money m);

// Whole yen of m, a half yen going to the even yen (the number formats).
std::int64_t NearestYenEven(Money m);

// Number formats of the schedules. "#": whole yen, empty for zero;
// "0": whole yen, "0" for zero. Neither has separators.
std::string FormatHash(Money m);
std::string FormatZero(Money m);
// "%1.3f" / "%1.5f": at least one digit before the point, the last decimal
// rounded half away from zero on the value's shortest decimal form.
std::string FormatFixed(double value, int decimals);

}  // namespace korvel
