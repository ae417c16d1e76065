#pragma once
// The two records of the audio side the views read: the meters of a frame
// and what the running session was started with. Plain data, apart from the
// audio controller, so that the views (and the plug-in's editor) need no
// device layer.
#include <array>
#include <cstdint>
#include <string>

#include "bv_engine/chain.hpp"
#include "bv_engine/settings_records.hpp"

namespace brontavale {

// The per-frame copy of the running session's meter record.
struct MeterSnapshot {
    float input_db = bv_engine::METER_FLOOR_DB;
    float output_db = bv_engine::METER_FLOOR_DB;
    float output_peak_db = bv_engine::METER_FLOOR_DB;
    float gain_reduction_db = 0.0f;
    std::array<float, 2> octave_readout{};    // pitch Hz, confidence
    std::array<float, 2> envelope_readout{};  // as the meter record holds it
    bool clip_hold = false;
    bool operator==(const MeterSnapshot&) const = default;
};

// What the running session was started with and what the device gave.
struct AppliedAudio {
    bv_engine::StoredAudio settings;
    std::string device_name;
    std::uint32_t sample_rate = 0;    // the device's own
    std::uint32_t buffer_frames = 0;  // the device's own
};

}  // namespace brontavale
