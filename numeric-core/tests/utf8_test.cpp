#include "numeric_core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace numeric_core::utf8_test {
namespace {

// The round trip over every boundary of the four lengths.
TEST(Utf8, EncodesAndDecodesScalarValues) {
    for (const char32_t c : {U'\0', U'A', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFD',
                             U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
        std::string bytes;
        append_utf8(bytes, c);
        const Utf8Step step = decode_utf8_step(bytes, 0);
        EXPECT_TRUE(step.valid) << std::uint32_t(c);
        EXPECT_EQ(step.code, c);
        EXPECT_EQ(step.length, bytes.size());
        EXPECT_EQ(step.fault, bytes.size());
    }
}

// How far a lenient reader goes (one replacement per sequence) and where a
// strict reader finds the first byte that cannot belong.
TEST(Utf8, IllFormedSequences) {
    struct Case {
        std::string_view bytes;
        std::uint8_t length;
        std::uint8_t fault;
    };
    const Case cases[] = {
        {"\x80", 1, 0},              // a continuation byte alone
        {"\xFF" "b", 1, 0},          // no lead
        {"\xC0\xAF", 2, 0},          // overlong: the lead starts nothing well-formed
        {"\xE0\x80\x80", 3, 1},      // overlong three bytes: the second is out of range
        {"\xED\xA0\x80", 3, 1},      // an encoded surrogate
        {"\xF4\x90\x80\x80", 4, 1},  // past U+10FFFF
        {"\xF5\x80\x80\x80", 4, 0},
        {"\xE2\x82", 2, 2},          // truncated: the fault is the text's end
        {"\xE2\x82" "a", 2, 2},      // a continuation missing
        {"\xF0\x9F\x8E", 3, 3},
    };
    for (const Case& c : cases) {
        const Utf8Step step = decode_utf8_step(c.bytes, 0);
        EXPECT_FALSE(step.valid) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(step.code, UTF8_REPLACEMENT);
        EXPECT_EQ(step.length, c.length) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(step.fault, c.fault) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
}  // namespace numeric_core::utf8_test
