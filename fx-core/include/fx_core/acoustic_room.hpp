#pragma once
// Acoustic room: the room in mode 1. Predelay and size change by a 24 ms
// crossfade, each side hears two reflections from the other side's early
// line, the early part and the tail have widths of their own, every tank line
// decays in three bands, and the wet signal is ducked by the input level.
#include <array>
#include <cstddef>
#include <span>

#include "fx_core/parameters.hpp"
#include "fx_core/room.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor ACOUSTIC_ROOM_DESCRIPTORS[] = {
    {"Dry/wet", "linear", 0.0, 1.0, 0.25, 18.0, 7, false},
    {"Mid decay (RT60)", "s", 0.15, 16.0, 1.5, 38.0, 40, false},
    {"Predelay", "ms", 0.0, 250.0, 18.0, 0.0, 13, false},
    {"Room size", "linear", 0.5, 2.0, 0.92, 0.0, 41, false},
    {"Reflection width", "linear", 0.0, 2.0, 0.72, 22.0, 121, false},
    {"Early/late balance", "linear", 0.0, 1.0, 0.68, 22.0, 43, false},
    {"Diffusion", "linear", 0.0, 1.0, 0.75, 24.0, 42, false},
    {"Tail width", "linear", 0.0, 2.0, 1.18, 22.0, 14, false},
    {"Modulation rate", "Hz", 0.02, 4.0, 0.46, 24.0, 25, false},
    {"Modulation depth", "ms", 0.0, 2.0, 0.2, 24.0, 36, false},
    {"Bass decay ratio", "linear", 0.2, 2.0, 0.82, 38.0, 122, false},
    {"Bass crossover", "Hz", 60.0, 700.0, 225.0, 32.0, 72, false},
    {"Treble decay ratio", "linear", 0.2, 2.0, 0.55, 38.0, 44, false},
    {"Treble crossover", "Hz", 1100.0, 14000.0, 4100.0, 32.0, 73, false},
    {"Wet low cut", "Hz", 0.0, 1800.0, 95.0, 22.0, 34, false},
    {"Wet high cut", "Hz", 900.0, 20000.0, 9800.0, 22.0, 35, false},
    {"Ducking depth", "dB", 0.0, 24.0, 4.0, 22.0, 38, false},
    {"Ducking recovery", "ms", 30.0, 1800.0, 230.0, 24.0, 39, false},
};

// For each of the room's 13 value slots, the acoustic value it holds.
inline constexpr std::array<std::size_t, 13> ACOUSTIC_ROOM_SLOT_SOURCES = {0, 2, 1, 3, 6, 5, 12, 13, 14, 15, 7, 8, 9};

// The room's plan (room_storage) and the 18 values; the graph always passes 18.
RoomState prepare_acoustic_room(const RoomLayouts& layouts, std::span<const double> values);
// Writes the mapped slots and the extras; the state must be in mode 1.
void update_acoustic_room(RoomState& state, std::span<const double, 18> values) noexcept;
// Reflection width, bass ratio and crossover; the ducking factor and release
// are recomputed only when their value changed.
void set_acoustic_extras(RoomState& state, std::span<const double, 18> values) noexcept;

}  // namespace fx_core
