#pragma once
// Keyboard shortcuts as text: the name and symbol of each key, and a
// shortcut written the way this platform's menus write it ("Ctrl+Shift+S").

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/input.hpp"

namespace toolkit {

struct KeyboardShortcut {
    Modifiers modifiers;
    Key logical_key = Key::Escape;
    friend constexpr bool operator==(const KeyboardShortcut&, const KeyboardShortcut&) = default;
};

// The key's name in English: "Left", "Escape", "PageUp", "A", "5", "F11", "Comma".
std::string_view key_name(Key key);
// The key's short symbol where it has one ("⏴" for ArrowLeft, "," for Comma,
// "⌫" for Backspace...); none for letters, digits, function and named keys.
std::optional<std::string_view> key_symbol(Key key);
inline std::string_view key_symbol_or_name(Key key) { return key_symbol(key).value_or(key_name(key)); }

// The modifiers in the order Ctrl, Alt, Shift, Cmd, each followed by "+",
// then the key by its name (Ctrl and the command modifier are one key here).
std::string format_shortcut(const KeyboardShortcut& shortcut);

}  // namespace toolkit
