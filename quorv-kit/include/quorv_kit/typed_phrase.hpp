#pragma once
// The typed confirmation's pure parts: how far a typed text matches the
// phrase the user must type, how much of the match bar that fills, and what
// a confirmation's kind resolves to.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/tone.hpp"

namespace quorv_kit {

// Counts in characters (Unicode scalar values).
struct TypedMatch {
    std::size_t prefix = 0;  // leading characters equal to the phrase's
    std::size_t typed = 0;
    std::size_t phrase = 0;
    bool mismatch = false;  // a wrong or an extra character was typed
    bool exact = false;     // the typed text is the phrase
    friend bool operator==(const TypedMatch&, const TypedMatch&) = default;
};
// Exact comparison: case-sensitive, no trimming, no normalisation.
TypedMatch match_typed_phrase(std::string_view phrase, std::string_view typed);
// How much of the match bar fills: the correct prefix's share, and on a
// mismatch the typed share but at least 0.14; at most 1.
float typed_match_fraction(const TypedMatch& match);

// What a kind resolves to.
struct ConfirmKind {
    Tone tone = Tone::Neutral;
    DialogText title = DialogText::Confirm;
    DialogText confirm = DialogText::Confirm;
    Icon heading_icon = icons::Info;
    Icon card_icon = icons::Tag;
};
ConfirmKind confirm_kind(std::uint8_t kind);

}  // namespace quorv_kit
