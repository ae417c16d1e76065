#pragma once
// A strict JSON pull reader over a byte buffer. It validates as it goes
// (grammar, UTF-8, escapes, nesting) and records the first failure with the
// line and column where reading stopped; typed record decoding is built on
// top of it (records.hpp). Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace json_core {

// Opening this many nested arrays or objects (the document's own included)
// fails the read.
inline constexpr std::size_t JSON_NESTING_LIMIT = 128;

enum class CodecErrorKind : std::uint8_t {
    Syntax,          // malformed JSON, trailing characters, early end
    NestingLimit,
    InvalidType,     // a value of the wrong JSON type
    InvalidValue,    // the right type but not representable (e.g. −1 for u32)
    InvalidLength,   // a record in array form with too few or too many values
    UnknownField,
    DuplicateField,
    MissingField,
    UnknownVariant,  // a text outside an enumeration's words
    NoVariantMatch,  // a value that fits no accepted form
};

struct CodecError {
    CodecErrorKind kind = CodecErrorKind::Syntax;
    std::string message;  // without the position
    std::size_t line = 1;    // from 1
    std::size_t column = 0;  // bytes read on that line where reading stopped

    // The message followed by " at line L column C".
    std::string text() const;
};

inline constexpr int END = -1;

struct NumberToken {
    std::string_view text;
    bool integer = true;  // no fraction and no exponent
    bool negative = false;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The next byte after white space, or END; the position is left on it.
    int peek() noexcept;
    std::size_t position() const noexcept { return pos_; }
    void rewind(std::size_t pos, std::size_t depth) noexcept {
        pos_ = pos;
        depth_ = depth;
    }
    std::size_t depth() const noexcept { return depth_; }

    // Each of these expects the position on the value's first byte (after
    // peek) and leaves it just past the value.
    bool parse_string(std::string& out);
    bool scan_number(NumberToken& out);
    bool parse_ident(std::string_view word);
    bool skip_value();

    // Consumes ':' between a key and its value.
    bool expect_colon();

    // Members of an object, the position on '{'. on_member(key, key_end)
    // receives each key and must consume ':' and the value.
    template <class OnMember>
    bool read_object(OnMember&& on_member);

    // Elements of an array, the position on '['. on_element(index) must
    // consume one value.
    template <class OnElement>
    bool read_array(OnElement&& on_element);

    // Fails with the invalid-type message for the value at the position,
    // naming what was expected ("u32", "a boolean", "struct MasterWire").
    bool invalid_type(std::string_view expected);

    // Records the first failure; `end` is the number of bytes read when
    // reading stopped. Always returns false.
    bool fail(CodecErrorKind kind, std::string message, std::size_t end);
    bool fail_syntax(std::string_view message, std::size_t end) {
        return fail(CodecErrorKind::Syntax, std::string(message), end);
    }
    bool fail_at_end(std::string_view message) { return fail_syntax(message, text_.size()); }

    const std::optional<CodecError>& error() const noexcept { return error_; }
    void clear_error() noexcept { error_.reset(); }

private:
    bool enter();
    void leave() noexcept { --depth_; }
    bool read_hex4(unsigned& out);
    bool read_utf8(std::string& out);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::optional<CodecError> error_;
};

template <class OnMember>
bool Reader::read_object(OnMember&& on_member) {
    if (!enter()) return false;
    ++pos_;
    if (peek() == '}') {
        ++pos_;
        leave();
        return true;
    }
    std::string key;
    for (;;) {
        const int c = peek();
        if (c == END) return fail_at_end("EOF while parsing an object");
        if (c != '"') return fail_syntax("key must be a string", pos_ + 1);
        key.clear();
        if (!parse_string(key)) return false;
        if (!on_member(key, pos_)) return false;
        const int next = peek();
        if (next == ',') {
            ++pos_;
            if (peek() == '}') return fail_syntax("trailing comma", pos_ + 1);
            continue;
        }
        if (next == '}') {
            ++pos_;
            leave();
            return true;
        }
        if (next == END) return fail_at_end("EOF while parsing an object");
        return fail_syntax("expected `,` or `}`", pos_ + 1);
    }
}

template <class OnElement>
bool Reader::read_array(OnElement&& on_element) {
    if (!enter()) return false;
    ++pos_;
    if (peek() == ']') {
        ++pos_;
        leave();
        return true;
    }
    for (std::size_t index = 0;; ++index) {
        if (!on_element(index)) return false;
        const int next = peek();
        if (next == ',') {
            ++pos_;
            if (peek() == ']') return fail_syntax("trailing comma", pos_ + 1);
            continue;
        }
        if (next == ']') {
            ++pos_;
            leave();
            return true;
        }
        if (next == END) return fail_at_end("EOF while parsing a list");
        return fail_syntax("expected `,` or `]`", pos_ + 1);
    }
}

// Reads a number token at single precision: the nearest float, saturating at
// the largest finite magnitude and flushing past the smallest to zero.
float parse_float(std::string_view token) noexcept;

// Shortest round-trip text in the record writers' style: the digits laid out plainly
// for exponents −5..15 (with ".0" on whole numbers), in exponent form
// otherwise; "null" for a non-finite value.
std::string format_float(float value);
std::string format_double(double value);

// Appends `text` as a JSON string: quotes, backslashes and control
// characters escaped, everything else as it is.
void append_string(std::string& out, std::string_view text);

}  // namespace json_core
