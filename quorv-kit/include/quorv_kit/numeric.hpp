#pragma once
// The text of a value in the kit's value widgets and the application's
// read-outs: fixed decimals, an optional unit, an optional explicit plus.
// The decimal separator is always the point, whatever the language.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorv_kit {

using NumberFormatter = std::function<std::string(double value)>;

struct NumberFormat {
    std::uint16_t decimals = 0;  // digits after the point; 0 writes no point
    std::string_view unit;       // empty: no unit and no space
    bool explicit_plus = false;  // "+" before values above 0.0005
    // When present it alone decides the whole text.
    std::shared_ptr<const NumberFormatter> formatter;
};

// "+3.3 dB" for 3.26 with 1 decimal, unit "dB" and the explicit plus; the
// number is correctly rounded from the exact binary value. Values at or
// below 0.0005, and NaN, get no plus; negative values carry their own minus.
std::string format_number(double value, const NumberFormat& format);

}  // namespace quorv_kit
