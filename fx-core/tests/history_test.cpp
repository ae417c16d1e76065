/*
 * Tests a ring of float samples read by delay, and the layout arithmetic that sizes such rings. A
 * layout turns a length in milliseconds and a rate into frames and bytes, or into an overflow
 * error. A line then takes pushes at its write index, and reads count back from there: delay 1 is
 * the newest sample, and fractional delays are interpolated. Small lines with hand-worked values
 * pin the meaning of each read, and a digest over a long noise run pins the exact bits.
 */
#include "fx_core/history.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::history_test {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(HistoryLayout, LineFramesAndTotals) {
    struct Case {
        double length_ms;
        double rate;
        std::uint64_t frames;
    };
    // Frames are the length rounded up, plus 3: 1 ms at 44100 Hz is 44.1, so 45 + 3 = 48. Negative
    // and NaN lengths count as 0, as does a NaN rate, which leaves the bare 3.
    const Case cases[] = {
        {20.0, 48000.0, 963}, {0.0, 48000.0, 3},   {-5.0, 48000.0, 3},  {kNan, 48000.0, 3},
        {-kInf, 48000.0, 3},  {1.0, 44100.0, 48},  {20.0, kNan, 3},     {0.001, 48000.0, 4},
    };
    for (const Case& c : cases) {
        auto line = history_line_layout(c.length_ms, c.rate);
        ASSERT_TRUE(line.has_value()) << c.length_ms;
        EXPECT_EQ(line->frames, c.frames) << c.length_ms << " ms at " << c.rate;
        EXPECT_EQ(line->bytes, 4 * c.frames);
    }

    auto two = HistoryLayout<2>::create({20.0, 0.0}, 48000.0);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->lines[0], (HistoryLineLayout{963, 3852}));
    EXPECT_EQ(two->lines[1], (HistoryLineLayout{3, 12}));
    // The size is the sum of the lines' bytes, 3852 + 12, with the number of lines beside it.
    EXPECT_EQ(two->size, (StorageSize{3864, 2}));

    auto four = HistoryLayout<4>::create({7.4927, 7.4927, 7.4927, 7.4927}, 48000.0);
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(four->lines[3].frames, 363u);  // ceil(359.6496) + 3
    EXPECT_EQ(four->size, (StorageSize{4 * 4 * 363, 4}));
}

TEST(HistoryLayout, CapacityOverflow) {
    const double two_pow_61 = 2305843009213693952.0;
    const double two_pow_60 = two_pow_61 / 2.0;
    // At 1000 Hz a millisecond is one frame, so the length is the frame count. 2^61 frames of 4
    // bytes reach 2^63 bytes, which is refused for a single line, while 2^60 frames further down
    // are accepted.
    EXPECT_EQ(history_line_layout(two_pow_61, 1000.0).error(), HistoryLayoutError::CapacityOverflow);
    EXPECT_EQ(history_line_layout(kInf, 48000.0).error(), HistoryLayoutError::CapacityOverflow);
    EXPECT_EQ(history_line_layout(1e300, 48000.0).error(), HistoryLayoutError::CapacityOverflow);
    // Just under the limit is still a plan; the frame count alone does not overflow.
    ASSERT_TRUE(history_line_layout(two_pow_60, 1000.0).has_value());

    // Any failing line fails the whole layout, wherever it sits.
    EXPECT_EQ(HistoryLayout<2>::create({1.0, two_pow_61}, 1000.0).error(), HistoryLayoutError::CapacityOverflow);

    // Lines of ~2^62 bytes each: two fit in 64 bits, eight carry.
    ASSERT_TRUE(HistoryLayout<2>::create({two_pow_60, two_pow_60}, 1000.0).has_value());
    std::array<double, 8> eight;
    eight.fill(two_pow_60);
    EXPECT_EQ(HistoryLayout<8>::create(eight, 1000.0).error(), HistoryLayoutError::CapacityOverflow);
}

// The worked line: 1, 4, 9, 16, 25 pushed into 8 zeroed frames, so the sample
// at delay d is (6 − d)² for d = 1..5.
HistoryLine square_line() {
    HistoryLine line(8);
    for (float x : {1.0f, 4.0f, 9.0f, 16.0f, 25.0f}) line.push(x);
    return line;
}

TEST(HistoryLine, WorkedReads) {
    const HistoryLine line = square_line();
    EXPECT_EQ(line.sample_at(1), 25.0f);
    EXPECT_EQ(line.sample_at(2), 16.0f);
    EXPECT_EQ(line.sample_at(5), 1.0f);
    EXPECT_EQ(line.oldest(), 0.0f);

    // Delay 2.5 lies between 16 and 9. The cubic read follows the parabola exactly, (6 - 2.5)² =
    // 12.25, where a straight line would give 12.5.
    EXPECT_EQ(line.read_cubic(2.5), 12.25f);
    EXPECT_EQ(line.read_cubic(2.0), 16.0f);  // t = 0 is the sample itself
    EXPECT_EQ(line.read_cubic(3.0), 9.0f);

    // The delay read is base plus offset, 3.0 - 0.5 = 2.5, and the pair holds the cubic and the
    // linear reading of that one position.
    const auto [cubic, linear] = line.read_modulated(-0.5, 3.0);
    EXPECT_EQ(cubic, 12.25f);
    EXPECT_EQ(linear, 12.5f);

    // The first argument stands in for delay 0, a sample not yet pushed: halfway from 36 to 25 is
    // 30.5. From delay 1 on only stored samples count, so 1.5 gives the midpoint of 25 and 16.
    EXPECT_EQ(line.read_linear(36.0f, 0.5), 30.5f);
    EXPECT_EQ(line.read_linear(36.0f, 0.0), 36.0f);
    EXPECT_EQ(line.read_linear(36.0f, 1.5), 20.5f);
}

// The offset is held within ±(base - 2). For base 10 that is ±8, so the delay stays between 2 and
// 18: an offset of 20 reads at 18 and one of -20 at 2.
TEST(HistoryLine, ModulatedOffsetIsLimitedToTheBase) {
    HistoryLine line(32);
    // 40 pushes into 32 frames wrap the ring, so the reads below can cross its end.
    for (int i = 0; i < 40; ++i) line.push(static_cast<float>(std::sin(0.37 * i) * 3.0 + i));
    struct Case {
        double offset;
        double expected_delay;
    };
    const Case cases[] = {{20.0, 18.0}, {-20.0, 2.0}, {3.25, 13.25}, {-7.5, 2.5}, {0.0, 10.0}};
    for (const Case& c : cases) {
        const auto [cubic, linear] = line.read_modulated(c.offset, 10.0);
        EXPECT_EQ(cubic, line.read_cubic(c.expected_delay)) << c.offset;
        // Repeats the linear read step by step, with the fraction narrowed to float before the
        // multiply, because the comparison is exact.
        const auto i = static_cast<std::uint64_t>(c.expected_delay);
        const float t = static_cast<float>(c.expected_delay - static_cast<double>(i));
        const float y0 = line.sample_at(i);
        EXPECT_EQ(linear, y0 + (line.sample_at(i + 1) - y0) * t) << c.offset;
    }
}

TEST(HistoryLine, WrapsAndClears) {
    HistoryLine line(5);
    for (int i = 1; i <= 12; ++i) line.push(static_cast<float>(i));
    // 12 pushes into 5 frames leave the index at 12 mod 5 = 2. The ring then holds 8 to 12, and
    // the frame about to be overwritten is the oldest, 8.
    EXPECT_EQ(line.write_index(), 2u);
    for (std::uint64_t d = 1; d < 5; ++d) EXPECT_EQ(line.sample_at(d), static_cast<float>(13 - d));
    EXPECT_EQ(line.oldest(), 8.0f);

    // Subnormal samples are stored as zero.
    line.push(std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(line.sample_at(1), 0.0f);

    line.clear();
    EXPECT_EQ(line.write_index(), 0u);
    for (float s : line.samples()) EXPECT_EQ(s, 0.0f);
}

// Runs of every length from every write index, over subnormals of both
// signs, −0, NaN and infinities, leave the line as single pushes do.
TEST(HistoryLine, PushRunsMatchSinglePushes) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Four kinds of edge meet here: subnormals that a push flushes, a negative zero, non-finite
    // values, and the smallest normal float, which sits just above the flushing range.
    const float specials[] = {tiny, -tiny, 1e-39f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::min(), 0.5f};
    std::vector<float> values = test_support::noise(40, 5, 1.0f);
    // Every third value becomes a special. All eight appear within the first 22 values, so the
    // longer runs contain the full set.
    for (std::size_t i = 0; i < values.size(); i += 3) values[i] = specials[(i / 3) % std::size(specials)];
    for (std::size_t start = 0; start < 11; ++start) {
        // Counts go up to 25, more than twice the 11 frames, so a run may wrap repeatedly and
        // overwrite its own earlier samples.
        for (std::size_t count = 0; count <= 25; ++count) {
            HistoryLine single(11), runs(11);
            for (std::size_t i = 0; i < start; ++i) {
                single.push(1.0f);
                runs.push(1.0f);
            }
            for (std::size_t i = 0; i < count; ++i) single.push(values[i]);
            runs.push_run(values.data(), count);
            ASSERT_EQ(runs.write_index(), single.write_index()) << start << " " << count;
            for (std::size_t k = 0; k < 11; ++k) {
                // Compared as bit patterns, because NaN is unequal to itself and -0 equals 0 under
                // float comparison.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(runs.samples()[k]), std::bit_cast<std::uint32_t>(single.samples()[k]))
                    << start << " " << count << " " << k;
            }
        }
    }
}

// A read outside its window is a caller error: debug builds stop on it,
// release builds (which run in hosts) read the nearest readable position.
TEST(HistoryLineDeathTest, ReadsOutsideTheWindowStopInDebugAndArePinnedInRelease) {
    // The threadsafe style runs each death test in a freshly started process, which avoids forking
    // while other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const HistoryLine line = square_line();
    struct Case {
        const char* message;
        float (*outside)(const HistoryLine&);
        float (*pinned)(const HistoryLine&);
    };
    // On this 8-frame line a cubic read past the end is pinned to delay 5, a linear one to 6 and a
    // plain sample to 7, since each kind needs a different number of older neighbours. Cubic reads
    // below 1, and NaN, go to delay 1, and a modulated base below 2 is raised to 2.
    const Case cases[] = {
        {"cubic history read", [](const HistoryLine& l) { return l.read_cubic(6.0); },
         [](const HistoryLine& l) { return l.read_cubic(5.0); }},
        {"cubic history read", [](const HistoryLine& l) { return l.read_cubic(0.5); },
         [](const HistoryLine& l) { return l.read_cubic(1.0); }},
        {"cubic history read", [](const HistoryLine& l) { return l.read_cubic(kNan); },
         [](const HistoryLine& l) { return l.read_cubic(1.0); }},
        {"linear history read", [](const HistoryLine& l) { return l.read_linear(0.0f, 7.0); },
         [](const HistoryLine& l) { return l.read_linear(0.0f, 6.0); }},
        {"base of at least 2", [](const HistoryLine& l) { return l.read_modulated(0.0, 1.0).first; },
         [](const HistoryLine& l) { return l.read_modulated(0.0, 2.0).first; }},
        {"beyond the line", [](const HistoryLine& l) { return l.sample_at(8); },
         [](const HistoryLine& l) { return l.sample_at(7); }},
    };
    for (const Case& c : cases) {
#ifdef BV_DEBUG_CHECKS
        EXPECT_DEATH((void)c.outside(line), c.message);
#else
        EXPECT_EQ(c.outside(line), c.pinned(line)) << c.message;
#endif
    }
}

TEST(HistoryLine, PushAndReadsDoNotAllocate) {
    HistoryLine line(963);
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (std::size_t block : test_support::kBlockSizes) {
            for (std::size_t i = 0; i < block; ++i) {
                // Delays run from 2 to 901, well inside the 963 frames, so the reads stay clear of
                // the debug checks.
                const double d = 2.0 + static_cast<double>(i % 900);
                sink += line.read_cubic(d) + line.read_modulated(0.3, 400.0).second + line.read_linear(sink, d);
                line.push(static_cast<float>(i % 17) * 0.01f);
            }
        }
    });
    EXPECT_EQ(count, 0u);
    // Using the sum afterwards also keeps the reads from being optimised away.
    EXPECT_TRUE(std::isfinite(sink));
}

// Every read kind over a noise-filled line at delays swept across each
// read's window; the digest pins the reads bit for bit.
TEST(HistoryLine, ReadBitsArePinned) {
    const std::vector<float> input = test_support::noise(3000, 41, 0.9f);
    HistoryLine line(97);
    test_support::BitsDigest digest;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The sweep runs from 0 to about 93.6 and repeats after 211 frames, while the line repeats
        // after 97, so the same delay meets different write positions.
        const double sweep = static_cast<double>(i % 211) * 0.4455;
        digest.add(line.read_cubic(1.0 + sweep));
        digest.add(line.read_linear(input[i], sweep * 0.5));
        // Delays from 0.25 to 0.85 lie before the newest stored sample, so they blend input[i],
        // which is pushed only after the reads.
        digest.add(line.read_linear(input[i], 0.25 + static_cast<double>(i % 7) * 0.1));
        // Base 48 allows offsets of ±46, while the sweep reaches about 53.6, so its top end also
        // exercises the limit.
        const auto [cubic, linear] = line.read_modulated(sweep - 40.0, 48.0);
        digest.add(cubic);
        digest.add(linear);
        digest.add(line.sample_at(i % 97));
        digest.add(line.oldest());
        line.push(input[i]);
    }
    // The constant belongs to this exact noise, sweep and sequence of reads. Changing any of these
    // calls for a new value, just as a change in the interpolation arithmetic would show up here.
    EXPECT_EQ(digest.value(), 0xe7ce5f176f90e4cbull);
}

}  // namespace
}  // namespace fx_core::history_test
