/*
 * Turns JSON values into typed C++ values and words the messages for a wrong value. Each read
 * peeks at the next character, reports a type mismatch if no such value can start there, and
 * otherwise lets the shared reader `r_` consume the token. False means the read failed, so a
 * caller stops there and does not rely on the output.
 */
#include "json_core/records.hpp"

#include <charconv>
#include <limits>

namespace json_core {
namespace {

bool is_number_start(int c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

std::string expected_keys_text(std::span<const std::string_view> keys) {
    const auto tick = [](std::string_view k) { return "`" + std::string(k) + "`"; };
    if (keys.empty()) return "there are no fields";
    if (keys.size() == 1) return "expected " + tick(keys[0]);
    if (keys.size() == 2) return "expected " + tick(keys[0]) + " or " + tick(keys[1]);
    std::string text = "expected one of ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += ", ";
        text += tick(keys[i]);
    }
    return text;
}

// Only a count of exactly one takes the singular: a shape with no keys reads "with 0 elements".
std::string length_text(std::size_t found, const RecordShape& shape) {
    return "invalid length " + std::to_string(found) + ", expected " + std::string(shape.name) + " with " +
           std::to_string(shape.keys.size()) + (shape.keys.size() == 1 ? " element" : " elements");
}

bool Decoder::unsigned_integer(std::uint64_t& out, std::uint64_t max, std::string_view type) {
    const int c = r_.peek();
    if (!is_number_start(c)) return r_.invalid_type(type);
    NumberToken token;
    if (!r_.scan_number(token)) return false;
    const std::size_t end = r_.position();
    // The token's length subtracted from `end` gives its first character: a three-character `1.5`
    // ending at 12 rewinds to 9.
    if (!token.integer) {
        // Re-read for the message, which names the value found.
        r_.rewind(end - token.text.size(), r_.depth());
        return r_.invalid_type(type);
    }
    // `from_chars` accepts no minus sign for an unsigned type, so the sign is cut off here and
    // judged below.
    const std::string_view digits = token.negative ? token.text.substr(1) : token.text;
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool fits = parsed.ec == std::errc{} && value <= max;
    // `-0` passes as 0, while `-5` fails although its digits fit. For u32, 4294967296 parses but
    // exceeds `max`; for u64, 18446744073709551616 already makes `from_chars` report a range
    // error.
    if (!fits || (token.negative && value != 0)) {
        return r_.fail(CodecErrorKind::InvalidValue,
                       "invalid value: integer `" + std::string(token.text) + "`, expected " + std::string(type), end);
    }
    out = value;
    return true;
}

bool Decoder::u32(std::uint32_t& out) {
    std::uint64_t value = 0;
    if (!unsigned_integer(value, std::numeric_limits<std::uint32_t>::max(), "u32")) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool Decoder::u64(std::uint64_t& out) { return unsigned_integer(out, std::numeric_limits<std::uint64_t>::max(), "u64"); }

bool Decoder::f32(float& out) {
    if (!is_number_start(r_.peek())) return r_.invalid_type("f32");
    NumberToken token;
    if (!r_.scan_number(token)) return false;
    out = parse_float(token.text);
    return true;
}

bool Decoder::boolean(bool& out) {
    const int c = r_.peek();
    if (c == 't') {
        out = true;
        return r_.parse_ident("true");
    }
    if (c == 'f') {
        out = false;
        return r_.parse_ident("false");
    }
    return r_.invalid_type("a boolean");
}

bool Decoder::text(std::string& out) {
    if (r_.peek() != '"') return r_.invalid_type("a string");
    // Cleared only once a quote is seen, so a type mismatch leaves the caller's string as it was.
    out.clear();
    return r_.parse_string(out);
}

bool Decoder::optional_text(std::optional<std::string>& out) {
    if (r_.peek() == 'n') {
        out.reset();
        return r_.parse_ident("null");
    }
    // Read into a local, so a string that fails halfway does not disturb `out`.
    std::string value;
    if (!text(value)) return false;
    out = std::move(value);
    return true;
}

bool Decoder::text_list_or_null(std::optional<std::vector<std::string>>& out) {
    const int c = r_.peek();
    if (c == 'n') {
        out.reset();
        return r_.parse_ident("null");
    }
    if (c != '[') return r_.invalid_type("a sequence");
    // Items gather in a local and reach `out` only after the whole array is read. A null inside
    // the array fails, since `text` insists on a quote; an empty array gives an empty list,
    // distinct from the nullopt of a null.
    std::vector<std::string> items;
    const bool ok = r_.read_array([&](std::size_t) {
        std::string item;
        if (!text(item)) return false;
        items.push_back(std::move(item));
        return true;
    });
    if (!ok) return false;
    out = std::move(items);
    return true;
}

bool Decoder::at_end_of_input() {
    if (r_.peek() == END) return true;
    return r_.fail_syntax("trailing characters", r_.position() + 1);
}

}  // namespace json_core
