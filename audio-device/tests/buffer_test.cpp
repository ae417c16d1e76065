/*
 * Checks the conversion of float samples to ten device formats and the writing of separate left
 * and right buffers into an interleaved device buffer. A table fixes the exact converted values,
 * and the later tests build on them for mono mixing, extra channels, short buffers and silence.
 * The last test counts heap allocations over several channel counts and block sizes for each
 * format.
 */
#include "audio_device/buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <tuple>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace audio_device::buffer_test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float BELOW_ONE = 0.99999994f;  // 1 − 2^−24

// One row per input, one column per device format.
struct ConversionRow {
    float x;
    float f32;
    double f64;
    std::int8_t i8;
    std::uint8_t u8;
    std::int16_t i16;
    std::uint16_t u16;
    std::int32_t i32;
    std::uint32_t u32;
    std::int64_t i64;
    std::uint64_t u64;
};

// Named because the minimum has no plain literal: the minus sign would apply to
// 9223372036854775808, which does not fit a signed 64-bit integer.
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t I32_MIN = std::numeric_limits<std::int32_t>::min();

// Signed formats scale by half their range and cut toward zero; unsigned ones add the midpoint to
// that signed result. For -0.7 the i8 product is -89.6, which becomes -89, and u8 is -89 + 128 =
// 39, where cutting 38.4 directly would give 38. At 1.0 the i8 product 128 does not fit and
// saturates to 127. For BELOW_ONE the i32 product is 2^31 - 128 = 2147483520, which fits and is
// kept.
const ConversionRow CONVERSIONS[] = {
    {0.0f, 0.0f, 0.0, 0, 128, 0, 32768, 0, 2147483648u, 0, 9223372036854775808u},
    {1.0f, 1.0f, 1.0, 127, 255, 32767, 65535, 2147483647, 4294967295u, I64_MAX, 18446744073709551615u},
    {-1.0f, -1.0f, -1.0, -128, 0, -32768, 0, I32_MIN, 0, I64_MIN, 0},
    {0.5f, 0.5f, 0.5, 64, 192, 16384, 49152, 1073741824, 3221225472u, 4611686018427387904, 13835058055282163712u},
    {-0.5f, -0.5f, -0.5, -64, 64, -16384, 16384, -1073741824, 1073741824u, -4611686018427387904, 4611686018427387904u},
    // Truncation toward zero, in f32.
    {-0.7f, -0.7f, static_cast<double>(-0.7f), -89, 39, -22937, 9831, -1503238528, 644245120u, -6456360315847180288,
     2767011721007595520u},
    // The largest product below full scale is exact, not saturated.
    {BELOW_ONE, BELOW_ONE, static_cast<double>(BELOW_ONE), 127, 255, 32767, 65535, 2147483520, 4294967168u,
     9223371487098961920, 18446743523953737728u},
    // Out of range clamps; non-finite is silence.
    {2.0f, 1.0f, 1.0, 127, 255, 32767, 65535, 2147483647, 4294967295u, I64_MAX, 18446744073709551615u},
    {-3.0f, -1.0f, -1.0, -128, 0, -32768, 0, I32_MIN, 0, I64_MIN, 0},
    {NaN, 0.0f, 0.0, 0, 128, 0, 32768, 0, 2147483648u, 0, 9223372036854775808u},
    {Inf, 0.0f, 0.0, 0, 128, 0, 32768, 0, 2147483648u, 0, 9223372036854775808u},
    {-Inf, 0.0f, 0.0, 0, 128, 0, 32768, 0, 2147483648u, 0, 9223372036854775808u},
};

TEST(DeviceSampleConversion, TenFormats) {
    for (const ConversionRow& r : CONVERSIONS) {
        // Adds the input value to failure messages, as the expectations alone do not tell which
        // row failed.
        SCOPED_TRACE(r.x);
        EXPECT_EQ(to_device_sample<float>(r.x), r.f32);
        EXPECT_EQ(to_device_sample<double>(r.x), r.f64);
        EXPECT_EQ(to_device_sample<std::int8_t>(r.x), r.i8);
        EXPECT_EQ(to_device_sample<std::uint8_t>(r.x), r.u8);
        EXPECT_EQ(to_device_sample<std::int16_t>(r.x), r.i16);
        EXPECT_EQ(to_device_sample<std::uint16_t>(r.x), r.u16);
        EXPECT_EQ(to_device_sample<std::int32_t>(r.x), r.i32);
        EXPECT_EQ(to_device_sample<std::uint32_t>(r.x), r.u32);
        EXPECT_EQ(to_device_sample<std::int64_t>(r.x), r.i64);
        EXPECT_EQ(to_device_sample<std::uint64_t>(r.x), r.u64);
    }
}

// Silence in an unsigned format is the midpoint, such as 128 for u8, so clearing such a buffer to
// zero bytes would put it at the negative extreme.
TEST(DeviceSampleConversion, SilenceIsTheConversionOfZero) {
    EXPECT_EQ(device_silence<std::uint8_t>(), to_device_sample<std::uint8_t>(0.0f));
    EXPECT_EQ(device_silence<std::uint16_t>(), to_device_sample<std::uint16_t>(0.0f));
    EXPECT_EQ(device_silence<std::uint32_t>(), to_device_sample<std::uint32_t>(0.0f));
    EXPECT_EQ(device_silence<std::uint64_t>(), to_device_sample<std::uint64_t>(0.0f));
    EXPECT_EQ(device_silence<std::int32_t>(), 0);
    // Compared as bits because -0.0f equals 0.0f in an ordinary comparison; only positive zero has
    // no bit set.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(device_silence<float>()), 0u);
}

TEST(WriteFrames, MonoDeviceGetsTheAverage) {
    const std::vector<float> left = {1.0f, 0.5f, NaN};
    const std::vector<float> right = {0.0f, -0.5f, 0.25f};
    // The 99 is a marker that would show up in any sample left unwritten.
    std::vector<std::int16_t> out(3, 99);
    write_frames<std::int16_t>(out, left, right, 1, 3);
    // The first frame averages 1.0 and 0.0 to 0.5, which is 16384. The second cancels to 0, and
    // the NaN in the third ends as silence even though the right side holds a valid 0.25.
    EXPECT_EQ(out, (std::vector<std::int16_t>{16384, 0, 0}));
}

TEST(WriteFrames, ExtraChannelsAndTrailingSamplesAreSilent) {
    const std::vector<float> left = {0.5f, -0.5f};
    const std::vector<float> right = {-1.0f, 1.0f};
    std::vector<std::uint8_t> quad(8, 7);
    write_frames<std::uint8_t>(quad, left, right, 4, 2);
    // Frame 0 gives 0.5 as 192 and -1.0 as 0, followed by two silent channels at 128; frame 1
    // gives 64 and 255 in the same layout.
    EXPECT_EQ(quad, (std::vector<std::uint8_t>{192, 0, 128, 128, 64, 255, 128, 128}));

    // Odd sample count on a stereo device: the last sample is silence.
    std::vector<std::uint8_t> odd(5, 7);
    write_frames<std::uint8_t>(odd, left, right, 2, 2);
    EXPECT_EQ(odd, (std::vector<std::uint8_t>{192, 0, 64, 255, 128}));
}

TEST(WriteFrames, NeverWritesPastTheChunkOrReadsPastTheScratch) {
    const std::vector<float> left = {0.5f, 0.5f, 0.5f};
    const std::vector<float> right = {0.5f, 0.5f, 0.5f};
    std::vector<float> out(4, 9.0f);
    // Three frames are requested, but the span holds three samples and the right buffer one frame.
    // Frame 0 is written, the lone sample after it becomes silence, and the 9.0 just outside the
    // span must survive.
    write_frames<float>(std::span(out).first(3), left, std::span(right).first(1), 2, 3);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.0f, 9.0f}));
}

template <class T>
std::size_t allocations_over_blocks(const std::vector<float>& left, const std::vector<float>& right) {
    // Room for four channels of 1024 frames and a little more, allocated before the counting
    // starts so that it does not add to the result.
    std::vector<T> device(4 * 1024 + 3);
    return test_support::allocations_in([&] {
        for (std::size_t channels : {1u, 2u, 4u}) {
            for (std::size_t frames : test_support::kBlockSizes) {
                // The extra sample on stereo leaves an incomplete last frame, so the path that
                // silences trailing samples is counted too.
                const std::size_t samples = frames * channels + (channels == 2 ? 1 : 0);
                write_frames<T>(std::span(device).first(samples), left, right, channels, frames);
                fill_silence<T>(std::span(device).first(samples));
            }
        }
    });
}

TEST(WriteFrames, AllocatesNothing) {
    const std::vector<float> left = test_support::noise(1024, 1, 1.5f);
    const std::vector<float> right = test_support::noise(1024, 2, 1.5f);
    const std::array counts = {
        allocations_over_blocks<float>(left, right),         allocations_over_blocks<double>(left, right),
        allocations_over_blocks<std::int8_t>(left, right),   allocations_over_blocks<std::uint8_t>(left, right),
        allocations_over_blocks<std::int16_t>(left, right),  allocations_over_blocks<std::uint16_t>(left, right),
        allocations_over_blocks<std::int32_t>(left, right),  allocations_over_blocks<std::uint32_t>(left, right),
        allocations_over_blocks<std::int64_t>(left, right),  allocations_over_blocks<std::uint64_t>(left, right),
    };
    // Checked after all the counting is done, so allocations made by the test framework cannot
    // enter the numbers.
    for (std::size_t count : counts) EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace audio_device::buffer_test
