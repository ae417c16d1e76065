/*
 * Checks the text given for keys and shortcuts: names over the whole Key range, the joined form
 * with modifiers, and the symbols. A value that is no key is named by a question mark, and a key
 * without a symbol falls back to its name where the caller asks for either.
 */
#include "toolkit/shortcut.hpp"

#include <gtest/gtest.h>

namespace shortcut_test {

using namespace toolkit;

TEST(Shortcut, EveryKeyHasItsOwnName) {
    for (std::size_t i = 0; i < std::size_t(Key::Count); ++i) {
        const std::string_view name = key_name(Key(i));
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_NE(name, "?") << i;
        // Comparing with the earlier keys is enough, as each pair comes up once, when i is the
        // larger.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(name, key_name(Key(j))) << i << " " << j;
    }
    EXPECT_EQ(key_name(Key::Count), "?");
}

TEST(Shortcut, FormatsModifiersInMenuOrder) {
    struct Case {
        Modifiers m;
        Key key;
        const char* text;
    };
    Modifiers ctrl;
    ctrl.ctrl = true;
    Modifiers command;
    command.command = true;
    Modifiers all;
    all.ctrl = all.command = all.alt = all.shift = true;
    Modifiers shift;
    shift.shift = true;
    const Case cases[] = {
        {{}, Key::Escape, "Escape"},
        {ctrl, Key::ArrowLeft, "Ctrl+Left"},
        {command, Key::S, "Ctrl+S"},  // one Ctrl for both flags
        {all, Key::Num5, "Ctrl+Alt+Shift+5"},
        {shift, Key::F11, "Shift+F11"},
        {command, Key::Comma, "Ctrl+Comma"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_shortcut({c.m, c.key}), c.text) << c.text;
}

TEST(Shortcut, SymbolsOnlyWhereAKeyHasOne) {
    EXPECT_EQ(key_symbol(Key::ArrowLeft), "⏴");
    EXPECT_EQ(key_symbol(Key::Comma), ",");
    EXPECT_EQ(key_symbol(Key::A), std::nullopt);
    EXPECT_EQ(key_symbol_or_name(Key::A), "A");
    EXPECT_EQ(key_symbol_or_name(Key::Backspace), "⌫");
}

}  // namespace shortcut_test
