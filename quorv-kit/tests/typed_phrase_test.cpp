// The typed confirmation's phrase match and its bar.
#include "quorv_kit/typed_phrase.hpp"

#include <gtest/gtest.h>

namespace typed_phrase_test {

using namespace quorv_kit;

TEST(MatchTypedPhrase, ComparesCharactersExactly) {
    struct Case {
        const char* phrase;
        const char* typed;
        TypedMatch want;  // prefix, typed, phrase, mismatch, exact
    };
    // In each row mismatch is true when the prefix is shorter than what was typed, and exact when
    // all three counts are equal. "DEX" shares "DE", so its prefix is 2 of 3 typed. In the accent
    // row the phrase ends in one character and the typed text in two, which stops the prefix at 3.
    const Case cases[] = {
        {"DELETE", "", {0, 0, 6, false, false}},
        {"DELETE", "DEL", {3, 3, 6, false, false}},
        {"DELETE", "DELETE", {6, 6, 6, false, true}},
        {"DELETE", "delete", {0, 6, 6, true, false}},    // case-sensitive
        {"DELETE", "DELETE ", {6, 7, 6, true, false}},   // a trailing space is typed text
        {"DELETE", "DELETEE", {6, 7, 6, true, false}},   // one character too many never matches
        {"DELETE", "DEX", {2, 3, 6, true, false}},
        {"DELETE", " DELETE", {0, 7, 6, true, false}},   // no trimming
        {"删除声音", "删除", {2, 2, 4, false, false}},       // counted in characters, not bytes
        {"删除声音", "删除声音", {4, 4, 4, false, true}},
        {"删除声音", "删掉", {1, 2, 4, true, false}},
        {"café", "cafe\u0301", {3, 5, 4, true, false}},  // no normalisation
        {"", "", {0, 0, 0, false, true}},
        {"", "x", {0, 1, 0, true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_typed_phrase(c.phrase, c.typed), c.want) << c.phrase << " / " << c.typed;
    }
}

TEST(MatchTypedPhrase, TheBarShowsThePrefixAndAtLeastAGlimpseOfAMismatch) {
    // The fraction is the matching prefix over the phrase length, here 3 / 6.
    EXPECT_FLOAT_EQ(typed_match_fraction(match_typed_phrase("DELETE", "DEL")), 0.5f);
    EXPECT_FLOAT_EQ(typed_match_fraction(match_typed_phrase("DELETE", "DELETE")), 1.0f);
    // Nothing typed is not a mismatch, so the minimum of 0.14 does not apply and the bar stays
    // empty.
    EXPECT_FLOAT_EQ(typed_match_fraction(match_typed_phrase("DELETE", "")), 0.0f);
    // One wrong character of twelve still fills 14 %.
    EXPECT_FLOAT_EQ(typed_match_fraction(match_typed_phrase("DELETE VOICE", "x")), 0.14f);
    // A full bar does not mean a match: the prefix is 6 of 6, yet the two extra characters make
    // this a mismatch. Whether to allow the action has to be read from exact.
    EXPECT_FLOAT_EQ(typed_match_fraction(match_typed_phrase("DELETE", "DELETE!!")), 1.0f);
    // An empty phrase has length 0 and gives 0 rather than a division by zero, even though the
    // match itself counts as exact.
    EXPECT_FLOAT_EQ(typed_match_fraction(match_typed_phrase("", "")), 0.0f);
}

TEST(ConfirmKind, KindsGiveToneTextsAndIcons) {
    struct Case {
        std::uint8_t kind;
        Tone tone;
        DialogText title, confirm;
        Icon heading, card;
    };
    // Kinds 5 to 8 bring their own title and button text, while 0 to 4 use Confirm for both and
    // differ in tone and icons. The heading and card icons are separate values: kind 6 has 133 and
    // 54, kind 5 has 81 for both.
    const Case cases[] = {
        {5, Tone::Danger, DialogText::DeleteTitle, DialogText::Delete, 81, 81},
        {6, Tone::Warning, DialogText::ReplaceTitle, DialogText::Replace, 133, 54},
        {7, Tone::Warning, DialogText::ResetTitle, DialogText::Reset, 93, 100},
        {8, Tone::Warning, DialogText::ClearTitle, DialogText::ClearContent, 84, 84},
        {0, Tone::Neutral, DialogText::Confirm, DialogText::Confirm, 132, 215},
        {1, Tone::Info, DialogText::Confirm, DialogText::Confirm, 132, 215},
        {2, Tone::Success, DialogText::Confirm, DialogText::Confirm, 139, 215},
        {3, Tone::Warning, DialogText::Confirm, DialogText::Confirm, 133, 133},
        {4, Tone::Danger, DialogText::Confirm, DialogText::Confirm, 134, 134},
    };
    for (const Case& c : cases) {
        const ConfirmKind k = confirm_kind(c.kind);
        EXPECT_EQ(k.tone, c.tone) << int(c.kind);
        EXPECT_EQ(k.title, c.title) << int(c.kind);
        EXPECT_EQ(k.confirm, c.confirm) << int(c.kind);
        EXPECT_EQ(k.heading_icon, c.heading) << int(c.kind);
        EXPECT_EQ(k.card_icon, c.card) << int(c.kind);
    }
}

}  // namespace typed_phrase_test
