// Numbers for N, F and Y fields are rounded as written in decimal, never through a double.

#include "store/dbf/ExactDecimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace dbf::detail;

std::string fixed(const char* text, int decimals) {
    const std::optional<Decimal> d = decimalFromText(text);
    return d ? formatFixed(*d, decimals) : "(not a number)";
}

// Half away from zero, with the carry running through every 9, and no "-0".
TEST(ExactDecimal, RoundsTheWrittenDigits) {
    const struct {
        const char* text;
        int decimals;
        const char* expected;
    } cases[] = {
        {"2.675", 2, "2.68"},  // its nearest double is 2.67499...
        {"1.005", 2, "1.01"},
        {"-12.345", 2, "-12.35"},
        {"-0.005", 2, "-0.01"},
        {"-0.004", 2, "0.00"},
        {"9.995", 2, "10.00"},
        {"99.5", 0, "100"},
        {"0.99995", 4, "1.0000"},
        {"12.3449", 2, "12.34"},
        {"007.10", 1, "7.1"},
        {"+7", 2, "7.00"},
        {"1,5", 0, "2"},
        {".5", 0, "1"},
        {"-.25", 1, "-0.3"},
        {"5.", 1, "5.0"},
        {"1.5e2", 2, "150.00"},
        {"0.1", 4, "0.1000"},
        {"123456789012345678901234567890.5", 0, "123456789012345678901234567891"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixed(c.text, c.decimals), c.expected) << c.text << " to " << c.decimals;
}

TEST(ExactDecimal, RefusesWhatIsNoFiniteNumber) {
    for (const char* text : {"", "+", "-", ".", ",", "1.2.3", "1,2.3", "12a", "--1", "1 2", "1e400",
                             "inf", "nan", "0x10"})
        EXPECT_EQ(fixed(text, 2), "(not a number)") << '"' << text << '"';
}

// A double is taken as the shortest decimal that reads back as it, so the noise of binary
// arithmetic stays below the digits a field keeps.
TEST(ExactDecimal, DoublesBecomeTheirShortestDecimal) {
    const struct {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {0.1 + 0.2, 2, "0.30"}, {0.1 + 0.2, 17, "0.30000000000000004"}, {2.675, 2, "2.68"},
        {-0.0, 2, "0.00"},      {1e20, 0, "100000000000000000000"},     {-1.5, 0, "-2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(decimalOf(c.value), c.decimals), c.expected) << c.value;
    EXPECT_EQ(formatFixed(decimalOf(std::numeric_limits<int64_t>::min()), 0),
              "-9223372036854775808");
}

TEST(ExactDecimal, WholeNumbers) {
    const struct {
        const char* text;
        std::optional<int64_t> expected;
    } cases[] = {
        {"12", 12},
        {"-7", -7},
        {"12.000", 12},
        {"-0", 0},
        {"12.5", std::nullopt},
        {"0.001", std::nullopt},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholeNumber(*decimalFromText(c.text)), c.expected) << c.text;
}

}  // namespace
