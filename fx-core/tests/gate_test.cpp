/*
 * Checks two dynamics processors: SimpleExpander, a gate working in place on blocks of samples,
 * and the Expander node, a stereo expander with sidechain filters, lookahead and dry/wet mix.
 * Settings go in through configure, or prepare and update, then samples are processed and both the
 * output and the public state are read back. Static curves and timings are compared with
 * hand-worked numbers, while block forms are compared bit for bit with a twin run one frame at a
 * time. The seeded Noise makes those runs repeatable, and the pinned digests depend on its exact
 * sequence.
 */
#include "fx_core/gate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "fx_core/cpu_features.hpp"
#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"

namespace fx_core::gate_test {
namespace {

// NaN compares unequal to itself, so tests look for it with std::isnan or bit comparison rather
// than EXPECT_EQ.
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Deterministic noise in -1..1.
struct Noise {
    // The fixed seed means that each new Noise replays the same sequence, so two runs can be
    // compared without storing their input.
    std::uint32_t state = 987654321u;
    float next() {
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 gives 0 up to
        // just under 2, so the result can be -1 but stays below 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// ===========================================================================
// Rack gate

// Runs one sample at a time and returns the gain applied to each.
std::vector<float> gains_of(SimpleExpander& gate, const std::vector<float>& input) {
    // The gate works in place, so a copy of the sample is handed over and the input stays intact.
    // Reading gate.gain after each one-sample block gives gains[i] for input[i], and the caller
    // can still inspect the final state in the gate.
    std::vector<float> gains;
    gains.reserve(input.size());
    for (float x : input) {
        float y = x;
        gate.process(std::span<float>(&y, 1));
        gains.push_back(gate.gain);
    }
    return gains;
}

// Index burst_len is the first sample of the second level, which is how callers find the frame
// where the level changes.
std::vector<float> burst_then(float burst, int burst_len, float after, int after_len) {
    std::vector<float> v(static_cast<std::size_t>(burst_len), burst);
    v.insert(v.end(), static_cast<std::size_t>(after_len), after);
    return v;
}

TEST(SimpleExpander, SampleRateRaisedToAtLeast1000) {
    struct Case {
        float in;
        float rate;
    };
    const Case cases[] = {{kNanF, 1000.0f}, {0.0f, 1000.0f}, {-5.0f, 1000.0f}, {999.0f, 1000.0f},
                          {44100.0f, 44100.0f}, {768000.0f, 768000.0f}};
    for (const Case& c : cases) {
        const SimpleExpander gate(c.in);
        EXPECT_EQ(gate.sample_rate, c.rate) << c.in;
        // The hold at construction is 20 ms at the corrected rate, not the requested one: 20
        // samples for every case raised to 1000 Hz, and 882 at 44100 Hz.
        EXPECT_EQ(gate.hold_samples, static_cast<std::uint64_t>(std::round(0.02f * c.rate))) << c.in;
        // A new gate is closed yet has unity gain. Silence from the start therefore fades down
        // from 1 instead of beginning at the floor.
        EXPECT_EQ(gate.gain, 1.0f);
        EXPECT_FALSE(gate.open);
    }
}

TEST(SimpleExpander, ConfigureClampsCallersSettings) {
    struct Case {
        const char* what;
        // A pointer to member lets one table reach each setting, so a new limit needs only a new
        // row.
        float SimpleExpanderSettings::* field;
        float in;
        float stored;
    };
    using S = SimpleExpanderSettings;
    // Finite values clamp to the nearest limit, but NaN and the infinities take a fallback
    // instead. Infinite hysteresis becomes 4, not the upper limit 24, and a hold of minus infinity
    // becomes 20, not the lower limit.
    const Case cases[] = {
        {"NaN threshold", &S::threshold_db, kNanF, -50.0f},
        {"low threshold", &S::threshold_db, -200.0f, -120.0f},
        {"high threshold", &S::threshold_db, 6.0f, 0.0f},
        {"inf hysteresis", &S::hysteresis_db, kInfF, 4.0f},
        {"high hysteresis", &S::hysteresis_db, 30.0f, 24.0f},
        {"negative attack", &S::attack_ms, -1.0f, 0.0f},
        {"-inf hold", &S::hold_ms, -kInfF, 20.0f},
        {"long hold", &S::hold_ms, 1e9f, 2000.0f},
        {"long release", &S::release_ms, 6000.0f, 5000.0f},
        {"deep range", &S::range_db, 150.0f, 120.0f},
        {"NaN range", &S::range_db, kNanF, 80.0f},
        {"short decay", &S::peak_decay_ms, 0.0f, 0.1f},
        {"long decay", &S::peak_decay_ms, 501.0f, 500.0f},
    };
    for (const Case& c : cases) {
        SimpleExpander gate(48000.0f);
        SimpleExpanderSettings s;
        s.*c.field = c.in;
        gate.configure(s);
        // configure takes the settings by reference and writes the corrected values back, so the
        // caller's struct and the gate's copy must agree.
        EXPECT_EQ(s.*c.field, c.stored) << c.what;
        EXPECT_EQ(gate.settings.*c.field, c.stored) << c.what;
    }
}

TEST(SimpleExpander, DerivedValues) {
    SimpleExpander gate(48000.0f);
    SimpleExpanderSettings s;
    s.threshold_db = -40.0f;
    s.hysteresis_db = 6.0f;
    s.attack_ms = 0.0f;
    s.release_ms = 100.0f;
    s.range_db = 80.0f;
    gate.configure(s);
    // A zero attack time gives a coefficient of 1, which makes the gain reach its target in a
    // single step.
    EXPECT_EQ(gate.attack_coefficient, 1.0f);
    EXPECT_NEAR(gate.release_coefficient, 1.0 - std::exp(-1.0 / 4800.0), 1e-7);
    EXPECT_NEAR(gate.open_level, 0.01f, 1e-8f);
    // The close level lies the hysteresis below the threshold: -40 - 6 = -46 dB, and 10^(-46/20) =
    // 10^-2.3, about 0.00501.
    EXPECT_NEAR(gate.close_level, std::pow(10.0f, -2.3f), 1e-8f);
    EXPECT_NEAR(gate.floor_gain, 1e-4f, 1e-10f);
    // A range under 120 dB uses the exponential release, so the linear fade step stays 0.
    EXPECT_EQ(gate.fade_step, 0.0f);

    s.range_db = 120.0f;
    gate.configure(s);
    // At 120 dB the floor is exact silence. An exponential approach would not arrive there in a
    // set time, so a linear step is used: 100 ms at 48 kHz is 4800 samples, or 1/4800 per sample.
    EXPECT_EQ(gate.floor_gain, 0.0f);
    EXPECT_EQ(gate.fade_step, 1.0f / 4800.0f);
    s.release_ms = 0.0f;
    gate.configure(s);
    // With no release time the step is 1, which closes the gate in one sample.
    EXPECT_EQ(gate.fade_step, 1.0f);
    EXPECT_EQ(gate.release_coefficient, 1.0f);
}

// After the envelope falls below the close level the gain stays at exactly 1
// for the hold, then starts to fall.
TEST(SimpleExpander, HoldTiming) {
    for (const float hold_ms : {0.0f, 1.0f, 20.0f, 250.0f}) {
        SimpleExpander gate(48000.0f);
        SimpleExpanderSettings s;
        s.hold_ms = hold_ms;
        // The shortest peak decay makes the envelope cross the close level soon after the burst,
        // well inside the 20000 samples even with the longest hold of 12000.
        s.peak_decay_ms = 0.1f;
        gate.configure(s);
        const auto hold = static_cast<std::size_t>(gate.hold_samples);
        ASSERT_EQ(hold, static_cast<std::size_t>(std::round(hold_ms * 48.0f)));

        std::vector<float> gains;
        std::size_t below = 0;  // first sample with the envelope under the close level
        for (std::size_t n = 0; n < 20000; ++n) {
            float x = n < 1000 ? 0.5f : 1e-4f;
            gate.process(std::span<float>(&x, 1));
            gains.push_back(gate.gain);
            // Zero stands for not found yet, which works because the search begins at sample 1000.
            // The envelope is read after processing, so this index is the first sample on which
            // the gate itself saw the low level.
            if (below == 0 && n >= 1000 && gate.envelope < gate.close_level) below = n;
        }
        ASSERT_GT(below, 1000u);
        // The hold covers samples below to below + hold - 1. At 20 ms that is 960 samples at
        // exactly 1, and the next one is the first to fall. With a hold of 0 the fall begins on
        // sample below itself.
        for (std::size_t n = 0; n < below + hold; ++n) ASSERT_EQ(gains[n], 1.0f) << hold_ms << " @" << n;
        EXPECT_LT(gains[below + hold], 1.0f) << hold_ms;
    }
}

// Dips shorter than the hold keep the gate open; between the close and open
// levels an open gate stays open and a closed one stays closed.
TEST(SimpleExpander, HysteresisAndShortDips) {
    SimpleExpanderSettings s;
    s.threshold_db = -40.0f;   // open 0.01
    s.hysteresis_db = 10.0f;   // close ~0.00316
    s.peak_decay_ms = 0.1f;
    s.hold_ms = 10.0f;         // 480 samples

    {
        SimpleExpander gate(48000.0f);
        gate.configure(s);
        std::vector<float> in;
        for (int k = 0; k < 10; ++k) {
            in.insert(in.end(), 400, 0.1f);
            // 300 silent samples are fewer than the 480 of the hold, and each burst arms the hold
            // again, so the gain must not move in any of the ten rounds.
            in.insert(in.end(), 300, 0.0f);  // shorter than the hold
        }
        for (float g : gains_of(gate, in)) ASSERT_EQ(g, 1.0f);
    }
    {
        SimpleExpander gate(48000.0f);
        gate.configure(s);
        // 0.005 lies between the close level 0.00316 and the open level 0.01. The burst has opened
        // the gate, so this level alone keeps it open long after the hold would have run out.
        const auto gains = gains_of(gate, burst_then(0.1f, 500, 0.005f, 20000));
        EXPECT_EQ(gains.back(), 1.0f);
        EXPECT_TRUE(gate.open);
    }
    {
        SimpleExpander gate(48000.0f);
        gate.configure(s);
        // The same 0.005 without a burst never reaches the open level, so the gate stays closed
        // and its gain falls from the initial 1 to the floor.
        const auto gains = gains_of(gate, std::vector<float>(100000, 0.005f));
        EXPECT_NEAR(gains.back(), gate.floor_gain, 1e-6f);
        EXPECT_FALSE(gate.open);
    }
    {
        // Hysteresis 0: a level just under the threshold closes the gate.
        SimpleExpanderSettings h = s;
        // Without hysteresis both levels are 0.01, so 0.0099 counts as below and the gate closes
        // once the 480-sample hold has passed.
        h.hysteresis_db = 0.0f;
        SimpleExpander gate(48000.0f);
        gate.configure(h);
        EXPECT_EQ(gate.open_level, gate.close_level);
        const auto gains = gains_of(gate, burst_then(0.1f, 500, 0.0099f, 40000));
        EXPECT_LT(gains.back(), 0.01f);
        EXPECT_FALSE(gate.open);
    }
}

TEST(SimpleExpander, AttackReopens) {
    for (const float attack_ms : {0.0f, 5.0f}) {
        SimpleExpander gate(48000.0f);
        SimpleExpanderSettings s;
        s.attack_ms = attack_ms;
        s.hold_ms = 0.0f;
        s.release_ms = 0.0f;  // closes at once
        gate.configure(s);
        // Ten silent samples shut the gate first, because it starts at unity gain; otherwise there
        // would be no attack to measure. Sample 10 is the first loud one.
        const auto gains = gains_of(gate, burst_then(0.0f, 10, 0.5f, 2000));
        EXPECT_EQ(gains[9], gate.floor_gain) << attack_ms;
        if (attack_ms == 0.0f) {
            EXPECT_EQ(gains[10], 1.0f);
        } else {
            EXPECT_LT(gains[10], 0.01f);
            // 5 ms is 240 samples, one time constant, after which the gain should be 1 - 1/e,
            // about 0.632. The first step alone is only about 1/240, hence the limit of 0.01
            // above.
            EXPECT_NEAR(gains[10 + 240], 1.0f - std::exp(-1.0f), 0.01f);
            EXPECT_GT(gains.back(), 0.999f);
        }
    }
}

// Full range fades linearly to exact silence over the release; one dB less
// settles exponentially near its floor and never reaches 0.
TEST(SimpleExpander, FullRangeFadesToSilence) {
    SimpleExpanderSettings s;
    s.hold_ms = 0.0f;
    s.release_ms = 50.0f;  // 2400 samples
    s.peak_decay_ms = 0.1f;

    s.range_db = 120.0f;
    SimpleExpander full(48000.0f);
    full.configure(s);
    auto gains = gains_of(full, burst_then(0.5f, 100, 0.0f, 10000));
    // Finds the first sample whose gain has left 1. The burst holds the gain at 1 to begin with,
    // so start is above 0 and gains[n - 1] in the loop below is valid.
    std::size_t start = 0;
    while (gains[start] == 1.0f) ++start;
    for (std::size_t n = start; n < start + 2300; ++n) {
        ASSERT_NEAR(gains[n - 1] - gains[n], 1.0f / 2400.0f, 1e-6f) << n;
    }
    // After 2391 steps of 1/2400 some gain is left. The check for zero sits a little past 2400
    // steps so that rounding in the repeated subtraction cannot decide it.
    EXPECT_GT(gains[start + 2390], 0.0f);
    EXPECT_EQ(gains[start + 2401], 0.0f);
    EXPECT_EQ(gains.back(), 0.0f);
    float y = 1e-4f;  // under the close level: stays shut
    full.process(std::span<float>(&y, 1));
    EXPECT_EQ(y, 0.0f);

    s.range_db = 119.0f;
    SimpleExpander partial(48000.0f);
    partial.configure(s);
    gains = gains_of(partial, burst_then(0.5f, 100, 0.0f, 100000));
    // The index start carries over from the full-range gate because both share threshold, hold and
    // peak decay and so begin to fall on the same sample. 2400 samples later an exponential
    // release has 1/e of its way left.
    EXPECT_NEAR(gains[start + 2400], 1.0f / std::exp(1.0f), 0.01f);
    EXPECT_NEAR(20.0f * std::log10(gains.back()), -119.0f, 0.01f);
    EXPECT_GT(gains.back(), 0.0f);
}

// Long blocks skip the glide's steps once they settle; one-sample blocks
// take every step. Bursts and gaps of noise open, hold, release and reopen
// the gate at partial and full range, and both give the same bits.
TEST(SimpleExpander, LongBlocksGiveTheOneSampleBlocksBits) {
    for (const float range_db : {40.0f, 120.0f}) {
        SimpleExpanderSettings s;
        s.threshold_db = -30.0f;
        s.hold_ms = 2.0f;
        s.release_ms = 20.0f;
        s.attack_ms = 0.5f;
        s.range_db = range_db;
        // Two gates with equal settings: one advances a sample at a time and serves as the
        // reference for the other.
        SimpleExpander frames(48000.0f), blocks(48000.0f);
        frames.configure(s);
        blocks.configure(s);
        Noise noise;
        std::vector<float> x(40000);
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Two loud stretches of 3000 samples are followed by a quiet one. 3000 samples outlast
            // the hold of 96 and several release times of 960, so the gain has time to settle
            // before the gate reopens.
            const bool loud = (i / 3000) % 3 != 2;
            x[i] = loud ? 0.5f * noise.next() : 1e-4f * noise.next();
        }
        std::vector<float> expected = x;
        for (float& v : expected) frames.process(std::span<float>(&v, 1));
        std::size_t start = 0;
        for (std::size_t k = 0; start < x.size(); ++k) {
            // Block sizes run through 1, 212, 423, 634, 845, 32 and so on, never above 1024, with
            // the last one cut to what is left. Their edges therefore fall at varied points of the
            // fades and holds.
            const std::size_t n = std::min<std::size_t>(x.size() - start, 1 + (k * 211) % 1024);
            blocks.process(std::span(x).subspan(start, n));
            start += n;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Comparing bit patterns tells -0 from +0, which a float comparison would treat as
            // equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(expected[i]))
                << "range " << range_db << " at " << i;
        }
        // Equal output does not prove equal state, so the gain and hold counter that the next
        // block would start from are compared as well.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(blocks.gain), std::bit_cast<std::uint32_t>(frames.gain));
        EXPECT_EQ(blocks.hold_counter, frames.hold_counter);
    }
}

TEST(SimpleExpander, NonFiniteInputIsSilenceToTheDetector) {
    SimpleExpander gate(48000.0f);
    std::vector<float> block(1000, 0.5f);
    // Opens the gate and leaves a known envelope, so the odd samples meet a gate at unity gain and
    // pass through unchanged.
    gate.process(block);
    const float envelope = gate.envelope;
    const float gain = gate.gain;
    std::array<float, 3> odd{kNanF, kInfF, -kInfF};
    gate.process(odd);
    EXPECT_TRUE(std::isnan(odd[0]));
    EXPECT_EQ(odd[1], kInfF);
    EXPECT_EQ(odd[2], -kInfF);
    // Each non-finite sample decays the envelope as a zero would. The product is written as three
    // multiplications from the left to repeat the float rounding of three single steps; a power
    // could differ in the last bit.
    EXPECT_EQ(gate.envelope, envelope * gate.decay_multiplier * gate.decay_multiplier * gate.decay_multiplier);
    EXPECT_EQ(gate.gain, gain);
}

TEST(SimpleExpander, EmptyBlockAndReset) {
    SimpleExpander gate(48000.0f);
    std::vector<float> block = burst_then(0.5f, 100, 0.0f, 3000);
    gate.process(block);
    // A full copy serves as a snapshot: the empty block must leave these fields alone, and reset
    // must keep the configured hold.
    const SimpleExpander before = gate;
    gate.process(std::span<float>());
    EXPECT_EQ(gate.envelope, before.envelope);
    EXPECT_EQ(gate.gain, before.gain);
    EXPECT_EQ(gate.hold_counter, before.hold_counter);
    EXPECT_EQ(gate.open, before.open);

    gate.reset();
    EXPECT_EQ(gate.envelope, 0.0f);
    // Reset returns to the state of a new gate, unity gain while closed, and not to the floor.
    EXPECT_EQ(gate.gain, 1.0f);
    EXPECT_EQ(gate.hold_counter, 0u);
    EXPECT_FALSE(gate.open);
    EXPECT_EQ(gate.hold_samples, before.hold_samples);
}

// Decays end on exact zeros rather than parking on subnormals.
TEST(SimpleExpander, EnvelopeSettlesToZero) {
    SimpleExpander gate(48000.0f);
    // 200000 samples are far more than the decay needs. Multiplying alone could stall on a tiny
    // non-zero value, so the exact zero shows that small envelopes are snapped.
    std::vector<float> block = burst_then(0.5f, 100, 0.0f, 200000);
    gate.process(block);
    EXPECT_EQ(gate.envelope, 0.0f);
}

TEST(SimpleExpander, ProcessDoesNotAllocate) {
    SimpleExpander gate(48000.0f);
    SimpleExpanderSettings s;
    s.range_db = 120.0f;
    gate.configure(s);
    // Sized before counting begins. The fill loop writes up to block samples into it, so no entry
    // of kBlockSizes may exceed 1024.
    std::vector<float> buffer(1024);
    Noise noise;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (const std::size_t block : test_support::kBlockSizes) {
                // Loud and quiet rounds alternate so that the counted calls cover opening and open
                // running as well as the hold and the linear fade.
                const float level = round % 2 == 0 ? 0.5f : 1e-4f;
                for (std::size_t i = 0; i < block; ++i) buffer[i] = level * noise.next();
                gate.process(std::span<float>(buffer.data(), block));
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

// ===========================================================================
// Expander node

using namespace expander_param;
using Values = std::array<double, EXPANDER_PARAMETER_COUNT>;

constexpr float kRate = 48000.0f;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = EXPANDER_DESCRIPTORS[i].default_value;
    return v;
}

// Full-band sidechain and instant ballistics, for reading static curves.
Values plain() {
    // Release and peak decay keep their defaults of 90 ms and 12 ms. Only a falling reduction is
    // instant, so tests that read a settled level must run for many release times.
    Values v = defaults();
    v[LOW_CUT] = 0.0;
    v[ATTACK] = 0.0;
    v[HOLD] = 0.0;
    v[PEAK_RMS_BLEND] = 0.0;
    return v;
}

TEST(Expander, DescriptorTable) {
    ASSERT_EQ(EXPANDER_PARAMETER_COUNT, 16u);
    // The ids are listed in row order and do not rise with it. Since the parameter constants index
    // rows, moving a row or changing its id shows up here.
    const std::uint8_t ids[] = {16, 17, 20, 45, 102, 18, 64, 19, 23, 63, 46, 34, 35, 47, 48, 7};
    for (std::size_t i = 0; i < 16; ++i) {
        const auto& d = EXPANDER_DESCRIPTORS[i];
        EXPECT_EQ(d.id, ids[i]) << d.name;
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        EXPECT_EQ(d.discrete, i == LISTEN) << d.name;
    }
    EXPECT_EQ(EXPANDER_DESCRIPTORS[LISTEN].unit, "boolean");
    EXPECT_EQ(EXPANDER_DESCRIPTORS[HOLD].smoothing_ms, 0.0);
}

TEST(Expander, GainCurve) {
    struct Case {
        const char* what;
        double hysteresis, ratio, knee, max_attenuation, level_db, reduction;
        bool open;
    };
    // Threshold −40, fresh (closed) state, instant ballistics.
    const Case cases[] = {
        {"hard knee, 10 dB under", 4.0, 3.0, 0.0, 96.0, -50.0, 20.0, false},
        {"hard knee, at the corner", 0.0, 3.0, 0.0, 96.0, -40.0, 0.0, true},
        {"hard knee, just under", 0.0, 3.0, 0.0, 96.0, -40.5, 1.0, false},
        {"soft knee, knee bottom", 0.0, 3.0, 6.0, 96.0, -37.0, 0.0, true},
        {"soft knee, at threshold", 0.0, 3.0, 6.0, 96.0, -40.0, 1.5, true},
        {"soft knee, inside", 4.0, 3.0, 6.0, 96.0, -41.0, 2.0 * 16.0 / 12.0, false},
        {"soft knee, knee top", 4.0, 3.0, 6.0, 96.0, -43.0, 6.0, false},
        {"open: measured from the close level", 4.0, 3.0, 6.0, 96.0, -39.0, 0.0, true},
        {"limited by max attenuation", 4.0, 20.0, 0.0, 30.0, -100.0, 30.0, false},
        {"ratio 1", 4.0, 1.0, 6.0, 96.0, -100.0, 0.0, false},
    };
    for (const Case& c : cases) {
        ExpanderGainSettings g;
        g.threshold_db = -40.0;
        g.hysteresis_db = c.hysteresis;
        g.ratio = c.ratio;
        g.knee_db = c.knee;
        g.max_attenuation_db = c.max_attenuation;
        // Coefficients of 1 make the smoothed reduction equal the target after one step, so the
        // curve can be read directly.
        g.attack_coefficient = 1.0;
        g.release_coefficient = 1.0;
        // Each case needs a new state, because one left open would be measured from the close
        // level.
        ExpanderGainState state;
        expander_gain_step(state, c.level_db, g);
        EXPECT_NEAR(state.smoothed_reduction, c.reduction, 1e-12) << c.what;
        EXPECT_EQ(state.open, c.open) << c.what;
    }
}

// Above the threshold the gain computer opens and refers to the close level;
// under the close level it holds its reduction for the hold, then closes.
TEST(Expander, GainHysteresisAndHold) {
    ExpanderGainSettings g;
    g.threshold_db = -40.0;
    g.hysteresis_db = 6.0;
    g.ratio = 2.0;
    g.knee_db = 0.0;
    g.max_attenuation_db = 96.0;
    g.attack_coefficient = 1.0;
    g.release_coefficient = 1.0;
    g.hold_samples = 5;

    ExpanderGainState s;
    expander_gain_step(s, -30.0, g);
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.hold_counter, 5u);
    EXPECT_EQ(s.smoothed_reduction, 0.0);

    // Between the levels while open: no reduction, hold re-armed.
    expander_gain_step(s, -44.0, g);
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.smoothed_reduction, 0.0);

    // Five steps under the close level use up the hold, counting 4, 3, 2, 1, 0. The gate is still
    // open when the counter reaches 0 and closes on the following step.
    for (int n = 0; n < 5; ++n) {
        expander_gain_step(s, -60.0, g);
        ASSERT_TRUE(s.open);
        ASSERT_EQ(s.hold_counter, static_cast<std::uint64_t>(4 - n));
        ASSERT_EQ(s.smoothed_reduction, 0.0);
    }
    expander_gain_step(s, -60.0, g);
    EXPECT_FALSE(s.open);
    // The closing step already measures from the threshold: (2 - 1) * (60 - 40) = 20 dB. Measured
    // from the close level it would be 14.
    EXPECT_EQ(s.smoothed_reduction, 20.0);

    // Closed, between the levels: measured against the threshold.
    expander_gain_step(s, -44.0, g);
    EXPECT_FALSE(s.open);
    EXPECT_EQ(s.smoothed_reduction, 4.0);

    // A hold shortened while counting limits the count.
    ExpanderGainState t;
    g.hold_samples = 100;
    expander_gain_step(t, -30.0, g);
    // The counter stands at 100 here. It is first limited to the new hold of 2 and then counted
    // down by one, which leaves 1.
    g.hold_samples = 2;
    expander_gain_step(t, -60.0, g);
    EXPECT_EQ(t.hold_counter, 1u);
}

TEST(Expander, GainBallistics) {
    ExpanderGainSettings g;
    g.threshold_db = -40.0;
    g.ratio = 2.0;
    g.knee_db = 0.0;
    g.attack_coefficient = 0.5;
    g.release_coefficient = 0.25;
    ExpanderGainState s;
    // The target is (2 - 1) * 20 = 20 dB, and a quarter of the way from 0 gives 5.
    expander_gain_step(s, -60.0, g);  // reduction grows: release coefficient
    EXPECT_EQ(s.smoothed_reduction, 5.0);
    // The target is now 0, and half of the way from 5 gives 2.5. Attack and release refer to the
    // gain, so a shrinking reduction is the attack.
    expander_gain_step(s, -30.0, g);  // opening: attack coefficient
    EXPECT_EQ(s.smoothed_reduction, 2.5);
}

TEST(Expander, ReductionSettlesToZero) {
    ExpanderGainSettings g;
    // With a one percent step the decay is slow enough to pass through very small values. A plain
    // smoothing step stalls when its change rounds away, so reaching exact 0 needs a snap.
    g.attack_coefficient = 0.01;
    ExpanderGainState s;
    s.smoothed_reduction = 30.0;
    for (int n = 0; n < 200000; ++n) expander_gain_step(s, 0.0, g);
    EXPECT_EQ(s.smoothed_reduction, 0.0);
}

TEST(Expander, PrepareDerivedValues) {
    struct Case {
        std::uint8_t choice;
        std::size_t frames;
    };
    // The choice selects a fixed number of frames. At 48 kHz these are 0, 2, 5 and 10 ms.
    const Case cases[] = {{0, 0}, {1, 96}, {2, 240}, {3, 480}};
    for (const Case& c : cases) {
        EXPECT_EQ(lookahead_frames(c.choice), c.frames);
        Values v = defaults();
        v[HOLD] = 10.0;
        Expander node = prepare_expander(kRate, c.choice, v);
        EXPECT_EQ(node.lookahead.frames, c.frames);
        EXPECT_EQ(node.lookahead.buffer.size(), 4 * c.frames);
        // The 10 ms hold is 480 samples, and the lookahead is added to it: choice 2 gives 240 +
        // 480 = 720.
        EXPECT_EQ(node.gain.hold_samples, c.frames + 480);
        EXPECT_EQ(node.gain.threshold_db, -40.0);
        // Exact comparison works only while this expression is evaluated in the same form as in
        // the node; a rearranged but equal formula may differ in the last bit.
        EXPECT_EQ(node.gain.release_coefficient, 1.0 - std::exp(-1000.0 / (90.0 * 48000.0)));
        EXPECT_EQ(node.peak_decay_multiplier, std::exp(-1000.0 / (12.0 * 48000.0)));
    }
    Values v = defaults();
    v[ATTACK] = 0.0;
    const Expander node = prepare_expander(kRate, 0, v);
    EXPECT_EQ(node.gain.attack_coefficient, 1.0);
    // Preparing puts the filters straight at their targets, unlike an update, which glides. By
    // default the low cut is on and the high cut is off.
    EXPECT_EQ(node.sidechain.low_cut.enable, 1.0);
    EXPECT_EQ(node.sidechain.high_cut.enable, 0.0);
}

// Ratio 1 passes every frame through, delayed by exactly the lookahead; the
// listened sidechain comes out with the same delay.
TEST(Expander, LookaheadDelaysExactly) {
    for (const std::uint8_t choice : {0, 1, 2, 3}) {
        const std::size_t delay = lookahead_frames(choice);
        Values unity = defaults();
        unity[RATIO] = 1.0;
        Values listen = defaults();
        listen[LISTEN] = 1.0;
        Expander node = prepare_expander(kRate, choice, unity);
        Expander listener = prepare_expander(kRate, choice, listen);
        // Same settings as the listener but without lookahead, so it yields the sidechain
        // undelayed. Shifting its output by the delay gives what the listener must play.
        Expander reference = prepare_expander(kRate, 0, listen);

        Noise noise;
        std::vector<std::array<float, 2>> in, out, heard, side;
        for (int n = 0; n < 3000; ++n) {
            const float l = noise.next(), r = 0.5f * noise.next();
            in.push_back({l, r});
            const auto [ol, orr] = process_expander(node, l, r);
            out.push_back({ol, orr});
            const auto [hl, hr] = process_expander(listener, l, r);
            heard.push_back({hl, hr});
            const auto [sl, sr] = process_expander(reference, l, r);
            side.push_back({sl, sr});
        }
        for (std::size_t n = 0; n < in.size(); ++n) {
            const std::array<float, 2> zero{0.0f, 0.0f};
            // Until the delay line has filled, the output is exact zeros; from frame delay on, it
            // is the input of delay frames earlier.
            const auto& want = n < delay ? zero : in[n - delay];
            ASSERT_TRUE(bits_equal(out[n][0], want[0]) && bits_equal(out[n][1], want[1]))
                << int(choice) << " @" << n;
            const auto& want_side = n < delay ? zero : side[n - delay];
            ASSERT_TRUE(bits_equal(heard[n][0], want_side[0]) && bits_equal(heard[n][1], want_side[1]))
                << int(choice) << " @" << n;
        }
    }
}

// The hold counts the lookahead too, so the gate cannot close on the tail of
// a note that is still in the delay line.
TEST(Expander, HoldCoversLookahead) {
    Values v = plain();
    // A short peak decay leaves the hold, which is the 240 lookahead frames alone, to carry the
    // tail.
    v[PEAK_DECAY] = 0.5;
    v[KNEE] = 0.0;  // no reduction at all while open
    Expander node = prepare_expander(kRate, 2, v);
    ASSERT_EQ(node.gain.hold_samples, 240u);
    Noise noise;
    std::vector<float> in, out;
    for (int n = 0; n < 6000; ++n) {
        const float x = n < 2000 ? 0.5f * noise.next() : 1e-4f;
        in.push_back(x);
        out.push_back(process_expander(node, x, x).first);
    }
    // The last loud frame enters at 1999 and leaves at 2239. Unity gain over the whole range shows
    // that the gate opened before the first frame came out and did not close before the last one
    // had.
    for (std::size_t n = 240; n < 2000 + 240; ++n) ASSERT_EQ(out[n], in[n - 240]) << n;
    EXPECT_LT(out.back(), 0.5f * 1e-4f);
}

// With dry/wet 0 and listening off the node returns the delayed input bit
// for bit, however deep the reduction.
TEST(Expander, DryWetZeroIsDelayedInput) {
    for (const std::uint8_t choice : {0, 2}) {
        Values v = defaults();
        v[DRY_WET] = 0.0;
        v[RATIO] = 20.0;
        v[MAX_ATTENUATION] = 96.0;
        // Noise under 0.01 is at least 40 dB below this threshold, so at ratio 20 the wanted
        // reduction far exceeds the 96 dB limit.
        v[THRESHOLD] = 0.0;
        Expander node = prepare_expander(kRate, choice, v);
        const std::size_t delay = lookahead_frames(choice);
        Noise noise;
        std::vector<float> in;
        for (std::size_t n = 0; n < 2000; ++n) {
            const float x = 0.01f * noise.next();
            in.push_back(x);
            const auto [l, r] = process_expander(node, x, -x);
            const float want_l = n < delay ? 0.0f : in[n - delay];
            // The right input is the left negated, so swapped channels would fail. The frames
            // before the delay are filled must be +0, which a bit comparison tells from -0.
            const float want_r = n < delay ? 0.0f : -in[n - delay];
            ASSERT_TRUE(bits_equal(l, want_l) && bits_equal(r, want_r)) << n;
        }
        // Proves that the detector was reducing all the while; without it the test could pass with
        // an idle gain computer.
        EXPECT_GT(node.linked.smoothed_reduction, 20.0);
    }
}

// A steady level far below the threshold is reduced by the expansion, capped
// by the maximum attenuation.
TEST(Expander, SteadyReduction) {
    struct Case {
        double ratio, max_attenuation, reduction;
    };
    // Level −60 dBFS, threshold −40, hard knee.
    const Case cases[] = {{2.0, 96.0, 20.0}, {3.0, 96.0, 40.0}, {20.0, 30.0, 30.0}, {1.0, 30.0, 0.0}};
    for (const Case& c : cases) {
        Values v = plain();
        v[KNEE] = 0.0;
        v[RATIO] = c.ratio;
        v[MAX_ATTENUATION] = c.max_attenuation;
        Expander node = prepare_expander(kRate, 0, v);
        float out = 0.0f;
        // The constant input reaches the detector only because plain() turns the low cut off.
        // 96000 frames are 2 s, about 22 release times, enough to settle within 0.001 dB.
        for (int n = 0; n < 96000; ++n) out = process_expander(node, 1e-3f, 1e-3f).first;
        EXPECT_NEAR(20.0 * std::log10(out / 1e-3), -c.reduction, 1e-3) << c.ratio;
    }
}

// Left loud, right quiet: linked, the right follows the open left; unlinked,
// the right is reduced on its own.
TEST(Expander, StereoLink) {
    for (const double link : {0.0, 0.5, 1.0}) {
        Values v = plain();
        v[KNEE] = 0.0;
        v[RATIO] = 2.0;
        v[STEREO_LINK] = link;
        Expander node = prepare_expander(kRate, 0, v);
        std::pair<float, float> out;
        for (int n = 0; n < 48000; ++n) out = process_expander(node, 0.1f, 1e-3f);
        EXPECT_NEAR(out.first, 0.1f, 1e-6f) << link;
        // Right alone would be reduced by 20 dB.
        EXPECT_NEAR(20.0 * std::log10(out.second / 1e-3), -20.0 * (1.0 - link), 1e-3) << link;
    }
}

TEST(Expander, DetectorPeakDecayAndFloor) {
    Values v = plain();
    Expander node = prepare_expander(kRate, 0, v);
    process_expander(node, 1.0f, 0.0f);
    // The peak rises to the sample's level within one frame; only its fall is timed.
    EXPECT_EQ(node.peak[0], 1.0);
    EXPECT_EQ(node.peak[1], 0.0);
    double expected = 1.0;
    int frames = 1;
    while (node.peak[0] != 0.0) {
        process_expander(node, 0.0f, 0.0f);
        // Decayed alongside the node, and once more on the frame where the peak drops to zero. The
        // two checks after the loop thus bracket the snap: the last expected value is under 1e-12
        // and the one before it is above.
        expected *= node.peak_decay_multiplier;
        ++frames;
        if (node.peak[0] != 0.0) {
            ASSERT_NEAR(node.peak[0], expected, 1e-12 * expected + 1e-300);
        }
        ASSERT_LT(frames, 100000);
    }
    EXPECT_LT(expected, 1e-12);
    EXPECT_GT(expected / node.peak_decay_multiplier, 1e-12);

    // Blend 1 reads the RMS: a 0.02 pulse on every fourth frame has an RMS
    // of 0.01 (-40 dBFS) while its peak stays near 0.02.
    v[PEAK_RMS_BLEND] = 1.0;
    v[THRESHOLD] = -20.0;
    v[RATIO] = 2.0;
    v[KNEE] = 0.0;
    Expander rms = prepare_expander(kRate, 0, v);
    for (int n = 0; n < 48000; ++n) {
        const float x = n % 4 == 0 ? 0.02f : 0.0f;
        process_expander(rms, x, x);
    }
    // The RMS is sqrt(0.02^2 / 4) = 0.01, or -40 dB, 20 dB under the threshold. Reading the peak
    // of about -34 dB instead would give only some 14 dB.
    EXPECT_NEAR(rms.left.smoothed_reduction, 20.0, 0.05);
}

// Listening crossfades to the filtered sidechain over about 4 ms; a node
// prepared or reset with listening on hears the sidechain from frame one.
TEST(Expander, ListenToSidechain) {
    Values v = defaults();
    v[LOW_CUT] = 200.0;
    v[HIGH_CUT] = 3000.0;
    Values on = v;
    on[LISTEN] = 1.0;
    Expander listening = prepare_expander(kRate, 0, on);
    Expander switched = prepare_expander(kRate, 0, v);
    // A separate filter pair with the same cuts predicts the sidechain. It keeps its own state, so
    // it must see the same frames as the node it is compared with.
    CutFilterPair side(48000.0);
    side.set(200.0, 3000.0, false);
    const auto sidechain = [&](float x) {
        const StereoFrame s = side.process(StereoFrame{x, -x});
        return std::pair<float, float>{static_cast<float>(s.left), static_cast<float>(s.right)};
    };

    Noise noise;
    for (int n = 0; n < 500; ++n) {
        const float x = noise.next();
        // Called once per frame and stored, since every call advances the filters; a second call
        // for the second comparison would put them a frame ahead.
        const auto want = sidechain(x);
        ASSERT_EQ(process_expander(listening, x, -x), want) << n;
        ASSERT_NE(process_expander(switched, x, -x), want) << n;
    }

    update_expander(switched, on);
    EXPECT_EQ(switched.listen.target, 1.0);
    for (int n = 0; n < 192; ++n) process_expander(switched, noise.next(), 0.0f);
    // 192 frames are 4 ms, one time constant of the glide. The 9600 frames that follow are 50
    // more, which leaves nothing measurable.
    EXPECT_NEAR(switched.listen.current, 1.0 - std::exp(-1.0), 1e-6);
    for (int n = 0; n < 9600; ++n) process_expander(switched, noise.next(), 0.0f);
    EXPECT_GT(switched.listen.current, 1.0 - 1e-12);

    // A non-finite listen value leaves the target alone.
    Values nan = on;
    nan[LISTEN] = std::numeric_limits<double>::quiet_NaN();
    update_expander(switched, nan);
    EXPECT_EQ(switched.listen.target, 1.0);

    // Reset snaps the listen amount and clears the filters.
    reset_expander(switched);
    EXPECT_EQ(switched.listen.current, 1.0);
    // Setting the pair again restarts it from cleared filters, to match the node that has just
    // been reset. Without this the pair would still hold the history of the first 500 frames.
    side.set(200.0, 3000.0, false);
    for (int n = 0; n < 100; ++n) {
        const float x = noise.next();
        ASSERT_EQ(process_expander(switched, x, -x), sidechain(x)) << n;
    }
}

TEST(Expander, UpdateAppliesOnlyChanges) {
    Values v = defaults();
    Expander node = prepare_expander(kRate, 2, v);
    Noise noise;
    for (int n = 0; n < 1000; ++n) process_expander(node, noise.next(), noise.next());

    // Identical values: nothing at all happens (marks survive).
    node.gain.threshold_db = 123.0;
    node.gain.attack_coefficient = 0.123;
    update_expander(node, v);
    EXPECT_EQ(node.gain.threshold_db, 123.0);
    EXPECT_EQ(node.gain.attack_coefficient, 0.123);

    // A change copies the levels but redesigns only what changed.
    const Expander before = node;
    Values w = v;
    w[HOLD] = 100.0;
    w[THRESHOLD] = -60.0;
    update_expander(node, w);
    EXPECT_EQ(node.gain.threshold_db, -60.0);
    EXPECT_EQ(node.gain.attack_coefficient, 0.123);
    // The 240 lookahead frames are kept and 100 ms adds 4800, giving 5040 in all.
    EXPECT_EQ(node.gain.hold_samples, 240u + 4800u);
    EXPECT_EQ(node.parameters, w);
    EXPECT_EQ(node.peak, before.peak);
    EXPECT_EQ(node.linked.smoothed_reduction, before.linked.smoothed_reduction);
    EXPECT_EQ(node.lookahead.buffer, before.lookahead.buffer);
    EXPECT_EQ(node.lookahead.write_index, before.lookahead.write_index);
    EXPECT_EQ(node.sidechain.low_cut.coefficient_target, before.sidechain.low_cut.coefficient_target);

    // New cut frequencies glide in rather than snap.
    w[HIGH_CUT] = 5000.0;
    update_expander(node, w);
    // Only the target moves in update_expander; the enable amount itself advances later, as frames
    // are processed.
    EXPECT_EQ(node.sidechain.high_cut.enable_target, 1.0);
    EXPECT_EQ(node.sidechain.high_cut.enable, 0.0);
}

TEST(Expander, ResetClearsStateKeepsSettings) {
    Values v = defaults();
    v[HIGH_CUT] = 4000.0;
    Expander node = prepare_expander(kRate, 1, v);
    Values w = v;
    w[LOW_CUT] = 300.0;
    // Changing the low cut after preparation starts a glide, so the reset below has a target to
    // snap to as well as state to clear.
    update_expander(node, w);
    Noise noise;
    for (int n = 0; n < 300; ++n) process_expander(node, noise.next(), noise.next());
    const Expander before = node;

    reset_expander(node);
    for (const ExpanderGainState* g : {&node.left, &node.right, &node.linked}) {
        EXPECT_EQ(g->hold_counter, 0u);
        EXPECT_EQ(g->target_reduction, 0.0);
        EXPECT_EQ(g->smoothed_reduction, 0.0);
        EXPECT_FALSE(g->open);
    }
    EXPECT_EQ(node.peak, (std::array<double, 2>{}));
    EXPECT_EQ(node.mean_square, (std::array<double, 2>{}));
    EXPECT_EQ(node.lookahead.write_index, 0u);
    for (float x : node.lookahead.buffer) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(node.sidechain.low_cut.coefficient, node.sidechain.low_cut.coefficient_target);
    EXPECT_EQ(node.sidechain.low_cut.state_left, 0.0);
    EXPECT_EQ(node.sidechain.high_cut.state_right, 0.0);
    EXPECT_EQ(node.sidechain.high_cut.enable, 1.0);
    EXPECT_EQ(node.gain.hold_samples, before.gain.hold_samples);
    EXPECT_EQ(node.parameters, w);

    // After a reset the node runs like a freshly prepared one.
    Expander fresh = prepare_expander(kRate, 1, w);
    for (int n = 0; n < 500; ++n) {
        const float l = noise.next(), r = noise.next();
        ASSERT_EQ(process_expander(node, l, r), process_expander(fresh, l, r)) << n;
    }
}

// Noise whose level sweeps from -100 dB to +3 dB and back in a cycle, with
// the right channel a third of a cycle behind, so the detectors cross every
// threshold, knee and attenuation limit in both directions, opening and
// closing the stereo pair at different times.
std::pair<float, float> level_sweep(Noise& noise, int n) {
    const auto level = [](int m) {
        // A triangle over 24000 frames: t goes from 0 to 1 in the first half and back in the
        // second. Frame 6000 has t = 0.5 and a level of -48.5 dB.
        const int phase = m % 24000;
        const double t = static_cast<double>(phase < 12000 ? phase : 24000 - phase) / 12000.0;
        return static_cast<float>(std::pow(10.0, (-100.0 + 103.0 * t) / 20.0));
    };
    // Braced initialisation evaluates from left to right, so the left channel always takes the
    // first noise value. Passing the two calls as plain function arguments would leave that order
    // open and could change the pinned digests.
    return {level(n) * noise.next(), level(n + 8000) * noise.next()};
}

// Output bits of the frame call over the level sweep, for settings that
// take each branch of the gain computer. They pin any restructuring of the
// detector and gain computers for speed.
TEST(Expander, OutputBitsArePinned) {
    struct Case {
        const char* what;
        std::uint8_t lookahead;
        // Pairs of row and value laid over the defaults, so a changed default alters the digest of
        // each case that doesn't override that row.
        std::vector<std::pair<std::size_t, double>> changes;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"defaults", 0, {}, 0xb36992f440a64d44ull},
        {"hard knee, no hysteresis, instant attack", 0, {{KNEE, 0.0}, {HYSTERESIS, 0.0}, {ATTACK, 0.0}}, 0x75570e1aab8f0abdull},
        {"ratio 1", 0, {{RATIO, 1.0}}, 0xb0db0eee54da3707ull},
        {"steep, capped, peak detector, unlinked", 0,
         {{RATIO, 20.0}, {MAX_ATTENUATION, 12.0}, {THRESHOLD, -20.0}, {PEAK_RMS_BLEND, 0.0}, {STEREO_LINK, 0.0}}, 0x3c5307f924af88e6ull},
        {"lookahead, RMS, high cut, half wet", 2,
         {{PEAK_RMS_BLEND, 1.0}, {HIGH_CUT, 5000.0}, {DRY_WET, 0.5}, {KNEE, 24.0}, {THRESHOLD, -70.0}}, 0xf9038f646a7b15c6ull},
    };
    for (const Case& c : cases) {
        Values v = defaults();
        for (const auto& [row, value] : c.changes) v[row] = value;
        Expander node = prepare_expander(kRate, c.lookahead, v);
        Noise noise;
        test_support::BitsDigest digest;
        // 60000 frames are two and a half sweep cycles, so levels pass each threshold both rising
        // and falling.
        for (int n = 0; n < 60000; ++n) {
            const auto [l, r] = level_sweep(noise, n);
            const auto [yl, yr] = process_expander(node, l, r);
            digest.add(yl);
            digest.add(yr);
            // Mixing in the reductions now and then catches a change in the gain computers that
            // the mixed output might hide. The order of the adds is part of the digest.
            if (n % 97 == 0) {
                digest.add(static_cast<float>(node.left.target_reduction));
                digest.add(static_cast<float>(node.linked.smoothed_reduction));
            }
        }
        // On a mismatch the message shows the new digest in hex, in the form the table uses.
        EXPECT_EQ(digest.value(), c.digest) << c.what << std::hex << " 0x" << digest.value();
    }
}

// The mono block form against the mono frame call over the level sweep, in
// blocks that straddle its chunks, with values moved between blocks so the
// cut filters and the listen amount glide (taking the per-frame paths).
TEST(Expander, MonoBlockGivesTheMonoFrameBits) {
    struct Case {
        const char* what;
        std::uint8_t lookahead;
        std::vector<std::pair<std::size_t, double>> changes;
        // Applied after the first round only. The second round therefore glides towards these
        // values, and the third glides back to the starting ones.
        std::vector<std::pair<std::size_t, double>> moves;
    };
    const Case cases[] = {
        {"defaults", 0, {}, {{THRESHOLD, -30.0}}},
        {"listen glides in and part way", 0, {{HIGH_CUT, 3000.0}}, {{LISTEN, 0.5}, {DRY_WET, 0.6}}},
        {"lookahead, RMS, cut filters glide", 1, {{PEAK_RMS_BLEND, 1.0}, {KNEE, 24.0}},
         {{LOW_CUT, 150.0}, {HIGH_CUT, 4000.0}, {STEREO_LINK, 0.3}}},
        {"dry, hard knee", 3, {{DRY_WET, 0.0}, {KNEE, 0.0}, {ATTACK, 0.0}}, {{LISTEN, 1.0}}},
    };
    // The sizes lie just under, at and just over 64, then well beyond it, with a tiny block before
    // the largest.
    constexpr std::size_t kBlocks[] = {1, 63, 64, 65, 200, 256, 7, 1024};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values v = defaults();
        for (const auto& [row, value] : c.changes) v[row] = value;
        Expander frames = prepare_expander(kRate, c.lookahead, v);
        // The block form with its AVX2 pass and without.
        std::array<Expander, 2> widths{frames, frames};
        widths[0].wide_passes = false;
        widths[1].wide_passes = true;
        // Without AVX2 only the first copy is run. The second still receives the updates but is
        // never compared.
        const std::size_t forms = cpu_has_avx2() ? 2 : 1;
        Noise noise;
        int n = 0;
        for (int round = 0; round < 3; ++round) {
            for (const std::size_t size : kBlocks) {
                std::vector<float> x(size);
                // Stepping by 37 speeds the sweep up to a full cycle in about 650 samples, so that
                // even these short rounds open and close the gate. Both channels are drawn and the
                // right one is dropped.
                for (float& s : x) s = level_sweep(noise, n += 37).first;
                std::vector<float> want(size);
                // The reference advances one whole block before either form runs, so its state is
                // the right one to compare with after each of them.
                for (std::size_t i = 0; i < size; ++i) want[i] = process_expander_mono(frames, x[i]);
                for (std::size_t f = 0; f < forms; ++f) {
                    SCOPED_TRACE(f);
                    Expander& blocks = widths[f];
                    std::vector<float> y = x;
                    process_expander_mono_block(blocks, y);
                    for (std::size_t i = 0; i < size; ++i) {
                        ASSERT_TRUE(bits_equal(y[i], want[i])) << size << " frame " << i;
                    }
                    ASSERT_TRUE(bits_equal(blocks.left.smoothed_reduction, frames.left.smoothed_reduction));
                    ASSERT_EQ(blocks.left.hold_counter, frames.left.hold_counter);
                    ASSERT_EQ(blocks.peak, frames.peak);
                    ASSERT_EQ(blocks.mean_square, frames.mean_square);
                    // The right-hand filter states must also match, so that the block form leaves
                    // the node as the mono frame call would.
                    ASSERT_EQ(blocks.sidechain.high_cut.state_right, frames.sidechain.high_cut.state_right);
                    ASSERT_EQ(blocks.sidechain.low_cut.state_right, frames.sidechain.low_cut.state_right);
                    ASSERT_EQ(blocks.lookahead.buffer, frames.lookahead.buffer);
                    ASSERT_TRUE(bits_equal(blocks.listen.current, frames.listen.current));
                }
            }
            Values w = v;
            if (round == 0) {
                for (const auto& [row, value] : c.moves) w[row] = value;
            }
            update_expander(frames, w);
            // The reference and both copies get the same values at the same block edge; otherwise
            // their glides would start apart.
            for (Expander& blocks : widths) update_expander(blocks, w);
        }
    }
}

// The stereo block form against the frame call, the channels' levels apart
// so that each computer opens and closes on its own, in uneven blocks.
TEST(Expander, StereoBlockGivesTheFrameBits) {
    for (const std::uint8_t lookahead : {std::uint8_t{0}, std::uint8_t{1}}) {
        Values v = defaults();
        // A partial link makes the output depend on the left, right and linked computers together,
        // so an error in any one can reach the samples.
        v[STEREO_LINK] = 0.4;
        Expander frames = prepare_expander(kRate, lookahead, v);
        Expander blocks = frames;
        Noise noise;
        int n = 0;
        for (const std::size_t size : {1, 63, 64, 65, 200, 256, 7, 1024, 1024, 1024}) {
            std::vector<float> l(size), r(size), want_l(size), want_r(size);
            for (std::size_t i = 0; i < size; ++i) std::tie(l[i], r[i]) = level_sweep(noise, n += 37);
            // The reference runs before the block call, which overwrites l and r in place.
            for (std::size_t i = 0; i < size; ++i) std::tie(want_l[i], want_r[i]) = process_expander(frames, l[i], r[i]);
            process_expander_block(blocks, l.data(), r.data(), size);
            for (std::size_t i = 0; i < size; ++i) {
                ASSERT_TRUE(bits_equal(l[i], want_l[i]) && bits_equal(r[i], want_r[i])) << size << " frame " << i;
            }
            for (const auto& [a, b] : {std::pair{&blocks.left, &frames.left}, std::pair{&blocks.right, &frames.right},
                                       std::pair{&blocks.linked, &frames.linked}}) {
                // Each computer's state is compared after every block, so a drift is caught at the
                // size that caused it.
                ASSERT_TRUE(bits_equal(a->smoothed_reduction, b->smoothed_reduction));
                ASSERT_EQ(a->hold_counter, b->hold_counter);
            }
        }
    }
}

TEST(Expander, ProcessDoesNotAllocate) {
    // The shortest and the longest lookahead, with both cut filters switched on by the parameters
    // below.
    for (const std::uint8_t choice : {0, 3}) {
        Values v = defaults();
        v[HIGH_CUT] = 6000.0;
        Expander node = prepare_expander(kRate, choice, v);
        Noise noise;
        // The node, with its delay buffer, already exists at this point, so only the processing
        // calls are counted.
        const std::size_t count = test_support::allocations_in([&] {
            for (int round = 0; round < 4; ++round) {
                for (const std::size_t block : test_support::kBlockSizes) {
                    const float level = round % 2 == 0 ? 0.5f : 1e-4f;
                    for (std::size_t i = 0; i < block; ++i)
                        process_expander(node, level * noise.next(), level * noise.next());
                }
            }
        });
        EXPECT_EQ(count, 0u) << int(choice);
    }
}

}  // namespace
}  // namespace fx_core::gate_test
