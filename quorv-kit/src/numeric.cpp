#include "quorv_kit/numeric.hpp"

#include <array>
#include <charconv>

namespace quorv_kit {

std::string format_number(double value, const NumberFormat& format) {
    if (format.formatter && *format.formatter) return (*format.formatter)(value);
    // The widest fixed form: a sign, 309 integer digits, the point and the
    // decimals. Written on the stack where it fits: a reading's text is
    // short, and a string of the widest size would come from the heap.
    const std::size_t widest = 2 + 309 + 1 + std::size_t(format.decimals) + 1;
    std::array<char, 2 + 309 + 1 + 64 + 1> stack;
    std::string heap;
    char* const buf = widest <= stack.size() ? stack.data() : (heap.resize(widest), heap.data());
    std::size_t at = 0;
    if (format.explicit_plus && value > 0.0005) buf[at++] = '+';
    const auto [end, ec] = std::to_chars(buf + at, buf + widest, value, std::chars_format::fixed, int(format.decimals));
    std::string out(buf, ec == std::errc{} ? std::size_t(end - buf) : at);
    if (!format.unit.empty()) {
        out += ' ';
        out += format.unit;
    }
    return out;
}

}  // namespace quorv_kit
