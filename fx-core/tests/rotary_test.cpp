/*
 * Exercises a simulated rotary speaker by preparing a state from an array of parameter values and
 * running stereo samples through it one frame at a time. Values are set by bare index on top of
 * the descriptor defaults, and a running state sees a change only through update_rotary. Some
 * tests judge the output, others read rotor speed, phase and path from the state. Paths rely on
 * recorded rotor angles, so frames are processed before rotor_path is queried.
 */
#include "fx_core/rotary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::rotary_test {
namespace {

RotaryValues defaults() {
    RotaryValues v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = ROTARY_DESCRIPTORS[i].default_value;
    return v;
}

// The state starts settled in the mode v selects, so a test of a speed change prepares one mode
// and then passes another to update_rotary.
RotaryState make(const RotaryValues& v, double rate = 48000.0) {
    auto storage = rotary_storage(rate);
    EXPECT_TRUE(storage.has_value());
    return prepare_rotary(*storage, v);
}

float noise(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, so the result lies in [-0.5, 0.5).
    return static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
}

TEST(Rotary, StorageCoversTheLongestPath) {
    auto storage = rotary_storage(48000.0);
    ASSERT_TRUE(storage.has_value());
    for (const auto& line : storage->layout.lines) EXPECT_EQ(line.frames, 363u);
    EXPECT_EQ(storage->layout.size, (StorageSize{4 * 4 * 363, 4}));
}

TEST(Rotary, StopBrakesAndFastSpinsUp) {
    RotaryValues v = defaults();
    v[0] = 1.0;
    auto s = make(v);
    EXPECT_EQ(s.horn.speed, 6.65);  // no spin-up after prepare
    EXPECT_EQ(s.drum.speed, 5.95);
    // v[0] selects the speed mode: 1 is fast and 2 stops the rotors. After 480 ms a tenth of 6.65
    // is left, 0.665.
    v[0] = 2.0;
    update_rotary(s, v);
    // 480 ms covers 90 % of the horn's braking.
    for (int i = 0; i < 480 * 48; ++i) process_rotary(s, 0.0f, 0.0f);
    EXPECT_NEAR(s.horn.speed, 0.665, 1e-3);
    EXPECT_GT(s.drum.speed, 0.665);  // the drum brakes more slowly
    // Ten more seconds must bring the speed to exactly zero, or the phase comparison below would
    // see the rotor creep.
    for (int i = 0; i < 480000; ++i) process_rotary(s, 0.0f, 0.0f);
    EXPECT_EQ(s.horn.speed, 0.0);
    const double held = s.horn.phase;
    process_rotary(s, 0.0f, 0.0f);
    EXPECT_EQ(s.horn.phase, held);  // a stopped rotor holds its angle

    v[0] = 1.0;
    update_rotary(s, v);
    for (int i = 0; i < 270 * 48; ++i) process_rotary(s, 0.0f, 0.0f);
    EXPECT_NEAR(s.horn.speed, 0.9 * 6.65, 1e-3);
    EXPECT_LT(s.drum.speed / 5.95, s.horn.speed / 6.65);
}

TEST(Rotary, RotorPathAtKnownAngles) {
    // Stopped rotors from phase 0: the horn points along +x, the drum along −y.
    RotaryValues v = defaults();
    v[0] = 2.0;
    auto s = make(v);
    // Fill the angle histories past the longest path.
    for (int i = 0; i < 500; ++i) process_rotary(s, 0.0f, 0.0f);
    // k converts metres to frames and a is the microphone distance. The horn radiates from 0.17
    // off the axis, so turning it from towards the microphone to away changes the path from a -
    // 0.17 to a + 0.17.
    const double k = 48000.0 / SPEED_OF_SOUND;
    const double a = 0.62;
    const RotorPath horn = rotor_path(s.horn, Microphone{1.0, 0.0}, a, k);
    EXPECT_NEAR(horn.frames, (a - 0.17) * k, 1e-6);
    EXPECT_NEAR(horn.gain, 1.0, 1e-7);
    const RotorPath away = rotor_path(s.horn, Microphone{-1.0, 0.0}, a, k);
    EXPECT_NEAR(away.frames, (a + 0.17) * k, 1e-6);
    EXPECT_NEAR(away.gain, 0.24, 1e-7);
    const RotorPath side = rotor_path(s.drum, Microphone{1.0, 0.0}, a, k);
    const double r = std::hypot(a, 0.14);
    // u maps the cosine between the drum's direction and the microphone onto [0, 1]. The cosine is
    // -0.14 / 0.6356 = -0.220, so u is 0.390 and the gain 0.38 * 0.152 + 0.62 = 0.678.
    const double u = (-0.14 / r + 1.0) / 2.0;
    EXPECT_NEAR(side.frames, r * k, 1e-5);
    EXPECT_NEAR(side.gain, 0.38 * u * u + 0.62, 1e-7);
}

// Stopped rotors, mic angle 0: a settled input gives a fixed gain per band.
float settled_output(RotaryValues v, bool high_band) {
    v[0] = 2.0;
    v[14] = 0.0;
    auto s = make(v);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        // A constant feeds the drum's low band, a sign flip on each frame the horn's high band.
        // Both have magnitude 0.5, so the last sample alone gives the settled level.
        const float x = high_band ? (i % 2 ? 0.5f : -0.5f) : 0.5f;
        y = process_rotary(s, x, x).first;
    }
    return std::fabs(y);
}

TEST(Rotary, BalanceAndDirectivity) {
    const double k = 48000.0 / SPEED_OF_SOUND;
    const double a = 0.62;
    const double r = std::hypot(a, 0.14);
    const double u = (-0.14 / r + 1.0) / 2.0;
    RotaryValues v = defaults();
    v[16] = 20000.0;
    struct Case {
        double balance, directivity;
        bool high_band;
        double expected;
    };
    // With balance 0 the drum is scaled by a / r = 0.975, giving 0.488 for an input of 0.5. Full
    // directivity multiplies that by 0.678, giving 0.331.
    const Case cases[] = {
        {1.0, 0.82, false, 0.0},                              // +1 silences the drum
        {-1.0, 0.82, true, 0.0},                              // −1 silences the horn
        {0.0, 0.0, false, 0.5 * a * k / (r * k)},             // distance term only
        {0.0, 1.0, false, 0.5 * (0.38 * u * u + 0.62) * a / r},
    };
    for (const Case& c : cases) {
        v[1] = c.balance;
        v[15] = c.directivity;
        const float y = settled_output(v, c.high_band);
        if (c.expected == 0.0) {
            EXPECT_LT(y, 5e-3f) << c.balance;
        } else {
            EXPECT_NEAR(y, c.expected, 2e-3) << c.directivity;
        }
    }
}

TEST(Rotary, MicAngle) {
    RotaryValues v = defaults();
    v[0] = 1.0;
    v[14] = 0.0;
    // At angle 0 both microphones share one position, so the channels must match exactly even
    // while the rotors spin.
    auto same = make(v);
    std::uint32_t seed = 3;
    for (int i = 0; i < 20000; ++i) {
        const float x = noise(seed);
        const auto [l, r] = process_rotary(same, x, x);
        ASSERT_EQ(l, r);
    }
    // 180°: the microphones face ±y, so the stopped drum (pointing −y) is
    // nearest the left one.
    v[0] = 2.0;
    v[14] = 180.0;
    auto opposite = make(v);
    for (int i = 0; i < 500; ++i) process_rotary(opposite, 0.0f, 0.0f);
    const double k = 48000.0 / SPEED_OF_SOUND;
    EXPECT_NEAR(rotor_path(opposite.drum, opposite.left_mic, 0.62, k).frames, 0.48 * k, 1e-6);
    EXPECT_NEAR(rotor_path(opposite.drum, opposite.right_mic, 0.62, k).frames, 0.76 * k, 1e-6);
}

TEST(Rotary, DopplerZeroKeepsTheNominalDelay) {
    // Clicks through the spinning horn at two rotor angles: without Doppler
    // both come out after the same delay, with it the delays differ.
    struct Case {
        double doppler;
        bool same_delay;
    };
    for (const Case c : {Case{0.0, true}, Case{1.0, false}}) {
        RotaryValues v = defaults();
        v[0] = 1.0;
        v[1] = 1.0;  // horn only
        v[2] = c.doppler;
        v[15] = 0.0;
        v[16] = 20000.0;
        auto s = make(v);
        std::vector<float> out;
        for (int i = 0; i < 3200; ++i) {
            out.push_back(process_rotary(s, i == 1000 || i == 2800 ? 1.0f : 0.0f, 0.0f).first);
        }
        // The 300-frame search windows end at 1300 and 3100, before the second click and inside
        // the 3200 recorded frames.
        auto peak_after = [&](int start) {
            int best = start;
            for (int i = start; i < start + 300; ++i) {
                if (std::fabs(out[i]) > std::fabs(out[best])) best = i;
            }
            return best - start;
        };
        if (c.same_delay) {
            EXPECT_EQ(peak_after(1000), peak_after(2800));
            EXPECT_NEAR(peak_after(1000), 0.62 * 48000.0 / SPEED_OF_SOUND, 2.0);
        } else {
            EXPECT_GT(std::abs(peak_after(1000) - peak_after(2800)), 5);
        }
    }
}

TEST(Rotary, DryWetZeroPassesTheInput) {
    RotaryValues v = defaults();
    v[3] = 0.0;
    auto s = make(v);
    std::uint32_t seed = 9;
    for (int i = 0; i < 3000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_rotary(s, l, r), std::make_pair(l, r));
    }
}

TEST(Rotary, ResetReproducesAFreshNode) {
    RotaryValues v = defaults();
    auto fresh = make(v);
    auto used = make(v);
    v[0] = 1.0;
    update_rotary(used, v);
    // Both states get the same mode change, but fresh is reset before processing a frame, so it
    // starts at full speed, as used must after its own reset.
    update_rotary(fresh, v);
    reset_rotary(fresh);
    std::uint32_t seed = 4;
    for (int i = 0; i < 5000; ++i) process_rotary(used, noise(seed), noise(seed));
    reset_rotary(used);
    EXPECT_EQ(used.horn.speed, 6.65);
    for (int i = 0; i < 5000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_rotary(fresh, l, r), process_rotary(used, l, r));
    }
}

TEST(Rotary, ProcessDoesNotAllocate) {
    RotaryValues v = defaults();
    v[13] = 2.4;
    auto s = make(v, 384000.0);
    std::uint32_t seed = 2;
    float sink = 0.0f;
    const auto n = test_support::allocations_in([&] {
        for (std::size_t block : test_support::kBlockSizes) {
            for (std::size_t i = 0; i < block; ++i) {
                const auto [l, r] = process_rotary(s, noise(seed), noise(seed));
                sink += l + r;
            }
            // Switching modes after each block keeps the rotors changing speed while allocations
            // are counted.
            v[0] = v[0] == 1.0 ? 0.0 : 1.0;
            update_rotary(s, v);
        }
        reset_rotary(s);
    });
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::rotary_test
