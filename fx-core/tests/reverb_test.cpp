/*
 * Checks a plate reverb at three levels: the storage layout for a rate, the state the setters
 * leave behind, and the samples that come out. The signal cases create a reverb, apply levels,
 * diffusion and wet settings, then feed it a known input by frame or by block; several read its
 * state between frames. Output is held against a second reverb driven alike, stored digests, or a
 * double-precision model of the recurrence. A diffusion set before the first frame acts at once
 * and a later one glides, so the order of setting and processing matters.
 */
#include "fx_core/reverb.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::reverb_test {
namespace {

using test_support::noise;

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();

// Sums the frames of all the lines in a layout. The output allpasses are given as one pair of
// lengths but each channel has its own pair, so they count twice: at 48 kHz that is 2 * (677 +
// 913) = 3180 of the 28347 frames.
std::uint64_t total_frames(const DattorroLayout& l) {
    std::uint64_t sum = l.predelay.frames;
    for (std::size_t k = 0; k < 4; ++k) sum += l.input_allpasses[k].frames + l.tank_allpasses[k].frames + l.tank_lines[k].frames;
    return sum + 2 * (l.output_allpasses[0] + l.output_allpasses[1]);
}

TEST(ReverbLayout, At48k) {
    const DattorroLayout l = *reverb_layout(48000.0f);
    EXPECT_EQ(l.predelay, (HistoryLineLayout{12672, 4 * 12672}));
    const std::uint64_t input[4] = {147, 112, 384, 282};
    const std::uint64_t bases[4] = {142, 107, 379, 277};
    const std::uint64_t tank[4] = {672, 4453, 1800, 3720};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(l.input_allpasses[k], (HistoryLineLayout{input[k], 4 * input[k]}));
        // A tank allpass is read from its base up to base + excursion frames back, here 142 to
        // 146, so a line of 147 frames holds the deepest read.
        EXPECT_EQ(l.tank_allpass_bases[k], bases[k]);
        EXPECT_EQ(l.tank_allpasses[k].frames, input[k]);  // base + E + 1
        EXPECT_EQ(l.tank_lines[k], (HistoryLineLayout{tank[k], 4 * tank[k]}));
        EXPECT_EQ(l.oscillator_increments[k], (std::array{5.3e-4f, 8.9e-4f, 1.01e-3f, 1.21e-3f})[k]);
    }
    EXPECT_EQ(l.output_allpasses[0], 677u);
    EXPECT_EQ(l.output_allpasses[1], 913u);
    EXPECT_EQ(l.excursion, 4u);
    EXPECT_EQ(l.sample_rate, 48000.0f);
    EXPECT_EQ(total_frames(l), 28347u);
    // 28347 frames of 4 bytes make 113388 bytes. The 17 agrees with the number of lines: one
    // predelay, four each of input allpasses, tank allpasses and tank lines, and two output
    // allpasses per channel.
    EXPECT_EQ(l.size, (StorageSize{113388, 17}));
    EXPECT_EQ(reverb_storage_bytes(48000.0f), 113388u);
}

// Lengths and excursion shrink with the rate, while rates outside 8000 to 384000 Hz are clamped to
// the nearer end instead of being refused. A NaN rate gives the same size as 48 kHz.
TEST(ReverbLayout, OtherRates) {
    const DattorroLayout l44 = *reverb_layout(44100.0f);
    EXPECT_EQ(l44.predelay.frames, 11642u);
    EXPECT_EQ(l44.tank_lines[0].frames, 617u);
    EXPECT_EQ(l44.tank_lines[1].frames, 4091u);
    EXPECT_EQ(l44.tank_lines[2].frames, 1654u);
    EXPECT_EQ(l44.tank_lines[3].frames, 3418u);
    EXPECT_EQ(l44.size, (StorageSize{104176, 17}));
    EXPECT_EQ(total_frames(l44) * 4, l44.size.bytes);

    const DattorroLayout l8 = *reverb_layout(8000.0f);
    EXPECT_EQ(l8.excursion, 1u);
    EXPECT_EQ(l8.tank_allpass_bases, (std::array<std::uint64_t, 4>{24, 18, 63, 46}));
    EXPECT_EQ(l8.tank_allpasses[0].frames, 26u);

    // The oscillators run at the same frequencies at every rate.
    for (std::size_t k = 0; k < 4; ++k) {
        // An increment is in radians per frame, so multiplying by the rate gives radians per
        // second: 5.3e-4 * 48000 = 25.44, about 4 Hz.
        EXPECT_NEAR(l8.oscillator_increments[k] * 8000.0f, l44.oscillator_increments[k] * 44100.0f, 1e-3f);
    }

    const DattorroLayout huge = *reverb_layout(1e6f);
    EXPECT_EQ(huge.sample_rate, 384000.0f);
    EXPECT_EQ(huge.size, reverb_layout(384000.0f)->size);
    EXPECT_EQ(reverb_layout(kNanF)->size, (StorageSize{113388, 17}));
    EXPECT_EQ(reverb_layout(100.0f)->sample_rate, 8000.0f);
}

// Coefficient c of a one-pole lowpass y += c * (x - y). It grows with the cutoff: at 48 kHz,
// 1509.5 Hz gives about 0.179 and 11000 Hz about 0.763.
float cutoff_coefficient(float hz, float rate) {
    return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * hz / rate);
}

TEST(DattorroReverb, LevelsAreClamped) {
    DattorroReverb rv = DattorroReverb::create(48000.0f);
    // Damping maps to a cutoff of 1500 + (1 - damping) * 9500 Hz, so 7200 Hz before any setter has
    // run means a default damping of 0.4.
    EXPECT_NEAR(rv.damping_coefficient, cutoff_coefficient(7200.0f, 48000.0f), 1e-6f);

    struct Case {
        float damping;
        float stored;
        float cutoff_hz;
    };
    // The upper limit 0.999 gives 1500 + 0.001 * 9500 = 1509.5 Hz. The rows run in order on one
    // reverb: the NaN row finds the 0 left by the -1 row and passes when the NaN is ignored, so it
    // would expect another stored value if it were moved.
    const Case cases[] = {{0.0f, 0.0f, 11000.0f}, {0.999f, 0.999f, 1509.5f}, {2.0f, 0.999f, 1509.5f},
                          {-1.0f, 0.0f, 11000.0f}, {kNanF, 0.0f, 11000.0f}};
    for (const Case& c : cases) {
        rv.set_damping(c.damping);
        EXPECT_EQ(rv.damping, c.stored);
        EXPECT_NEAR(rv.damping_coefficient, cutoff_coefficient(c.cutoff_hz, 48000.0f), 1e-6f) << c.damping;
    }

    // The arguments are decay, damping, mix and predelay in milliseconds. All but the damping lie
    // outside their range and must stop at its nearer end.
    rv.set_levels(5.0f, 0.5f, -1.0f, 250.0f);
    EXPECT_EQ(rv.decay, 0.999f);
    EXPECT_EQ(rv.damping, 0.5f);
    EXPECT_EQ(rv.mix, 0.0f);
    EXPECT_EQ(rv.predelay_ms, 200.0f);
    // A NaN leaves its setting as it was, so the four values checked above must survive this call.
    rv.set_levels(kNanF, kNanF, kNanF, kNanF);
    EXPECT_EQ(rv.decay, 0.999f);
    EXPECT_EQ(rv.damping, 0.5f);
    EXPECT_EQ(rv.mix, 0.0f);
    EXPECT_EQ(rv.predelay_ms, 200.0f);
}

// Until a frame has run, a new diffusion goes straight into the current value. Afterwards only the
// target moves and the current value glides towards it, and a reset ends the glide by putting the
// current value on the target.
TEST(DattorroReverb, DiffusionSnapsUntilTheFirstFrame) {
    DattorroReverb rv = DattorroReverb::create(48000.0f);
    rv.set_diffusion(0.25f, 3.0f);
    EXPECT_EQ(rv.input_diffusion_current, 0.25f);
    EXPECT_EQ(rv.tank_diffusion_current, 1.0f);
    rv.process(0.0f, 0.0f);
    // Each argument is judged on its own: the NaN keeps the tank target at 1 while the input
    // target still moves.
    rv.set_diffusion(0.75f, kNanF);
    EXPECT_EQ(rv.input_diffusion_target, 0.75f);
    EXPECT_EQ(rv.tank_diffusion_target, 1.0f);
    rv.process(0.0f, 0.0f);
    // One frame of glide must leave 0.25, yet cover less than 0.01 of the 0.5 there is to go.
    EXPECT_GT(rv.input_diffusion_current, 0.25f);
    EXPECT_LT(rv.input_diffusion_current, 0.26f);
    rv.reset();
    EXPECT_EQ(rv.input_diffusion_current, 0.75f);
}

// With decay 0 and no input diffusion, the tank sees only the input: a pure
// delay of predelay + 147 + 112 + 384 + 282 frames into lines 0 and 2.
TEST(DattorroReverb, PredelayAndDiffusersAsPureDelays) {
    struct Case {
        float predelay_ms;
        std::uint64_t delay;
    };
    // Without predelay the delay is 147 + 112 + 384 + 282 = 925 frames. 1 ms adds 48, and 250 ms
    // is clamped to 200 ms, which adds 9600.
    const Case cases[] = {{0.0f, 925}, {1.0f, 973}, {250.0f, 925 + 9600}};
    for (const Case& c : cases) {
        DattorroReverb rv = DattorroReverb::create(48000.0f);
        rv.set_levels(0.0f, 0.4f, 0.3f, c.predelay_ms);
        // At gain 0 an allpass puts out just the sample from one line length ago, which turns the
        // input diffusers into plain delays. The tank diffusion has no effect on the lines here,
        // because decay 0 cancels the feedback.
        rv.set_diffusion(0.0f, 1.0f);
        // One frame more than the delay, so the frame that writes the impulse into the tank is the
        // last one run and nothing overwrites it.
        const std::uint64_t frames = c.delay + 1;
        // The tank is fed the mean of both channels, (0.75 + 1.25) / 2 = 1, so the impulse arrives
        // as exactly 1.
        for (std::uint64_t n = 0; n < frames; ++n) rv.process(n == 0 ? 0.75f : 0.0f, n == 0 ? 1.25f : 0.0f);
        for (std::size_t k = 0; k < 4; ++k) {
            const std::vector<float>& line = rv.tank_lines[k];
            for (std::size_t slot = 0; slot < line.size(); ++slot) {
                const bool hit = (k == 0 || k == 2) && slot == c.delay % line.size();
                ASSERT_EQ(line[slot], hit ? 1.0f : 0.0f) << "line " << k << " slot " << slot;
            }
        }
    }
}

TEST(DattorroReverb, MixZeroIsDryAndTheTailIsStable) {
    const std::vector<float> in = noise(48000, 7, 0.5f);

    DattorroReverb dry = DattorroReverb::create(48000.0f);
    dry.set_levels(0.999f, 0.0f, 0.0f, 20.0f);
    for (std::size_t n = 0; n + 1 < in.size(); ++n) {
        // The right input is the left one frame ahead, so swapped or blended channels would show.
        const auto [l, r] = dry.process(in[n], in[n + 1]);
        ASSERT_EQ(l, in[n]);
        ASSERT_EQ(r, in[n + 1]);
    }

    // A longer decay keeps more energy a second after the input stops, and the
    // longest decay still stays bounded.
    auto tail_energy = [&](float decay) {
        DattorroReverb rv = DattorroReverb::create(48000.0f);
        rv.set_levels(decay, 0.4f, 1.0f, 20.0f);
        // A tenth of a second of noise fills the tank before three seconds of silence.
        for (std::size_t n = 0; n < 4800; ++n) rv.process(in[n], in[n]);
        double energy = 0.0;
        for (int n = 0; n < 3 * 48000; ++n) {
            const auto [l, r] = rv.process(0.0f, 0.0f);
            // Holds from the first silent frame, not just in the measured part. A NaN fails it
            // too, since no comparison with NaN is true.
            EXPECT_LT(std::fabs(l), 10.0f);
            if (n >= 48000) energy += double(l) * l + double(r) * r;
        }
        return energy;
    };
    const double short_tail = tail_energy(0.5f);
    const double long_tail = tail_energy(0.999f);
    EXPECT_GT(long_tail, 100.0 * short_tail);
    // The ratio above asks for 20 dB between the tails. This check keeps it from passing on two
    // tails that are both close to silence.
    EXPECT_GT(long_tail, 1.0);
    EXPECT_TRUE(std::isfinite(long_tail));
}

TEST(DattorroReverb, ResetReproducesAFreshReverb) {
    auto configure = [](DattorroReverb& rv) {
        rv.set_levels(0.9f, 0.3f, 0.55f, 35.0f);
        rv.set_diffusion(0.8f, 0.6f);
        rv.wet.set(90.0, 7000.0, 1.6);
    };
    const std::vector<float> in_l = noise(20000, 8, 0.5f), in_r = noise(20000, 9, 0.5f);

    DattorroReverb used = DattorroReverb::create(44100.0f);
    configure(used);
    for (std::size_t n = 0; n < in_l.size(); ++n) used.process(in_l[n], in_r[n]);
    // Other settings and 500 more frames move the wet stage and the diffusions away from what
    // configure sets, so that anything the reset leaves behind can show in the comparison.
    used.set_diffusion(0.1f, 0.2f);
    used.wet.set(300.0, 3000.0, 0.2);
    for (std::size_t n = 0; n < 500; ++n) used.process(in_l[n], in_r[n]);
    used.reset();
    // A reset keeps the diffusion targets, so the settings have to be applied again. They must
    // also snap as on a new reverb: a glide from 0.1 to 0.8 would differ from the fresh one in the
    // first frames.
    configure(used);

    DattorroReverb fresh = DattorroReverb::create(44100.0f);
    configure(fresh);
    for (std::size_t n = 0; n < in_l.size(); ++n) {
        const auto [a_l, a_r] = used.process(in_l[n], in_r[n]);
        const auto [b_l, b_r] = fresh.process(in_l[n], in_r[n]);
        ASSERT_TRUE(bits_equal(a_l, b_l)) << n;
        ASSERT_TRUE(bits_equal(a_r, b_r)) << n;
    }
}

// A held excursion offset must be the one std::sin gives at every frame it
// covers: three turns of the slowest oscillator, at rates with different
// excursions.
TEST(DattorroReverb, HeldExcursionOffsetsMatchTheExactSine) {
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f}) {
        DattorroReverb rv = DattorroReverb::create(rate);
        const float e = static_cast<float>(rv.excursion);
        const auto frames = static_cast<std::size_t>(3.0f * 2.0f * std::numbers::pi_v<float> / rv.oscillator_increments[0]);
        std::size_t held = 0;
        for (std::size_t n = 0; n < frames; ++n) {
            for (std::size_t k = 0; k < 4; ++k) {
                // A line whose hold has run out has no held offset to compare before this frame.
                if (rv.offset_holds[k] == 0) continue;
                ++held;
                const float s = std::sin(rv.oscillator_phases[k]);
                // Maps a sine of -1 to 1 onto a whole offset of 0 to e: with e = 4, a sine of 0
                // gives 2 and a sine of 1 gives 4.
                const auto exact = std::min(rv.excursion, static_cast<std::uint64_t>(std::round((s + 1.0f) * 0.5f * e)));
                ASSERT_EQ(rv.held_offsets[k], exact) << rate << " Hz, line " << k << ", frame " << n;
            }
            // Comes after the checks because it moves the phases on; before it, phase and held
            // offset both belong to the frame about to run.
            rv.process(0.0f, 0.0f);
        }
        // There are four lines per frame, so more than three quarters of the offsets must be held.
        // Without this the loop could pass having compared nothing.
        EXPECT_GT(held, 3 * frames) << rate;  // the holds do cover nearly every frame
    }
}

// The block form against the frame form in every lane width the processor
// runs, with the wet stage idle, filtering, and switching between the two
// mid-run, and the diffusions holding, then gliding.
TEST(DattorroReverb, BlocksGiveTheFrameBits) {
    const std::vector<float> in_l = noise(12000, 11, 0.5f), in_r = noise(12000, 12, 0.5f);
    using Width = DattorroReverb::LaneWidth;
    for (const Width width : {Width::Sse, Width::Avx2, Width::Avx512}) {
        DattorroReverb frame = DattorroReverb::create(48000.0f);
        DattorroReverb block = DattorroReverb::create(48000.0f);
        // A width that use_lanes turns down is passed over, so the test covers the ones it
        // accepts.
        if (!block.use_lanes(width)) continue;
        // Blocks are processed in place on these copies, which leaves in_l and in_r intact for the
        // frame reverb.
        std::vector<float> l = in_l, r = in_r;
        std::size_t at = 0;
        for (std::size_t i = 0; at < l.size(); ++i) {
            if (i == 8 || i == 19) {
                // Both reverbs have run the same frames at this point, since the inner loop below
                // catches the frame one up after each block. Changing one of them elsewhere would
                // make the outputs differ for no fault of the block form.
                for (DattorroReverb* rv : {&frame, &block}) rv->wet.set(i == 8 ? 150.0 : 0.0, i == 8 ? 6000.0 : 0.0, 1.0);
            }
            if (i == 30) {
                for (DattorroReverb* rv : {&frame, &block}) rv->set_diffusion(0.3f, 0.6f);
            }
            const std::size_t n = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], l.size() - at);
            block.process_block(std::span(l).subspan(at, n), std::span(r).subspan(at, n));
            for (std::size_t j = at; j < at + n; ++j) {
                const auto [fl, fr] = frame.process(in_l[j], in_r[j]);
                ASSERT_TRUE(bits_equal(fl, l[j])) << j << " at width " << static_cast<int>(width);
                ASSERT_TRUE(bits_equal(fr, r[j])) << j << " at width " << static_cast<int>(width);
            }
            at += n;
        }
    }
}

// Every output bit pinned, through blocks of every size: noise, then a tail
// that decays far enough for the flushes to act, with parameters moving, at
// rates whose lines are short (8 kHz) and long.
TEST(DattorroReverb, OutputBitsArePinned) {
    struct Case {
        float rate;
        float predelay_ms;
        bool wet_active;
        std::uint64_t digest;
    };
    // A digest belongs to this exact sequence. Settings move by block index, and each block adds
    // its left samples and then its right, so a change to kBlockSizes alters both the signal and
    // the order that is pinned.
    const Case cases[] = {
        {48000.0f, 25.0f, true, 0xee090e3e55dde7ccull},
        {8000.0f, 0.0f, false, 0x0bf848e414371ff3ull},
        {44100.0f, 3.0f, false, 0x355ce8ff36c746e5ull},
        {96000.0f, 200.0f, true, 0x07e080bfc4a8986cull},
    };
    for (const Case& c : cases) {
        DattorroReverb rv = DattorroReverb::create(c.rate);
        rv.set_levels(0.7f, 0.3f, 0.6f, c.predelay_ms);
        if (c.wet_active) rv.wet.set(120.0, 7000.0, 1.4);
        const std::vector<float> in_l = noise(9000, 31, 0.5f), in_r = noise(9000, 32, 0.5f);
        // An amplitude of 1e-38 is under the smallest normal float, about 1.18e-38, so these
        // samples bring subnormal values into the lines.
        const std::vector<float> tiny = noise(500, 33, 1e-38f);
        test_support::BitsDigest digest;
        std::vector<float> l, r;
        std::size_t at = 0;
        for (std::size_t i = 0; at < 150000; ++i) {
            if (i == 20) rv.set_diffusion(0.4f, 0.7f);
            // Mix 1 leaves only the reverb in the output, and decay 0.05 makes it die away
            // quickly, towards the silence checked after the loop.
            if (i == 40) rv.set_levels(0.05f, 0.9f, 1.0f, c.predelay_ms * 0.5f);
            if (i == 60) rv.set_diffusion(1.0f, 0.2f);
            const std::size_t n = std::min<std::size_t>(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], 150000 - at);
            l.assign(n, 0.0f);
            r.assign(n, 0.0f);
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t f = at + j;
                if (f < in_l.size()) {
                    l[j] = in_l[f];
                    r[j] = in_r[f];
                } else if (f >= 30000 && f < 30000 + tiny.size()) {
                    l[j] = tiny[f - 30000];
                    r[j] = 0.5f * tiny[f - 30000];
                }
            }
            // Every third block runs frame by frame on the same reverb, so the state one form
            // leaves must suit the other.
            if (i % 3 == 2) {
                for (std::size_t j = 0; j < n; ++j) std::tie(l[j], r[j]) = rv.process(l[j], r[j]);
            } else {
                rv.process_block(l, r);
            }
            digest.add(l);
            digest.add(r);
            at += n;
        }
        // The flushes bring the silent tail to exact zeros (at 96 kHz it lasts longer).
        if (c.rate <= 48000.0f) {
            EXPECT_EQ(l.back(), 0.0f) << c.rate;
        }
        EXPECT_EQ(digest.value(), c.digest) << std::hex << digest.value() << " at " << c.rate;
    }
}

TEST(DattorroReverb, ProcessDoesNotAllocate) {
    DattorroReverb rv = DattorroReverb::create(48000.0f);
    rv.set_levels(0.95f, 0.2f, 0.5f, 50.0f);
    rv.wet.set(100.0, 8000.0, 1.3);
    const std::vector<float> in = noise(1024, 10, 0.5f);
    float sink = 0.0f;
    // Creation, the wet settings and the input noise stay outside the count. The level and
    // diffusion setters are inside, so they may not allocate either.
    const std::size_t count = test_support::allocations_in([&] {
        for (int pass = 0; pass < 4; ++pass) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t n = 0; n < block; ++n) {
                    // The input starts over with each block, so no entry of kBlockSizes may exceed
                    // its 1024 samples.
                    const auto [l, r] = rv.process(in[n], -in[n]);
                    sink += l - r;
                }
                rv.set_levels(0.9f + 0.02f * pass, 0.3f, 0.5f, 10.0f * pass);
                rv.set_diffusion(0.5f, 0.9f);
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

// The plate against a model of its recurrence written here: the front end,
// the four damped tank lines with their swept allpasses (each sine of the
// float phase rounded to a whole offset), the Householder feedback and the
// output pairs. Lines are kept as their whole write history, so a read "d
// frames ago" is an index, independent of the rings' layout.
TEST(DattorroReverb, TankMatchesAModelOfItsRecurrence) {
    constexpr float FS = 48000.0f;
    constexpr double DECAY = 0.7, DAMPING = 0.3, PREDELAY_MS = 10.0;
    DattorroReverb reverb = DattorroReverb::create(FS);
    reverb.set_levels(static_cast<float>(DECAY), static_cast<float>(DAMPING), 1.0f, static_cast<float>(PREDELAY_MS));
    // With mix 1 and the wet stage idle, the output is the bare plate that the model computes.
    reverb.wet.set(0.0, 0.0, 1.0);

    std::vector<float> in_l(72000, 0.0f), in_r(72000, 0.0f);
    in_l[0] = 1.0f;  // an impulse, then a burst of noise that stops
    const std::vector<float> burst = noise(12000, 5, 0.5f);
    // The right channel is -0.5 times the left, so the mono input is a quarter of the burst and
    // does not cancel.
    for (std::size_t n = 0; n < burst.size(); ++n) in_l[24000 + n] = burst[n], in_r[24000 + n] = -0.5f * burst[n];

    struct Line {
        std::vector<double> w;
        // ago(1) is the last sample pushed. A distance of 0, or one reaching back before the first
        // write, reads 0 as a cleared ring would.
        double ago(std::size_t d) const { return d <= w.size() && d > 0 ? w[w.size() - d] : 0.0; }
    };
    // An allpass on a line of length L: s the sample L frames ago.
    const auto allpass = [](Line& line, std::size_t length, double g, double u) {
        // Reads before it pushes, so ago(length) is exactly length frames back. At gain 0.75 an
        // impulse first gives -0.75 and stores 1 - 0.5625 = 0.4375, which comes out one length
        // later.
        const double v = line.ago(length) - g * u;
        line.w.push_back(u + g * v);
        return v;
    };
    Line predelay, inputs[4], tank_ap[4], tank[4], out_l[2], out_r[2];
    constexpr std::size_t INPUT_LENGTHS[4] = {147, 112, 384, 282};
    constexpr double INPUT_GAINS[4] = {0.75, 0.75, 0.625, 0.625};
    constexpr std::size_t BASES[4] = {142, 107, 379, 277};
    constexpr std::size_t TANK[4] = {672, 4453, 1800, 3720};
    constexpr std::uint64_t E = 4;
    constexpr float TWO_PI_F = 2.0f * std::numbers::pi_v<float>;
    const float pi = std::numbers::pi_v<float>;
    // Phases are kept in float to follow the reverb's own. A double phase would drift away from
    // it, and where the rounding is close some frames would pick the neighbouring offset.
    float phases[4] = {0.0f, pi / 3.0f, 2.0f * pi / 3.0f, pi};
    const float increments[4] = {5.3e-4f, 8.9e-4f, 1.01e-3f, 1.21e-3f};
    // For damping 0.3 the cutoff is 1500 + 0.7 * 9500 = 8150 Hz.
    const double damp = 1.0 - std::exp(-2.0 * std::numbers::pi * (1500.0 + (1.0 - DAMPING) * 9500.0) / FS);
    const double dc = 1.0 - std::exp(-2.0 * std::numbers::pi * 25.0 / FS);
    const auto delay = static_cast<std::size_t>(static_cast<float>(PREDELAY_MS) * FS / 1000.0f);
    double h[4] = {}, c[4] = {};
    double worst = 0.0, peak = 0.0;
    std::uint64_t offsets_seen = 0;
    for (std::size_t n = 0; n < in_l.size(); ++n) {
        predelay.w.push_back((static_cast<double>(in_l[n]) + in_r[n]) * 0.5);
        double x = predelay.w.size() > delay ? predelay.w[predelay.w.size() - 1 - delay] : 0.0;  // 0: the frame's own
        for (std::size_t k = 0; k < 4; ++k) x = allpass(inputs[k], INPUT_LENGTHS[k], INPUT_GAINS[k], x);
        double o[4];
        for (std::size_t k = 0; k < 4; ++k) {
            const double y = tank[k].ago(TANK[k]);
            h[k] += damp * (y - h[k]);
            c[k] += dc * (h[k] - c[k]);
            // c follows h through the 25 Hz lowpass, so subtracting it takes slow drift out of the
            // loop.
            const double u = h[k] - c[k];
            const float sf = std::sin(phases[k]);
            const auto m = std::min<std::uint64_t>(E, static_cast<std::uint64_t>(std::round((sf + 1.0f) * 0.5f * 4.0f)));
            offsets_seen |= 1u << m;
            phases[k] += increments[k];
            if (phases[k] >= TWO_PI_F) phases[k] -= TWO_PI_F;
            o[k] = allpass(tank_ap[k], BASES[k] + m, 0.618, u);
        }
        const double s = (o[0] + o[1] + o[2] + o[3]) * 0.5;
        // The feedback s - o[k] keeps the energy, so only the decay removes any here: o = (1, 0,
        // 0, 0) gives s = 0.5 and (-0.5, 0.5, 0.5, 0.5). The writes wait for this second loop
        // because each needs all four outputs.
        for (std::size_t k = 0; k < 4; ++k) tank[k].w.push_back((s - o[k]) * DECAY + (k % 2 == 0 ? x : 0.0));
        double l = (o[0] + o[1]) * 0.7, r = (o[2] + o[3]) * 0.7;
        l = allpass(out_l[1], 913, 0.5, allpass(out_l[0], 677, 0.5, l));
        r = allpass(out_r[1], 913, 0.5, allpass(out_r[0], 677, 0.5, r));
        const auto [gl, gr] = reverb.process(in_l[n], in_r[n]);
        worst = std::max({worst, std::fabs(gl - l), std::fabs(gr - r)});
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    EXPECT_EQ(offsets_seen, 0b11111u);  // every swept offset 0..E was used
    // Guards the error bound below: two nearly silent outputs would agree whatever the recurrence.
    EXPECT_GT(peak, 0.05);
    // A tap or offset one frame off, or a swapped line, moves this by ~peak.
    EXPECT_LT(worst, 1e-6);
}

}  // namespace
}  // namespace fx_core::reverb_test
