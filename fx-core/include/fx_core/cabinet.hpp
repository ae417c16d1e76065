#pragma once
// Speaker-cabinet voicings: a short synthetic impulse response per voicing (a
// unit impulse plus a few early reflections, shaped by a chain of cookbook
// biquads), levelled so the 150 Hz–4 kHz band sits at 0 dB. Built at prepare
// time; everything here allocates and none of it runs on the audio thread.
#include <cstdint>
#include <span>
#include <vector>

namespace fx_core {

// Row 0..7 of the voicing table. An unknown id designs voicing 0.
enum class CabinetVoicing : std::uint8_t {};

inline constexpr std::uint8_t CABINET_VOICING_COUNT = 8;

struct CabinetResponse {
    std::vector<std::vector<float>> channels;
    std::uint32_t sample_rate = 0;
};

// One channel designed at the sample rate (raised to 8000 Hz when lower).
CabinetResponse design_cabinet(CabinetVoicing voicing, std::uint32_t sample_rate);

// The channels averaged into one mono list; empty when there is nothing to average.
std::vector<float> cabinet_response(const CabinetResponse& response);

// Scales the samples in place so the median magnitude over 150 Hz–4 kHz is 1,
// unless that would lift some frequency above 3.5, in which case the peak is
// held at 3.5. Near-silent responses are left alone.
void normalize_response(std::span<float> samples, std::uint32_t sample_rate);

}  // namespace fx_core
