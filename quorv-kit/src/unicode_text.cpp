/*
 * Trims and lower-cases UTF-8 text with ICU. Trimming tests code points inward from each end and
 * returns a view into the caller's bytes, so that storage must outlive the result, while
 * lower-casing returns a new string.
 */
#include "unicode_text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace quorv_kit::detail {
namespace {

// Byte length of the white space that starts the text.
std::size_t leading_space(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = std::int32_t(text.size());
    std::int32_t i = 0;
    while (i < n) {
        std::int32_t next = i;
        UChar32 c;
        U8_NEXT(s, next, n, c);
        // Ill-formed bytes decode to a negative value and end the scan, so they stay in the text.
        // i moves only past confirmed white space.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        i = next;
    }
    return std::size_t(i);
}

std::size_t trailing_space(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t i = std::int32_t(text.size());
    while (i > 0) {
        std::int32_t prev = i;
        UChar32 c;
        // Steps back over a whole code point, so a three-byte space such as U+3000 is removed
        // entire.
        U8_PREV(s, 0, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        i = prev;
    }
    return text.size() - std::size_t(i);
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    // Texts this long do not occur in a user interface; ICU indexes with 32 bits.
    if (text.size() > std::size_t(INT32_MAX)) return text;
    // The suffix is measured on what the first cut leaves; for text that is all white space that
    // is empty, and no byte is removed twice.
    text.remove_prefix(leading_space(text));
    text.remove_suffix(trailing_space(text));
    return text;
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    if (text.size() > std::size_t(INT32_MAX)) return std::string(text);
    // Only a first guess, since lower-casing can lengthen text: U+0130 grows from two bytes to
    // three.
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), std::int32_t(text.size())), sink, nullptr, status);
    // On failure the input is returned unchanged, not whatever part had reached out.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

}  // namespace quorv_kit::detail
