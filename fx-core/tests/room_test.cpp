/*
 * Tests a room reverb from its storage sizes to its output bits. room_storage turns a rate into
 * line layouts, prepare_room turns those and thirteen values into a state, and process_room runs
 * that state one frame at a time. update_room stores new values at once, but coefficients follow
 * at a periodic check and predelay and size then glide, so tests that change settings depend on
 * which frame the change falls. Bit-exact cases compare with a second room or with digests
 * computed by the runners in room_runs.
 */
#include "fx_core/room.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"
#include "room_runs.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core::room_test {
namespace {

using test_support::noise;
using test_support::rms;

using Values = std::array<double, 13>;

// A value's index is its slot, the position of its row in ROOM_DESCRIPTORS, which is not the same
// as the row's id.
Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < 13; ++i) v[i] = ROOM_DESCRIPTORS[i].default_value;
    return v;
}

// Defaults with some slots replaced; a slot named twice keeps the last value. As the tests use
// them, slot 0 is the dry/wet mix, 1 the predelay in ms, 2 the decay time in seconds, 3 the size,
// 4 the diffusion, 5 the early/tail balance, 6 the high-band decay ratio, 7 the crossover, 8 the
// low cut, 9 the high cut, 10 the width, and 12 at 0 turns modulation off.
Values with(std::initializer_list<std::pair<std::size_t, double>> changes) {
    Values v = defaults();
    for (const auto& [i, x] : changes) v[i] = x;
    return v;
}

// Frequencies held below 0.45 × rate, as the graph binds them.
Values bound_to_rate(Values v, double rate) {
    for (std::size_t i = 0; i < 13; ++i) {
        const int id = ROOM_DESCRIPTORS[i].id;
        // These are descriptor ids, not slots. At 8000 Hz the three frequencies are held to 3600
        // Hz; a value already below the limit is kept.
        if (id == 8 || id == 34 || id == 35) v[i] = std::fmin(v[i], 0.45 * rate);
    }
    return v;
}

// Dereferences the layout without a check, so the rate must be one that room_storage accepts.
RoomState make_room(const Values& v, double rate = 48000.0) { return prepare_room(*room_storage(rate), v); }

TEST(RoomStorage, LinesAt48k) {
    const RoomLayouts l = *room_storage(48000.0);
    EXPECT_EQ(l.sample_rate, 48000.0);
    // 250 ms at 48 kHz is 12000 frames, so the line has three frames more than the longest
    // predelay.
    EXPECT_EQ(l.predelay.lines[0].frames, 12003u);
    EXPECT_EQ(l.predelay.lines[1].frames, 12003u);
    EXPECT_EQ(l.early.lines[0].frames, 2624u);
    EXPECT_EQ(l.early.lines[1].frames, 3047u);
    const std::uint64_t diffuser[6] = {114, 240, 396, 139, 272, 470};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(l.diffuser.lines[k].frames, diffuser[k]) << k;
    // Size 2 doubles the base delays: the longest goes from 3023.04 to 6046.08 frames, and its
    // line of 6146 leaves about 100 frames beyond that.
    const std::uint64_t tank[8] = {2162, 2573, 3098, 3565, 4098, 4778, 5466, 6146};
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(l.tank.lines[k].frames, tank[k]) << k;
    const auto total = storage_sum({l.predelay.size, l.early.size, l.diffuser.size, l.tank.size});
    // The lines above add up to 63194 frames, or 252776 bytes at 4 bytes each. The 18 agrees with
    // their number: two predelay, two early, six diffuser and eight tank lines.
    EXPECT_EQ(*total, (StorageSize{252776, 18}));
}

TEST(RoomStorage, TotalsAtOtherRates) {
    // Only the bytes depend on the rate; the count of 18 must stay the same.
    const std::pair<double, std::uint64_t> cases[] = {{8000.0, 42332}, {44100.0, 232252}, {384000.0, 2020428}};
    for (const auto& [rate, bytes] : cases) {
        const RoomLayouts l = *room_storage(rate);
        const auto total = storage_sum({l.predelay.size, l.early.size, l.diffuser.size, l.tank.size});
        EXPECT_EQ(*total, (StorageSize{bytes, 18})) << rate;
    }
}

TEST(RoomStorage, AbsurdRateOverflows) {
    // A rate too large for any storage comes back as an error value and does not stop the program.
    EXPECT_EQ(room_storage(1e300).error(), HistoryLayoutError::CapacityOverflow);
}

TEST(RoomDescriptors, RowsAreConsistent) {
    // Thirteen rows match the size of Values. The loops that fill and bound a Values index the
    // rows up to that count, so the two must change together.
    ASSERT_EQ(std::size(ROOM_DESCRIPTORS), 13u);
    std::set<int> ids;
    for (const auto& d : ROOM_DESCRIPTORS) {
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        // insert reports false for an id that is already in the set, so a duplicate fails on its
        // second row.
        EXPECT_TRUE(ids.insert(d.id).second) << d.name;
    }
}

TEST(RoomPrepare, DelaysAndCheckPeriodFollowTheRate) {
    const RoomState s = make_room(defaults());
    EXPECT_EQ(s.mode, 0);
    // The four periods fit rate / 2000, a check about every half millisecond: 48000 gives 24, and
    // 44100 gives 22.05, kept as 22.
    EXPECT_EQ(s.period, 24u);
    // Delays are kept as fractional frames: 21.48 ms * 48 = 1031.04, and 62.98 ms * 48 = 3023.04.
    EXPECT_DOUBLE_EQ(s.tank_base_delays[0], 1031.04);
    EXPECT_DOUBLE_EQ(s.tank_base_delays[7], 3023.04);
    EXPECT_DOUBLE_EQ(s.diffuser_delays[5], 466.08);
    // The state starts on its targets, here the default predelay of 16 ms, so a new room does not
    // glide in.
    EXPECT_DOUBLE_EQ(s.current_predelay, 16.0 * 48.0);
    EXPECT_EQ(s.current_size, 1.0);
    EXPECT_EQ(make_room(defaults(), 44100.0).period, 22u);
    EXPECT_EQ(make_room(defaults(), 384000.0).period, 192u);
    EXPECT_EQ(make_room(defaults(), 8000.0).period, 4u);
}

TEST(RoomPrepareDeathTest, WrongValueCountStops) {
    const RoomLayouts l = *room_storage(48000.0);
    // One value short of the thirteen rows. The count is checked at run time, and the death test
    // looks for this phrase in what the stopped process prints.
    const std::array<double, 12> short_list{};
    EXPECT_DEATH(prepare_room(l, short_list), "room descriptor shape");
}

TEST(RoomCoefficients, DecayGainsPerLine) {
    struct Case {
        double rt60, size, ratio;
    };
    const Case cases[] = {{2.0, 1.0, 0.5}, {0.15, 0.5, 0.1}, {20.0, 2.0, 1.0}, {2.1, 1.3, 0.48}};
    for (const Case& c : cases) {
        const RoomState s = make_room(with({{2, c.rt60}, {3, c.size}, {6, c.ratio}}));
        for (std::size_t k = 0; k < 8; ++k) {
            // Passes of one line in rt60 (and rt60 × ratio) seconds bring each band to −60 dB.
            const double pass_s = ROOM_TANK_MS[k] * c.size / 1000.0;
            // The gains are stored as the high-band gain and the difference up to the full one, so
            // their sum gives the low band back.
            const double g_full = static_cast<double>(s.decay_gains[k].difference) + s.decay_gains[k].high;
            const double g_high = s.decay_gains[k].high;
            EXPECT_NEAR(20.0 * std::log10(g_full) * c.rt60 / pass_s, -60.0, 1e-3) << k;
            EXPECT_NEAR(20.0 * std::log10(g_high) * c.rt60 * c.ratio / pass_s, -60.0, 1e-3) << k;
        }
    }
    const RoomState s = make_room(with({{2, 2.0}, {3, 1.0}, {6, 0.5}}));
    EXPECT_NEAR(s.decay_gains[0].difference + s.decay_gains[0].high, 0.9285, 1e-4);
    EXPECT_NEAR(s.decay_gains[0].high, 0.8621, 1e-4);
}

TEST(RoomCoefficients, FilterCoefficients) {
    const RoomState s = make_room(with({{7, 12000.0}, {8, 80.0}, {9, 12000.0}}));
    // An exact one-pole at a quarter of the rate: t = 1, c = √3 − 1.
    EXPECT_FLOAT_EQ(s.high_cut_coefficient, static_cast<float>(std::sqrt(3.0) - 1.0));
    EXPECT_FLOAT_EQ(s.crossover_coefficient, s.high_cut_coefficient);
    // The low cut uses the exponential form: 2π * 80 / 48000 = 0.01047 gives a coefficient of
    // about 0.01042.
    EXPECT_FLOAT_EQ(s.low_cut_coefficient, static_cast<float>(1.0 - std::exp(-2.0 * M_PI * 80.0 / 48000.0)));
    // With coefficient 0 the filter subtracts nothing, so 0 Hz turns the low cut off.
    EXPECT_EQ(make_room(with({{8, 0.0}})).low_cut_coefficient, 0.0f);
}

TEST(RoomCoefficients, ChangesAreSeenOnlyAtTheCheck) {
    RoomState s = make_room(defaults());
    process_room(s, 0.0f, 0.0f);  // checks, then counts down from 24
    const float before = s.high_cut_coefficient;
    Values v = with({{9, 2000.0}});
    update_room(s, v);
    // The new value is stored at once even though no coefficient has followed it yet.
    EXPECT_EQ(s.values[9], 2000.0);
    // The first frame has made its check, so the next 23 must leave the coefficient alone and the
    // 24th makes the following check. Checks thus fall on frames 0, 24, 48 and so on.
    for (int i = 0; i < 23; ++i) {
        process_room(s, 0.0f, 0.0f);
        ASSERT_EQ(s.high_cut_coefficient, before) << i;
    }
    process_room(s, 0.0f, 0.0f);
    EXPECT_NE(s.high_cut_coefficient, before);
    // The coefficient takes its new value in one step, without a glide, and matches that of a room
    // prepared with it.
    EXPECT_EQ(s.high_cut_coefficient, make_room(v).high_cut_coefficient);
}

TEST(RoomGlide, PredelayAndSizeMoveAtTheirLimits) {
    RoomState s = make_room(with({{1, 0.0}}));
    update_room(s, with({{1, 250.0}}));
    int frames = 0;
    // The frame limit ends the loop if the predelay never lands exactly on 12000.
    while (s.current_predelay != 12000.0 && frames < 30000) {
        process_room(s, 0.0f, 0.0f);
        ++frames;
    }
    // 12000 frames of travel in 26667 steps is 0.45 frames per frame: 12000 / 0.45 = 26666.7, and
    // the last step is cut short to land on the target.
    EXPECT_EQ(frames, 26667);

    RoomState t = make_room(with({{3, 1.0}}));
    update_room(t, with({{3, 2.0}}));
    process_room(t, 0.0f, 0.0f);
    // The longest tank read (62.98 ms) moves by at most 0.25 frames per frame.
    EXPECT_NEAR((t.current_size - 1.0) * t.tank_base_delays[7], 0.25, 1e-12);
    // At 0.25 frames per frame the longest read needs 3023.04 / 0.25 = 12092.2 frames for its
    // whole travel, so these steps are enough, and the size must stop at exactly 2 without passing
    // it.
    for (int i = 0; i < 12100; ++i) process_room(t, 0.0f, 0.0f);
    EXPECT_EQ(t.current_size, 2.0);
}

TEST(RoomSignal, FirstFrameReachesTheTankThroughLowCutAndDiffusion) {
    // An impulse on the left only: the mid input reaches line 0 in the first frame.
    const double c = 1.0 - std::exp(-2.0 * M_PI * 80.0 / 48000.0);
    const float after_low_cut = 1.0f - static_cast<float>(c);
    // Empty allpass lines pass −g of each stage: −0.71 × 0.67 × −0.64.
    const float direct_allpass = 0.71f * 0.67f * 0.64f;
    struct Case {
        double low_cut, diffusion;
        float expected_input;
    };
    // Diffusion 0 passes the input whole within the same frame. An allpass at gain 0 would not do
    // that, since it gives nothing until its line has filled. At diffusion 1 the three stages let
    // through 0.71 * 0.67 * 0.64 = 0.304, positive because two of the signs cancel.
    const Case cases[] = {
        {0.0, 0.0, 1.0f},
        {80.0, 0.0, after_low_cut},
        {0.0, 1.0, direct_allpass},
    };
    for (const Case& k : cases) {
        RoomState s = make_room(with({{1, 0.0}, {4, k.diffusion}, {8, k.low_cut}}));
        process_room(s, 1.0f, 0.0f);
        // 0.35355338 equals 1/√8, and the tank has eight lines. For the first case the expected
        // sample is 0.35355 * 0.67 = 0.2369.
        const float expected = k.expected_input * 0.35355338f * 0.67f;
        // sample_at(1) reads the sample written last, the one this single frame put in.
        EXPECT_NEAR(s.tank_lines[0].sample_at(1), expected, 1e-7) << k.low_cut << " " << k.diffusion;
        EXPECT_NEAR(s.tank_lines[1].sample_at(1), expected, 1e-7);  // the side input, same sign for L only
    }
}

TEST(RoomSignal, PredelayAndEarlyTapPlaceTheFirstEcho) {
    // 10 ms predelay, early only: the first tap (3.7 ms) arrives after 480 + 177.6 frames.
    RoomState s = make_room(with({{0, 1.0}, {1, 10.0}, {5, 0.0}, {8, 0.0}}));
    std::vector<float> out(800);
    for (std::size_t n = 0; n < out.size(); ++n) out[n] = process_room(s, n == 0 ? 1.0f : 0.0f, 0.0f).first;
    // Stays 0 if no echo is found, which then fails the lower bound.
    std::size_t first = 0;
    for (std::size_t n = 1; n < out.size(); ++n) {
        if (out[n] != 0.0f) {
            first = n;
            break;
        }
    }
    // The echo is due at 657.6 frames, between two samples, so the bounds leave a little room for
    // an interpolated read to begin early.
    EXPECT_GE(first, 655u);
    EXPECT_LE(first, 658u);
}

TEST(RoomSignal, BalanceSelectsEarlyOrTail) {
    const auto in = noise(6000, 3, 0.5f);
    // Returns left and right interleaved, so one vector comparison covers both channels.
    auto run = [&](const Values& v) {
        RoomState s = make_room(v);
        std::vector<float> out;
        for (float x : in) {
            const auto [l, r] = process_room(s, x, -0.5f * x);
            out.push_back(l);
            out.push_back(r);
        }
        return out;
    };
    // Balance 0: the tank's decay does not reach the output.
    EXPECT_EQ(run(with({{0, 1.0}, {5, 0.0}, {2, 0.15}})), run(with({{0, 1.0}, {5, 0.0}, {2, 20.0}})));
    // The counterpart at balance 0.5: the same two decay times must now differ, which shows that
    // the equality above comes from the balance.
    EXPECT_NE(run(with({{0, 1.0}, {5, 0.5}, {2, 0.15}})), run(with({{0, 1.0}, {5, 0.5}, {2, 20.0}})));

    // Balance 1 without predelay or diffusion: nothing before the shortest tank line (1031 frames).
    RoomState s = make_room(with({{0, 1.0}, {1, 0.0}, {4, 0.0}, {5, 1.0}, {12, 0.0}}));
    for (int n = 0; n < 1030; ++n) {
        const auto [l, r] = process_room(s, n == 0 ? 1.0f : 0.0f, 0.0f);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
    float peak = 0.0f;
    // The ten frames after the silent 1030 cover the arrival at 1031.04. Modulation is off, so the
    // read stays at that distance.
    for (int n = 0; n < 10; ++n) peak = std::fmax(peak, std::fabs(process_room(s, 0.0f, 0.0f).first));
    EXPECT_GT(peak, 0.01f);
}

TEST(RoomSignal, TailDecaysAtTheDecayTime) {
    // Equal bands, no low cut: the tank loses 60 dB per decay time.
    for (double rt60 : {0.5, 1.0}) {
        RoomState s = make_room(with({{0, 1.0}, {1, 0.0}, {2, rt60}, {5, 1.0}, {6, 1.0}, {8, 0.0}, {9, 20000.0}}));
        const std::size_t n = 96000;
        const auto in = noise(4800, 9, 0.5f);
        std::vector<float> out(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float x = i < in.size() ? in[i] : 0.0f;
            out[i] = process_room(s, x, x).first;
        }
        // The first window starts 0.2 s after the 0.1 s of noise has ended, so only the decaying
        // tail is measured.
        const std::size_t window = 4800, start = 14400;
        // Half the decay time should lose half of the 60 dB: 0.5 s gives a gap of 12000 frames and
        // 1 s gives 24000, both well inside the 96000 frames.
        const auto gap = static_cast<std::size_t>(rt60 / 2.0 * 48000.0);
        const double drop_db = 20.0 * std::log10(rms(out, start + gap, window) / rms(out, start, window));
        EXPECT_NEAR(drop_db, -30.0, 3.0) << rt60;
    }
}

TEST(RoomSignal, DryWetZeroPassesInputWhileLinesRecord) {
    const auto in = noise(4000, 5, 0.5f);
    RoomState muted = make_room(with({{0, 0.0}}));
    RoomState open = make_room(with({{0, 1.0}}));
    for (std::size_t n = 0; n < 3000; ++n) {
        const auto [l, r] = process_room(muted, in[n], in[n + 1]);
        ASSERT_TRUE(bits_equal(l, in[n]) && bits_equal(r, in[n + 1])) << n;
        process_room(open, in[n], in[n + 1]);
    }
    // The change falls on a check, as 3000 = 125 * 24, so it can act in the very next frame. At a
    // frame between checks the two rooms could differ until the next one.
    update_room(muted, with({{0, 1.0}}));
    for (std::size_t n = 3000; n < 3999; ++n) {
        const auto a = process_room(muted, in[n], in[n + 1]);
        const auto b = process_room(open, in[n], in[n + 1]);
        // Equal bits from the first frame on mean that the muted room kept its lines and filters
        // running all along, and that the mix jumps without a glide.
        ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << n;
    }
}

TEST(RoomSignal, WidthZeroMakesTheWetMono) {
    RoomState s = make_room(with({{0, 1.0}, {10, 0.0}}));
    const auto in = noise(3000, 6, 0.5f);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const auto [l, r] = process_room(s, in[n], 0.0f);
        // Only the left channel has input, so any difference between the channels left by the
        // width would show here.
        ASSERT_EQ(l, r) << n;
    }
    RoomState wide = make_room(with({{0, 1.0}, {10, 2.0}}));
    float diff = 0.0f;
    for (float x : in) {
        const auto [l, r] = process_room(wide, x, 0.0f);
        diff = std::fmax(diff, std::fabs(l - r));
    }
    EXPECT_GT(diff, 0.0f);
}

TEST(RoomReset, MatchesAFreshRoom) {
    const auto in = noise(3000, 7, 0.5f);
    RoomState used = make_room(defaults());
    for (float x : in) process_room(used, x, -x);
    // Predelay and size changed shortly before the reset snap at once.
    const Values v = with({{1, 120.0}, {3, 1.7}});
    update_room(used, v);
    // 50 frames take in at least two checks, so the glides have begun. The predelay has 104 ms, or
    // 4992 frames, to go at 0.45 per frame and is still far from its target when the reset comes.
    for (int i = 0; i < 50; ++i) process_room(used, 0.3f, 0.1f);
    reset_room(used);
    RoomState fresh = make_room(v);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const auto a = process_room(used, in[n], 0.25f * in[n]);
        const auto b = process_room(fresh, in[n], 0.25f * in[n]);
        ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << n;
    }
}

TEST(RoomSignal, ExtremeSettingsStayBoundedAtEveryRate) {
    // Largest size, depth, predelay and decay read the far ends of every line.
    const Values v =
        with({{0, 1.0}, {1, 250.0}, {2, 20.0}, {3, 2.0}, {4, 1.0}, {6, 1.0}, {7, 172800.0}, {9, 172800.0}, {11, 4.0}, {12, 2.0}});
    // 172800 Hz in the settings is 0.45 * 384000, the limit at the highest rate; bound_to_rate
    // brings it down for the others.
    for (double rate : {8000.0, 44100.0, 96000.0, 384000.0}) {
        RoomState s = make_room(bound_to_rate(v, rate), rate);
        const auto in = noise(2048, 8, 0.5f);
        float peak = 0.0f;
        // 0.6 s is longer than the 250 ms predelay and a pass through the longest tank line at
        // size 2, about 126 ms, together, so the noise gets through both and back into the
        // feedback.
        const auto frames = static_cast<std::size_t>(rate * 0.6);
        for (std::size_t n = 0; n < frames; ++n) {
            const float x = in[n % in.size()];
            const auto [l, r] = process_room(s, x, -x);
            peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
        }
        EXPECT_TRUE(std::isfinite(peak)) << rate;
        EXPECT_LT(peak, 50.0f) << rate;
    }
}

// Noise then silence through settings that move mid-run (size glides,
// predelay jumps, modulation off, width, low cut off) at three rates; the
// digests pin every output bit.
TEST(RoomSignal, OutputBitsArePinned) {
    using room_runs::Change;
    struct Case {
        double rate;
        Values start;
        std::vector<Change> changes;
        std::uint64_t digest;
    };
    // Each change gives a frame, a slot and a value: {1500, 3, 1.8} sets the size to 1.8 before
    // frame 1500. They must be in rising order of frame, because the runner waits at one entry
    // until its frame comes and would never reach those behind a missed one.
    const Case cases[] = {
        {48000.0, with({{0, 0.5}}), {}, 0x091c69ddd48d056bull},
        {44100.0,
         with({{0, 0.7}, {8, 0.0}, {10, 0.4}}),
         {{1500, 3, 1.8}, {2600, 1, 90.0}, {4000, 12, 0.0}, {5200, 3, 0.6}, {6100, 10, 1.0}, {7000, 8, 120.0}},
         0xbf4d76ec6e12772dull},
        {96000.0, with({{0, 1.0}, {2, 20.0}, {3, 2.0}, {11, 4.0}, {12, 2.0}}), {{3000, 3, 0.5}, {6000, 2, 0.15}}, 0x7137edf9441226c8ull},
    };
    for (const Case& c : cases) {
        const Values v = bound_to_rate(c.start, c.rate);
        RoomState s = make_room(v, c.rate);
        const auto update = [](RoomState& room, const Values& values) {
            update_room(room, values);
        };
        const std::uint64_t digest =
            room_runs::frame_digest(s, v, c.changes, room_runs::noise_pair(6000, 21), update);
        EXPECT_EQ(digest, c.digest) << std::hex << digest << " at " << c.rate;
    }
}

// Blocks of every size, some run frame by frame, through size and predelay
// glides, predelay 0, modulation off, width and low-cut changes, at a rate
// whose early taps lie under 16 frames back and at two others, and from
// predelays shorter than a block; the digests were taken frame by frame.
TEST(RoomSignal, BlocksGiveTheFrameBits) {
    using room_runs::Change;
    struct Case {
        double rate;
        Values start;
        std::uint64_t digest;
    };
    // The first number is a block index here, not a frame, so the frame at which a move acts
    // depends on kBlockSizes. The order must rise as in the frame runs, and an index past the
    // blocks run has no effect.
    const std::vector<Change> moves = {{3, 3, 1.7},  {9, 1, 40.0}, {12, 12, 0.0}, {14, 7, 900.0}, {16, 8, 0.0},
                                       {20, 3, 0.5}, {22, 1, 0.0}, {25, 12, 2.0}, {27, 10, 1.6}, {29, 2, 0.4},
                                       {31, 4, 1.0}, {33, 11, 4.0}};
    // The predelays under a block come from starts such as 0.01 ms at 48 kHz, which is 0.48
    // frames, and 1.5 ms at 44.1 kHz, about 66 frames.
    const Case cases[] = {
        {48000.0, with({{0, 0.6}, {1, 0.0}}), 0xf134e471a6c92adfull},
        {8000.0, with({{0, 1.0}, {1, 0.0}, {3, 0.5}, {12, 2.0}, {11, 4.0}}), 0x6a286f5c572ce505ull},
        {96000.0, with({{0, 0.8}, {3, 1.3}}), 0xf6b0fc6de734fa77ull},
        {44100.0, with({{0, 0.9}, {1, 1.5}}), 0x842e0a9c797ec251ull},
        {48000.0, with({{0, 0.9}, {1, 0.01}, {8, 0.0}}), 0x0c20c0dd3e96e0bcull},
    };
    // The AVX2 passes, where the processor has them, and the baseline ones.
    for (const bool wide : {true, false}) {
        for (const Case& c : cases) {
            const Values v = bound_to_rate(c.start, c.rate);
            RoomState s = make_room(v, c.rate);
            // Returns false where the wanted passes cannot be used, and the case is skipped. Both
            // settings are held to the same digests, so the wide and the baseline passes must
            // agree in every bit.
            if (!use_wide_room_passes(s, wide)) continue;
            const auto update = [&](RoomState& room, const Values& values) {
                // Binds the values again after each move, so a filter frequency added to the moves
                // stays under 0.45 of the rate at 8 kHz too.
                update_room(room, bound_to_rate(values, c.rate));
            };
            const std::uint64_t digest =
                room_runs::block_digest(s, v, moves, room_runs::noise_pair(9000, 27), update);
            EXPECT_EQ(digest, c.digest) << std::hex << digest << " at " << c.rate << (wide ? " wide" : " baseline");
        }
    }
}

TEST(RoomRealTime, NoAllocationsAcrossBlockSizes) {
    RoomState s = make_room(defaults());
    const auto in = noise(1024, 11, 0.5f);
    float sink = 0.0f;
    const auto count = test_support::allocations_in([&] {
        int pass = 0;
        for (std::size_t block : test_support::kBlockSizes) {
            for (std::size_t n = 0; n < block; ++n) {
                // The input starts over with each block, so no block size may exceed its 1024
                // samples.
                const auto [l, r] = process_room(s, in[n], -in[n]);
                sink += l - r;
            }
            // Runs inside the count, so building the values may not allocate either: Values is a
            // std::array, and with fills it in place. The remainders keep predelay and size
            // changing from one block to the next.
            update_room(s, with({{1, 10.0 * (pass % 5)}, {3, 0.8 + 0.1 * (pass % 4)}, {9, 4000.0 + 500.0 * pass}}));
            ++pass;
        }
        // Counted as well, so a reset may not get its cleared lines by allocating new ones.
        reset_room(s);
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::room_test
