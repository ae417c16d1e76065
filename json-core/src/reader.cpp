/*
 * Scans and checks JSON text held in the caller's buffer. The byte that peek() finds after white
 * space picks the routine, which validates the value while moving pos_ past it. A failure goes to
 * fail(), which keeps the first one, and callers just pass the false result upward. skip_value()
 * and the container loops in the header call each other, with enter() bounding the depth.
 * parse_float() stands apart and converts the text of a token that scan_number() has already
 * checked.
 */
#include "json_core/reader.hpp"

#include "numeric_core/utf8.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace json_core {

std::string CodecError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A text quoted for a message, with control characters made visible.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Unsigned, so that bytes from 0x80 up miss the control test below and UTF-8 text is
        // copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    constexpr char HEX[] = "0123456789abcdef";
                    out += "\\u{";
                    if (c >= 0x10) out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                    out += '}';
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// Decimal exponent of the leading digit of a number token that holds a
// non-zero digit (1 for "12.5", -3 for "0.00417e0"), saturated far beyond
// any float's range.
long decimal_magnitude(std::string_view token) {
    std::size_t i = token.empty() || token[0] != '-' ? 0 : 1;
    long integer_digits = 0;
    long first_nonzero = -1;
    long index = 0;
    for (; i < token.size() && is_digit(token[i]); ++i, ++index, ++integer_digits) {
        if (first_nonzero < 0 && token[i] != '0') first_nonzero = index;
    }
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && is_digit(token[i]); ++i, ++index) {
            if (first_nonzero < 0 && token[i] != '0') first_nonzero = index;
        }
    }
    long exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        for (; i < token.size() && is_digit(token[i]); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (token[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    if (first_nonzero < 0) return std::numeric_limits<long>::min() / 2;
    // The length of the integer part fixes the place of the first digit, and each digit before the
    // first non-zero one lowers it by one. For 1200e-2 this is 4 - 1 - 0 - 2 = 1; for 0.00417 it
    // is 1 - 1 - 3 + 0 = -3.
    return integer_digits - 1 - first_nonzero + exponent;
}

}  // namespace

bool Reader::fail(CodecErrorKind kind, std::string message, std::size_t end) {
    if (error_) return false;
    if (end > text_.size()) end = text_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    error_ = CodecError{kind, std::move(message), line, end - line_start};
    return false;
}

int Reader::peek() noexcept {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // Returned as an unsigned byte, 0xFF becomes 255 and cannot be taken for END.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
        ++pos_;
    }
    return END;
}

bool Reader::enter() {
    // Depth tops out at 127; the 128th opening fails with the position still on its bracket. A
    // container that fails midway never reaches leave(), so depth_ stays raised, and a caller that
    // wants to try another reading has to restore it with rewind().
    if (depth_ + 1 >= JSON_NESTING_LIMIT) {
        return fail(CodecErrorKind::NestingLimit, "recursion limit exceeded", pos_ + 1);
    }
    ++depth_;
    return true;
}

bool Reader::expect_colon() {
    const int c = peek();
    if (c == ':') {
        ++pos_;
        return true;
    }
    if (c == END) return fail_at_end("EOF while parsing an object");
    return fail_syntax("expected `:`", pos_ + 1);
}

// Compares byte by byte so that the error points at the first mismatch: trux fails with 4 bytes
// read. What follows the word is not examined; nullx succeeds and leaves the x for the caller to
// reject.
bool Reader::parse_ident(std::string_view word) {
    for (const char expected : word) {
        if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a value");
        if (text_[pos_] != expected) return fail_syntax("expected ident", pos_ + 1);
        ++pos_;
    }
    return true;
}

// Follows the JSON number grammar without computing a value. The first byte is read with no bounds
// check, so pos_ must be inside the text. out.text is a view into the input and is valid only as
// long as that buffer.
bool Reader::scan_number(NumberToken& out) {
    const std::size_t start = pos_;
    const std::size_t n = text_.size();
    out = NumberToken{};
    if (text_[pos_] == '-') {
        out.negative = true;
        ++pos_;
    }
    if (pos_ >= n) return fail_at_end("EOF while parsing a value");
    if (text_[pos_] == '0') {
        ++pos_;
        // A leading zero must be the whole integer part, so 01 fails with 2 bytes read while 0,
        // 0.5 and 0e1 go on.
        if (pos_ < n && is_digit(text_[pos_])) return fail_syntax("invalid number", pos_ + 1);
    } else if (is_digit(text_[pos_])) {
        while (pos_ < n && is_digit(text_[pos_])) ++pos_;
    } else {
        return fail_syntax("invalid number", pos_ + 1);
    }
    if (pos_ < n && text_[pos_] == '.') {
        out.integer = false;
        ++pos_;
        if (pos_ >= n) return fail_at_end("EOF while parsing a value");
        if (!is_digit(text_[pos_])) return fail_syntax("invalid number", pos_ + 1);
        while (pos_ < n && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        out.integer = false;
        ++pos_;
        if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= n) return fail_at_end("EOF while parsing a value");
        if (!is_digit(text_[pos_])) return fail_syntax("invalid number", pos_ + 1);
        while (pos_ < n && is_digit(text_[pos_])) ++pos_;
    }
    out.text = text_.substr(start, pos_ - start);
    return true;
}

// Takes exactly four digits, upper or lower case: 00e9 builds up as 0, 0, 14, 233.
bool Reader::read_hex4(unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a string");
        const int v = hex_value(static_cast<unsigned char>(text_[pos_]));
        if (v < 0) return fail_syntax("invalid escape", pos_ + 1);
        out = out * 16 + static_cast<unsigned>(v);
        ++pos_;
    }
    return true;
}

// One multi-byte UTF-8 character, validated (no overlong forms, no encoded
// surrogates, nothing past U+10FFFF) and copied; a fault is reported at its
// first byte that cannot belong.
bool Reader::read_utf8(std::string& out) {
    const numeric_core::Utf8Step step = numeric_core::decode_utf8_step(text_, pos_);
    if (!step.valid) {
        if (pos_ + step.fault >= text_.size()) return fail_at_end("EOF while parsing a string");
        return fail_syntax("invalid unicode code point", pos_ + step.fault + 1);
    }
    out.append(text_.substr(pos_, step.length));
    pos_ += step.length;
    return true;
}

// Appends to out without clearing it, so a caller that reuses a string has to empty it first, as
// read_object() does with its key. On failure out keeps what was decoded so far.
bool Reader::parse_string(std::string& out) {
    ++pos_;  // opening quote
    const std::size_t n = text_.size();
    for (;;) {
        if (pos_ >= n) return fail_at_end("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c == '\\') {
            ++pos_;
            if (pos_ >= n) return fail_at_end("EOF while parsing a string");
            // Already steps past the escape letter, so the default case reports pos_ without
            // adding 1.
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = 0;
                    if (!read_hex4(cp)) return false;
                    // A leading surrogate is not a character by itself: a second escape holding a
                    // trailing surrogate must follow at once.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (pos_ >= n) return fail_at_end("EOF while parsing a string");
                        if (text_[pos_] != '\\') return fail_syntax("lone leading surrogate in hex escape", pos_ + 1);
                        if (pos_ + 1 >= n) return fail_at_end("EOF while parsing a string");
                        if (text_[pos_ + 1] != 'u') {
                            return fail_syntax("lone leading surrogate in hex escape", pos_ + 2);
                        }
                        pos_ += 2;
                        unsigned low = 0;
                        if (!read_hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) {
                            return fail_syntax("lone leading surrogate in hex escape", pos_);
                        }
                        // Each half carries 10 bits: D83D followed by DE00 gives 0x10000 + 0xF400
                        // + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail_syntax("invalid unicode code point", pos_);
                    }
                    numeric_core::append_utf8(out, cp);
                    break;
                }
                default: return fail_syntax("invalid escape", pos_);
            }
            continue;
        }
        // Raw control bytes are refused, newline and tab included; 0x7F is not in this range and
        // passes as ordinary ASCII.
        if (c < 0x20) return fail_syntax("control character (\\u0000-\\u001F) found while parsing a string", pos_ + 1);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos_;
            continue;
        }
        if (!read_utf8(out)) return false;
    }
}

// Skipped values are checked by the same routines as decoded ones, and strings are decoded just to
// validate them. Repeated keys inside a skipped object pass, since read_object() does not look for
// them.
bool Reader::skip_value() {
    const int c = peek();
    switch (c) {
        case END: return fail_at_end("EOF while parsing a value");
        case '{':
            return read_object([&](const std::string&, std::size_t) { return expect_colon() && skip_value(); });
        case '[': return read_array([&](std::size_t) { return skip_value(); });
        case '"': {
            std::string ignored;
            return parse_string(ignored);
        }
        case 't': return parse_ident("true");
        case 'f': return parse_ident("false");
        case 'n': return parse_ident("null");
        default:
            if (c == '-' || is_digit(c)) {
                NumberToken token;
                return scan_number(token);
            }
            return fail_syntax("expected value", pos_ + 1);
    }
}

// Reads a scalar to its end before complaining, so a malformed one is reported as a syntax error
// and a sound one can be shown in the message.
bool Reader::invalid_type(std::string_view expected) {
    const int c = peek();
    std::string found;
    switch (c) {
        case END: return fail_at_end("EOF while parsing a value");
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        case '"': {
            std::string text;
            if (!parse_string(text)) return false;
            found = "string " + quoted(text);
            break;
        }
        case 't':
            if (!parse_ident("true")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            if (!parse_ident("false")) return false;
            found = "boolean `false`";
            break;
        case 'n':
            if (!parse_ident("null")) return false;
            found = "null";
            break;
        default: {
            if (c != '-' && !is_digit(c)) return fail_syntax("expected value", pos_ + 1);
            NumberToken token;
            if (!scan_number(token)) return false;
            if (token.integer) {
                found = "integer `" + std::string(token.text) + "`";
            } else {
                double value = 0.0;
                const auto parsed = std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
                // A number outside the range of double, such as 1e999, is shown as it was written.
                found = "floating point `" +
                        (parsed.ec == std::errc{} ? format_double(value) : std::string(token.text)) + "`";
            }
        }
    }
    // Containers are not read through; the position stays on their bracket.
    const std::size_t end = (c == '[' || c == '{') ? pos_ + 1 : pos_;
    return fail(CodecErrorKind::InvalidType, "invalid type: " + found + ", expected " + std::string(expected), end);
}

float parse_float(std::string_view token) noexcept {
    float value = 0.0f;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec == std::errc{}) return value;
    // Out of range: the nearest float is the largest finite one or zero.
    const bool negative = !token.empty() && token[0] == '-';
    // Values that do not fit are either above 3.4e38 or far below 1, so the sign of the magnitude
    // tells them apart: 1e39 gives 39 and the largest float, 1e-60 gives -60 and zero.
    const float magnitude = decimal_magnitude(token) >= 0 ? std::numeric_limits<float>::max() : 0.0f;
    // The sign survives underflow: -1e-60 becomes -0.0.
    return negative ? -magnitude : magnitude;
}

}  // namespace json_core
