// The typed confirmation's phrase match, apart from the dialog so that it
// stays a pure function of two texts.
#include <algorithm>

#include "quorv_kit/typed_phrase.hpp"
#include "unicode_text.hpp"

namespace quorv_kit {

// Steps through both texts one character at a time, counting each in full and the prefix they
// share. For the phrase DELETE and the typed text DELX the counts are 6 and 4 with a prefix of 3,
// which is a mismatch.
TypedMatch match_typed_phrase(std::string_view phrase, std::string_view typed) {
    TypedMatch m;
    std::size_t i = 0, j = 0;
    bool equal_so_far = true;
    while (i < phrase.size() || j < typed.size()) {
        // A text that has ended keeps its index while the other is counted to its end.
        const std::size_t next_i = i < phrase.size() ? detail::next_char(phrase, i) : i;
        const std::size_t next_j = j < typed.size() ? detail::next_char(typed, j) : j;
        if (i < phrase.size()) ++m.phrase;
        if (j < typed.size()) ++m.typed;
        // The first difference closes the prefix for good, so later characters that agree do not
        // count: abc against axc gives 1. The comparison is by bytes, hence case matters.
        if (equal_so_far && i < phrase.size() && j < typed.size() &&
            phrase.substr(i, next_i - i) == typed.substr(j, next_j - j)) {
            ++m.prefix;
        } else {
            equal_so_far = false;
        }
        i = next_i;
        j = next_j;
    }
    m.mismatch = m.typed > m.prefix;
    // Extra typing spoils the match: DELETE! has the full prefix of 6 but 7 typed characters. Two
    // empty texts match exactly.
    m.exact = m.prefix == m.phrase && m.typed <= m.prefix;
    return m;
}

float typed_match_fraction(const TypedMatch& m) {
    const float phrase = float(std::max<std::size_t>(m.phrase, 1));
    // A mismatch is measured by what was typed and shows at least 0.14, so one wrong character
    // against a 20-character phrase gives 0.14, not 0.05. The divisor is at least 1, which covers
    // an empty phrase.
    const float fraction = m.mismatch ? std::max(float(m.typed) / phrase, 0.14f) : float(m.prefix) / phrase;
    return std::min(fraction, 1.0f);
}

ConfirmKind confirm_kind(std::uint8_t kind) {
    switch (kind) {
        case 5: return {Tone::Danger, DialogText::DeleteTitle, DialogText::Delete, icons::Trash, icons::Trash};
        case 6: return {Tone::Warning, DialogText::ReplaceTitle, DialogText::Replace, icons::Warning, 54};
        case 7: return {Tone::Warning, DialogText::ResetTitle, DialogText::Reset, icons::Refresh, icons::SlidersVertical};
        case 8: return {Tone::Warning, DialogText::ClearTitle, DialogText::ClearContent, icons::Eraser, icons::Eraser};
        default: break;
    }
    // A custom confirmation takes its tone from the kind (a byte past 4 counts as neutral).
    const Tone tone = kind <= 4 ? Tone(kind) : Tone::Neutral;
    ConfirmKind k;
    k.tone = tone;
    // Warning and Danger set both icons; the other tones leave card_icon as ConfirmKind
    // initialises it.
    switch (tone) {
        case Tone::Success: k.heading_icon = icons::CheckCircle; break;
        case Tone::Warning: k.heading_icon = icons::Warning; k.card_icon = icons::Warning; break;
        case Tone::Danger: k.heading_icon = icons::AlertCircle; k.card_icon = icons::AlertCircle; break;
        default: k.heading_icon = icons::Info; break;
    }
    return k;
}

}  // namespace quorv_kit
