#include "quorv_studio_kit/texts.hpp"

#include <gtest/gtest.h>

#include <set>

#include "bv_engine/catalog.hpp"
#include "test_support/catalog_checks.hpp"
#include "test_support/ui_frames.hpp"

namespace texts_test {

using namespace quorv_studio_kit;
using L = quorv_kit::Language;

namespace {

constexpr std::string_view NBSP = "\u00A0";

// --- Unit values ----------------------------------------------------------------

TEST(FormatUnitValue, LocalisesNumberAndUnit) {
    const struct {
        L language;
        std::string_view text;
        std::string expected;
    } cases[] = {
        {L::German, "12.5 dB", "12,5 dB"},
        {L::Russian, "12.5 dB", "12,5 дБ"},
        {L::Japanese, "12.5 dB", "12.5 dB"},
        {L::French, "50%", "50" + std::string(NBSP) + "%"},
        {L::Portuguese, "50%", "50%"},
        {L::English, "50%", "50%"},
        // Meter units are kept as written, without a lookup.
        {L::German, "-3.0 dBTP", "-3,0 dBTP"},
        {L::Russian, "-0.45 dBFS", "-0,45 dBFS"},
        // The minus sign U+2212 stays and the number is localised all the same.
        {L::German, "\u22123.0 dBTP", "\u22123,0 dBTP"},
        {L::Russian, "\u22126.5 dB", "\u22126,5 дБ"},
        // No leading number: the whole text is looked up.
        {L::German, "Off", "Aus"},
        {L::English, "Off", "Off"},
        // An unknown unit: unchanged, point included.
        {L::German, "3.5 V", "3.5 V"},
        {L::Russian, "3.5 V", "3.5 V"},
        {L::Japanese, "3.5 V", "3.5 V"},
        // A bare number.
        {L::English, "120", "120"},
        {L::French, "0.25", "0,25"},
        {L::Russian, "+1.5", "+1,5"},
        // Translated units and the templates of the table.
        {L::Russian, "2.5 kHz", "2,5 кГц"},
        {L::Japanese, "1.20 s", "1.20 秒"},
        {L::Korean, "1.20 s", "1.20초"},
        {L::German, "-12 st", "-12 Ht."},
        {L::Japanese, "1 oct", "1 オクターブ"},
        {L::Russian, "120 BPM", "120 уд/мин"},
        {L::German, "4.0:1", "4,0:1"},
        {L::Spanish, "35%", "35" + std::string(NBSP) + "%"},
        // A text whose number is followed by more than a unit is a catalog text.
        {L::German, "-2 octaves", "-2 Oktaven"},
        {L::German, "12 dB/oct", "12 dB/Okt."},
        // A malformed number keeps its point; a comma ends the number.
        {L::German, "1.2.3 ms", "1.2.3 ms"},
        {L::German, "1,5 dB", "1,5 dB"},
        // No language reads as English.
        {L::None, "12.5 dB", "12.5 dB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_unit_value(studio_catalog(c.language), c.text), c.expected)
            << quorv_kit::language_code(c.language) << " " << c.text;
    }
}

TEST(FormatUnitValue, SecondsHaveTwoDecimals) {
    EXPECT_EQ(format_seconds_text(studio_catalog(L::English), 1.25), "1.25 s");
    EXPECT_EQ(format_seconds_text(studio_catalog(L::German), 0.5), "0,50 s");
    EXPECT_EQ(format_seconds_text(studio_catalog(L::Russian), 12.0), "12,00 с");
    EXPECT_EQ(format_seconds_text(studio_catalog(L::ChineseSimplified), 3.456), "3.46 秒");
}

// --- Lookup ---------------------------------------------------------------------

TEST(StudioText, ActiveLanguageThenEnglishThenTheKey) {
    toolkit::test::Frames f;
    const toolkit::Context& ctx = f.ctx;
    // No language chosen yet reads as English.
    EXPECT_EQ(studio_text(ctx, "Dynamic EQ"), "Dynamic EQ");
    quorv_kit::set_language(ctx, L::German);
    EXPECT_EQ(studio_text(ctx, "Off"), "Aus");
    // A miss of every table gives the key, which outlives the frame.
    EXPECT_EQ(studio_text(ctx, "No such text"), "No such text");
    // Static tables such as the module catalog's names are keys as they are.
    EXPECT_EQ(studio_text(ctx, StaticKey::of_static(bv_engine::MODULE_CATALOG[0].name)),
              quorv_kit::catalog_lookup(studio_catalog(L::German), bv_engine::MODULE_CATALOG[0].name));

    // A key built at run time is copied out.
    const std::string built = std::string("Dynamic") + " EQ";
    EXPECT_EQ(studio_text_owned(studio_catalog(ctx), built), "Dynamischer EQ");
    EXPECT_EQ(studio_text_owned(studio_catalog(ctx), built + "!"), "Dynamic EQ!");
}

TEST(StudioText, OneKeyFollowsTheLanguageAsItChanges) {
    // The same key (one address) asked again after each switch: what was
    // found for one language is never the answer for the next.
    toolkit::test::Frames f;
    const toolkit::Context& ctx = f.ctx;
    const auto off = [&] { return studio_text(ctx, "Off"); };
    const std::string_view english = off();
    EXPECT_EQ(english, "Off");
    quorv_kit::set_language(ctx, L::German);
    EXPECT_EQ(off(), "Aus");
    quorv_kit::set_language(ctx, L::French);
    EXPECT_EQ(off(), quorv_kit::catalog_lookup(studio_catalog(L::French), "Off"));
    quorv_kit::set_language(ctx, L::English);
    EXPECT_EQ(off(), english);
}

TEST(StudioText, AKeyMissingFromATranslationFallsBackToEnglish) {
    // The same lookup over a catalog whose German table lacks a key.
    constexpr quorv_kit::CatalogEntry english[] = {{"Tuner", "Tuner"}, {"Demo", "Demo"}};
    constexpr quorv_kit::CatalogEntry german[] = {{"Tuner", "Stimmgerät"}};
    const quorv_kit::CatalogTable tables[] = {{german, L::German}};
    const Catalog partial{english, tables, L::German};
    EXPECT_EQ(studio_text_owned(partial, "Demo"), "Demo");
    EXPECT_EQ(format_unit_value(partial, "Tuner"), "Stimmgerät");
    EXPECT_EQ(format_unit_value(partial, "Demo"), "Demo");
    EXPECT_EQ(format_unit_value(partial, "Stop"), "Stop");
}

// --- The tables -----------------------------------------------------------------

std::set<std::string_view> english_keys() {
    std::set<std::string_view> keys;
    for (const quorv_kit::CatalogEntry& e : studio_catalog(L::English).english) keys.insert(e.key);
    return keys;
}

TEST(StudioCatalog, EveryLanguageHasEveryKeyWithItsPlaceholders) {
    const Catalog catalog = studio_catalog(L::English);
    std::set<std::string_view> keys;
    for (const quorv_kit::CatalogEntry& e : catalog.english) {
        EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
        EXPECT_EQ(e.value, e.key);
    }
    std::set<L> languages;
    for (const quorv_kit::CatalogTable& table : catalog.translations) {
        const std::string_view code = quorv_kit::language_code(table.language);
        EXPECT_TRUE(languages.insert(table.language).second) << code;
        std::set<std::string_view> seen;
        for (const quorv_kit::CatalogEntry& e : table.entries) {
            EXPECT_TRUE(keys.contains(e.key)) << code << " has a key English lacks: " << e.key;
            EXPECT_TRUE(seen.insert(e.key).second) << code << " twice: " << e.key;
            EXPECT_FALSE(e.value.empty()) << code << ' ' << e.key;
            EXPECT_EQ(test_support::placeholders(e.value), test_support::placeholders(e.key)) << code << ' ' << e.key;
            EXPECT_FALSE(test_support::has_decimal_comma(e.value)) << code << ' ' << e.key;
        }
        EXPECT_EQ(seen, keys) << code;
    }
    EXPECT_EQ(languages.size(), quorv_kit::LANGUAGE_COUNT - 1);
}

TEST(StudioCatalog, HoldsEveryTextOfTheModuleCatalog) {
    const auto keys = english_keys();
    const auto numeric = [](std::string_view t) { return t.find_first_not_of("0123456789") == std::string_view::npos; };
    for (const bv_engine::ModuleSpec& m : bv_engine::MODULE_CATALOG) {
        EXPECT_TRUE(keys.contains(m.name)) << m.name;
        EXPECT_TRUE(keys.contains(m.description)) << m.description;
        for (const bv_engine::ControlSpec& c : m.controls) {
            EXPECT_TRUE(keys.contains(c.label)) << m.name << ": " << c.label;
            // Voice counts are numbers and come back as themselves.
            for (std::string_view option : c.labels) {
                EXPECT_TRUE(numeric(option) || keys.contains(option)) << m.name << ": " << option;
            }
        }
    }
    // The views' own texts that a reader of the key list could miss.
    for (std::string_view key : {"Side", "—", "VST3 / AU", "Output", "Voice", "Level meter", "{value} frames"}) {
        EXPECT_TRUE(keys.contains(key)) << key;
    }
}

TEST(StudioCatalog, UnitTemplatesAsGiven) {
    const std::string pct_spaced = "{value}" + std::string(NBSP) + "%";
    // Per template: zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru ("" = the English template).
    const struct {
        std::string_view key;
        std::array<std::string, 9> values;
    } rows[] = {
        {"{value}%", {"", "", "", "", pct_spaced, pct_spaced, pct_spaced, "", pct_spaced}},
        {"{value} ms", {}},
        {"{value} Hz", {"", "", "", "", "", "", "", "", "{value} Гц"}},
        {"{value} kHz", {"", "", "", "", "", "", "", "", "{value} кГц"}},
        {"{value} dB", {"", "", "", "", "", "", "", "", "{value} дБ"}},
        {"{value}:1", {}},
        {"{value}°", {}},
        {"{value}×", {}},
        {"{value} m", {"", "", "", "", "", "", "", "", "{value} м"}},
        {"{value} s", {"{value} 秒", "{value} 秒", "{value} 秒", "{value}초", "", "", "", "", "{value} с"}},
        {"{value} st",
         {"{value} 半音", "{value} 半音", "{value} 半音", "{value} 반음", "{value} Ht.", "{value} d.-t.", "", "",
          "{value} пт."}},
        {"{value} ct", {"{value} 音分", "{value} 音分", "{value} セント", "{value} 센트", "", "", "", "", "{value} ц."}},
        {"{value} oct",
         {"{value} 八度", "{value} 八度", "{value} オクターブ", "{value} 옥타브", "{value} Okt.", "{value} oct.",
          "{value} oct.", "{value} oit.", "{value} окт."}},
        {"{value} BPM", {"", "", "", "", "", "", "", "", "{value} уд/мин"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(quorv_kit::catalog_lookup(studio_catalog(L::English), row.key), row.key);
        for (std::size_t l = 1; l < quorv_kit::LANGUAGE_COUNT; ++l) {
            const std::string& v = row.values[l - 1];
            EXPECT_EQ(quorv_kit::catalog_lookup(studio_catalog(L(l)), row.key), v.empty() ? row.key : v)
                << quorv_kit::language_code(L(l)) << ' ' << row.key;
        }
    }
}

}  // namespace

}  // namespace texts_test
