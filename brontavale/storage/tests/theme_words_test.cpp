/*
 * Checks the conversion between the stored appearance words and a theme choice in both directions.
 * A table sends optional words through theme_choice_from_appearance, including absent and unknown
 * ones, and a nested loop writes each mode and accent pair into settings and reads it back.
 */
#include "brontavale/storage/theme_words.hpp"

#include <gtest/gtest.h>

namespace theme_words_test {

namespace {

using brontavale::storage::Accent;
using brontavale::storage::ThemeMode;

TEST(ThemeWords, AppearanceWordsGiveTheChoiceAndUnknownOnesDarkAmber) {
    struct Case {
        std::optional<std::string> mode;
        std::optional<std::string> accent;
        ThemeMode want_mode;
        Accent want_accent;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, ThemeMode::Dark, Accent::Amber},  // a fresh installation
        {"system", "blue", ThemeMode::System, Accent::Blue},
        {"light", "teal", ThemeMode::Light, Accent::Teal},
        {"dark", "graphite", ThemeMode::Dark, Accent::Graphite},
        {"Light", "amber", ThemeMode::Dark, Accent::Amber},  // words are exact
        {"sepia", "red", ThemeMode::Dark, Accent::Amber},
    };
    // The two words fall back separately, but no row mixes a known word with an unknown one of the
    // other kind, except "Light" with "amber", where the accent equals its own fallback.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.value_or("none") + " / " + c.accent.value_or("none"));
        const auto choice = brontavale::storage::theme_choice_from_appearance({c.mode, c.accent});
        EXPECT_EQ(choice, (brontavale::storage::ThemeChoice{true, false, c.want_mode, c.want_accent}));
    }
}

TEST(ThemeWords, EveryChoiceIsStoredAsItsWordsAndReadsBack) {
    // The casts rely on modes numbered 0 to 2 and accents 0 to 3, so a new enumerator is covered
    // only once its bound is raised. Each choice starts as {false, true} and must read back as
    // {true, false}.
    for (int m = 0; m < 3; ++m) {
        for (int a = 0; a < 4; ++a) {
            // Density and reduced motion are not stored.
            const brontavale::storage::ThemeChoice choice{false, true, static_cast<ThemeMode>(m), static_cast<Accent>(a)};
            bv_engine::StoredSettings settings;
            brontavale::storage::apply_theme_to_settings(settings, choice);
            EXPECT_EQ(settings.appearance.appearance, std::string(brontavale::storage::theme_mode_word(choice.mode)));
            EXPECT_EQ(brontavale::storage::theme_choice_from_appearance(settings.appearance),
                      (brontavale::storage::ThemeChoice{true, false, choice.mode, choice.accent}));
        }
    }
    EXPECT_EQ(brontavale::storage::accent_word(Accent::Graphite), "graphite");
}

}  // namespace

}  // namespace theme_words_test
