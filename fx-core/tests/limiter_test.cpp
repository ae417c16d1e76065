#include "fx_core/limiter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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
#include "test_support/not_run.hpp"
#include "test_support/signals.hpp"

namespace fx_core::limiter_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

Stereo run(TruePeakLimiter& limiter, const Stereo& in) {
    Stereo out;
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        const auto [l, r] = limiter.process(in.left[i], in.right[i]);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// `frames` frame by frame beside `blocks` in blocks of the shared sizes, in
// turn, over the same input; `update(limiter, i)` runs on both before block i.
template <class Update>
std::pair<Stereo, Stereo> frames_and_blocks(TruePeakLimiter& frames, TruePeakLimiter& blocks, const Stereo& in,
                                            Update update) {
    Stereo expected, got = in;
    std::size_t at = 0;
    for (std::size_t i = 0; at < in.left.size(); ++i) {
        const std::size_t size = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)],
                                          in.left.size() - at);
        update(frames, i);
        update(blocks, i);
        for (std::size_t k = at; k < at + size; ++k) {
            const auto [l, r] = frames.process(in.left[k], in.right[k]);
            expected.left.push_back(l);
            expected.right.push_back(r);
        }
        blocks.process_block(std::span(got.left).subspan(at, size), std::span(got.right).subspan(at, size));
        at += size;
    }
    return {expected, got};
}

Stereo sine(std::size_t frames, double freq, double rate, double amp_left, double amp_right, double phase = 0.0) {
    Stereo s;
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate + phase);
        s.left.push_back(static_cast<float>(amp_left * v));
        s.right.push_back(static_cast<float>(amp_right * v));
    }
    return s;
}

// Largest value of the 8-phase reconstruction over every full 129-frame
// window starting at or after `from`, the same estimate the limiter plans with.
double reconstructed_peak(const std::vector<float>& x, std::size_t from) {
    const auto table = sinc_phase_table();
    double peak = 0.0;
    for (std::size_t end = from + TruePeakLimiter::WINDOW - 1; end < x.size(); ++end) {
        const std::size_t start = end + 1 - TruePeakLimiter::WINDOW;
        for (std::size_t ph = 0; ph < SINC_PHASES; ++ph) {
            double y = 0.0;
            for (std::size_t t = 0; t < TruePeakLimiter::WINDOW; ++t) y += double(table[t * SINC_PHASES + ph]) * x[start + t];
            peak = std::fmax(peak, std::fabs(y));
        }
    }
    return peak;
}

TEST(TruePeakLimiter, SanitizesSettings) {
    const TruePeakLimiterSettings d = sanitize_limiter_settings({kNaN, kInf, -kInf, kNaN, kNaN, kNaN, kNaN, kNaN});
    EXPECT_EQ(d.input_trim_db, 0.0f);
    EXPECT_EQ(d.ceiling_db, -1.0f);
    EXPECT_EQ(d.release_ms, 75.0f);
    EXPECT_EQ(d.hold_ms, 0.0f);
    EXPECT_EQ(d.program_release, 0.35f);
    EXPECT_EQ(d.transient_link, 1.0f);
    EXPECT_EQ(d.release_link, 1.0f);
    EXPECT_EQ(d.gain_contour, 0.65f);

    const TruePeakLimiterSettings lo = sanitize_limiter_settings({-30, -30, 1, -1, -1, -1, -1, -1});
    const TruePeakLimiterSettings hi = sanitize_limiter_settings({30, 3, 2000, 500, 2, 2, 2, 2});
    EXPECT_EQ(lo.input_trim_db, -24.0f);
    EXPECT_EQ(lo.ceiling_db, -24.0f);
    EXPECT_EQ(lo.release_ms, 5.0f);
    EXPECT_EQ(lo.hold_ms, 0.0f);
    EXPECT_EQ(lo.gain_contour, 0.0f);
    EXPECT_EQ(hi.input_trim_db, 24.0f);
    EXPECT_EQ(hi.ceiling_db, 0.0f);
    EXPECT_EQ(hi.release_ms, 1000.0f);  // the node's row stops at 500, the settings do not
    EXPECT_EQ(hi.hold_ms, 200.0f);
    EXPECT_EQ(hi.program_release, 1.0f);
    EXPECT_EQ(hi.release_link, 1.0f);
}

TEST(TruePeakLimiter, DelaysByExactly384Frames) {
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 384000.0f}) {
        TruePeakLimiter limiter = TruePeakLimiter::prepare(rate, TruePeakLimiterSettings{});
        for (int pass = 0; pass < 2; ++pass) {
            for (std::uint32_t n = 0; n < 2000; ++n) {
                const float x = n == 0 ? 0.5f : 0.0f;
                const auto [l, r] = limiter.process(x, -x);
                if (n == TruePeakLimiter::LATENCY) {
                    EXPECT_EQ(l, 0.5f) << rate;
                    EXPECT_EQ(r, -0.5f) << rate;
                } else {
                    ASSERT_EQ(l, 0.0f) << rate << " frame " << n;
                    ASSERT_EQ(r, 0.0f) << rate << " frame " << n;
                }
            }
            limiter.reset();
        }
    }
}

TEST(TruePeakLimiter, FirstFramesAfterResetAreSilentWhateverTheInput) {
    TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
    run(limiter, sine(5000, 997.0, 48000.0, 3.0, 2.0));
    limiter.reset();
    const Stereo out = run(limiter, sine(TruePeakLimiter::LATENCY, 50.0, 48000.0, 4.0, -4.0));
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f);
        ASSERT_EQ(out.right[i], 0.0f);
    }
}

TEST(TruePeakLimiter, SignalUnderTheCeilingPassesUnchanged) {
    TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
    Stereo in;
    in.left.assign(3000, 0.5f);
    in.right.assign(3000, -0.25f);
    const Stereo quiet = sine(3000, 440.0, 48000.0, 0.6, 0.3);
    in.left.insert(in.left.end(), quiet.left.begin(), quiet.left.end());
    in.right.insert(in.right.end(), quiet.right.begin(), quiet.right.end());
    const Stereo out = run(limiter, in);
    for (std::size_t i = TruePeakLimiter::LATENCY; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], in.left[i - TruePeakLimiter::LATENCY]) << i;
        ASSERT_EQ(out.right[i], in.right[i - TruePeakLimiter::LATENCY]) << i;
    }
}

TEST(TruePeakLimiter, ReconstructedOutputStaysUnderTheCeiling) {
    struct Case {
        const char* name;
        TruePeakLimiterSettings settings;
        Stereo input;
    };
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.5f);
    Stereo loud_noise;
    for (int i = 0; i < 12000; ++i) {
        loud_noise.left.push_back(noise(rng));
        loud_noise.right.push_back(noise(rng) * 0.3f);
    }
    // Alternating full-scale square: every sample below the ceiling's reach,
    // intersample peaks above it.
    Stereo square;
    for (int i = 0; i < 12000; ++i) {
        const float v = ((i / 2) % 2 == 0) ? 0.9f : -0.9f;
        square.left.push_back(v);
        square.right.push_back(i < 6000 ? v : 0.1f);
    }
    Stereo bursts = sine(12000, 55.0, 48000.0, 0.2, 0.2);
    for (int i = 3000; i < 3300; ++i) bursts.left[i] *= 20.0f;
    for (int i = 7000; i < 7010; ++i) bursts.right[i] = (i % 2) ? 5.0f : -5.0f;

    TruePeakLimiterSettings fast;
    fast.release_ms = 5.0f;
    fast.transient_link = 0.0f;
    fast.release_link = 0.0f;
    fast.gain_contour = 0.0f;
    TruePeakLimiterSettings hot;
    hot.input_trim_db = 12.0f;
    hot.ceiling_db = -6.0f;
    hot.gain_contour = 1.0f;
    hot.program_release = 1.0f;
    hot.hold_ms = 10.0f;

    const Case cases[] = {
        {"sine 11 kHz", TruePeakLimiterSettings{}, sine(12000, 11025.0, 48000.0, 2.0, 1.2, 0.7)},
        {"sine near Nyquist", fast, sine(12000, 23500.0, 48000.0, 1.0, 0.9, 0.3)},
        {"noise", TruePeakLimiterSettings{}, loud_noise},
        {"noise fast unlinked", fast, loud_noise},
        {"noise hot", hot, loud_noise},
        {"square", TruePeakLimiterSettings{}, square},
        {"square fast", fast, square},
        {"bursts", TruePeakLimiterSettings{}, bursts},
        {"bursts fast", fast, bursts},
        {"bursts hot", hot, bursts},
    };
    for (const Case& c : cases) {
        TruePeakLimiter limiter(48000.0f, c.settings);
        const Stereo out = run(limiter, c.input);
        const double ceiling = limiter.ceiling_gain();
        // Settled once every window holds only frames that left the lookahead.
        const std::size_t from = TruePeakLimiter::LATENCY;
        EXPECT_LE(reconstructed_peak(out.left, from), ceiling * (1.0 + 1e-5)) << c.name;
        EXPECT_LE(reconstructed_peak(out.right, from), ceiling * (1.0 + 1e-5)) << c.name;
    }
}

TEST(TruePeakLimiter, NewCeilingHoldsAfterUpdate) {
    TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
    run(limiter, sine(4000, 1234.0, 48000.0, 1.5, 1.5));
    update_limiter(limiter, {0.0f, -12.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f});
    EXPECT_FLOAT_EQ(limiter.ceiling_gain(), std::pow(10.0f, -12.0f / 20.0f) * TRUE_PEAK_MARGIN);
    const Stereo out = run(limiter, sine(6000, 1234.0, 48000.0, 1.5, 1.5));
    // Frames already planned under the old ceiling leave first.
    EXPECT_LE(reconstructed_peak(out.left, 5 * TruePeakLimiter::BLOCK), limiter.ceiling_gain() * (1.0 + 1e-5));
}

TEST(TruePeakLimiter, NonFiniteInputIsSilenceOnThatChannelOnly) {
    TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
    for (std::uint32_t n = 0; n < 2 * TruePeakLimiter::LATENCY; ++n) {
        const float l = (n % 3 == 0) ? kNaN : kInf;
        const auto [ol, orr] = limiter.process(l, 0.3f);
        if (n >= TruePeakLimiter::LATENCY) {
            ASSERT_EQ(ol, 0.0f);
            ASSERT_EQ(orr, 0.3f);
        }
    }
}

// Applied gain of each block right after it is planned.
std::vector<float> planned_gains(TruePeakLimiter& limiter, const Stereo& in, bool left) {
    std::vector<float> gains;
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        limiter.process(in.left[i], in.right[i]);
        const std::uint64_t n = limiter.frame_counter();
        if (n % TruePeakLimiter::BLOCK == 0 && n >= 2 * TruePeakLimiter::BLOCK) {
            const GainSlot& s = limiter.slot(n / TruePeakLimiter::BLOCK - 2);
            gains.push_back(left ? s.applied_left : s.applied_right);
        }
    }
    return gains;
}

TEST(TruePeakLimiter, HoldKeepsTheGainForWholeBlocks) {
    struct Case {
        float hold_ms;
        std::size_t blocks;
    };
    const Case cases[] = {{200.0f, 75}, {10.0f, 4}};
    for (const Case& c : cases) {
        TruePeakLimiterSettings settings;
        settings.hold_ms = c.hold_ms;
        TruePeakLimiter limiter(48000.0f, settings);
        Stereo in = sine(128 * 120, 300.0, 48000.0, 0.1, 0.1);
        for (int i = 1000; i < 1200; ++i) in.left[i] *= 30.0f;
        const std::vector<float> gains = planned_gains(limiter, in, true);
        std::size_t last_attack = 0;
        for (std::size_t i = 1; i < gains.size(); ++i) {
            if (gains[i] < gains[i - 1]) last_attack = i;
        }
        ASSERT_GT(last_attack, 0u);
        ASSERT_LT(gains[last_attack], 1.0f);
        std::size_t held = 0;
        while (last_attack + held + 1 < gains.size() && gains[last_attack + held + 1] == gains[last_attack]) ++held;
        EXPECT_EQ(held, c.blocks) << c.hold_ms;
        EXPECT_GT(gains[last_attack + held + 1], gains[last_attack]) << c.hold_ms;
    }
}

TEST(TruePeakLimiter, LongReleaseReturnsToExactUnity) {
    TruePeakLimiterSettings settings;
    settings.release_ms = 1000.0f;
    settings.program_release = 0.0f;
    TruePeakLimiter limiter(8000.0f, settings);
    Stereo in = sine(160000, 100.0, 8000.0, 0.3, 0.3);
    for (int i = 500; i < 700; ++i) in.left[i] *= 8.0f;
    const Stereo out = run(limiter, in);
    ASSERT_LT(std::fabs(out.left[610 + TruePeakLimiter::LATENCY]), 0.5f * std::fabs(in.left[610]));
    const std::size_t tail = 150000;
    for (std::size_t i = tail; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], in.left[i - TruePeakLimiter::LATENCY]) << i;
        ASSERT_EQ(out.right[i], in.right[i - TruePeakLimiter::LATENCY]) << i;
    }
}

TEST(TruePeakLimiter, TransientLinkCouplesTheChannels) {
    for (const float link : {0.0f, 1.0f}) {
        TruePeakLimiterSettings settings;
        settings.transient_link = link;
        settings.release_link = link;
        TruePeakLimiter limiter(48000.0f, settings);
        const Stereo in = sine(6000, 500.0, 48000.0, 3.0, 0.2);
        const Stereo out = run(limiter, in);
        float min_ratio_right = 1.0f;
        for (std::size_t i = 2000; i < out.right.size(); ++i) {
            const float x = in.right[i - TruePeakLimiter::LATENCY];
            if (link == 0.0f) {
                ASSERT_EQ(out.right[i], x) << i;
            } else if (std::fabs(x) > 0.05f) {
                min_ratio_right = std::fmin(min_ratio_right, out.right[i] / x);
                // The quiet channel follows the loud one's gain.
                ASSERT_NEAR(out.right[i] / x, out.left[i] / in.left[i - TruePeakLimiter::LATENCY], 1e-4f) << i;
            }
        }
        if (link == 1.0f) {
            EXPECT_LT(min_ratio_right, 0.4f);
        }
    }
}

TEST(TruePeakLimiter, TrimGlidesOverSixMilliseconds) {
    TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
    EXPECT_EQ(limiter.trim_gain(), 1.0f);
    update_limiter(limiter, {6.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f});
    const double target = std::pow(10.0, 6.0 / 20.0);
    const double coefficient = 1.0 - std::exp(-1.0 / (0.006 * 48000.0));
    limiter.process(0.0f, 0.0f);
    EXPECT_NEAR(limiter.trim_gain(), 1.0 + (target - 1.0) * coefficient, 1e-6);
    for (int i = 1; i < 288; ++i) limiter.process(0.0f, 0.0f);
    // One time constant: 1 − 1/e of the way.
    EXPECT_NEAR(limiter.trim_gain(), target - (target - 1.0) * std::exp(-1.0), 1e-4);
    // The glide arrives exactly, also on the way back to 0 dB.
    for (int i = 0; i < 20000; ++i) limiter.process(0.0f, 0.0f);
    EXPECT_EQ(limiter.trim_gain(), std::pow(10.0f, 6.0f / 20.0f));
    update_limiter(limiter, {0.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f});
    for (int i = 0; i < 20000; ++i) limiter.process(0.0f, 0.0f);
    EXPECT_EQ(limiter.trim_gain(), 1.0f);
    // Reset lands on the target; an unchanged trim does not restart the glide.
    update_limiter(limiter, {6.0f, -3.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f});
    limiter.reset();
    limiter.process(0.0f, 0.0f);
    EXPECT_EQ(limiter.trim_gain(), std::pow(10.0f, 6.0f / 20.0f));
}

// Output bits over loud noise, a silent stretch (the empty-window path) and a
// louder burst, under the default settings and a linked/held/contoured set.
// The digests were taken from the straightforward per-tap implementation;
// any restructuring of the reconstruction must reproduce them exactly.
TEST(TruePeakLimiter, OutputBitsArePinned) {
    const std::vector<float> a = test_support::noise(2000, 5, 1.6f);
    const std::vector<float> b = test_support::noise(2000, 6, 0.7f);
    const std::vector<float> c = test_support::noise(2400, 7, 3.0f);
    Stereo in;
    in.left = a;
    in.right = b;
    in.left.resize(2600, 0.0f);
    in.right.resize(2600, 0.0f);
    for (std::size_t i = 0; i < c.size(); ++i) {
        in.left.push_back(c[i]);
        in.right.push_back(i % 3 == 0 ? -c[i] : 0.5f * c[i]);
    }
    TruePeakLimiterSettings held;
    held.input_trim_db = 3.0f;
    held.ceiling_db = -4.0f;
    held.release_ms = 20.0f;
    held.hold_ms = 6.0f;
    held.program_release = 0.8f;
    held.transient_link = 0.3f;
    held.release_link = 0.5f;
    held.gain_contour = 0.2f;
    const struct {
        TruePeakLimiterSettings settings;
        std::uint64_t digest;
    } cases[] = {{TruePeakLimiterSettings{}, 0x8c858aeaff5e0dd3ull}, {held, 0xfff9bb346e36a31bull}};
    using W = TruePeakLimiter::SumWidth;
    for (const auto& tc : cases) {
        for (const W width : {W::Sse, W::Avx2, W::Avx512}) {
            TruePeakLimiter limiter(48000.0f, tc.settings);
            if (!limiter.use_sums(width)) {
                test_support::note_not_run("sums of width " + std::to_string(static_cast<int>(width)));
                continue;
            }
            const Stereo out = run(limiter, in);
            test_support::BitsDigest d;
            d.add(out.left);
            d.add(out.right);
            EXPECT_EQ(d.value(), tc.digest) << "sums of width " << static_cast<int>(width);
        }
        // Blocks of every size give the frame-by-frame bits.
        TruePeakLimiter limiter(48000.0f, tc.settings);
        Stereo out = in;
        std::size_t at = 0;
        for (std::size_t i = 0; at < out.left.size(); ++i) {
            const std::size_t size = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)],
                                              out.left.size() - at);
            limiter.process_block(std::span(out.left).subspan(at, size), std::span(out.right).subspan(at, size));
            at += size;
        }
        test_support::BitsDigest d;
        d.add(out.left);
        d.add(out.right);
        EXPECT_EQ(d.value(), tc.digest) << "blocks";
    }
}

// A noise swell that crosses the level under which no estimate can reach the
// ceiling (where the sums are skipped), with the ceiling lowered in the
// middle of a group of frames: the bits of the per-tap implementation.
TEST(TruePeakLimiter, QuietStretchesAndCeilingChangesKeepTheBits) {
    const std::vector<float> a = test_support::noise(9000, 8, 1.0f);
    const std::vector<float> b = test_support::noise(9000, 9, 1.0f);
    using W = TruePeakLimiter::SumWidth;
    for (const W width : {W::Sse, W::Avx2, W::Avx512}) {
        TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
        if (!limiter.use_sums(width)) {
            test_support::note_not_run("sums of width " + std::to_string(static_cast<int>(width)));
            continue;
        }
        Stereo out;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const float swell = 0.25f + 0.2f * static_cast<float>(std::sin(static_cast<double>(i) * 0.002));
            if (i == 5003) update_limiter(limiter, {0.0f, -9.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f});
            const auto [l, r] = limiter.process(a[i] * swell, b[i] * swell * 0.5f);
            out.left.push_back(l);
            out.right.push_back(r);
        }
        test_support::BitsDigest d;
        d.add(out.left);
        d.add(out.right);
        EXPECT_EQ(d.value(), 0x27884eea5db34f0full) << "sums of width " << static_cast<int>(width);
    }
}

// A noise swell that rises through the ceiling and falls back, so that many
// estimates sit just above or just below it: equal channels (a mono signal),
// then a stereo stretch, then equal channels again, with a lower ceiling from
// the middle of a block on. The bits of the per-tap implementation, for every
// width, frame by frame as well as in blocks, with the equal channels' sums
// taken once or twice.
TEST(TruePeakLimiter, SwellThroughTheCeilingKeepsTheBits) {
    const std::vector<float> a = test_support::noise(12000, 11, 1.0f);
    const std::vector<float> b = test_support::noise(12000, 12, 1.0f);
    Stereo in;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float swell = 0.55f + 0.45f * static_cast<float>(std::sin(static_cast<double>(i) * 0.0016));
        const bool stereo = i >= 4100 && i < 7000;
        in.left.push_back(a[i] * swell);
        in.right.push_back(stereo ? b[i] * swell : a[i] * swell);
    }
    constexpr std::uint64_t kDigest = 0x7a5c680a723f2cb9ull;
    using W = TruePeakLimiter::SumWidth;
    for (const W width : {W::Sse, W::Avx2, W::Avx512}) {
        for (const bool blocks : {false, true}) {
            TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
            if (!limiter.use_sums(width)) {
                test_support::note_not_run("sums of width " + std::to_string(static_cast<int>(width)));
                continue;
            }
            // Frame by frame also takes both channels' sums throughout.
            limiter.use_stereo_sums(!blocks);
            Stereo out = in;
            std::size_t at = 0;
            for (std::size_t i = 0; at < out.left.size(); ++i) {
                if (at >= 9000 && limiter.settings().ceiling_db != -2.5f) {
                    update_limiter(limiter, {0.0f, -2.5f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f});
                }
                std::size_t size =
                    blocks ? std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)],
                                      out.left.size() - at)
                           : 1;
                if (at < 9000) size = std::min(size, 9000 - at);
                if (blocks) {
                    limiter.process_block(std::span(out.left).subspan(at, size), std::span(out.right).subspan(at, size));
                } else {
                    std::tie(out.left[at], out.right[at]) = limiter.process(out.left[at], out.right[at]);
                }
                at += size;
            }
            test_support::BitsDigest d;
            d.add(out.left);
            d.add(out.right);
            EXPECT_EQ(d.value(), kDigest) << "sums of width " << static_cast<int>(width) << (blocks ? ", blocks" : "");
        }
    }
}

// Blocks take a faster path while the trim is settled and the frame path
// while it glides; trim moves between blocks, non-finite and clamped input
// and stereo stretches must give the frame-by-frame bits either way.
TEST(TruePeakLimiter, BlocksMatchFramesWhileTheTrimGlides) {
    std::vector<float> a = test_support::noise(9000, 21, 1.5f);
    std::vector<float> b = test_support::noise(9000, 22, 1.5f);
    for (std::size_t i = 0; i < 3000; ++i) b[i] = a[i];
    a[1234] = kNaN;
    b[4321] = kInf;
    a[5000] = 3e6f;
    const auto values_at = [](std::size_t block) -> LimiterValues {
        return {block % 3 == 1 ? 6.0f : -2.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f};
    };
    TruePeakLimiter frames(48000.0f, TruePeakLimiterSettings{});
    TruePeakLimiter blocks(48000.0f, TruePeakLimiterSettings{});
    const auto [expected, got] = frames_and_blocks(frames, blocks, Stereo{a, b}, [&](TruePeakLimiter& l, std::size_t i) {
        if (i % 5 == 4) update_limiter(l, values_at(i));
    });
    test_support::BitsDigest want, have;
    want.add(expected.left);
    want.add(expected.right);
    have.add(got.left);
    have.add(got.right);
    EXPECT_EQ(have.value(), want.value());
    EXPECT_NE(frames.trim_gain(), 1.0f);
}

// The block form takes its frames W side by side at the width the sums use;
// at every width, over blocks of every size (runs that start and end inside a
// vector), a trim that glides between runs, the first silent frames,
// non-finite and clamped input and equal and different channels, it gives
// the frame form's bits.
TEST(TruePeakLimiter, BlocksMatchFramesAtEveryWidth) {
    std::vector<float> a = test_support::noise(7000, 41, 1.4f);
    std::vector<float> b = test_support::noise(7000, 42, 1.4f);
    for (std::size_t i = 2000; i < 4000; ++i) b[i] = a[i];
    a[777] = kNaN;
    b[3333] = -kInf;
    a[5555] = -4e6f;
    using W = TruePeakLimiter::SumWidth;
    for (const W width : {W::Sse, W::Avx2, W::Avx512}) {
        TruePeakLimiter frames(48000.0f, TruePeakLimiterSettings{});
        TruePeakLimiter blocks(48000.0f, TruePeakLimiterSettings{});
        if (!frames.use_sums(width) || !blocks.use_sums(width)) {
            test_support::note_not_run("sums of width " + std::to_string(static_cast<int>(width)));
            continue;
        }
        const auto [expected, got] =
            frames_and_blocks(frames, blocks, Stereo{a, b}, [](TruePeakLimiter& l, std::size_t i) {
                if (i % 7 != 6) return;
                update_limiter(l, {i % 2 == 0 ? 4.0f : 0.0f, -2.0f, 60.0f, 3.0f, 0.5f, 0.7f, 0.4f, 0.3f});
            });
        bool same = true;
        for (std::size_t i = 0; i < a.size() && same; ++i) {
            same = std::bit_cast<std::uint32_t>(got.left[i]) == std::bit_cast<std::uint32_t>(expected.left[i]) &&
                   std::bit_cast<std::uint32_t>(got.right[i]) == std::bit_cast<std::uint32_t>(expected.right[i]);
            EXPECT_TRUE(same) << "frame " << i << ", width " << static_cast<int>(width);
        }
    }
}

// The sums stop early, or are left out by a frame's bound, wherever the rest
// of them cannot lower a slot. Over signals that put many estimates on or
// near the ceiling and the slots' gains (full-scale squares, equal peaks),
// isolated impulses, silence and subnormal input, blocks crowded with frames
// near the peak and blocks that are not, with equal and with different
// channels, stopping and full sums must plan every block alike and give the
// same bits.
TEST(TruePeakLimiter, EarlyStopsNeverChangeTheSlots) {
    const std::size_t frames = 6000;
    const std::vector<float> hiss = test_support::noise(frames, 31, 1.0f);
    const auto make = [&](auto f) {
        std::vector<float> x(frames);
        for (std::size_t i = 0; i < frames; ++i) x[i] = f(i);
        return x;
    };
    const struct {
        const char* name;
        std::vector<float> x;
    } cases[] = {
        {"noise swell", make([&](std::size_t i) { return hiss[i] * (0.6f + 0.5f * std::sin(0.003f * float(i))); })},
        {"full-scale square", make([](std::size_t i) { return (i / 37) % 2 == 0 ? 1.0f : -1.0f; })},
        {"square at the ceiling", make([](std::size_t i) { return (i / 8) % 2 == 0 ? 0.7f : -0.7f; })},
        {"impulses", make([](std::size_t i) { return i % 301 == 0 ? 1.5f - 0.001f * float(i % 7) : 0.0f; })},
        // Loud bursts between silent stretches, drifting against the blocks:
        // some blocks' frames hear a burst through their far taps only.
        {"far bursts", make([&](std::size_t i) { return i % 250 < 40 ? 100.0f * hiss[i] : 0.0f; })},
        {"silence", make([](std::size_t) { return 0.0f; })},
        {"subnormal", make([&](std::size_t i) { return hiss[i] * 1e-39f; })},
        {"subnormal then loud", make([&](std::size_t i) { return i < 3000 ? hiss[i] * 1e-41f : 4.0f * hiss[i]; })},
        // Blocks crowded with frames near the peak, then not, by turns.
        {"square and noise by turns", make([&](std::size_t i) {
             return (i / 900) % 2 == 0 ? ((i / 37) % 2 == 0 ? 1.2f : -1.2f) : 1.5f * hiss[i];
         })},
    };
    const std::vector<float> other = test_support::noise(frames, 32, 1.2f);
    using W = TruePeakLimiter::SumWidth;
    for (const auto& tc : cases) {
        for (const W width : {W::Sse, W::Avx2, W::Avx512}) {
            TruePeakLimiter early(48000.0f, TruePeakLimiterSettings{});
            TruePeakLimiter full(48000.0f, TruePeakLimiterSettings{});
            if (!early.use_sums(width) || !full.use_sums(width)) {
                test_support::note_not_run("sums of width " + std::to_string(static_cast<int>(width)));
                continue;
            }
            full.use_full_sums(true);
            bool same = true;
            for (std::size_t i = 0; i < 2 * frames && same; ++i) {
                // The second half: the right channel differs.
                const float l = tc.x[i % frames];
                const float r = i < frames ? l : 0.7f * l + 0.3f * other[i % frames];
                const auto a = early.process(l, r);
                const auto b = full.process(l, r);
                same = std::bit_cast<std::uint32_t>(a.first) == std::bit_cast<std::uint32_t>(b.first) &&
                       std::bit_cast<std::uint32_t>(a.second) == std::bit_cast<std::uint32_t>(b.second);
                if (i % TruePeakLimiter::BLOCK == TruePeakLimiter::BLOCK - 1 && i >= TruePeakLimiter::BLOCK) {
                    const GainSlot& x = early.slot(i / TruePeakLimiter::BLOCK - 1);
                    const GainSlot& y = full.slot(i / TruePeakLimiter::BLOCK - 1);
                    same = same && x.required_left == y.required_left && x.applied_left == y.applied_left &&
                           x.required_right == y.required_right;
                }
            }
            EXPECT_TRUE(same) << tc.name << ", sums of width " << static_cast<int>(width);
        }
    }
}

TEST(TruePeakLimiter, ProcessDoesNotAllocate) {
    TruePeakLimiter limiter(48000.0f, TruePeakLimiterSettings{});
    const Stereo in = sine(1024, 3000.0, 48000.0, 2.5, 1.5);
    std::vector<float> left = in.left, right = in.right;
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 3; ++round) {
            for (const std::size_t size : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < size; ++i) {
                    const auto [l, r] = limiter.process(in.left[i], in.right[i]);
                    sink += l + r;
                }
                limiter.process_block(std::span(left).first(size), std::span(right).first(size));
                update_limiter(limiter, {0.0f, -1.0f - static_cast<float>(round), 75.0f, 5.0f, 0.35f, 1.0f, 1.0f, 0.65f});
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::limiter_test
