// The writer's side of the format: number and string texts as every record
// writer lays them out.
#include "json_core/reader.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace json_core {
namespace {

// Shortest round-trip digits laid out in the codec's number style.
template <class Float>
std::string format_shortest(Float value) {
    // JSON has no literal for NaN or the infinities.
    if (!std::isfinite(value)) return "null";
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // the conversion cannot run out of room.
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    std::string_view s(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));

    std::string out;
    // The sign is set aside so that the digits can be laid out alone; negative zero keeps it and
    // gives `-0.0`.
    if (!s.empty() && s[0] == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    std::string digits;
    for (const char c : s.substr(0, e)) {
        if (c != '.') digits += c;
    }
    std::string_view exponent_text = s.substr(e + 1);
    // `from_chars` rejects a leading plus but reads a minus.
    if (!exponent_text.empty() && exponent_text[0] == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // Plain notation runs from 0.00001 to just under 1e16; 1e-6 and 1e16 take an exponent.
    if (exponent >= -5 && exponent < 16) {
        if (exponent >= 0) {
            // Digits before the point: 1.5e2 has digits `15` and needs 3, giving `150.0`; 1.25e1
            // needs 2, giving `12.5`.
            const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits;
                out.append(whole - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, whole);
                out += '.';
                out += digits.substr(whole);
            }
        } else {
            // 1.5e-3 puts two zeros after the point, giving `0.0015`.
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        // Drops the plus and the zero padding of `to_chars`: `1e-07` becomes `1e-7`.
        out += std::to_string(exponent);
    }
    return out;
}

}  // namespace

// Kept apart from the double form because the shortest digits depend on the type: 0.1f gives
// `0.1`, but widened to double it would give `0.10000000149011612`.
std::string format_float(float value) { return format_shortest(value); }
std::string format_double(double value) { return format_shortest(value); }

void append_string(std::string& out, std::string_view text) {
    constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for a control
        // character below; as unsigned it is copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace json_core
