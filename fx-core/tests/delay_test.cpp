/*
 * Tests a stereo echo from the sizing of its ring buffers to the exact bits it renders.
 * echo_layout works out ring sizes and reports overflow as an error, while EchoEngine::create
 * clamps its arguments instead. Settings reach the engine through set, set_immediate, set_offset
 * and the wet stage; render then works in place on both channels. Changes made before the first
 * render snap to their targets and later ones glide, so many tests render a single frame first or
 * rely on not having rendered yet. WetStage, which handles stereo width and cuts, is also tested
 * alone.
 */
#include "fx_core/delay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::delay_test {
namespace {

using test_support::noise;

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Feedback 0, fully wet, no glide: the output is the input delayed exactly.
EchoSettingsF32 plain_delay(float delay_ms) {
    EchoSettingsF32 s;
    s.delay_ms = delay_ms;
    s.feedback = 0.0f;
    s.mix = 1.0f;
    s.time_constant_ms = 0.0f;
    return s;
}

TEST(EchoLayout, RingSizes) {
    struct Case {
        float capacity_ms;
        float rate;
        std::uint64_t frames;
        float layout_rate;
    };
    // A ring holds the capacity in frames, at least 12, plus 4: 1400 ms at 48 kHz is 67200 + 4.
    // Each frame takes 4 bytes per line, and two lines make 8.
    const Case cases[] = {
        {1400.0f, 48000.0f, 67204, 48000.0f},
        {1.0f, 8000.0f, 16, 8000.0f},      // 8 frames raised to 12
        {0.0f, 48000.0f, 52, 48000.0f},    // capacity raised to 1 ms
        {kNanF, kNanF, 16, 1000.0f},       // 1 ms at the 1000 Hz floor
        {5000.0f, 384000.0f, 1920004, 384000.0f},
    };
    for (const Case& c : cases) {
        auto layout = echo_layout(c.capacity_ms, c.rate);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->frames_per_line, c.frames) << c.capacity_ms << " ms at " << c.rate;
        EXPECT_EQ(layout->bytes_per_line, 4 * c.frames);
        EXPECT_EQ(layout->total_bytes, 8 * c.frames);
        EXPECT_EQ(layout->size(), (StorageSize{8 * c.frames, 2}));
        EXPECT_EQ(layout->sample_rate, c.layout_rate);
    }
    // A capacity that is too large or infinite is an error, whereas the NaN row above falls back
    // to the smallest values.
    EXPECT_EQ(echo_layout(1e30f, 1e9f).error(), HistoryLayoutError::CapacityOverflow);
    EXPECT_EQ(echo_layout(std::numeric_limits<float>::infinity(), 48000.0f).error(),
              HistoryLayoutError::CapacityOverflow);
}

TEST(EchoEngine, CreateClampsToAnAddressableLayout) {
    struct Case {
        float capacity_ms;
        float rate;
        std::size_t ring;
    };
    // Capacity is held at 5000 ms and the rate at 384000 Hz before sizing, so 1e30 ms at 48 kHz
    // gives 240000 + 4 frames.
    const Case cases[] = {
        {1400.0f, 48000.0f, 67204},
        {1.0f, 8000.0f, 16},
        {1e30f, 48000.0f, 240004},                            // 5000 ms
        {100.0f, 1e9f, 38404},                                // 384000 Hz
        {1e30f, std::numeric_limits<float>::infinity(), 1920004},
        {kNanF, kNanF, 16},
    };
    for (const Case& c : cases) {
        const EchoEngine e = EchoEngine::create(c.capacity_ms, c.rate);
        EXPECT_EQ(e.left_ring.size(), c.ring) << c.capacity_ms << " ms at " << c.rate;
        EXPECT_EQ(e.right_ring.size(), c.ring);
    }

    // A delay beyond the ring is held two frames short of its length.
    EchoEngine e = EchoEngine::create(1400.0f, 48000.0f);
    // 2000 ms would be 96000 frames, but the ring has 67204, so the delay stops at 67202. No frame
    // has been rendered yet, so the current delay follows at once.
    e.set(plain_delay(2000.0f));
    EXPECT_EQ(e.target_delay, 67202.0);
    EXPECT_EQ(e.current_delay, 67202.0);
}

TEST(EchoEngine, SettingsAreSanitised) {
    struct Case {
        EchoSettings in;
        double delay_frames;
        double feedback;
        double mix;
        double lowpass_hz;
        double glide_ms;
    };
    const EchoSettings d;
    // NaN fields fall back to the defaults, and 350 ms at 48 kHz gives the 16800 frames. Finite
    // values are clamped: delay to at least 1 frame, feedback to 0..0.98, mix to 0..1, the lowpass
    // to 200..21600 Hz at this rate, and the glide to at most 5000 ms.
    const Case cases[] = {
        {{kNan, d.feedback, d.mix, d.feedback_lowpass_hz, d.time_constant_ms, false}, 16800, 0.35, 0.25, 4500, 80},
        {{d.delay_ms, kNan, kNan, kNan, kNan, false}, 16800, 0.35, 0.25, 4500, 80},
        {{-10.0, 2.0, -1.0, 30000.0, 9000.0, false}, 1, 0.98, 0.0, 21600, 5000},
        {{0.01, -1.0, 2.0, 50.0, 0.0, false}, 1, 0.0, 1.0, 200, 0},
        {{100.0, 0.5, 0.5, 1000.0, 10.0, false}, 4800, 0.5, 0.5, 1000, 10},
    };
    for (const Case& c : cases) {
        const EchoEngine e = EchoEngine::from_layout(*echo_layout(1400.0f, 48000.0f), c.in);
        EXPECT_EQ(e.target_delay, c.delay_frames);
        EXPECT_EQ(e.feedback_target, c.feedback);
        EXPECT_EQ(e.mix_target, c.mix);
        EXPECT_DOUBLE_EQ(e.lowpass_coefficient, 1.0 - std::exp(-2.0 * std::numbers::pi * c.lowpass_hz / 48000.0));
        // A time constant of 0 means a coefficient of 1, which reaches the target in one step.
        // Otherwise it is counted in frames: 80 ms is 3840 frames, so 1 - exp(-1/3840).
        const double glide = c.glide_ms == 0 ? 1.0 : 1.0 - std::exp(-1.0 / (c.glide_ms / 1000.0 * 48000.0));
        EXPECT_DOUBLE_EQ(e.glide_coefficient, glide);
        // Built engines start on their targets.
        EXPECT_EQ(e.current_delay, e.target_delay);
        EXPECT_EQ(e.feedback_current, e.feedback_target);
        EXPECT_EQ(e.mix_current, e.mix_target);
    }
}

TEST(EchoEngine, DelayGlideIsRateLimited) {
    // 1000 Hz: one frame per millisecond.
    EchoEngine e = EchoEngine::create(2000.0f, 1000.0f);
    EchoSettingsF32 s = plain_delay(100.0f);
    s.time_constant_ms = 50.0f;
    e.set_immediate(s);
    float l = 0.0f, r = 0.0f;
    // This one frame marks the engine as started; without it the next set would snap.
    e.render({&l, 1}, {&r, 1});
    ASSERT_EQ(e.current_delay, 100.0);

    s.delay_ms = 1000.0f;
    e.set(s);
    EXPECT_EQ(e.current_delay, 100.0);  // started: no snap
    // The coefficient is overwritten so that the plain step is large, 0.01 * 900 = 9 frames, and
    // the limit of 0.5 frames per frame decides. After 20 frames the delay is exactly 110.
    e.glide_coefficient = 0.01;
    for (int n = 1; n <= 20; ++n) {
        e.render({&l, 1}, {&r, 1});
        EXPECT_EQ(e.current_delay, 100.0 + 0.5 * n);
    }

    // With no time constant the limit does not apply, and the remaining 890 frames are crossed in
    // a single step.
    s.time_constant_ms = 0.0f;
    e.set(s);
    e.render({&l, 1}, {&r, 1});
    EXPECT_EQ(e.current_delay, 1000.0);
}

TEST(EchoEngine, OffsetDelaysOneChannel) {
    // Snapped before the first render: left at 10 ms, right 5 ms later.
    EchoEngine e = EchoEngine::create(1400.0f, 48000.0f);
    e.set_immediate(plain_delay(10.0f));
    e.set_offset(5.0);
    std::vector<float> left(1200, 0.0f), right(1200, 0.0f);
    left[0] = 1.0f;
    right[0] = -1.0f;
    e.render(left, right);
    // The left impulse returns after 480 frames and the right after 480 + 240 = 720. Whole-frame
    // delays must give the exact sample, with zeros everywhere else.
    for (std::size_t n = 0; n < left.size(); ++n) {
        EXPECT_EQ(left[n], n == 480 ? 1.0f : 0.0f) << n;
        EXPECT_EQ(right[n], n == 720 ? -1.0f : 0.0f) << n;
    }

    // Once started, a change of 10 ms (480 frames) glides by at most 0.25
    // frames per frame until the right read is 480 frames further on.
    e.set_offset(15.0);
    float l = 0.0f, r = 0.0f;
    for (int n = 1; n <= 700; ++n) {
        e.render({&l, 1}, {&r, 1});
        // After 700 frames the offset has moved 175 of its 480 frames, so the limit still sets the
        // step. Multiples of 0.25 are exact in binary, which allows ==.
        ASSERT_EQ(e.current_offset, 240.0 + 0.25 * n) << n;
    }
    double previous = e.current_offset;
    // Nearer the target the steps shrink. The offset must neither run backwards nor step faster
    // than the limit while it settles.
    for (int n = 0; n < 40000; ++n) {
        e.render({&l, 1}, {&r, 1});
        ASSERT_LE(e.current_offset - previous, 0.25);
        ASSERT_GE(e.current_offset, previous);
        previous = e.current_offset;
    }
    EXPECT_NEAR(e.current_offset, 720.0, 1e-6);

    // Non-finite offsets are ignored; large ones held at ±100 ms.
    e.set_offset(kNan);
    EXPECT_EQ(e.target_offset, 720.0);
    e.set_offset(-1000.0);
    EXPECT_EQ(e.target_offset, -4800.0);
}

TEST(EchoEngine, CrossFeedWithSummedInput) {
    // The impulse goes into one channel and then the other; with summed input the result must be
    // the same for both.
    for (int channel = 0; channel < 2; ++channel) {
        EchoEngine e = EchoEngine::create(1400.0f, 48000.0f);
        EchoSettingsF32 s = plain_delay(10.0f);
        s.feedback = 0.5f;
        s.cross_feed = true;
        e.summed_input = true;
        e.set_immediate(s);

        std::vector<float> left(2000, 0.0f), right(2000, 0.0f);
        (channel == 0 ? left : right)[0] = 1.0f;
        // One frame is rendered alone so that the first ring entry can be read directly: the input
        // sum is halved, (1 + 0) / 2 = 0.5, and written to the left ring only.
        e.render({left.data(), 1}, {right.data(), 1});
        EXPECT_EQ(e.left_ring[0], 0.5f);
        EXPECT_EQ(e.right_ring[0], 0.0f);
        // The rest continues from index 1, so positions in the vectors remain frame numbers
        // counted from the impulse.
        e.render(std::span(left).subspan(1), std::span(right).subspan(1));

        // Repeats at 480, 960, 1440 frames alternate left, right, left.
        auto energy = [](const std::vector<float>& x, std::size_t from) {
            double sum = 0.0;
            for (std::size_t n = from; n < from + 200; ++n) sum += double(x[n]) * x[n];
            return sum;
        };
        // The first repeat has not been through the feedback path yet, so it is still one exact
        // sample.
        EXPECT_EQ(left[480], 0.5f);
        EXPECT_EQ(right[480], 0.0f);
        EXPECT_GT(energy(right, 960), 1e-3);
        EXPECT_LT(energy(left, 960), 1e-20);
        EXPECT_GT(energy(left, 1440), 1e-4);
        EXPECT_LT(energy(right, 1440), 1e-20);
    }

    // Without summing, cross feed keeps each dry input on its own ring.
    EchoEngine e = EchoEngine::create(1400.0f, 48000.0f);
    EchoSettingsF32 s = plain_delay(10.0f);
    s.cross_feed = true;
    e.set_immediate(s);
    float l = 0.25f, r = 0.75f;
    // The rings start empty, so the first entries hold just the dry input, neither halved nor
    // swapped.
    e.render({&l, 1}, {&r, 1});
    EXPECT_EQ(e.left_ring[0], 0.25f);
    EXPECT_EQ(e.right_ring[0], 0.75f);
}

TEST(EchoEngine, MixEnds) {
    const std::vector<float> in_l = noise(4000, 1, 0.5f), in_r = noise(4000, 2, 0.5f);

    EchoEngine dry = EchoEngine::create(1400.0f, 48000.0f);
    EchoSettingsF32 s;
    // High feedback fills the rings with echoes, yet at mix 0 none of it may reach the output, not
    // even as rounding.
    s.mix = 0.0f;
    s.feedback = 0.9f;
    s.delay_ms = 3.0f;
    dry.set_immediate(s);
    std::vector<float> l = in_l, r = in_r;
    dry.render(l, r);
    EXPECT_EQ(l, in_l);
    EXPECT_EQ(r, in_r);

    // Fully wet with the wet stage width 0: each output is the mono sum of
    // the two delayed inputs.
    EchoEngine wet = EchoEngine::create(1400.0f, 48000.0f);
    wet.set_immediate(plain_delay(1.0f));
    // The first two arguments are the cuts, idle at 0, and the third is the width.
    wet.wet.set(0.0, 0.0, 0.0);
    l = in_l;
    r = in_r;
    wet.render(l, r);
    // 1 ms is 48 frames; before that the rings have no input to return. The sum is taken in double
    // and rounded once, which the exact comparison needs.
    for (std::size_t n = 48; n < l.size(); ++n) {
        const float mid = static_cast<float>((double(in_l[n - 48]) + double(in_r[n - 48])) / 2.0);
        ASSERT_EQ(l[n], mid) << n;
        ASSERT_EQ(r[n], mid) << n;
    }
}

TEST(EchoEngine, ResetReproducesAFreshEngine) {
    EchoSettingsF32 s;
    s.delay_ms = 37.3f;
    s.feedback = 0.7f;
    s.mix = 0.6f;
    s.feedback_lowpass_hz = 2500.0f;
    s.time_constant_ms = 40.0f;
    s.cross_feed = true;
    // These calls snap only on an engine that has not started, so they give equal starting points
    // only if reset clears that mark.
    auto configure = [&](EchoEngine& e) {
        e.set_immediate(s);
        e.set_offset(3.5);
        e.wet.set(120.0, 6000.0, 1.4);
    };
    const std::vector<float> in_l = noise(6000, 3, 0.5f), in_r = noise(6000, 4, 0.5f);

    EchoEngine used = EchoEngine::create(1400.0f, 44100.0f);
    // This flag is not part of configure and is not set again after the reset, so the final
    // comparison also relies on reset leaving it on.
    used.summed_input = true;
    configure(used);
    std::vector<float> l = in_l, r = in_r;
    used.render(l, r);
    EchoSettingsF32 other = s;
    other.delay_ms = 900.0f;
    used.set(other);  // left gliding toward another delay
    // The target moves away and back with no render in between, while the delay is gliding too, so
    // reset meets an engine in the middle of changes.
    used.set_offset(-40.0);
    used.set_offset(3.5);
    l = in_l;
    r = in_r;
    used.render(l, r);
    used.reset();
    // reset is followed by a new configure because the last set left a delay of 900 ms as the
    // target.
    configure(used);

    EchoEngine fresh = EchoEngine::create(1400.0f, 44100.0f);
    fresh.summed_input = true;
    configure(fresh);

    std::vector<float> a_l = in_l, a_r = in_r, b_l = in_l, b_r = in_r;
    used.render(a_l, a_r);
    fresh.render(b_l, b_r);
    for (std::size_t n = 0; n < a_l.size(); ++n) {
        ASSERT_TRUE(bits_equal(a_l[n], b_l[n])) << n;
        ASSERT_TRUE(bits_equal(a_r[n], b_r[n])) << n;
    }
}

// Blocks of every size against frame-by-frame rendering, through a delay
// glide and with the wet stage idle, filtering, and idle again.
TEST(EchoEngine, BlocksGiveTheFrameBits) {
    EchoSettingsF32 s;
    s.delay_ms = 12.0f;
    s.feedback = 0.6f;
    s.mix = 0.5f;
    s.time_constant_ms = 30.0f;
    EchoEngine frame = EchoEngine::create(200.0f, 48000.0f);
    EchoEngine block = EchoEngine::create(200.0f, 48000.0f);
    const std::vector<float> in_l = noise(14000, 5, 0.5f), in_r = noise(14000, 6, 0.5f);
    std::vector<float> l = in_l, r = in_r;
    std::size_t at = 0;
    for (std::size_t i = 0; at < l.size(); ++i) {
        // From the sixth block on the target is 80 ms, so the glide runs across many block
        // borders.
        s.delay_ms = i >= 5 ? 80.0f : 12.0f;
        // Both engines get the same calls before the block. In frame mode they are still made once
        // per block, since a change between frames would be a different signal path.
        for (EchoEngine* e : {&frame, &block}) {
            e->set(s);
            // The wet stage filters during blocks 8 to 16 only, which covers switching on and off
            // while audio runs.
            e->wet.set(i >= 8 && i < 17 ? 200.0 : 0.0, i >= 8 && i < 17 ? 5000.0 : 0.0, 1.0);
        }
        const std::size_t n = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], l.size() - at);
        block.render(std::span(l).subspan(at, n), std::span(r).subspan(at, n));
        for (std::size_t j = at; j < at + n; ++j) {
            // Input comes from the untouched copies, because l and r already hold the output of
            // the block engine.
            float fl = in_l[j], fr = in_r[j];
            frame.render({&fl, 1}, {&fr, 1});
            ASSERT_TRUE(bits_equal(fl, l[j])) << j;
            ASSERT_TRUE(bits_equal(fr, r[j])) << j;
        }
        at += n;
    }
}

// Every output bit pinned, through blocks of every size: glides of the delay
// and the offset, feedback to the flushes in the silent tail, cross feed with
// and without the summed input, the wet stage idle and filtering.
TEST(EchoEngine, OutputBitsArePinned) {
    struct Case {
        float rate;
        bool cross_feed;
        bool summed;
        bool wet_active;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {48000.0f, false, false, false, 0x08056594952fd811ull},
        {48000.0f, true, true, true, 0x52bd8362a5bfa205ull},
        {44100.0f, true, false, false, 0xceea39fe9df8d33dull},
        {96000.0f, false, false, true, 0xe77d8e331ad36599ull},
    };
    for (const Case& c : cases) {
        EchoEngine e = EchoEngine::create(300.0f, c.rate);
        EchoSettingsF32 s;
        s.delay_ms = 23.0f;
        s.feedback = 0.8f;
        s.mix = 0.7f;
        s.feedback_lowpass_hz = 3000.0f;
        s.time_constant_ms = 50.0f;
        s.cross_feed = c.cross_feed;
        e.set_immediate(s);
        e.summed_input = c.summed;
        e.set_offset(2.5);
        if (c.wet_active) e.wet.set(150.0, 6000.0, 1.5);
        const std::vector<float> in_l = noise(8000, 51, 0.5f), in_r = noise(8000, 52, 0.5f);
        test_support::BitsDigest digest;
        std::vector<float> l, r;
        std::size_t at = 0;
        // The input lasts 8000 of 120000 frames; the rest is silence in which the echoes die away.
        for (std::size_t i = 0; at < 120000; ++i) {
            // Delay and offset start gliding together, in opposite directions, while the input
            // from earlier blocks is still in the rings.
            if (i == 6) {
                s.delay_ms = 180.0f;
                e.set(s);
                e.set_offset(-30.0);
            }
            // Here the time constant drops to 0 together with new feedback and mix, so the delay
            // jumps instead of gliding.
            if (i == 25) {
                s.feedback = 0.3f;
                s.mix = 0.2f;
                s.time_constant_ms = 0.0f;
                s.delay_ms = 7.0f;
                e.set(s);
            }
            const std::size_t n = std::min<std::size_t>(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], 120000 - at);
            l.assign(n, 0.0f);
            r.assign(n, 0.0f);
            // Only frames inside the noise are copied; past its end the block keeps the zeros from
            // assign.
            for (std::size_t j = 0; j < n && at + j < in_l.size(); ++j) {
                l[j] = in_l[at + j];
                r[j] = in_r[at + j];
            }
            e.render(l, r);
            // Left is added before right, block by block. Changing the block sizes or this order
            // changes the sequence of samples that the digest sees.
            digest.add(l);
            digest.add(r);
            at += n;
        }
        // The flushes bring the silent tail to exact zeros (at 96 kHz it lasts longer).
        if (c.rate <= 48000.0f) {
            // At 48 kHz the run lasts 2.5 s, and at 96 kHz only 1.25 s.
            EXPECT_EQ(l.back(), 0.0f) << c.rate;
        }
        EXPECT_EQ(digest.value(), c.digest) << std::hex << digest.value() << " at " << c.rate;
    }
}

TEST(WetStage, WidthAndCuts) {
    struct Case {
        double width;
        double a, b;
        double out_a, out_b;
    };
    // Width scales half the difference around the mean. For 1 and 0 at width 2 the mean is 0.5 and
    // the half difference 0.5 doubles to 1, giving 1.5 and -0.5.
    const Case cases[] = {
        {1.0, 0.75, -0.25, 0.75, -0.25},
        {0.0, 0.75, -0.25, 0.25, 0.25},
        {2.0, 1.0, 0.0, 1.5, -0.5},
        {0.5, 1.0, 0.0, 0.75, 0.25},
        {5.0, 1.0, 0.0, 1.5, -0.5},  // held at 2
    };
    for (const Case& c : cases) {
        WetStage w(48000.0f);
        w.set(0.0, 0.0, c.width);
        const auto [a, b] = w.process(c.a, c.b);
        EXPECT_EQ(a, c.out_a) << c.width;
        EXPECT_EQ(b, c.out_b) << c.width;
        // This is the second frame on the same stage; the width already sits on its target, so
        // both precisions must agree.
        const auto [fa, fb] = w.process_f32(static_cast<float>(c.a), static_cast<float>(c.b));
        EXPECT_EQ(fa, static_cast<float>(c.out_a));
        EXPECT_EQ(fb, static_cast<float>(c.out_b));
    }

    // After the first frame a width change glides; a non-finite one is ignored.
    WetStage w(48000.0f);
    // One frame starts the stage, so the following set glides instead of snapping.
    w.process(0.0, 0.0);
    w.set(0.0, 0.0, 0.0);
    w.set(0.0, 0.0, kNan);
    EXPECT_EQ(w.width.target, 0.0);
    const auto [a, b] = w.process(1.0, 0.0);
    // After one frame the width is still close to 1, so the input passes nearly unchanged.
    EXPECT_GT(a, 0.9);
    EXPECT_LT(b, 0.1);

    // A low cut at 2400 Hz removes DC once settled; reset snaps the width.
    WetStage cut(48000.0f);
    cut.set(2400.0, 0.0, 1.0);
    double out = 1.0;
    for (int n = 0; n < 2000; ++n) out = cut.process(1.0, 1.0).first;
    EXPECT_LT(std::fabs(out), 1e-6);
    // The stage has run, so this width of 0 is only a target until reset makes it current. The cut
    // is idle as well, so DC passes again and 0.5 and 0.25 both become 0.375.
    cut.set(0.0, 0.0, 0.0);
    cut.reset();
    EXPECT_FALSE(cut.started);
    EXPECT_EQ(cut.width.current, 0.0);
    EXPECT_EQ(cut.process(0.5, 0.25), (std::pair<double, double>{0.375, 0.375}));
}

TEST(EchoEngine, RenderDoesNotAllocate) {
    EchoEngine e = EchoEngine::create(1400.0f, 48000.0f);
    EchoSettingsF32 s;
    s.cross_feed = true;
    e.set_immediate(s);
    e.set_offset(12.0);
    e.wet.set(80.0, 9000.0, 1.5);
    std::vector<float> l = noise(1024, 5, 0.5f), r = noise(1024, 6, 0.5f);
    const std::size_t count = test_support::allocations_in([&] {
        for (int pass = 0; pass < 4; ++pass) {
            for (std::size_t block : test_support::kBlockSizes) {
                e.render(std::span(l).first(block), std::span(r).first(block));
                // The delay target moves through 200, 250, 300 and 350 ms, so gliding reads are
                // part of the counted calls.
                s.delay_ms = static_cast<float>(200 + 50 * pass);
                e.set(s);
            }
        }
    });
    EXPECT_EQ(count, 0u);
    // The buffers are fed back as input in each call, so a value that blew up would remain visible
    // here.
    for (float x : l) EXPECT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace fx_core::delay_test
