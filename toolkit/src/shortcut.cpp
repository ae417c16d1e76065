/*
 * Turns keys and shortcuts into text for display. Names come from a table indexed by the key's
 * enum value, symbols from a switch, and format_shortcut puts modifier prefixes before the key's
 * name.
 */
#include "toolkit/shortcut.hpp"

#include <array>

namespace toolkit {
namespace {

// The order must follow the Key enum, since the value is the index. A surplus name fails to
// compile, but a missing one leaves an empty string at the end.
constexpr std::array<std::string_view, std::size_t(Key::Count)> NAMES{
    "Down", "Left", "Right", "Up",
    "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
    "Copy", "Cut", "Paste",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "Comma", "Minus", "Equals", "Period", "Slash", "Semicolon", "Backtick", "OpenBracket", "CloseBracket",
    "Backslash", "Quote",
};

}  // namespace

// Key::Count and values beyond it give "?" instead of reading past the table.
std::string_view key_name(Key key) {
    const auto i = std::size_t(key);
    return i < NAMES.size() ? NAMES[i] : std::string_view("?");
}

// Keys without a symbol give nullopt, so the caller chooses what to show instead.
std::optional<std::string_view> key_symbol(Key key) {
    switch (key) {
        case Key::ArrowDown: return "⏷";
        case Key::ArrowLeft: return "⏴";
        case Key::ArrowRight: return "⏵";
        case Key::ArrowUp: return "⏶";
        case Key::Backspace: return "⌫";
        case Key::Enter: return "⏎";
        case Key::Tab: return "⇥";
        case Key::Comma: return ",";
        case Key::Minus: return "-";
        case Key::Equals: return "=";
        case Key::Period: return ".";
        case Key::Slash: return "/";
        case Key::Semicolon: return ";";
        case Key::Backtick: return "`";
        case Key::OpenBracket: return "[";
        case Key::CloseBracket: return "]";
        case Key::Backslash: return "\\";
        case Key::Quote: return "'";
        default: return std::nullopt;
    }
}

std::string format_shortcut(const KeyboardShortcut& s) {
    std::string out;
    const Modifiers& m = s.modifiers;
    // Either flag, or both, gives one prefix: ctrl, command and shift with K make "Ctrl+Shift+K".
    if (m.ctrl || m.command) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    if (m.mac_cmd) out += "Cmd+";
    out += key_name(s.logical_key);
    return out;
}

}  // namespace toolkit
