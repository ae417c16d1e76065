/*
 * Synthesises short bass loops from note lists. Notes are added one by one into a two-bar buffer
 * whose end wraps to its start, each as decaying partials plus a brief transient under a smooth
 * envelope. The finished mix is then filtered, faded at both edges and scaled to a fixed peak, in
 * that order. Times come in beats or seconds and are turned into sample counts early, so the loops
 * work on whole samples.
 */
#include "bv_engine/riff.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>

#include "fx_core/numeric.hpp"

namespace bv_engine {
namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;

// One sine of a note: its multiple of the fundamental's phase, its starting level and its
// exponential decay rate. A rate of 1.8 brings it to about 37% after 1 / 1.8 = 0.56 seconds.
struct Partial {
    float multiple;
    float amplitude;
    float decay;  // per second
};

// Higher partials start weaker and decay faster, so a note grows duller as it rings.
constexpr std::array<Partial, 7> PARTIALS_FINGER = {{
    {1.0f, 1.0f, 1.8f},
    {2.0f, 0.58f, 3.2f},
    {3.0f, 0.28f, 6.2f},
    {4.0f, 0.14f, 10.5f},
    {5.0f, 0.08f, 16.0f},
    {6.0f, 0.04f, 22.0f},
    {7.0f, 0.02f, 28.0f},
}};

constexpr std::array<Partial, 8> PARTIALS_PICK = {{
    {1.0f, 1.0f, 2.2f},
    {2.0f, 0.72f, 3.6f},
    {3.0f, 0.48f, 5.2f},
    {4.0f, 0.3f, 7.6f},
    {5.0f, 0.22f, 10.2f},
    {6.0f, 0.16f, 13.5f},
    {7.0f, 0.12f, 17.0f},
    {8.0f, 0.08f, 21.0f},
}};

// Thumb and pop share one set; the upper partials grow with the scale.
std::array<Partial, 8> slap_partials(float scale) {
    // Scaling starts at the third partial. For a pop the scale is 1.35, so that partial's level
    // becomes 0.46 * 1.35 = 0.621, while the first two stay as they are.
    return {{
        {1.0f, 0.92f, 2.4f},
        {2.0f, 0.7f, 3.8f},
        {3.0f, 0.46f * scale, 5.4f},
        {4.0f, 0.34f * scale, 7.2f},
        {5.0f, 0.26f * scale, 9.6f},
        {6.0f, 0.2f * scale, 12.0f},
        {7.0f, 0.15f * scale, 15.0f},
        {9.0f, 0.1f * scale, 19.0f},
    }};
}

// The phase arrives wrapped to one turn, which is harmless only because the multiples are whole
// numbers. A fractional multiple would make the sine jump at each wrap.
template <std::size_t Count>
float partial_sum(const std::array<Partial, Count>& partials, float phase, float t) {
    float sum = 0.0f;
    for (const Partial& p : partials) {
        sum += p.amplitude * std::sin(p.multiple * phase) * std::exp(-p.decay * t);
    }
    return sum;
}

struct ArticulationTimes {
    float attack_s;
    float release_s;
};

// Indexed by the articulation value, so the rows must stay in the order of those constants, with
// pick last: add_note clamps to ARTICULATION_PICK.
constexpr std::array<ArticulationTimes, 5> ARTICULATION_TIMES = {{
    {0.006f, 0.028f},   // finger
    {0.004f, 0.016f},   // ghost
    {0.0022f, 0.028f},  // thumb
    {0.0014f, 0.028f},  // pop
    {0.0018f, 0.02f},   // pick
}};

// The minimum is in samples and matters at low rates: a pop's 0.0014 s attack at 8000 Hz is about
// 11 samples and is raised to 16.
std::size_t seconds_to_samples(float seconds, float fs, std::size_t minimum) {
    return std::max(fx_core::saturating_cast<std::size_t>(seconds * fs), minimum);
}

// Rounding keeps a small float error from costing a sample. At 120 bpm and 48000 Hz, 1.5 beats
// give 1.5 * 0.5 * 48000 = 36000.
std::size_t beats_to_samples(float beats, float seconds_per_beat, float fs) {
    return fx_core::saturating_cast<std::size_t>(fx_core::round_half_away(beats * seconds_per_beat * fs));
}

// Adds to what the loop already holds, so overlapping notes mix. A note that starts at or past the
// end, or rounds to no length, is skipped; the same test covers an empty loop and so protects the
// modulo below.
void add_note(std::vector<float>& loop, const RiffNote& note, float seconds_per_beat, float fs) {
    const std::size_t n = loop.size();
    const std::size_t s0 = beats_to_samples(note.start_beats, seconds_per_beat, fs);
    const std::size_t d = beats_to_samples(note.length_beats, seconds_per_beat, fs);
    if (s0 >= n || d == 0) return;

    // Only a hand-made note list can name an unknown articulation; it plays as a pick.
    const std::uint8_t articulation = std::min(note.articulation, ARTICULATION_PICK);
    const ArticulationTimes& times = ARTICULATION_TIMES[articulation];
    const std::size_t attack = seconds_to_samples(times.attack_s, fs, 16);
    const std::size_t release = seconds_to_samples(times.release_s, fs, 32);
    const float attack_f = static_cast<float>(attack);
    const float release_f = static_cast<float>(release);

    const float f = note.frequency_hz;
    const float inv = 1.0f / fs;
    const std::array<Partial, 8> slap = slap_partials(articulation == ARTICULATION_POP ? 1.35f : 1.0f);

    // Running phases of the body and the transient. Summing a step per sample, rather than
    // computing frequency times time, keeps the waves continuous while their frequencies change.
    // Wrapping to one turn keeps the floats small and precise.
    float phi = 0.0f;
    float psi = 0.0f;
    // The release is added after the written length, so a note sounds a little longer than its
    // beats say.
    const std::size_t total = d + release;
    for (std::size_t i = 0; i < total; ++i) {
        const float fi = static_cast<float>(i);
        const float t = fi * inv;

        float envelope;
        if (i < attack) {
            // Half a cosine turn rises smoothly from 0, through 0.5 at the middle of the attack,
            // towards 1.
            envelope = 0.5f - 0.5f * std::cos(PI * fi / attack_f);
        } else if (i < d) {
            envelope = 1.0f;
        } else {
            const float x = static_cast<float>(i - d) / release_f;
            // The mirrored curve starts at 1 where the sustain ends, so there is no step at the
            // note's written end.
            envelope = 0.5f + 0.5f * std::cos(PI * std::min(x, 1.0f));
        }

        // A slide starts at slide_from_hz and closes in on the note exponentially: after 0.036 s
        // about 37% of the gap is left. From 40 Hz to 55 Hz, that is roughly 49.5 Hz.
        const float pitch = note.slide ? f + (note.slide_from_hz - f) * std::exp(-t / 0.036f) : f;

        float m = 1.0f;
        if (articulation == ARTICULATION_FINGER) {
            // Finger notes get a vibrato that begins at 0.14 s and reaches its full depth of 0.45%
            // at 0.26 s. The sine's rate of 32.67 radians per second is about 5.2 turns per
            // second.
            const float depth = 0.0045f * std::min(std::max(t - 0.14f, 0.0f) / 0.12f, 1.0f);
            m = 1.0f + depth * std::sin(32.67256f * t);
        }
        // Advanced before use: the first sample already carries one step.
        phi = std::fmod(phi + m * pitch * TWO_PI * inv, TWO_PI);

        float body;
        float transient_hz;
        float transient_amp;
        // Each case must set all three variables, as they have no starting value. The transient's
        // frequency falls exponentially towards a resting value while its level dies away, which
        // leaves the partials to carry the rest of the note.
        switch (articulation) {
            case ARTICULATION_FINGER:
                body = partial_sum(PARTIALS_FINGER, phi, t) * 0.58f;
                transient_hz = 1.9f * f + 55.0f * std::exp(-t / 0.012f);
                transient_amp = 0.22f * std::exp(-110.0f * t);
                break;
            case ARTICULATION_GHOST:
                // A ghost note is damped as a whole: the factor exp(-28t) leaves about 6% after
                // 0.1 s.
                body = (0.52f * std::sin(phi) + 0.24f * std::sin(2.0f * phi)) * std::exp(-28.0f * t);
                transient_hz = 1.9f * f + 55.0f * std::exp(-t / 0.012f);
                transient_amp = 0.36f * std::exp(-110.0f * t);
                break;
            case ARTICULATION_THUMB:
                body = partial_sum(slap, phi, t) * 0.48f;
                transient_hz = 320.0f + 680.0f * std::exp(-t / 0.009f);
                transient_amp = 0.42f * std::exp(-140.0f * t);
                break;
            case ARTICULATION_POP:
                body = partial_sum(slap, phi, t) * 0.48f;
                transient_hz = 2100.0f + 1100.0f * std::exp(-t / 0.008f);
                transient_amp = 0.46f * std::exp(-180.0f * t);
                break;
            default:  // pick
                body = partial_sum(PARTIALS_PICK, phi, t) * 0.5f;
                transient_hz = 1450.0f + 820.0f * std::exp(-t / 0.006f);
                transient_amp = 0.32f * std::exp(-210.0f * t);
                break;
        }
        psi = std::fmod(psi + transient_hz * TWO_PI * inv, TWO_PI);
        const float transient = transient_amp * std::sin(psi);

        // A note running past the loop end continues at its start.
        loop[(s0 + i) % n] += envelope * note.gain * (transient + body);
    }
}

// A 28 Hz high-pass and the variant's one-pole low-pass. The first pass only
// settles the state, so the output joins its own end at the wrap.
void tone_filter(std::vector<float>& loop, float tone_constant, float fs) {
    // 175.9292 is 2 * pi * 28, the high-pass corner as an angular rate.
    const float w = std::exp(-175.9292f / fs);
    // The tone constant must be negative for k to lie between 0 and 1; a corner of c Hz
    // corresponds to -2 * pi * c. For 1000 Hz at a rate of 48000, k is about 0.123.
    const float k = 1.0f - std::exp(tone_constant / fs);
    float low = 0.0f;
    float y = 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        for (float& sample : loop) {
            const float x = sample;
            low = w * low + (1.0f - w) * x;
            // The tracked low part is subtracted first, which makes the high-pass; y then follows
            // that difference and smooths it.
            y = y + (x - low - y) * k;
            // Writing during the first pass would make the second one filter already filtered
            // samples.
            if (pass == 1) sample = y;
        }
    }
}

void edge_fades(std::vector<float>& loop, float fs) {
    const std::size_t n = loop.size();
    std::size_t g = fx_core::saturating_cast<std::size_t>(0.008f * fs);
    // Eight milliseconds, but at most a sixteenth of a longer loop: 384 samples at 48000 Hz. If
    // the limits bring the count to 0, the fade loop does not run and nothing is divided by it.
    g = g < 16 ? 16 : std::min(g, n / 16);
    // A loop too short for its fades would otherwise index out of range.
    g = std::min(g, n / 2);
    const float g_f = static_cast<float>(g);
    for (std::size_t j = 0; j < g; ++j) {
        const float c = 0.5f - 0.5f * std::cos(PI * static_cast<float>(j) / g_f);
        loop[j] *= c;
        loop[n - 1 - j] *= c;
    }
}

// Centres the loop on zero and scales its largest deviation to 0.3. With a mean of 0.1 and a
// deviation of 0.6, a sample of 0.7 becomes 0.3. The floor on the divisor keeps a silent loop from
// dividing by zero. The loop must not be empty, as the mean divides by its size.
void normalise(std::vector<float>& loop) {
    float sum = 0.0f;
    for (const float x : loop) sum += x;
    const float mean = sum / static_cast<float>(loop.size());
    float peak = 0.0f;
    for (const float x : loop) peak = std::max(peak, std::fabs(x - mean));
    const float divisor = std::max(peak, 0.00001f);
    for (float& x : loop) x = (x - mean) * 0.3f / divisor;
}

}  // namespace

std::vector<float> render_riff_variant(std::uint32_t sample_rate, const RiffVariant& variant) {
    assert(variant.tempo_bpm > 0.0f && "riff tempo must be positive");
    // Where asserts are compiled out, a bad tempo yields an empty loop. The negated test also
    // catches NaN.
    if (!(variant.tempo_bpm > 0.0f)) return {};

    // Rates under 8000 are rendered as if they were 8000, so the sample count then follows that
    // rate and not the one asked for.
    const float fs = static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000));
    const float seconds_per_beat = 60.0f / variant.tempo_bpm;
    // Two bars of four beats.
    const std::size_t n = beats_to_samples(8.0f, seconds_per_beat, fs);
    std::vector<float> loop(n, 0.0f);
    // Has to return before normalise, which needs at least one sample.
    if (n == 0) return loop;

    for (const RiffNote& note : variant.notes) add_note(loop, note, seconds_per_beat, fs);
    // The fades follow the filter, whose memory would otherwise smear sound back into the faded
    // edges. Scaling comes last so that the 0.3 peak holds for the returned loop.
    tone_filter(loop, variant.tone_constant, fs);
    edge_fades(loop, fs);
    normalise(loop);
    return loop;
}

std::vector<float> render_riff(std::uint32_t sample_rate, std::uint64_t variant) {
    // An index past the table selects the last variant. The comparison is done in 64 bits, so a
    // huge number is not cut down to a small one first.
    const std::uint64_t index = std::min<std::uint64_t>(variant, std::size(RIFF_VARIANTS) - 1);
    return render_riff_variant(sample_rate, RIFF_VARIANTS[index]);
}

}  // namespace bv_engine
