#pragma once
// Speaker-cabinet voicings: a short synthetic impulse response per voicing (a
// unit impulse plus a few early reflections, shaped by a chain of cookbook
// biquads), levelled so the 150 Hz–4 kHz band sits at 0 dB. Built at prepare
// time; everything here allocates and none of it runs on the audio thread.
#include <cstdint>
#include <memory>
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

// cabinet_response(design_cabinet(voicing, sample_rate)), designed once per
// voicing and rate in the process and shared, immutable, by every caller
// after: a plug-in host makes many instances, and each would design the same
// responses again. Safe from any thread; the first caller for a voicing and
// rate designs it under a lock, so call it at prepare time, never from the
// audio thread.
std::shared_ptr<const std::vector<float>> shared_cabinet_response(CabinetVoicing voicing, std::uint32_t sample_rate);

// Scales the samples in place so the median magnitude over 150 Hz–4 kHz is 1,
// unless that would lift some frequency above 3.5, in which case the peak is
// held at 3.5. Near-silent responses are left alone.
void normalize_response(std::span<float> samples, std::uint32_t sample_rate);

}  // namespace fx_core
