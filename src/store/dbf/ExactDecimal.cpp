/*
 * Parses and formats decimal numbers as strings of digits, so that rounding follows the written
 * decimal digits and not a binary approximation. plainDecimal splits text into a sign, whole
 * digits and fraction digits. The decimalOf overloads print a double or an integer with
 * std::to_chars and feed the text back through plainDecimal. decimalFromText tries the exact plain
 * form first and falls back to parseDouble for other notations. formatFixed rounds a Decimal to a
 * fixed count of places, and wholeNumber turns it back into an int64_t.
 */
#include "ExactDecimal.h"

#include <charconv>
#include <cmath>

namespace dbf::detail {

std::optional<Decimal> plainDecimal(std::string_view s) {
    Decimal d;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        d.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool point = false, digits = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            (point ? d.fraction : d.whole).push_back(c);
            digits = true;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign, a lone point or an empty string has no digits and is refused.
    if (!digits) return std::nullopt;
    const size_t nonZero = d.whole.find_first_not_of('0');
    // Leading zeros are stripped, and an empty or all-zero whole part becomes "0". So "007.5"
    // keeps whole "7", and ".5" gets whole "0".
    d.whole = nonZero == std::string::npos ? std::string("0") : d.whole.substr(nonZero);
    return d;
}

Decimal decimalOf(double v) {
    char buf[512];
    // Shortest text that reads back as v, in plain notation.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // For a finite v the fixed output holds only an optional '-', digits and at most one '.',
    // which plainDecimal accepts.
    return *plainDecimal(std::string_view(buf, size_t(r.ptr - buf)));
}

Decimal decimalOf(int64_t v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return *plainDecimal(std::string_view(buf, size_t(r.ptr - buf)));
}

std::optional<double> parseDouble(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::string copy(s);
    for (char& c : copy)
        if (c == ',') c = '.';
    const char* b = copy.data();
    const char* e = b + copy.size();
    // std::from_chars does not take a leading '+', so it is skipped here.
    if (*b == '+') ++b;
    double v = 0;
    const auto r = std::from_chars(b, e, v);
    // The whole text must be consumed, so "1.5x" is refused; infinities and NaN are refused too.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<Decimal> decimalFromText(std::string_view s) {
    // The plain form is tried first so "2.675" keeps its exact digits; "1e5" fails it and comes
    // back through a double as "100000".
    if (auto d = plainDecimal(s)) return d;
    if (auto v = parseDouble(s)) return decimalOf(*v);
    return std::nullopt;
}

std::string formatFixed(const Decimal& d, int decimals) {
    std::string digits = d.whole;
    std::string fraction = d.fraction;
    // Padding to decimals+1 digits guarantees a deciding digit after the kept ones. Any longer
    // tail is cut.
    fraction.resize(size_t(decimals) + 1, '0');
    // The sign is applied only at the end, so rounding up the magnitude rounds half away from
    // zero.
    const bool roundUp = fraction[size_t(decimals)] >= '5';
    digits += fraction.substr(0, size_t(decimals));
    if (roundUp) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[size_t(i)];
    }
    std::string whole = digits.substr(0, digits.size() - size_t(decimals));
    const std::string frac = digits.substr(digits.size() - size_t(decimals));
    const size_t nonZero = whole.find_first_not_of('0');
    whole = nonZero == std::string::npos ? std::string("0") : whole.substr(nonZero);
    // A value that rounds to nothing loses its sign, so -0.001 to two places gives "0.00" and not
    // "-0.00".
    const bool zero = whole == "0" && frac.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (d.negative && !zero) out.push_back('-');
    out += whole;
    if (decimals > 0) {
        out.push_back('.');
        out += frac;
    }
    return out;
}

std::optional<int64_t> wholeNumber(const Decimal& d) {
    // Any nonzero fraction digit means the value is not whole.
    if (d.fraction.find_first_not_of('0') != std::string::npos) return std::nullopt;
    int64_t magnitude = 0;
    const auto r = std::from_chars(d.whole.data(), d.whole.data() + d.whole.size(), magnitude);
    // A magnitude beyond int64_t makes from_chars report out of range, which yields nullopt.
    if (r.ec != std::errc()) return std::nullopt;
    return d.negative ? -magnitude : magnitude;
}

}  // namespace dbf::detail
