/*
 * Tests the acoustic room reverb through its prepare, update, process and reset calls. Rooms are
 * built from the descriptor defaults plus a few overrides, then driven frame by frame or in
 * blocks. Results are checked in three ways: against numbers worked out by hand, against a second
 * room given the same input, and against stored digests of the output bits. Most cases run at
 * 48000 Hz, where 1 ms is 48 frames, and many frame counts below rest on that.
 */
#include "fx_core/acoustic_room.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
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

namespace fx_core::acoustic_room_test {
namespace {

using test_support::noise;
using test_support::rms;

using Values = std::array<double, 18>;

// Overrides are addressed by position in the descriptor table, not by descriptor id. Each call
// starts again from the defaults, so an update built with it also returns every value left out to
// its default.
Values with(std::initializer_list<std::pair<std::size_t, double>> changes) {
    Values v{};
    for (std::size_t i = 0; i < 18; ++i) v[i] = ACOUSTIC_ROOM_DESCRIPTORS[i].default_value;
    for (const auto& [i, x] : changes) v[i] = x;
    return v;
}

// Frequencies held below 0.45 × rate, as the graph binds them.
Values bound_to_rate(Values v, double rate) {
    for (std::size_t i = 0; i < 18; ++i) {
        // The match is by id, since ids and positions differ. At 8000 Hz the cap is 3600, and a
        // value already below it is left as it is.
        const int id = ACOUSTIC_ROOM_DESCRIPTORS[i].id;
        if (id == 8 || id == 34 || id == 35 || id == 72 || id == 73) v[i] = std::fmin(v[i], 0.45 * rate);
    }
    return v;
}

// Frequencies are not capped here, so the tests that go down to 8000 Hz pass their values through
// bound_to_rate first.
RoomState make_room(const Values& v, double rate = 48000.0) { return prepare_acoustic_room(*room_storage(rate), v); }

TEST(AcousticRoomDescriptors, RowsAreConsistent) {
    // An assertion that stops the test, because the helpers above index exactly 18 rows.
    ASSERT_EQ(std::size(ACOUSTIC_ROOM_DESCRIPTORS), 18u);
    std::set<int> ids;
    for (const auto& d : ACOUSTIC_ROOM_DESCRIPTORS) {
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        // insert reports false in second for a repeated id. Unique ids matter here because
        // bound_to_rate picks its rows by id.
        EXPECT_TRUE(ids.insert(d.id).second) << d.name;
    }
}

TEST(AcousticRoomPrepare, SlotsHeadsAndDucking) {
    const RoomState s = make_room(with({}));
    EXPECT_EQ(s.mode, 1);
    // The room's slots hold the acoustic defaults in the room's order.
    const std::array<double, 13> slots = {0.25, 18.0, 1.5, 0.92, 0.75, 0.68, 0.55, 4100.0, 95.0, 9800.0, 1.18, 0.46, 0.2};
    EXPECT_EQ(s.values, slots);
    // 24 frames are 0.5 ms at 48000 Hz. The bass update test below counts its frames by this
    // period.
    EXPECT_EQ(s.period, 24u);
    // A crossfade lasts 24 ms, which is 1152 frames. A counter equal to the length, with current
    // on target, is a head at rest, so a new room starts without a crossfade.
    for (const CrossfadeHead* h : {&s.acoustic.predelay_head, &s.acoustic.size_head}) {
        EXPECT_EQ(h->length, 1152u);
        EXPECT_EQ(h->counter, 1152u);
        EXPECT_EQ(h->current, h->target);
    }
    EXPECT_DOUBLE_EQ(s.acoustic.predelay_head.target, 18.0 * 48.0);
    EXPECT_EQ(s.acoustic.size_head.target, 0.92);
    EXPECT_FLOAT_EQ(s.acoustic.reflection_width, 0.72f);
    EXPECT_EQ(s.acoustic.bass_ratio, 0.82);
    EXPECT_EQ(s.acoustic.bass_crossover, 225.0);
    EXPECT_FLOAT_EQ(s.acoustic.duck_attack, static_cast<float>(1.0 - std::exp(-1000.0 / (6.0 * 48000.0))));
    EXPECT_FLOAT_EQ(s.acoustic.duck_release, static_cast<float>(1.0 - std::exp(-1000.0 / (48000.0 * 230.0))));
    // The factor is 10^(depth / 20) - 1, so an exponent of 0.2 stands for 4 dB and gives about
    // 0.585. Depth 0 must give exactly 0, which the next check covers.
    EXPECT_FLOAT_EQ(s.acoustic.duck_factor, static_cast<float>(std::pow(10.0, 0.2) - 1.0));
    EXPECT_EQ(make_room(with({{16, 0.0}})).acoustic.duck_factor, 0.0f);
    // Line 0 decays over round(21.48 ms × 0.92 × 48) = 949 whole frames per pass.
    const double a = -std::log(1000.0) * (949.0 / 48000.0) / 1.5;
    EXPECT_FLOAT_EQ(s.acoustic.bands[0].g_mid, static_cast<float>(std::exp(a)));
    // Dividing the exponent by a ratio below 1 makes it more negative, so the low and high bands
    // die away sooner than the mid band. For the low band the gain is about 0.895.
    EXPECT_FLOAT_EQ(s.acoustic.bands[0].g_low, static_cast<float>(std::exp(a / 0.82)));
    EXPECT_FLOAT_EQ(s.acoustic.bands[0].g_high, static_cast<float>(std::exp(a / 0.55)));
    // g is about 0.01473, so the crossover coefficient comes to about 0.01451.
    const double g = std::tan(std::numbers::pi * 225.0 / 48000.0);
    EXPECT_FLOAT_EQ(s.acoustic.bass_coefficient, static_cast<float>(g / (1.0 + g)));
}

TEST(AcousticRoomPrepareDeathTest, ShapeAndModeAreChecked) {
    const RoomLayouts l = *room_storage(48000.0);
    // One value fewer than the 18 that the acoustic room expects.
    const std::array<double, 17> short_list{};
    EXPECT_DEATH(prepare_acoustic_room(l, short_list), "acoustic room descriptor shape");
    std::array<double, 13> room_values{};
    for (std::size_t i = 0; i < 13; ++i) room_values[i] = ROOM_DESCRIPTORS[i].default_value;
    // Thirteen plain room values give a room of mode 0, which the acoustic update has to refuse.
    RoomState plain = prepare_room(l, room_values);
    const Values v = with({});
#ifdef BV_DEBUG_CHECKS
    // With debug checks on, the mismatch ends the process instead of being ignored.
    EXPECT_DEATH(update_acoustic_room(plain, v), "acoustic room");
#else
    // On the audio path a plain room refuses the values and carries on.
    const auto before = plain.values;
    update_acoustic_room(plain, v);
    EXPECT_EQ(plain.mode, 0);
    EXPECT_EQ(plain.values, before);
#endif
}

TEST(AcousticRoomUpdate, BassSettingsReachTheDecayAtTheNextCheck) {
    RoomState s = make_room(with({}));
    // This frame uses up the check at frame 0, so the update below has to wait until frame 24.
    process_room(s, 0.0f, 0.0f);
    const Values v = with({{10, 2.0}, {11, 500.0}});
    update_acoustic_room(s, v);
    // A room prepared directly with the new values supplies the coefficients that the updated room
    // has to reach.
    const RoomState expected = make_room(v);
    const float before = s.acoustic.bands[3].g_low;
    // Frames 1 to 23 pass without a check, so the old gain must still be there. The single call
    // after the comparison is frame 24, where the new settings take effect.
    for (int i = 0; i < 23; ++i) process_room(s, 0.0f, 0.0f);
    EXPECT_EQ(s.acoustic.bands[3].g_low, before);
    process_room(s, 0.0f, 0.0f);
    EXPECT_EQ(s.acoustic.bands[3].g_low, expected.acoustic.bands[3].g_low);
    EXPECT_EQ(s.acoustic.bass_coefficient, expected.acoustic.bass_coefficient);
}

TEST(AcousticRoomCrossfade, PredelayAndSizeMoveOver24ms) {
    struct Case {
        std::size_t value;  // acoustic value index
        double to, second;  // the second target arrives mid-crossfade
        double to_position, second_position;
    };
    // Size positions are the values themselves, while predelay positions are in frames: 100 ms is
    // 4800 and 5 ms is 240. In both rows the second target lies below the first, so taking it up
    // too early would turn the movement around.
    const Case cases[] = {{3, 1.5, 0.6, 1.5, 0.6}, {2, 100.0, 5.0, 4800.0, 240.0}};
    for (const Case& c : cases) {
        for (bool interrupted : {false, true}) {
            RoomState s = make_room(with({}));
            const auto position = [&] { return c.value == 3 ? s.current_size : s.current_predelay; };
            // The starting points are the defaults, size 0.92 and predelay 864 frames. Halfway to
            // the first target is therefore 1.21 for size and 2832 frames for predelay.
            const double from = position();
            update_acoustic_room(s, with({{c.value, c.to}}));
            double last = from;
            for (int n = 1; n <= 1152; ++n) {
                // Frame 600 is just past the middle of the crossfade. The new target must wait,
                // which the checks that the position never falls and still reaches to_position
                // confirm.
                if (interrupted && n == 600) update_acoustic_room(s, with({{c.value, c.second}}));
                process_room(s, 0.0f, 0.0f);
                if (n == 1) {
                    EXPECT_EQ(position(), from);
                }
                // The first frame reads weight 0, so frame 577 has 576 of 1152 steps behind it.
                // Smoothstep at 0.5 is 0.25 × (3 - 1) = 0.5.
                if (n == 577) {  // halfway, smoothstep weight 0.5
                    EXPECT_NEAR(position(), (from + c.to_position) / 2.0, 1e-9 * c.to_position);
                }
                ASSERT_GE(position(), last) << n;  // smoothstep never turns back
                last = position();
            }
            // After 1152 calls just 1151 steps have been taken, so the position is still short of
            // the target.
            EXPECT_LT(position(), c.to_position);
            process_room(s, 0.0f, 0.0f);  // frame 1153
            EXPECT_EQ(position(), c.to_position);
            if (interrupted) {
                // The waiting target starts its own crossfade only now.
                for (int n = 0; n < 1152; ++n) process_room(s, 0.0f, 0.0f);
                EXPECT_EQ(position(), c.second_position);
            } else {
                process_room(s, 0.0f, 0.0f);
                EXPECT_EQ(position(), c.to_position);
            }
        }
    }
}

TEST(AcousticRoomCrossfade, PreparedAndResetHeadsStayAtRest) {
    // 18 ms at 44.1 kHz is 793.8 frames, a value that rounds differently
    // depending on how the product is formed.
    RoomState s = make_room(with({}), 44100.0);
    // The first pass looks at a freshly prepared room and the second at the same room after
    // reset_room.
    for (int pass = 0; pass < 2; ++pass) {
        // A frame must run before the check, because a target differing from the current position
        // by a rounding error would start its crossfade there.
        process_room(s, 0.1f, 0.1f);
        EXPECT_FALSE(s.acoustic.predelay_head.crossfading()) << pass;
        EXPECT_FALSE(s.acoustic.size_head.crossfading()) << pass;
        reset_room(s);
    }
}

TEST(AcousticRoomCrossfade, FirstFrameStillReadsTheOldSize) {
    const auto in = noise(6000, 4, 0.5f);
    // Two equal rooms get the same input, so that any difference after the update comes from the
    // size change alone.
    RoomState moved = make_room(with({{0, 1.0}}));
    RoomState still = make_room(with({{0, 1.0}}));
    for (std::size_t n = 0; n < 4000; ++n) {
        process_room(moved, in[n], -in[n]);
        process_room(still, in[n], -in[n]);
    }
    update_acoustic_room(moved, with({{0, 1.0}, {3, 1.8}}));
    // The crossfade weight is 0 on this frame, so the outputs have to match bit for bit.
    const auto a = process_room(moved, in[4000], -in[4000]);
    const auto b = process_room(still, in[4000], -in[4000]);
    EXPECT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second));
    // The later frames must differ audibly. Without this check, an update that did nothing at all
    // would pass the test.
    float diff = 0.0f;
    for (std::size_t n = 4001; n < in.size(); ++n) {
        diff = std::fmax(diff, std::fabs(process_room(moved, in[n], -in[n]).first - process_room(still, in[n], -in[n]).first));
    }
    EXPECT_GT(diff, 1e-4f);
}

TEST(AcousticRoomDucking, FullScaleInputSettlesAtTheDepth) {
    // A ±1 square keeps the input level at full scale every frame.
    RoomState ducked = make_room(with({{0, 1.0}, {16, 24.0}}));
    RoomState open = make_room(with({{0, 1.0}, {16, 0.0}}));
    // The envelope settles at 1 / 1.125, about 0.889, and the depth factor for 24 dB is about
    // 14.85. The gain is then 1 / (1 + 13.2), close to 0.0704.
    const double expected = 1.0 / (1.0 + (1.0 / 1.125) * (std::pow(10.0, 1.2) - 1.0));
    EXPECT_NEAR(expected, 0.070427, 1e-6);
    int checked = 0;
    for (int n = 0; n < 30000; ++n) {
        // The sign flips every 24 frames, a 1 kHz square wave. The right channel gets the opposite
        // sign, so both have magnitude 1 throughout.
        const float x = (n / 24) % 2 == 0 ? 1.0f : -1.0f;
        const auto a = process_room(ducked, x, -x);
        const auto b = process_room(open, x, -x);
        // Half a second is allowed for settling. Frames where the open room is close to zero are
        // left out, because a ratio of tiny numbers would be mostly rounding error.
        if (n >= 24000 && std::fabs(b.first) > 1e-3f) {
            ASSERT_NEAR(a.first / b.first, expected, 1e-5) << n;
            ++checked;
        }
    }
    // Makes sure the filter above let enough frames through for the ratio check to mean something.
    EXPECT_GT(checked, 1000);
    // A 6 ms f32 one-pole stalls a few ulps short of its target.
    EXPECT_NEAR(ducked.acoustic.duck_envelope, 1.0 / 1.125, 2e-5);
}

// A noise burst confined to a band by one-pole filters, so that many of the
// tank's modes ring and their beating averages out.
std::vector<float> band_noise(std::size_t n, double low_hz, double high_hz) {
    const auto white = noise(n, 21, 0.5f);
    const double lp = 1.0 - std::exp(-2.0 * std::numbers::pi * high_hz / 48000.0);
    const double hp = 1.0 - std::exp(-2.0 * std::numbers::pi * low_hz / 48000.0);
    std::array<double, 3> low{}, high{};
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double x = white[i];
        // Three high-pass stages run first, each subtracting its own low-pass state, and three
        // low-pass stages follow. Cascading them gives steeper band edges than a single stage
        // would.
        for (double& s : high) {
            s += hp * (x - s);
            x -= s;
        }
        for (double& s : low) {
            s += lp * (x - s);
            x = s;
        }
        out[i] = static_cast<float>(x);
    }
    return out;
}

// dB the tank's tail loses from 0.2 s to 0.6 s after a band-limited burst.
double tail_drop_db(const Values& v, double low_hz, double high_hz) {
    RoomState s = make_room(v);
    // The run lasts 0.8 s. The burst ends at 0.1 s, well before the first measuring window opens
    // at 0.2 s, so both windows hold nothing but the tail.
    const std::size_t n = 38400;
    const auto burst = band_noise(4800, low_hz, high_hz);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = i < burst.size() ? burst[i] : 0.0f;
        out[i] = process_room(s, x, -0.5f * x).first;
    }
    // Both windows are 9600 frames long and start 0.4 s apart. A decaying tail gives a negative
    // result, which is why the limits in the decay test are negative.
    return 20.0 * std::log10(rms(out, 28800, 9600) / rms(out, 9600, 9600));
}

TEST(AcousticRoomDecay, BandsFollowTheirRatios) {
    // Tail only, whole-frame reads, no cuts or ducking; mid decay 2 s, so the
    // 0.4 s between the windows costs 12 dB at ratio 1. The one-pole crossovers
    // overlap, so a band only approaches its own rate.
    struct Case {
        double bass_ratio, treble_ratio, low_hz, high_hz, min_db, max_db;
    };
    const Case cases[] = {
        {1.0, 1.0, 5.0, 60.0, -13.5, -10.5},
        {1.0, 1.0, 1000.0, 2000.0, -13.5, -10.5},
        {1.0, 1.0, 10000.0, 20000.0, -13.5, -10.5},
        {2.0, 1.0, 5.0, 60.0, -7.5, -5.0},          // twice as long: 6 dB
        {2.0, 1.0, 1000.0, 2000.0, -13.5, -10.5},
        {1.0, 0.2, 10000.0, 20000.0, -60.0, -30.0},  // five times faster at most: 60 dB
    };
    for (const Case& c : cases) {
        // Position 1 is the decay time, 10 and 12 are the bass and treble ratios, and 5 at 1
        // leaves the tail alone. Zeros at 2, 9 and 16 take out predelay, modulation and ducking,
        // so nothing but the decay shapes the level.
        const Values v = with({{0, 1.0}, {1, 2.0}, {2, 0.0}, {5, 1.0}, {9, 0.0}, {10, c.bass_ratio},
                               {12, c.treble_ratio}, {14, 0.0}, {15, 20000.0}, {16, 0.0}});
        const double drop = tail_drop_db(v, c.low_hz, c.high_hz);
        EXPECT_GE(drop, c.min_db) << c.bass_ratio << " " << c.treble_ratio << " " << c.low_hz;
        EXPECT_LE(drop, c.max_db) << c.bass_ratio << " " << c.treble_ratio << " " << c.low_hz;
    }
}

TEST(AcousticRoomSignal, WidthsActOnTheirOwnPart) {
    const auto in = noise(5000, 12, 0.5f);
    // Reflection width 0 with early reflections only: a mono wet signal.
    RoomState mono = make_room(with({{0, 1.0}, {4, 0.0}, {5, 0.0}}));
    for (float x : in) {
        // The sides get unequal input, so equal outputs cannot come from a symmetrical signal.
        const auto [l, r] = process_room(mono, x, 0.3f * x);
        ASSERT_EQ(l, r);
    }
    // Tail width 2 doubles the tail's side and keeps its mid.
    RoomState narrow = make_room(with({{0, 1.0}, {5, 1.0}, {7, 1.0}}));
    RoomState wide = make_room(with({{0, 1.0}, {5, 1.0}, {7, 2.0}}));
    double side_error = 0.0, mid_error = 0.0, side_peak = 0.0;
    for (float x : in) {
        const auto a = process_room(narrow, x, 0.3f * x);
        const auto b = process_room(wide, x, 0.3f * x);
        // Left minus right is the side signal and left plus right is the mid, both without the
        // usual factor of one half.
        side_error = std::fmax(side_error, std::fabs((b.first - b.second) - 2.0 * (a.first - a.second)));
        mid_error = std::fmax(mid_error, std::fabs((b.first + b.second) - (a.first + a.second)));
        side_peak = std::fmax(side_peak, std::fabs(a.first - a.second));
    }
    // A tail with no side signal would meet the error limits trivially, so a minimum is required.
    EXPECT_GT(side_peak, 0.01);
    // The limit works out at one thousandth of the largest side value.
    EXPECT_LT(side_error, 1e-5 * side_peak * 100);
    EXPECT_LT(mid_error, 1e-5 * side_peak * 100);
}

TEST(AcousticRoomSignal, CrossReflectionsCarryTheOtherSide) {
    // A right impulse, early part only, no predelay or ducking: the left hears
    // only the right early line, +0.24 at 7.9 ms and −0.12 at 15.6 ms.
    RoomState s = make_room(with({{0, 1.0}, {2, 0.0}, {3, 1.0}, {4, 1.0}, {5, 0.0}, {14, 0.0}, {16, 0.0}}));
    std::vector<float> left(1200);
    for (std::size_t n = 0; n < left.size(); ++n) left[n] = process_room(s, 0.0f, n == 0 ? 1.0f : 0.0f).first;
    // 7.9 ms is 379.2 frames, so silence is required up to a little before the first reflection.
    for (std::size_t n = 0; n < 377; ++n) ASSERT_EQ(left[n], 0.0f) << n;
    // Summing a whole stretch captures a tap's full gain even where interpolation spreads it over
    // neighbouring frames. Frame 740 separates the tap near 379 from the one near 748.8.
    double first = 0.0, second = 0.0;
    for (std::size_t n = 0; n < 740; ++n) first += left[n];
    for (std::size_t n = 740; n < left.size(); ++n) second += left[n];
    EXPECT_NEAR(first, 0.24, 1e-3);
    EXPECT_NEAR(second, -0.12, 1e-3);
}

TEST(AcousticRoomSignal, DepthZeroReadsTheTailAtWholeFrames) {
    // Tail only, no predelay, diffusion or low cut: line 0 answers after round(1031.04) frames.
    const auto first_sound = [](double depth) {
        RoomState s = make_room(with({{0, 1.0}, {2, 0.0}, {3, 1.0}, {5, 1.0}, {6, 0.0}, {9, depth}, {14, 0.0}}));
        for (int n = 0; n < 1100; ++n) {
            const auto [l, r] = process_room(s, n == 0 ? 1.0f : 0.0f, 0.0f);
            if (l != 0.0f || r != 0.0f) return n;
        }
        return -1;
    };
    EXPECT_EQ(first_sound(0.0), 1031);
    EXPECT_LT(first_sound(0.2), 1031);  // a modulated cubic read reaches one frame earlier
}

TEST(AcousticRoomSignal, DryWetZeroPassesInputWhileLinesRecord) {
    const auto in = noise(4000, 5, 0.5f);
    RoomState muted = make_room(with({{0, 0.0}}));
    RoomState open = make_room(with({{0, 1.0}}));
    for (std::size_t n = 0; n < 3000; ++n) {
        // The next input sample serves as the right channel, so the loops must stop one short of
        // the 4000 samples.
        const auto [l, r] = process_room(muted, in[n], in[n + 1]);
        ASSERT_TRUE(bits_equal(l, in[n]) && bits_equal(r, in[n + 1])) << n;
        process_room(open, in[n], in[n + 1]);
    }
    // From here both rooms have the same settings. Matching bits show that the muted room kept its
    // delay lines and filter states going all along.
    update_acoustic_room(muted, with({{0, 1.0}}));
    for (std::size_t n = 3000; n < 3999; ++n) {
        const auto a = process_room(muted, in[n], in[n + 1]);
        const auto b = process_room(open, in[n], in[n + 1]);
        ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << n;
    }
}

TEST(AcousticRoomReset, MatchesAFreshRoomEvenMidCrossfade) {
    const auto in = noise(3000, 7, 0.5f);
    RoomState used = make_room(with({}));
    for (float x : in) process_room(used, x, -x);
    const Values v = with({{2, 120.0}, {3, 1.7}, {16, 12.0}});
    update_acoustic_room(used, v);
    // 300 frames are well under the 1152 of a crossfade, so the reset arrives while size and
    // predelay are still moving.
    for (int i = 0; i < 300; ++i) process_room(used, 0.3f, 0.1f);
    ASSERT_TRUE(used.acoustic.size_head.crossfading());
    reset_room(used);
    // The fresh room is prepared from v, not from the defaults, because a reset keeps the latest
    // settings and clears just the sound and the movement.
    RoomState fresh = make_room(v);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const auto a = process_room(used, in[n], 0.25f * in[n]);
        const auto b = process_room(fresh, in[n], 0.25f * in[n]);
        ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << n;
    }
}

TEST(AcousticRoomSignal, ExtremeSettingsAndSweepsStayBoundedAtEveryRate) {
    // Longest lines, deepest modulation, long decays, and size and predelay
    // crossfading between their limits.
    for (double rate : {8000.0, 44100.0, 96000.0, 384000.0}) {
        Values v = bound_to_rate(
            with({{0, 1.0}, {1, 16.0}, {6, 1.0}, {8, 4.0}, {9, 2.0}, {10, 2.0}, {12, 2.0}, {13, 14000.0}, {15, 20000.0}}),
            rate);
        RoomState s = make_room(v, rate);
        const auto in = noise(2048, 8, 0.5f);
        float peak = 0.0f;
        const auto frames = static_cast<std::size_t>(rate * 0.8);
        // The targets flip every 50 ms, longer than the 24 ms crossfade, so each move can finish
        // before the next one starts.
        const auto toggle = static_cast<std::size_t>(rate * 0.05);
        for (std::size_t n = 0; n < frames; ++n) {
            if (n % toggle == 0) {
                const bool high = (n / toggle) % 2 == 0;
                v[2] = high ? 250.0 : 0.0;
                v[3] = high ? 2.0 : 0.5;
                update_acoustic_room(s, v);
            }
            const float x = in[n % in.size()];
            const auto [l, r] = process_room(s, x, -x);
            peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
        }
        EXPECT_TRUE(std::isfinite(peak)) << rate;
        EXPECT_LT(peak, 50.0f) << rate;
    }
}

// Noise then silence through settings that move mid-run (size crossfades,
// one arriving during another, predelay jumps, modulation off, both widths
// at 1, low cut off, ducking) at three rates; the digests pin every output bit.
TEST(AcousticRoomSignal, OutputBitsArePinned) {
    using room_runs::Change;
    struct Case {
        double rate;
        Values start;
        std::vector<Change> changes;
        std::uint64_t digest;
    };
    // In the second case the size changes at 1500 and 1900. At 44100 Hz a crossfade takes about
    // 1058 frames, so the second change arrives during the first.
    const Case cases[] = {
        {48000.0, with({{0, 0.5}}), {}, 0xa0542d460a4b1185ull},
        {44100.0,
         with({{0, 0.7}, {14, 0.0}, {4, 1.0}}),
         {{1500, 3, 1.8}, {1900, 3, 0.7}, {2600, 2, 90.0}, {4000, 9, 0.0}, {5200, 3, 0.6}, {6100, 7, 1.0},
          {6150, 11, 400.0}, {7000, 14, 120.0}, {7100, 16, 0.0}},
         0xc3a99f77ef6ce3e6ull},
        {96000.0, with({{0, 1.0}, {1, 16.0}, {3, 2.0}, {8, 4.0}, {9, 2.0}, {16, 24.0}}), {{3000, 3, 0.5}, {6000, 1, 0.15}},
         0x8792ec1315434514ull},
    };
    for (const Case& c : cases) {
        const Values v = bound_to_rate(c.start, c.rate);
        RoomState s = make_room(v, c.rate);
        const auto update = [](RoomState& room, const Values& values) {
            update_acoustic_room(room, values);
        };
        const std::uint64_t digest =
            room_runs::frame_digest(s, v, c.changes, room_runs::noise_pair(6000, 23), update);
        // On a mismatch the computed digest is printed in hexadecimal together with the rate,
        // which identifies the case.
        EXPECT_EQ(digest, c.digest) << std::hex << digest << " at " << c.rate;
    }
}

// Blocks of every size, some run frame by frame, through size crossfades (one
// arriving during another), predelay 0 and jumps, modulation off, decay and
// low-cut changes, at a rate whose early taps lie under 16 frames back and at
// two others, and from predelays shorter than a block; the digests were
// taken frame by frame.
TEST(AcousticRoomSignal, BlocksGiveTheFrameBits) {
    using room_runs::Change;
    struct Case {
        double rate;
        Values start;
        std::uint64_t digest;
    };
    const std::vector<Change> moves = {{3, 3, 1.7},  {5, 3, 0.5},   {9, 2, 40.0},  {12, 9, 0.0},  {14, 11, 500.0},
                                       {16, 14, 0.0}, {20, 3, 2.0}, {22, 2, 0.0},  {25, 9, 2.0},  {27, 16, 20.0},
                                       {29, 1, 0.4}, {31, 4, 1.0}, {33, 7, 1.0}};
    const Case cases[] = {
        {48000.0, with({{0, 0.6}, {2, 0.0}}), 0xde05afe955187885ull},
        {8000.0, with({{0, 1.0}, {2, 0.0}, {3, 0.5}, {9, 2.0}, {8, 4.0}}), 0x4f6056f2d9982273ull},
        {96000.0, with({{0, 0.8}, {3, 1.3}}), 0x6caa0fa56ab08da0ull},
        {44100.0, with({{0, 0.9}, {2, 1.5}}), 0xb44f4dc13ad52e07ull},
        {48000.0, with({{0, 0.9}, {2, 0.01}, {14, 0.0}}), 0x0e0937e74f2f63f3ull},
    };
    // The AVX2 passes, where the processor has them, and the baseline ones.
    for (const bool wide : {true, false}) {
        for (const Case& c : cases) {
            const Values v = bound_to_rate(c.start, c.rate);
            RoomState s = make_room(v, c.rate);
            // A false result means these passes cannot be used here, so the case is skipped. Wide
            // and baseline passes are held to the same digest and must therefore agree bit for
            // bit.
            if (!use_wide_room_passes(s, wide)) continue;
            const auto update = [&](RoomState& room, const Values& values) {
                // The cap is applied again on every update, since a change may put a frequency
                // above what the rate allows, as 3600 at 8000 Hz.
                update_acoustic_room(room, bound_to_rate(values, c.rate));
            };
            const std::uint64_t digest =
                room_runs::block_digest(s, v, moves, room_runs::noise_pair(9000, 25), update);
            EXPECT_EQ(digest, c.digest) << std::hex << digest << " at " << c.rate << (wide ? " wide" : " baseline");
        }
    }
}

TEST(AcousticRoomRealTime, NoAllocationsAcrossBlockSizes) {
    RoomState s = make_room(with({}));
    const auto in = noise(1024, 11, 0.5f);
    // The buffers are created before counting starts, so their own allocations stay out of the
    // total.
    std::vector<float> l(1024), r(1024);
    float sink = 0.0f;
    // Frame processing, block processing, updates and the reset all run inside the counted call,
    // and together they must not allocate.
    const auto count = test_support::allocations_in([&] {
        int pass = 0;
        for (std::size_t block : test_support::kBlockSizes) {
            for (std::size_t n = 0; n < block; ++n) {
                const auto [a, b] = process_room(s, in[n], -in[n]);
                sink += a - b;
            }
            // And the same block through the block form.
            for (std::size_t n = 0; n < block; ++n) {
                // Block processing overwrites its buffers in place, so the input has to be copied
                // in afresh on each pass.
                l[n] = in[n];
                r[n] = -in[n];
            }
            process_room_block(s, l.data(), r.data(), block);
            sink += l[block - 1] - r[block - 1];
            // The values depend on the pass number, so crossfades and coefficient changes fall
            // inside the count. Size, for example, runs through 0.8, 0.9, 1.0 and 1.1. Building
            // the values uses fixed arrays and adds no allocation.
            update_acoustic_room(s, with({{2, 10.0 * (pass % 5)},
                                          {3, 0.8 + 0.1 * (pass % 4)},
                                          {10, 0.5 + 0.1 * pass},
                                          {16, 2.0 * (pass % 3)},
                                          {17, 100.0 + pass}}));
            ++pass;
        }
        reset_room(s);
    });
    EXPECT_EQ(count, 0u);
    // Reading the sum afterwards keeps the processed output in use and also checks that it stayed
    // finite.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::acoustic_room_test
