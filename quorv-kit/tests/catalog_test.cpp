/*
 * Checks how texts are found, filled in and translated. Small hand-made tables pin the lookup
 * order, from the active language to English to the key itself, and a table of templates pins the
 * placeholder syntax. The real kit catalog and the dialog texts are then compared with English
 * entry by entry, the first by key and index, the second by field position. The tests share
 * nothing but constant tables, so their order does not matter.
 */
#include "quorv_kit/catalog.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "quorv_kit/dialog_texts.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/catalog_checks.hpp"

namespace catalog_test {

using namespace quorv_kit;
using L = Language;

namespace {

// --- Lookup ---------------------------------------------------------------------

constexpr CatalogEntry ENGLISH[] = {{"a", "A"}, {"b", "B"}};
// Leaves out "b" on purpose, to show where a gap in a translation leads.
constexpr CatalogEntry GERMAN[] = {{"a", "A de"}};
constexpr CatalogEntry GERMAN_LATER[] = {{"a", "A de 2"}, {"b", "B de 2"}};
constexpr CatalogEntry TAGGED_ENGLISH[] = {{"a", "A from a translation"}};
// The order counts: the first table of a language is the only one read. "a" in German gives "A de"
// and not "A de 2", and "b" falls back to "B" although the later table has it.
constexpr CatalogTable TRANSLATIONS[] = {
    {TAGGED_ENGLISH, L::English}, {GERMAN, L::German}, {GERMAN_LATER, L::German}};

TEST(CatalogLookup, ActiveLanguageThenEnglishThenTheKey) {
    struct Case {
        Language active;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {L::German, "a", "A de"},
        // Missing from the first German table: English, not the later German table.
        {L::German, "b", "B"},
        // English never consults a translation, even one tagged English.
        {L::English, "a", "A"},
        {L::None, "a", "A"},
        {L::French, "b", "B"},  // no French table
        {L::German, "zz.missing", "zz.missing"},
        {L::English, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog_lookup(Catalog{ENGLISH, TRANSLATIONS, c.active}, c.key), c.expected)
            << int(c.active) << ' ' << c.key;
    }
    // Same length and bytes: a prefix or a longer key is another key.
    EXPECT_FALSE(catalog_find(ENGLISH, "aa"));
    // The explicit length keeps the zero byte in the key. A comparison that stopped at the zero
    // would take this for "a".
    EXPECT_FALSE(catalog_find(ENGLISH, std::string_view("a\0", 2)));
}

TEST(CatalogLookup, KitCatalog) {
    EXPECT_EQ(kit_catalog_lookup(L::German, "window.close"), "Schließen");
    EXPECT_EQ(kit_catalog_lookup(L::ChineseTraditional, "page.summary"), "第 {start}–{end} 項，共 {total} 項");
    EXPECT_EQ(kit_catalog_lookup(L::Russian, "command.count.many"), "{count} команд");
    EXPECT_EQ(kit_catalog_lookup(L::None, "select.prompt"), "Select…");
    EXPECT_EQ(kit_catalog_lookup(L::Japanese, "no.such.key"), "no.such.key");
}

// --- Formatter ------------------------------------------------------------------

TEST(CatalogFormat, Placeholders) {
    struct Case {
        const char* templ;
        // Looked up by name, so the order is free; when a name appears twice, the first value
        // wins.
        std::vector<NamedValue> values;
        const char* expected;
    };
    // Templates are read from left to right, and a doubled brace is taken first. In "{{{a}" the
    // first two braces give "{" and "{a}" gives "1", hence "{1"; in "}}}" the first two give "}"
    // and the last stays as it is.
    const Case cases[] = {
        {"{count} results", {{"count", "3"}}, "3 results"},
        {"{n} and {n} again", {{"n", "2"}}, "2 and 2 again"},
        {"{start}–{end} of {total}", {{"total", "90"}, {"start", "1"}, {"end", "30"}}, "1–30 of 90"},
        {"{x}{y}", {{"x", "1"}}, "1{y}"},
        {"{count}", {}, "{count}"},
        {"{a}", {{"a", "1"}, {"a", "2"}}, "1"},
        {"{_k9}", {{"_k9", "v"}}, "v"},
        // Values go in as they are and are not read again.
        {"{a}", {{"a", "{a}"}}, "{a}"},
        {"{a}{b}", {{"a", "{b}"}, {"b", "x"}}, "{b}x"},
        {"{a}", {{"a", "{{"}}, "{{"},
        // Literal braces.
        {"{{count}}", {{"count", "3"}}, "{count}"},
        {"{{", {}, "{"},
        {"}}}", {}, "}}"},
        {"{{{a}", {{"a", "1"}}, "{1"},
        {"a}b", {}, "a}b"},
        // Anything else in braces stays, braces included.
        {"{}", {{"", "x"}}, "{}"},
        {"{1x}", {{"1x", "y"}}, "{1x}"},
        {"{a b}", {{"a b", "y"}}, "{a b}"},
        {"{é}", {{"é", "y"}}, "{é}"},
        // An unclosed brace: up to the next "{", which is read afresh, or to the end.
        {"{count", {{"count", "3"}}, "{count"},
        {"{a{b}", {{"b", "2"}}, "{a2"},
        {"x{", {}, "x{"},
        {"", {{"a", "1"}}, ""},
        {"Latest: {latest}  (min {min} · max {max})", {{"latest", "4"}, {"min", "1"}, {"max", "9"}},
         "Latest: 4  (min 1 · max 9)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_catalog_text(c.templ, c.values), c.expected) << c.templ;
    }
}

// --- Translations ---------------------------------------------------------------

using test_support::has_decimal_comma;
using test_support::placeholders;

TEST(KitCatalogTranslations, EveryLanguageHasEveryKeyWithItsPlaceholders) {
    const Catalog kit = kit_catalog(L::English);
    // Guards the loops below, which would pass without checking anything if the catalog were
    // empty.
    ASSERT_GT(kit.english.size(), 100u);
    std::set<std::string_view> keys;
    for (const CatalogEntry& e : kit.english) {
        EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
        EXPECT_FALSE(e.value.empty()) << e.key;
    }
    std::set<Language> languages;
    for (const CatalogTable& table : kit.translations) {
        EXPECT_TRUE(languages.insert(table.language).second) << int(table.language);
        // An ASSERT, because the loop indexes both lists with one `i` and would run past the end
        // of a shorter table.
        ASSERT_EQ(table.entries.size(), kit.english.size()) << int(table.language);
        for (std::size_t i = 0; i < kit.english.size(); ++i) {
            const CatalogEntry& en = kit.english[i];
            const CatalogEntry& tr = table.entries[i];
            // Translations keep the English order, so a new key has to go in at the same place in
            // every table.
            EXPECT_EQ(tr.key, en.key) << int(table.language) << " entry " << i;
            EXPECT_FALSE(tr.value.empty()) << int(table.language) << ' ' << en.key;
            // Word order may differ between languages, but each placeholder must appear as often
            // as in English.
            EXPECT_EQ(placeholders(tr.value), placeholders(en.value)) << int(table.language) << ' ' << en.key;
            EXPECT_FALSE(has_decimal_comma(tr.value)) << int(table.language) << ' ' << en.key;
        }
    }
    // One table for each language but English.
    EXPECT_EQ(languages.size(), LANGUAGE_COUNT - 1);
    EXPECT_FALSE(languages.contains(L::English));
    EXPECT_FALSE(languages.contains(L::None));
}

TEST(DialogTextTranslations, EveryLanguageHasEveryFieldWithItsPlaceholders) {
    const DialogTexts en = dialog_texts_for(L::English);
    // Counts through the languages by value, so they must be numbered from 0 without gaps. English
    // is included, which checks its own fields for empty texts.
    for (std::size_t l = 0; l < LANGUAGE_COUNT; ++l) {
        const DialogTexts texts = dialog_texts_for(Language(l));
        for (std::size_t f = 0; f < DIALOG_TEXT_COUNT; ++f) {
            EXPECT_FALSE(texts.texts[f].empty()) << l << " field " << f;
            EXPECT_EQ(placeholders(texts.texts[f]), placeholders(en.texts[f])) << l << " field " << f;
            EXPECT_FALSE(has_decimal_comma(texts.texts[f])) << l << " field " << f;
        }
        // The maker's notice is a setting, not a translation.
        EXPECT_EQ(texts[DialogText::MakerNotice], en[DialogText::MakerNotice]) << l;
    }
    // Pins one known result; if placeholders() found nothing anywhere, the comparisons above would
    // all hold.
    EXPECT_EQ(placeholders(en[DialogText::TypeToConfirm]), std::multiset<std::string>{"token"});
}

TEST(DialogTexts, FieldsByPositionAndLanguage) {
    const DialogTexts zh = dialog_texts_for(L::ChineseSimplified);
    EXPECT_EQ(zh[DialogText::Clear], "清空");
    // English uses "Clear" for both fields but Chinese needs two different words, so fields with
    // the same English text cannot be merged.
    EXPECT_EQ(zh[DialogText::ClearRecent], "清除");
    EXPECT_EQ(zh[DialogText::ClearContent], "清空");
    const DialogTexts en = dialog_texts_for(L::English);
    EXPECT_EQ(en[DialogText::Clear], "Clear");
    EXPECT_EQ(en[DialogText::ClearRecent], "Clear");
    EXPECT_EQ(en[DialogText::CopyDiagnostics], "Copy Diagnostics");
    EXPECT_EQ(dialog_texts_for(L::Korean)[DialogText::SaveAndClose], "저장 후 닫기");
    // No language, or none of the ten: English.
    EXPECT_EQ(dialog_texts_for(L::None).texts.data(), en.texts.data());
    // Compares addresses, not text: the fallback hands out the English table itself. A value
    // outside the range must be caught before it is used as an index.
    EXPECT_EQ(dialog_texts_for(Language(200)).texts.data(), en.texts.data());

    // A fresh context has no language set and so answers in English; set_language then changes
    // what the next call returns.
    Context ctx;
    EXPECT_EQ(dialog_texts(ctx)[DialogText::Close], "Close");
    set_language(ctx, L::French);
    EXPECT_EQ(dialog_texts(ctx)[DialogText::Close], "Fermer");
}

}  // namespace

namespace {

// Drawing code looks texts up every frame, on any thread.
TEST(CatalogLookup, AllocatesNothing) {
    const Catalog kit = kit_catalog(L::Russian);
    const std::string_view last_key = kit.english.back().key;
    std::size_t found = 0;
    // Covers a hit on the last key, a miss that returns the key, the fallback for no language, and
    // a dialog text. The catalog is fetched before, outside the count.
    const std::size_t allocations = test_support::allocations_in([&] {
        found += catalog_lookup(kit, last_key).size();
        found += catalog_lookup(kit, "no.such.key").size();
        found += kit_catalog_lookup(L::None, "window.close").size();
        found += dialog_texts_for(L::Korean)[DialogText::KeepEditing].size();
    });
    EXPECT_EQ(allocations, 0u);
    // The summed lengths give the results a use and show that the lookups returned text.
    EXPECT_GT(found, 0u);
}

}  // namespace

}  // namespace catalog_test
