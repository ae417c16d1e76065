/*
 * Follows a locale tag to an interface language, through the two records that hold the choice, and
 * on to numbers written for that language. A tag that can't be used parses to `None`, and
 * `initial_language` then moves on from the saved selection to the system's tags and at last to
 * English. The context keeps the selection as a persisted code and the active language as a
 * temporary value, so the first survives a restart and the second has to be set again. Tests that
 * read the system's list pin the locale variables for their scope.
 */
#include "quorv_kit/language.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "quorv_kit/state.hpp"
#include "test_support/environment.hpp"

namespace language_test {

using namespace quorv_kit;
using L = Language;

namespace {

// Both texts must match the ids the language code uses. With a different text the tests would
// write records that nobody reads, and the restored selection would seem to be missing.
const toolkit::Id SELECTION_ID = toolkit::Id::from_text("quorv.language.selection");
const toolkit::Id ACTIVE_ID = toolkit::Id::from_text("quorv.language.active");

TEST(LanguageTag, MapsLocaleTagsOntoInterfaceLanguages) {
    struct Case {
        const char* tag;
        Language expected;
    };
    // One bad subtag spoils the whole tag, even when the language before it is known:
    // "twelvechars" has 11 letters and gives `None`, "abcdefgh" with 8 passes. Suffixes are cut
    // before the subtags are checked, so "pt_BR.utf8@x" is read as "pt-BR". "zh-Hans-TW" stays
    // simplified because the script is decided before the region, while "zh_TW" has only the
    // region to go by.
    const Case cases[] = {
        // The ten codes as the selection stores them.
        {"en", L::English}, {"zh-CN", L::ChineseSimplified}, {"zh-Hant", L::ChineseTraditional},
        {"ja", L::Japanese}, {"ko", L::Korean}, {"de", L::German}, {"fr", L::French},
        {"es", L::Spanish}, {"pt", L::Portuguese}, {"ru", L::Russian},
        // POSIX locale names: character set and modifier dropped, "_" read as "-".
        {"de_DE.UTF-8", L::German}, {"fr_FR@euro", L::French}, {"pt_BR.utf8@x", L::Portuguese},
        {"EN_us", L::English}, {"ja-JP", L::Japanese}, {"ru_RU.KOI8-R", L::Russian},
        {"C", L::English}, {"c", L::English}, {"C.UTF-8", L::English}, {"POSIX", L::English}, {"posix", L::English},
        // Unicode white space around the tag or before the suffix is trimmed.
        {"  es_ES  ", L::Spanish}, {"\u3000ko_KR\t", L::Korean}, {"C .UTF-8", L::English},
        // Chinese: a script beats a region; up to three extended-language subtags are skipped.
        {"zh", L::ChineseSimplified}, {"zh_TW", L::ChineseTraditional}, {"zh-HK", L::ChineseTraditional},
        {"zh-MO", L::ChineseTraditional}, {"zh-SG", L::ChineseSimplified}, {"zh_CN.GB2312", L::ChineseSimplified},
        {"zh-Hans-TW", L::ChineseSimplified}, {"zh-Hant-CN", L::ChineseTraditional},
        {"zh-Hans-HK", L::ChineseSimplified}, {"ZH-HANT", L::ChineseTraditional},
        {"zh-yue-HK", L::ChineseTraditional}, {"zh-cmn-Hant", L::ChineseTraditional},
        {"zh-cmn-yue-wuu-TW", L::ChineseTraditional}, {"zh-Latn", L::None}, {"zh-1234", L::ChineseSimplified},
        {"zh-419", L::ChineseSimplified}, {"zh-x-abc", L::ChineseSimplified},
        // Subtags of 1 to 8 letters or digits; a two-letter primary language.
        {"", L::None}, {"   ", L::None}, {".UTF-8", L::None}, {"@euro", L::None}, {"en--us", L::None},
        {"en-", L::None}, {"-en", L::None}, {"eng", L::None}, {"e", L::None}, {"12", L::None},
        {"en-US-x-twelvechars", L::None}, {"en-US-x-abcdefgh", L::English}, {"en US", L::None},
        {"sr_RS@latin", L::None}, {"it_IT.UTF-8", L::None}, {"c-x", L::None}, {"en_Ü", L::None},
        {"en-a-b-c-d-e-f-g-h-i-j-k-l-m-n-o-p-q-r", L::English},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_language_tag(c.tag), c.expected) << '"' << c.tag << '"';
    }
}

TEST(LanguageTag, CodesRoundTrip) {
    // Casts each index to a language, so the languages must be numbered from 0 without gaps.
    for (std::size_t i = 0; i < LANGUAGE_COUNT; ++i) {
        EXPECT_EQ(parse_language_tag(language_code(Language(i))), Language(i)) << i;
    }
    EXPECT_EQ(language_code(L::None), "");
}

TEST(SystemLanguage, FirstTagThatMapsToALanguage) {
    using Tags = std::vector<std::string>;
    EXPECT_EQ(first_system_language(Tags{}), L::None);
    EXPECT_EQ(first_system_language(Tags{"xx-YY", "it"}), L::None);
    // Tags that map to nothing are passed over; Korean is then the first that fits, and the later
    // "de" isn't looked at.
    EXPECT_EQ(first_system_language(Tags{"", "eng", "ko_KR.UTF-8", "de"}), L::Korean);
    EXPECT_EQ(first_system_language(Tags{"C", "ja"}), L::English);  // "C" is English, and first

    // LANGUAGE holds a colon-separated list and ranks above LANG. "xx_YY" maps to nothing, "pt_BR"
    // is next, and the German in LANG isn't reached. The null entries keep the values of the
    // machine running the test out of the result.
    const test_support::ScopedEnvironment env{
        {"LANGUAGE", "xx_YY:pt_BR"}, {"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", "de_DE.UTF-8"}};
    EXPECT_EQ(first_system_language(), L::Portuguese);
}

// A selection as the saved UI state brings it back: a saved text form.
void restore_selection(const Context& ctx, std::string code) {
    // A scratch map does the encoding. Inserting the selection straight into the context would
    // leave a live value there and skip the decoding that a restarted program has to do.
    toolkit::IdTypeMap saved;
    saved.insert_persisted(SELECTION_ID, LanguageSelection{std::move(code)});
    const std::string text = saved.save_persisted();
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.load_persisted(text); });
}

TEST(InitialLanguage, SavedSelectionThenSystemListThenEnglish) {
    using Tags = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        Tags system;
        Language expected;
    };
    // A saved code that names no language is treated as if nothing had been saved, so "xx" falls
    // through to the system tags and then to English.
    const Case cases[] = {
        {"nothing at all", std::nullopt, {}, L::English},
        {"system only", std::nullopt, {"fr_CA.UTF-8"}, L::French},
        {"saved wins", "de", {"fr"}, L::German},
        {"saved traditional Chinese", "zh-Hant", {}, L::ChineseTraditional},
        {"unknown saved, system", "xx", {"ja_JP"}, L::Japanese},
        {"unknown saved, unknown system", "xx", {"xx-YY"}, L::English},
        {"undecodable saved", "", {"ru"}, L::Russian},
    };
    for (const Case& c : cases) {
        Context ctx;
        if (c.saved) restore_selection(ctx, *c.saved);
        // Loading a selection doesn't activate it; `initial_language` both returns the language
        // and stores it as the active one, which the last check confirms.
        EXPECT_EQ(active_language(ctx), L::None) << c.name;
        EXPECT_EQ(initial_language(ctx, c.system), c.expected) << c.name;
        EXPECT_EQ(active_language(ctx), c.expected) << c.name;
    }
}

TEST(InitialLanguage, ReadsTheDesktopsPreferredLanguages) {
    // With LANGUAGE and LC_ALL out of the way, LC_MESSAGES ranks above LANG, so Spanish wins over
    // German.
    const test_support::ScopedEnvironment env{
        {"LANGUAGE", nullptr}, {"LC_ALL", nullptr}, {"LC_MESSAGES", "es_ES.UTF-8"}, {"LANG", "de_DE.UTF-8"}};
    Context ctx;
    EXPECT_EQ(initial_language(ctx), L::Spanish);
}

TEST(LanguageRecords, SelectionPersistsActiveLanguageDoesNot) {
    Context ctx;
    set_language(ctx, L::German);
    EXPECT_EQ(read_language_selection(ctx), "de");
    EXPECT_EQ(active_language(ctx), L::German);
    // A temporary text record beside it stays temporary.
    store_text_state(ctx, SELECTION_ID, "typed");

    // Saved before the store is cleared, while the active language and the text record still
    // exist, so that their absence from the saved text is really tested.
    const std::string saved = ctx.data([](const toolkit::IdTypeMap& d) { return d.save_persisted(); });
    // Clearing drops the temporary records only; the persisted selection has to outlive it.
    clear_state_store(ctx);
    EXPECT_EQ(read_language_selection(ctx), "de");
    EXPECT_EQ(active_language(ctx), L::None);
    EXPECT_FALSE(read_text_state(ctx, SELECTION_ID));

    // A restart: the saved UI state holds the selection alone.
    Context restarted;
    // The count of 1 shows that neither the active language nor the typed text was written,
    // although the text shares its id with the selection.
    EXPECT_EQ(restarted.data_mut([&](toolkit::IdTypeMap& d) { return d.load_persisted(saved); }), 1u);
    // Cleared before the first read, when the loaded selection may still be in its saved form; it
    // must survive in that form too.
    clear_state_store(restarted);
    EXPECT_EQ(read_language_selection(restarted), "de");
    EXPECT_EQ(active_language(restarted), L::None);
    EXPECT_EQ(initial_language(restarted, std::vector<std::string>{"fr"}), L::German);
}

TEST(LanguageRecords, NoneIsNeverStored) {
    Context ctx;
    set_language(ctx, L::Japanese);
    set_language(ctx, L::None);
    // Ten languages exist, so 42 is outside the enum's values. Like `None` it is ignored, and both
    // records keep Japanese.
    set_language(ctx, Language(42));
    EXPECT_EQ(read_language_selection(ctx), "ja");
    EXPECT_EQ(active_language(ctx), L::Japanese);

    // Changes the active language alone, whereas `set_language` writes both records; the selection
    // therefore still reads "ja".
    store_active_language(ctx, L::Russian);
    EXPECT_EQ(active_language(ctx), L::Russian);
    EXPECT_EQ(read_language_selection(ctx), "ja");
    // Unlike `set_language`, this call does act on `None`: no language is active afterwards.
    store_active_language(ctx, L::None);
    EXPECT_EQ(active_language(ctx), L::None);
}

// Read many times a pass, the language still follows every change at once:
// one made in the pass, one from another thread, another context's own, and
// by the next frame one written into the store directly.
TEST(LanguageRecords, ActiveLanguageFollowsChangesWithinAPass) {
    Context ctx;
    Context other;
    store_active_language(ctx, L::German);
    store_active_language(other, L::Korean);
    std::vector<Language> seen;
    const auto look = [&](const Context& c) { seen.push_back(active_language(c)); };
    // Looking at the other context in between catches a remembered value that isn't tied to its
    // context: the third look would otherwise return Korean.
    ctx.run({}, [&](Context& c) {
        look(c);
        look(other);
        look(c);
        set_language(c, L::French);
        look(c);
        // The join ends the thread before the next look, so the two never touch the store at once
        // and the order of results is fixed.
        std::thread([&] { store_active_language(c, L::Spanish); }).join();
        look(c);
        clear_state_store(c);
        look(c);
        store_active_language(c, L::Japanese);
        look(c);
    });
    EXPECT_EQ(seen, (std::vector{L::German, L::Korean, L::German, L::French, L::Spanish, L::None, L::Japanese}));

    // This write goes past the language functions, so none of them can note the change. It is only
    // required to show in the next run.
    ctx.data_mut([](toolkit::IdTypeMap& d) { d.insert_temp(ACTIVE_ID, L::Portuguese); });
    seen.clear();
    ctx.run({}, [&](Context& c) { look(c); });
    look(other);
    EXPECT_EQ(seen, (std::vector{L::Portuguese, L::Korean}));
}

TEST(LocaleNumbers, DecimalComma) {
    struct Case {
        Language language;
        const char* text;
        const char* expected;
    };
    // The whole text must be one number: at most one sign, which may be U+2212, digits with a
    // single point, and an exponent that has digits if it is there. Digits may be absent on one
    // side of the point but not on both, so "12." and ".5" change and "." doesn't. Only the point
    // is replaced; sign and exponent stay as typed.
    const Case cases[] = {
        {L::German, "1.5", "1,5"},
        {L::French, "-0.25", "-0,25"},
        {L::Spanish, "\u22120.25", "\u22120,25"},
        {L::Portuguese, "+3.0e-5", "+3,0e-5"},
        {L::Russian, "12.", "12,"},
        {L::Russian, ".5", ",5"},
        {L::German, "2.5E10", "2,5E10"},
        // Not a number as a whole: unchanged.
        {L::German, "1.2.3", "1.2.3"},
        {L::German, "v1.2", "v1.2"},
        {L::French, "1.5 dB", "1.5 dB"},
        {L::French, " 1.5", " 1.5"},
        {L::German, ".", "."},
        {L::German, "1.5e", "1.5e"},
        {L::German, "\u2212\u22121.5", "\u2212\u22121.5"},
        {L::German, "12", "12"},
        {L::German, "inf", "inf"},
        {L::German, "", ""},
        // Languages with the decimal point.
        {L::English, "1.5", "1.5"},
        {L::ChineseSimplified, "1.5", "1.5"},
        {L::ChineseTraditional, "1.5", "1.5"},
        {L::Japanese, "1.5", "1.5"},
        {L::Korean, "1.5", "1.5"},
        {L::None, "1.5", "1.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localize_decimal_separator(c.language, c.text), c.expected)
            << int(c.language) << " \"" << c.text << '"';
    }
}

TEST(LocaleNumbers, PercentSpacing) {
    // A no-break space, so that a line wrap can't part the number from its sign. Portuguese writes
    // a decimal comma but no space here, so the two rules can't share one list of languages.
    constexpr const char* SPACED = "45\u00A0%";
    const std::pair<Language, const char*> cases[] = {
        {L::English, "45%"},  {L::ChineseSimplified, "45%"}, {L::ChineseTraditional, "45%"},
        {L::Japanese, "45%"}, {L::Korean, "45%"},            {L::German, SPACED},
        {L::French, SPACED},  {L::Spanish, SPACED},          {L::Portuguese, "45%"},
        {L::Russian, SPACED}, {L::None, "45%"},
    };
    for (const auto& [language, expected] : cases) {
        EXPECT_EQ(format_percent(language, 45), expected) << int(language);
    }
    EXPECT_EQ(format_percent(L::German, -3), "-3\u00A0%");
    EXPECT_EQ(format_percent(L::Portuguese, 100), "100%");
    // The smallest value has no positive counterpart in 64 bits. Writing the sign and then the
    // negated number would overflow.
    EXPECT_EQ(format_percent(L::English, INT64_MIN), "-9223372036854775808%");
}

}  // namespace

}  // namespace language_test
