/*
 * Synthesises short speaker cabinet impulse responses from built-in tables. A unit impulse with a
 * few reflections is run through a chain of biquads and then scaled to a common level.
 * shared_cabinet_response drives the whole path, mixes the result to mono and keeps it for later
 * callers with the same voicing and rate. Work is done at no less than 8000 Hz.
 */
#include "fx_core/cabinet.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <mutex>
#include <numbers>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

enum class Kind : std::uint8_t { LowPass, HighPass, Peaking };

struct VoicingFilter {
    Kind kind;
    float frequency_hz;
    float gain_db;  // peaking only
    float q;
};

struct Reflection {
    float delay_ms;
    float amplitude;
};

// The spans do not own their data; they point at the constant arrays below, which live as long as
// the program.
struct Voicing {
    std::span<const VoicingFilter> filters;
    std::span<const Reflection> reflections;
    float length_s;
};

constexpr VoicingFilter LP(float f, float q) { return {Kind::LowPass, f, 0.0f, q}; }
constexpr VoicingFilter HP(float f, float q) { return {Kind::HighPass, f, 0.0f, q}; }
constexpr VoicingFilter PK(float f, float g, float q) { return {Kind::Peaking, f, g, q}; }

// Filters run in the order listed, each on the output of the one before. Two low-passes in a list
// stack into a steeper roll-off.
constexpr VoicingFilter FILTERS_0[] = {LP(4600, 0.9f),      LP(5400, 0.7f),        HP(88, 0.85f),
                                       PK(140, 2.5f, 0.9f), PK(800, -2.0f, 1.1f),  PK(2400, 3.0f, 1.2f),
                                       PK(3800, -2.5f, 2.4f)};
constexpr VoicingFilter FILTERS_1[] = {LP(4200, 1.05f),       LP(4900, 0.7f),       HP(96, 0.8f),
                                       PK(125, 2.0f, 0.9f),   PK(480, -1.5f, 1.0f), PK(1600, 2.5f, 1.1f),
                                       PK(3000, 1.5f, 1.6f),  PK(4100, -3.0f, 2.2f)};
constexpr VoicingFilter FILTERS_2[] = {LP(5600, 0.8f),        HP(112, 0.75f),        PK(190, 1.5f, 1.0f),
                                       PK(1100, -1.5f, 1.2f), PK(2600, 3.0f, 1.25f), PK(4300, 1.5f, 2.0f)};
constexpr VoicingFilter FILTERS_3[] = {LP(5200, 0.75f),       HP(92, 0.9f),          PK(310, -1.0f, 1.1f),
                                       PK(760, -2.5f, 1.0f),  PK(3200, 3.5f, 1.4f),  PK(4500, 2.0f, 2.2f)};
constexpr VoicingFilter FILTERS_4[] = {LP(4400, 0.85f),       HP(74, 0.8f),          PK(110, 2.0f, 0.8f),
                                       PK(420, 1.0f, 1.0f),   PK(900, 1.5f, 1.05f),  PK(2700, 1.5f, 1.3f),
                                       PK(3700, -2.0f, 2.0f)};
constexpr VoicingFilter FILTERS_5[] = {LP(3400, 1.0f),        LP(4100, 0.7f),        HP(62, 0.8f),
                                       PK(150, 2.5f, 0.85f),  PK(700, -1.0f, 1.0f),  PK(1800, 1.0f, 1.2f)};
constexpr VoicingFilter FILTERS_6[] = {HP(165, 1.2f), LP(3100, 1.3f), PK(640, 3.5f, 1.4f), PK(1400, 2.0f, 1.5f),
                                       PK(2500, -2.0f, 1.8f)};
constexpr VoicingFilter FILTERS_7[] = {HP(70, 0.7f), LP(6800, 0.7f), PK(3000, 1.0f, 1.5f)};

// Amplitudes are relative to the direct impulse of 1, and a negative one arrives inverted.
constexpr Reflection REFLECTIONS_0[] = {{0.31f, 0.22f}, {0.83f, -0.14f}, {1.9f, 0.08f}};
constexpr Reflection REFLECTIONS_1[] = {{0.4f, 0.2f}, {1.1f, -0.12f}, {2.3f, 0.07f}};
constexpr Reflection REFLECTIONS_2[] = {{0.5f, 0.24f}, {1.4f, -0.16f}, {2.9f, 0.1f}, {4.6f, -0.06f}};
constexpr Reflection REFLECTIONS_3[] = {{0.35f, 0.18f}, {0.95f, -0.1f}, {2.0f, 0.06f}};
constexpr Reflection REFLECTIONS_4[] = {{0.45f, 0.2f}, {1.25f, -0.12f}, {2.5f, 0.08f}};
constexpr Reflection REFLECTIONS_5[] = {{0.6f, 0.22f}, {1.7f, -0.1f}, {3.4f, 0.08f}};
constexpr Reflection REFLECTIONS_6[] = {{0.22f, 0.3f}, {0.65f, -0.2f}};
constexpr Reflection REFLECTIONS_7[] = {{0.2f, 0.06f}};

// The position in this table is the numeric value of CabinetVoicing, so reordering rows changes
// what existing ids select.
constexpr std::array<Voicing, CABINET_VOICING_COUNT> VOICINGS = {{
    {FILTERS_0, REFLECTIONS_0, 0.045f},
    {FILTERS_1, REFLECTIONS_1, 0.05f},
    {FILTERS_2, REFLECTIONS_2, 0.055f},
    {FILTERS_3, REFLECTIONS_3, 0.04f},
    {FILTERS_4, REFLECTIONS_4, 0.05f},
    {FILTERS_5, REFLECTIONS_5, 0.06f},
    {FILTERS_6, REFLECTIONS_6, 0.025f},
    {FILTERS_7, REFLECTIONS_7, 0.02f},
}};

// Below this a magnitude counts as silence (f32 epsilon).
constexpr double SILENT = 1.1920928955078125e-7;
constexpr double PEAK_LIMIT = 3.5;
// 256 equal steps with both ends included. The factor 0.00390625 (1/256) and the 256.0 in
// normalize_response depend on this count.
constexpr std::size_t RESPONSE_POINTS = 257;

// The floor also keeps a rate of 0 from reaching the divisions by the rate.
std::uint32_t design_rate(std::uint32_t sample_rate) { return std::max<std::uint32_t>(sample_rate, 8000); }

BiquadCoefficientsF32 design(const VoicingFilter& f, std::uint32_t fs) {
    // Keeps the corner below half the rate: at 8000 Hz the limit is 3600 Hz, so a 4600 Hz low-pass
    // is designed at 3600.
    const float limited = std::min(f.frequency_hz, 0.45f * static_cast<float>(fs));
    const double freq = limited;
    const double rate = fs;
    const double q = f.q;
    BiquadCoefficients c;
    switch (f.kind) {
        case Kind::LowPass: c = design_low_pass(freq, rate, q); break;
        case Kind::HighPass: c = design_high_pass(freq, rate, q); break;
        case Kind::Peaking: c = design_peaking(freq, static_cast<double>(f.gain_db), rate, q); break;
    }
    return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2), static_cast<float>(c.a1),
            static_cast<float>(c.a2)};
}

// Direct form I in f32 from zero state. A non-finite output is dropped and
// clears the filter so one bad value cannot ring on.
void run_biquad(std::span<float> samples, const BiquadCoefficientsF32& c) {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    for (float& s : samples) {
        const float x = std::isfinite(s) ? s : 0.0f;
        // Regrouping these terms can change the f32 rounding, and the recursion carries any
        // difference forward.
        float y = c.b2 * x2 + (c.b1 * x1 + c.b0 * x) - c.a1 * y1 - c.a2 * y2;
        if (!std::isfinite(y)) {
            s = 0.0f;
            x1 = x2 = y1 = y2 = 0.0f;
            continue;
        }
        s = y;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

std::size_t round_to_index(float v) { return saturating_cast<std::size_t>(round_half_away(v)); }

}  // namespace

// Scales in place so that the median magnitude between about 150 Hz and 4 kHz becomes 1, unless
// that would lift the highest peak above PEAK_LIMIT. Empty or silent input is left as it is.
void normalize_response(std::span<float> samples, std::uint32_t sample_rate) {
    if (samples.empty()) return;
    const double fs = design_rate(sample_rate);

    // |X(ω)| on 257 points from 0 to fs/2, a rotating phasor per point.
    std::array<double, RESPONSE_POINTS> magnitude{};
    double peak = 0.0;
    // Direct evaluation costs points times samples: 2160 samples take 555120 inner steps, which
    // suits design time rather than the audio path.
    for (std::size_t e = 0; e < RESPONSE_POINTS; ++e) {
        const double w = static_cast<double>(e) * std::numbers::pi * 0.00390625;
        const double c = std::cos(w);
        const double s = std::sin(w);
        double pr = 1.0, pi = 0.0;
        double re = 0.0, im = 0.0;
        for (const float x : samples) {
            re += static_cast<double>(x) * pr;
            im += static_cast<double>(x) * pi;
            // Turns the phasor by −w per sample without calling sin or cos again. The new real
            // part waits in nr because the imaginary part still needs the old one.
            const double nr = pr * c + pi * s;
            pi = pi * c - pr * s;
            pr = nr;
        }
        magnitude[e] = std::sqrt(re * re + im * im);
        peak = std::max(peak, magnitude[e]);
    }
    // Without this exit a silent response would be multiplied by an enormous gain.
    if (peak <= SILENT) return;

    const double nyquist = fs / 2.0;
    // Band edges as point indices: at 48 kHz, 150 Hz gives 1.6, so 2, and 4000 Hz gives 42.67, so
    // 43. At 192 kHz the lower edge rounds to 0 and is moved to 1, which leaves DC out.
    std::int64_t lo = saturating_cast<std::int64_t>(round_half_away(150.0 / nyquist * 256.0));
    lo = lo == 0 ? 1 : std::min<std::int64_t>(lo, 254);
    const std::int64_t hi = saturating_cast<std::int64_t>(round_half_away(4000.0 / nyquist * 256.0));
    // At least two points remain, and the last index never passes 256.
    const std::int64_t end = hi > lo ? std::min<std::int64_t>(hi, 256) : lo + 1;

    std::array<double, RESPONSE_POINTS> band{};
    const std::size_t count = static_cast<std::size_t>(end - lo + 1);
    std::copy_n(magnitude.begin() + lo, count, band.begin());
    std::sort(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(count));
    // With an even count this is the upper of the two middle values; for 42 points it is index 21.
    // A median is barely moved by one narrow resonance.
    const double median = band[count / 2];

    double gain = 1.0 / std::max(median, SILENT);
    // With median 0.5 and peak 2 the first gain is 2, which would put the peak at 4. The gain
    // drops to 1.75, so the peak lands on 3.5 and the median on 0.875.
    if (peak * gain > PEAK_LIMIT) gain = PEAK_LIMIT / peak;
    const float g = static_cast<float>(gain);
    for (float& x : samples) x *= g;
}

CabinetResponse design_cabinet(CabinetVoicing voicing, std::uint32_t sample_rate) {
    const std::uint32_t fs = design_rate(sample_rate);
    const float fs_f = static_cast<float>(fs);
    const std::uint8_t id = static_cast<std::uint8_t>(voicing);
    // An unknown id falls back to the first voicing instead of reading past the table.
    const Voicing& v = VOICINGS[id < CABINET_VOICING_COUNT ? id : 0];

    // 0.045 s at 48 kHz gives 2160 samples. The minimum of 64 also guarantees that the impulse at
    // index 0 has a place.
    const std::size_t length = std::max<std::size_t>(round_to_index(v.length_s * fs_f), 64);
    std::vector<float> samples(length, 0.0f);
    samples[0] = 1.0f;
    for (const Reflection& r : v.reflections) {
        // 0.31 ms at 48 kHz is 14.88 samples, so index 15. A reflection later than the buffer
        // would land on its last sample.
        const std::size_t index = std::min(round_to_index(r.delay_ms * fs_f / 1000.0f), length - 1);
        // Adding keeps both contributions when two delays round to the same index.
        samples[index] += r.amplitude;
    }
    for (const VoicingFilter& f : v.filters) run_biquad(samples, design(f, fs));
    // Comes last because every filter changes the level being measured.
    normalize_response(samples, fs);

    CabinetResponse response;
    response.channels.push_back(std::move(samples));
    // Reports the rate actually designed for, which is 8000 when a lower one was requested.
    response.sample_rate = fs;
    return response;
}

// Averages the channels into one. The first channel sets the length, so anything longer in the
// others is cut, and an empty first channel gives an empty result.
std::vector<float> cabinet_response(const CabinetResponse& response) {
    if (response.channels.empty() || response.channels.front().empty()) return {};
    std::vector<float> mono = response.channels.front();
    for (std::size_t ch = 1; ch < response.channels.size(); ++ch) {
        const std::vector<float>& channel = response.channels[ch];
        // A short channel contributes silence past its end rather than a read
        // beyond it.
        const std::size_t n = std::min(channel.size(), mono.size());
        for (std::size_t i = 0; i < n; ++i) mono[i] += channel[i];
    }
    const float scale = 1.0f / static_cast<float>(response.channels.size());
    for (float& x : mono) x *= scale;
    return mono;
}

// Designs each voicing and rate once and returns shared, read-only samples. It locks and may
// allocate, so it belongs outside the audio callback.
std::shared_ptr<const std::vector<float>> shared_cabinet_response(CabinetVoicing voicing, std::uint32_t sample_rate) {
    const std::uint8_t id = static_cast<std::uint8_t>(voicing);
    // The designs an unknown id and a rate below the floor come to.
    const std::uint64_t key = std::uint64_t{id < CABINET_VOICING_COUNT ? id : std::uint8_t{0}} << 32 |
                              design_rate(sample_rate);
    static std::mutex mutex;
    // Entries are never removed, so a response stays in memory after its last user lets go.
    static std::map<std::uint64_t, std::shared_ptr<const std::vector<float>>> designed;
    // Held during the design as well, so simultaneous first requests cannot build the same
    // response twice; other callers wait.
    const std::lock_guard lock(mutex);
    std::shared_ptr<const std::vector<float>>& slot = designed[key];
    // If the design throws, the slot stays null and the next request tries again.
    if (!slot) slot = std::make_shared<const std::vector<float>>(cabinet_response(design_cabinet(voicing, sample_rate)));
    return slot;
}

}  // namespace fx_core
