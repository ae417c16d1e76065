/*
 * Writes a MIDI note number as a note name with sharps and its octave.
 */
#include "brontavale/audio/note_name.hpp"

#include <array>
#include <charconv>
#include <string_view>

namespace brontavale {

std::string note_name_text(std::uint8_t midi_note) {
    static constexpr std::array<std::string_view, 12> NAMES = {
        "C", "C\u266F", "D", "D\u266F", "E", "F", "F\u266F", "G", "G\u266F", "A", "A\u266F", "B"};
    std::string text(NAMES[midi_note % 12]);
    char digits[8];
    // Octaves start at -1: note 69 has index 9 and 69 / 12 - 1 = 4, so "A4"; note 0 is "C-1".
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(midi_note / 12) - 1).ptr;
    text.append(digits, end);
    return text;
}

}  // namespace brontavale
