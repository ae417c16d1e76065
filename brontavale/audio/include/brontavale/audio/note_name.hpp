#pragma once
// The note names the tuner panel, the deck's tuner button and the status
// line share.
#include <cstdint>
#include <string>

namespace brontavale {

// The pitch class of `midi_note` ("C", "C♯" … "B", the sharp U+266F)
// followed by its octave, note / 12 − 1: MIDI 28 is "E1", 37 "C♯2".
std::string note_name_text(std::uint8_t midi_note);

}  // namespace brontavale
