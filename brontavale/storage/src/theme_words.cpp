/*
 * Converts theme choices to the words kept in the settings and back. The enum value is the index
 * into a word table, in both directions.
 */
#include "brontavale/storage/theme_words.hpp"

#include <array>

namespace brontavale::storage {
namespace {

// The order must follow the enum values: "light" at index 1 is read as the mode with value 1.
// Reordering one side alone changes what saved settings mean.
constexpr std::array<std::string_view, 3> MODE_WORDS = {"system", "light", "dark"};
constexpr std::array<std::string_view, 4> ACCENT_WORDS = {"blue", "teal", "amber", "graphite"};

// Matching is exact, so a missing word, an unknown one or "Dark" with a capital gives the
// fallback.
template <class Enum, std::size_t N>
Enum from_word(const std::optional<std::string>& word, const std::array<std::string_view, N>& words, Enum fallback) {
    if (!word) return fallback;
    for (std::size_t i = 0; i < N; ++i) {
        if (*word == words[i]) return static_cast<Enum>(i);
    }
    return fallback;
}

}  // namespace

// The at call throws for a value beyond the table.
std::string_view theme_mode_word(ThemeMode mode) { return MODE_WORDS.at(static_cast<std::size_t>(mode)); }

std::string_view accent_word(Accent accent) { return ACCENT_WORDS.at(static_cast<std::size_t>(accent)); }

ThemeChoice theme_choice_from_appearance(const bv_engine::StoredAppearance& appearance) {
    ThemeChoice choice;  // comfortable, motion on
    choice.mode = from_word(appearance.appearance, MODE_WORDS, ThemeMode::Dark);
    choice.accent = from_word(appearance.accent, ACCENT_WORDS, Accent::Amber);
    return choice;
}

void apply_theme_to_settings(bv_engine::StoredSettings& settings, const ThemeChoice& choice) {
    settings.appearance.appearance = std::string(theme_mode_word(choice.mode));
    settings.appearance.accent = std::string(accent_word(choice.accent));
}

}  // namespace brontavale::storage
