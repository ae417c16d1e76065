/*
 * Checks the order in which the locale variables yield the user's languages, first with values
 * passed in directly, then with the same rules applied to the real environment.
 */
#include "platform/system_language.hpp"

#include <gtest/gtest.h>

#include "test_support/environment.hpp"

namespace system_language_test {

namespace {

using Tags = std::vector<std::string>;

TEST(PreferredUiLanguages, LanguageListThenTheFirstSetLocaleVariable) {
    struct Case {
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Tags expected;
    };
    // nullptr stands for an unset variable and gives the same result as an empty one. Entries are
    // passed on as written, with encoding suffixes and "C" kept. At most one of the three locale
    // variables adds an entry, after those from LANGUAGE.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"", "", "", "", {}},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de_DE.UTF-8"}},
        // LC_ALL wins over LC_MESSAGES over LANG; an empty one is skipped.
        {nullptr, "fr_FR.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", {"fr_FR.UTF-8"}},
        {nullptr, "", "ja_JP.UTF-8", "de_DE.UTF-8", {"ja_JP.UTF-8"}},
        // LANGUAGE's entries come first, in order, empty entries dropped.
        {"pt_BR:pt::en", nullptr, nullptr, "C", {"pt_BR", "pt", "en", "C"}},
        {":::", nullptr, nullptr, "ru_RU", {"ru_RU"}},
        {"zh_TW:", "C.UTF-8", nullptr, nullptr, {"zh_TW", "C.UTF-8"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::preferred_ui_languages(c.language, c.lc_all, c.lc_messages, c.lang), c.expected)
            << (c.language ? c.language : "(unset)");
    }
}

TEST(PreferredUiLanguages, ReadsTheEnvironment) {
    const test_support::ScopedEnvironment env{
        {"LANGUAGE", "ko:en_GB"}, {"LC_ALL", nullptr}, {"LC_MESSAGES", "es_ES.UTF-8"}, {"LANG", "de_DE.UTF-8"}};
    // LC_ALL is unset, so LC_MESSAGES supplies the last entry and LANG is left out.
    EXPECT_EQ(platform::preferred_ui_languages(), (Tags{"ko", "en_GB", "es_ES.UTF-8"}));
}

}  // namespace

}  // namespace system_language_test
