// The clipboard reader's rules on the bytes an owner sends.
#include "brontavale/plugin/window/x11_clipboard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace x11_clipboard_test {
namespace {

using brontavale::plugin::CLIPBOARD_MAX_BYTES;
using brontavale::plugin::ClipboardError;
using brontavale::plugin::decode_clipboard_text;

// A decode ends in text or in one of two errors, and the limit cases sit apart from the table
// because their inputs are built from CLIPBOARD_MAX_BYTES.
TEST(ClipboardText, SizeLineEndsAndTheTwoErrors) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::optional<std::string> text;  // none: Unavailable
    };
    // Only a CR directly before an LF is dropped, in one pass: "\r\r\n" gives "\r\n", which is not
    // folded again. The s suffix keeps the bytes after an embedded NUL; a plain literal would end
    // there and never test the cut.
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"lone\r and \n stay", "lone\r and \n stay"},
        {"\r\r\n", "\r\n"},
        {"cut\0after"s, "cut"},
        {"Funk Filter \u266F", "Funk Filter \u266F"},
        {"", ""},
        {"\xFF\xFE", std::nullopt},          // no UTF-8
        {"\xC0\xAF", std::nullopt},          // overlong
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"ok\xE2\x99", std::nullopt},        // cut short
        {"before\0\xFF"s, "before"},         // what follows the NUL is not read
    };
    for (const Case& c : cases) {
        const auto got = decode_clipboard_text(c.bytes);
        // This asks whether a text is expected, not whether it is non-empty: the "" row must
        // decode successfully to an empty string.
        if (c.text) {
            ASSERT_TRUE(got.has_value()) << c.bytes;
            EXPECT_EQ(*got, *c.text);
        } else {
            ASSERT_FALSE(got.has_value()) << c.bytes;
            EXPECT_EQ(got.error(), ClipboardError::Unavailable);
        }
    }
    // The limit is inclusive, so one byte more is the first size refused.
    EXPECT_TRUE(decode_clipboard_text(std::string(CLIPBOARD_MAX_BYTES, 'x')).has_value());
    const auto large = decode_clipboard_text(std::string(CLIPBOARD_MAX_BYTES + 1, 'x'));
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(large.error(), ClipboardError::TooLarge);
}

}  // namespace
}  // namespace x11_clipboard_test
