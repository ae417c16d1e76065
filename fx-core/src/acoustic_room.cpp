/*
 * Fits an 18-value acoustic parameter list onto the general room engine. Thirteen values are
 * picked by a source table into the engine's own slots, and values 4, 10, 11, 16 and 17 go to the
 * acoustic fields. Preparing builds a plain room first and then turns it into an acoustic one;
 * later updates rewrite the values in place.
 */
#include "fx_core/acoustic_room.hpp"
#include "numeric_core/audio_check.hpp"

#include <cmath>
#include <limits>

namespace fx_core {

namespace {

// Preparing and updating both map through here, which keeps their slot order identical. Table
// entries must stay below 18, as the index is not checked.
std::array<double, 13> room_slots(std::span<const double, 18> values) noexcept {
    std::array<double, 13> slots{};
    for (std::size_t i = 0; i < 13; ++i) slots[i] = values[ACOUSTIC_ROOM_SLOT_SOURCES[i]];
    return slots;
}

}  // namespace

RoomState prepare_acoustic_room(const RoomLayouts& layouts, std::span<const double> values) {
    BV_SETUP_CHECK(values.size() == 18, "acoustic room descriptor shape");
    // A short list (never passed by the graph) is completed with defaults.
    std::array<double, 18> v{};
    for (std::size_t i = 0; i < 18; ++i) {
        v[i] = i < values.size() ? values[i] : ACOUSTIC_ROOM_DESCRIPTORS[i].default_value;
    }
    const std::array<double, 13> slots = room_slots(v);
    RoomState s = prepare_room(layouts, slots);
    // update_acoustic_room ignores a state that lacks this mark.
    s.mode = 1;
    // Split reads depend on the mode.
    for (RoomSizeReads& r : s.size_reads) r.valid = false;
    AcousticRoomFields& a = s.acoustic;
    // Must be stored before set_acoustic_extras, which uses it for the release coefficient.
    a.sample_rate = s.sample_rate;
    const std::uint64_t length = CrossfadeHead::frames_for_rate(s.sample_rate);
    a.predelay_head = CrossfadeHead::create(length);
    a.predelay_head.snap(s.current_predelay);
    a.size_head = CrossfadeHead::create(length);
    a.size_head.snap(s.current_size);
    a.bands = {};
    a.duck_envelope = 0.0f;
    // One-pole coefficient for a 6 ms time constant, about 0.00347 at 48 kHz.
    a.duck_attack = static_cast<float>(1.0 - std::exp(-1000.0 / (6.0 * s.sample_rate)));
    // No non-negative setting equals −1, so the call below computes both ducking terms.
    a.cached_ducking_depth = -1.0;
    a.cached_ducking_recovery = -1.0;
    set_acoustic_extras(s, v);
    // NaN equals nothing, itself included, so no cached entry can pass for an unchanged value.
    s.coefficient_cache.fill(std::numeric_limits<double>::quiet_NaN());
    derive_room_coefficients(s);
    return s;
}

void update_acoustic_room(RoomState& state, std::span<const double, 18> values) noexcept {
    BV_AUDIO_CHECK(state.mode == 1, "acoustic room");
    // A plain room must not take acoustic values in its slots.
    if (state.mode != 1) return;
    const std::array<double, 13> slots = room_slots(values);
    for (std::size_t i = 0; i < 13; ++i) state.values[i] = slots[i];
    set_acoustic_extras(state, values);
}

void set_acoustic_extras(RoomState& state, std::span<const double, 18> values) noexcept {
    AcousticRoomFields& a = state.acoustic;
    a.reflection_width = static_cast<float>(values[4]);
    a.bass_ratio = values[10];
    a.bass_crossover = values[11];
    const double depth = values[16];
    const double recovery = values[17];
    // A depth of 12 dB gives about 2.98 and 0 dB gives exactly 0; pow runs only when the depth
    // changed.
    if (depth != a.cached_ducking_depth) a.duck_factor = static_cast<float>(std::pow(10.0, depth / 20.0) - 1.0);
    if (recovery != a.cached_ducking_recovery) {
        a.duck_release = static_cast<float>(1.0 - std::exp(-1000.0 / (a.sample_rate * recovery)));
    }
    a.cached_ducking_depth = depth;
    a.cached_ducking_recovery = recovery;
}

}  // namespace fx_core
