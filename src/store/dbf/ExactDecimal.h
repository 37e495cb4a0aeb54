#pragma once

// Exact decimal arithmetic for N, F and Y values: a number is rounded as it is written in
// decimal, so 2.675 to two places is 2.68 and not the 2.67 of its binary neighbour 2.67499...

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbf::detail {

struct Decimal {
    bool negative = false;
    std::string whole;     // digits, no leading zeros beyond one
    std::string fraction;  // digits
};

// "[+-]digits[.digits]" or "[+-].digits"; a comma counts as the decimal point.
std::optional<Decimal> plainDecimal(std::string_view s);
// The shortest decimal that reads back as v.
Decimal decimalOf(double v);
Decimal decimalOf(int64_t v);
// A number given as text: plain decimals stay exact, other forms (1e5) go through double.
std::optional<Decimal> decimalFromText(std::string_view s);
// Any number text, a comma counting as the decimal point; nullopt when it is none or not finite.
std::optional<double> parseDouble(std::string_view s);

// Rounded half away from zero to `decimals` digits: "-12.35", "0", "100.0".
std::string formatFixed(const Decimal& d, int decimals);
// d as an int64_t when it has no fractional digits and fits.
std::optional<int64_t> wholeNumber(const Decimal& d);

}  // namespace dbf::detail
