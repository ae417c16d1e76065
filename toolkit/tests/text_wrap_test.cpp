// Where wrapped text breaks its rows: spaces, CJK characters and their
// punctuation, marked word breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/context.hpp"
#include "toolkit/text.hpp"

namespace text_wrap_test {

using namespace toolkit;

namespace {

const FontId FONT{12.0f, FontFamily::proportional()};

// Each row's characters, as UTF-8.
std::vector<std::string> rows_of(const Galley& g) {
    std::vector<std::string> out;
    for (const Row& r : g.rows) {
        std::string s;
        for (const PlacedGlyph& pg : r.glyphs) {
            const char32_t c = pg.c;
            // Encodes by hand into one, two or three bytes: U+3042 becomes E3 81 82. Three bytes
            // is the longest form, so the test strings must stay below U+10000.
            if (c < 0x80) s += char(c);
            else if (c < 0x800) s += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            else s += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(TextWrap, CjkRowsKeepPunctuationAndNeverLeaveOneCharacterAlone) {
    Context ctx;
    if (!ctx.set_fonts(FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
    // CJK characters share one advance, so widths can be given in characters. The extra half in
    // each case leaves room for rounding: 4.5 holds four characters, never five.
    const float em = ctx.layout_text("あ", FONT, Color32::WHITE)->size().x;
    struct Case {
        const char* name;
        const char* text;
        float width_in_chars;
        std::vector<std::string> rows;
    };
    // In the first case five of the six characters fit, which would strand the last, so the break
    // moves one earlier and leaves two. In the second, four fit, but the full stop may not start a
    // row and takes the character before it along. The marks themselves (U+200B) yield no glyph,
    // which is why the expected rows lack them.
    const Case cases[] = {
        // Seven characters in rows of six: the last would stand alone.
        {"no lone last character", "保存しました", 5.5f, {"保存しま", "した"}},
        {"closing punctuation goes with the character before", "保存した。", 4.5f, {"保存し", "た。"}},
        {"marked words break only at their marks", "低域\u200bプロテクト", 6.5f, {"低域", "プロテクト"}},
        {"a marked word wider than the row breaks inside", "\u200bキーハイカット", 4.5f, {"キーハイ", "カット"}},
    };
    for (const Case& c : cases) {
        const auto g = ctx.layout_text(c.text, FONT, Color32::WHITE, em * c.width_in_chars);
        EXPECT_EQ(rows_of(*g), c.rows) << c.name;
        for (const Row& r : g->rows) EXPECT_LE(r.rect.width(), em * c.width_in_chars + 0.01f) << c.name;
    }
    // Latin text still breaks at its spaces only.
    const float word = ctx.layout_text("Frequency ", FONT, Color32::WHITE)->size().x;
    // At 1.2 times the width of "Frequency " either part fits but not both. The space at the break
    // stays at the end of the first row.
    EXPECT_EQ(rows_of(*ctx.layout_text("Low Shelf Frequency", FONT, Color32::WHITE, word * 1.2f)),
              (std::vector<std::string>{"Low Shelf ", "Frequency"}));
}

TEST(TextWrap, LatinTextBreaksAtSpacesThenBetweenThePartsOfAnAddressNeverInsideAWord) {
    Context ctx;
    if (!ctx.set_fonts(FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
    // Measures unwrapped text, so each case can name the row that must just fit instead of a
    // number tied to one font.
    const auto width_of = [&](const char* t) { return ctx.layout_text(t, FONT, Color32::WHITE)->size().x; };
    struct Case {
        const char* name;
        const char* text;
        const char* widest_row;  // the row width is this text's, plus a little
        std::vector<std::string> rows;
    };
    // In the address case the first part of the address does not fit beside "Could not reach ", so
    // the row ends at the space. The next row ends after the host's slash, while the two slashes
    // of the scheme stay together. In the second case the row could also end after "a/", but the
    // later space wins.
    const Case cases[] = {
        {"an address breaks after its slashes, the scheme's pair kept",
         "Could not reach https://updates.example.org/stable/manifest.json", "https://updates.example.org/",
         {"Could not reach ", "https://updates.example.org/", "stable/manifest.json"}},
        {"a space beats a slash when both fit", "see a/b and more", "see a/b and ", {"see a/b and ", "more"}},
        {"a hyphenated word breaks after its hyphen", "low-frequency-oscillator", "low-frequency-",
         {"low-frequency-", "oscillator"}},
        {"a leading minus stays with its number", "gain -20", "gain ", {"gain ", "-20"}},
    };
    for (const Case& c : cases) {
        // The extra unit keeps rounding from pushing out the widest row's last character, and is
        // too little to admit the next one.
        const auto g = ctx.layout_text(c.text, FONT, Color32::WHITE, width_of(c.widest_row) + 1.0f);
        EXPECT_EQ(rows_of(*g), c.rows) << c.name;
    }
}

}  // namespace text_wrap_test
