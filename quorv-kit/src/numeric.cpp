#include "quorv_kit/numeric.hpp"

#include <charconv>

namespace quorv_kit {

std::string format_number(double value, const NumberFormat& format) {
    if (format.formatter && *format.formatter) return (*format.formatter)(value);
    // The widest fixed form: a sign, 309 integer digits, the point and the decimals.
    std::string out(2 + 309 + 1 + std::size_t(format.decimals) + 1, '\0');
    std::size_t at = 0;
    if (format.explicit_plus && value > 0.0005) out[at++] = '+';
    const auto [end, ec] =
        std::to_chars(out.data() + at, out.data() + out.size(), value, std::chars_format::fixed, int(format.decimals));
    out.resize(ec == std::errc{} ? std::size_t(end - out.data()) : at);
    if (!format.unit.empty()) {
        out += ' ';
        out += format.unit;
    }
    return out;
}

}  // namespace quorv_kit
