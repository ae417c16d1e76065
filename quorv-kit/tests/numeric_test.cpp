/*
 * Compares format_number with exact strings. A table covers rounding, units, the sign and NaN; a
 * second test measures the longest texts that a decimals count of 65535 can produce; a third hands
 * over a formatter that replaces the built-in layout. Every call passes its settings in a
 * NumberFormat, so decimals, unit, plus and formatter are tried together.
 */
#include "quorv_kit/numeric.hpp"

#include <gtest/gtest.h>

namespace numeric_test {

using namespace quorv_kit;

namespace {

TEST(FormatNumber, DecimalsUnitAndExplicitPlus) {
    struct Case {
        double value;
        std::uint16_t decimals;
        const char* unit;
        bool plus;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // The gain read-out.
        {3.26, 1, "dB", true, "+3.3 dB"},
        {-1.0, 1, "dB", true, "-1.0 dB"},
        {0.0, 1, "dB", true, "0.0 dB"},
        {0.0004, 1, "dB", true, "0.0 dB"},
        // The plus needs more than 0.0005; rounding may still show one.
        {0.0005, 3, "", true, "0.001"},
        {0.0006, 0, "", true, "+0"},
        {5.0, 2, "%", true, "+5.00 %"},
        {5.0, 2, "%", false, "5.00 %"},
        {-0.04, 1, "", true, "-0.0"},
        {nan, 1, "dB", true, "nan dB"},
        // Correctly rounded from the exact binary value, always with a point.
        {2.5, 0, "", false, "2"},
        {0.125, 2, "", false, "0.12"},
        {1.005, 2, "", false, "1.00"},
        {1234.5678, 2, "Hz", false, "1234.57 Hz"},
        {0.1, 20, "", false, "0.10000000000000000555"},
        {1e21, 0, "", false, "1000000000000000000000"},
        {-1.5, 0, "ms", false, "-2 ms"},
    };
    for (const Case& c : cases) {
        // An empty unit also drops the space before it. 0.125 is exact in binary, so two decimals
        // are a true tie and go to the even digit, 0.12; 1.005 is stored slightly below its
        // decimal form and gives 1.00.
        EXPECT_EQ(format_number(c.value, NumberFormat{c.decimals, c.unit, c.plus, {}}), c.expected)
            << c.value << " / " << c.decimals;
    }
}

TEST(FormatNumber, WidestFormsFit) {
    const std::string widest = format_number(-1.7976931348623157e308, NumberFormat{65535, "dB", false, {}});
    // Minus, 309 integer digits, point, 65535 decimals, then a space and the two letters of the
    // unit: 65849 characters.
    EXPECT_EQ(widest.size(), 1 + 309 + 1 + 65535 + 3u);
    EXPECT_TRUE(widest.starts_with("-17976931348623157"));
    EXPECT_TRUE(widest.ends_with("000 dB"));
    EXPECT_EQ(format_number(1.0, NumberFormat{65535, "", true, {}}).size(), 1 + 1 + 1 + 65535u);
}

TEST(FormatNumber, CustomFormatterDecidesTheWholeText) {
    // Decimals, unit and plus are all set here, yet none of them shows in the custom texts.
    NumberFormat format{3, "dB", true, std::make_shared<const NumberFormatter>([](double v) {
                            return v < 0.0 ? std::string("below") : std::string("at or above");
                        })};
    EXPECT_EQ(format_number(2.0, format), "at or above");
    EXPECT_EQ(format_number(-2.0, format), "below");
    // An empty callback counts as none.
    format.formatter = std::make_shared<const NumberFormatter>();
    // The pointer is set but its callback is empty, so testing the pointer alone would not be
    // enough to choose the built-in layout.
    EXPECT_EQ(format_number(2.0, format), "+2.000 dB");
}

}  // namespace

}  // namespace numeric_test
