/*
 * Checks the capture side: choosing an input range for a wanted rate, converting device samples to
 * float, and passing stereo frames through a ring. The callback tests push interleaved samples
 * into a CaptureRing and pop them again to compare frames. They also cover input that overflows
 * the ring and confirm that the push and pop path does not allocate.
 */
#include "audio_device/capture.hpp"

#include <gtest/gtest.h>

#include "test_support/alloc_counter.hpp"

namespace audio_device::capture_test {
namespace {

ConfigRange input_range(std::uint32_t lo, std::uint32_t hi, std::uint16_t channels, SampleFormat format) {
    return {lo, hi, channels, format, std::nullopt};
}

std::vector<CapturedFrame> drain(CaptureRing& ring) {
    // Sized to the full capacity so that one pop can empty the ring, then cut to the number of
    // frames actually popped.
    std::vector<CapturedFrame> out(ring.capacity());
    out.resize(ring.pop(out));
    return out;
}

// Format decides first, so mono F32 beats stereo I16. Among equal formats stereo beats mono and
// mono beats three channels, then the higher minimum rate wins. Full ties keep the earlier entry,
// which is why 8000 to 96000 is expected over the wider 8000 to 192000.
TEST(InputRangeChoice, RanksFormatThenChannelsThenMinimumRate) {
    using F = SampleFormat;
    struct Case {
        const char* name;
        std::vector<ConfigRange> ranges;
        std::optional<InputRange> expected;
    };
    const Case cases[] = {
        {"unreadable formats only", {input_range(48000, 48000, 2, F::I8), input_range(48000, 48000, 2, F::F64)},
         std::nullopt},
        {"format before channels", {input_range(48000, 48000, 2, F::I16), input_range(48000, 48000, 1, F::F32)},
         InputRange{48000, 48000, 1, CaptureFormat::F32}},
        {"larger minimum rate", {input_range(44100, 48000, 2, F::F32), input_range(48000, 48000, 2, F::F32)},
         InputRange{48000, 48000, 2, CaptureFormat::F32}},
        {"mono before three", {input_range(48000, 48000, 3, F::I32), input_range(48000, 48000, 1, F::I32)},
         InputRange{48000, 48000, 1, CaptureFormat::I32}},
        {"stereo before mono, first of equals",
         {input_range(8000, 96000, 1, F::U16), input_range(8000, 96000, 2, F::U16),
          input_range(8000, 192000, 2, F::U16)},
         InputRange{8000, 96000, 2, CaptureFormat::U16}},
        {"rate outside and no channels", {input_range(44100, 44100, 2, F::F32), input_range(48000, 48000, 0, F::F32)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_input_range(input_ranges(c.ranges), 48000), c.expected) << c.name;
    }
}

TEST(CaptureCallback, ConvertsEachFormatToFloat) {
    EXPECT_EQ(capture_sample<std::int16_t>(-32768), -1.0f);
    EXPECT_EQ(capture_sample<std::int16_t>(16384), 0.5f);
    // Unsigned samples are centred first: (0 - 32768) / 32768 is -1.0, and 32768 itself is
    // silence.
    EXPECT_EQ(capture_sample<std::uint16_t>(0), -1.0f);
    EXPECT_EQ(capture_sample<std::uint16_t>(32768), 0.0f);
    EXPECT_EQ(capture_sample<std::int32_t>(std::numeric_limits<std::int32_t>::min()), -1.0f);
    EXPECT_EQ(capture_sample<std::int32_t>(1 << 30), 0.5f);
    EXPECT_EQ(capture_sample<float>(-0.125f), -0.125f);
}

TEST(CaptureCallback, MonoIsDuplicatedAndPartialFramesAreIgnored) {
    CaptureRing ring(8192);
    std::vector<float> mono(300);
    // Multiples of 1/512 are exact in float and differ from each other, so a lost or shifted frame
    // would be noticed.
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(i) / 512.0f;
    capture_callback<float>(mono, 1, ring);
    const auto frames = drain(ring);
    ASSERT_EQ(frames.size(), 300u);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], (CapturedFrame{mono[i], mono[i]})) << i;

    // Ten samples on three channels make three frames with one sample left over. The 7s fill the
    // third channel and must vanish, as must the final 1.
    const std::vector<std::int16_t> three = {16384, -16384, 7, 8192, 0, 7, -32768, 16384, 7, 1};
    capture_callback<std::int16_t>(three, 3, ring);
    EXPECT_EQ(drain(ring), (std::vector<CapturedFrame>{{0.5f, -0.5f}, {0.25f, 0.0f}, {-1.0f, 0.5f}}));
}

TEST(CaptureCallback, WhatDoesNotFitIsLost) {
    CaptureRing ring(200);  // holds 256
    std::vector<float> stereo(2 * 300, 0.5f);
    // Of 300 frames 256 are kept; the call returns and the other 44 are dropped.
    capture_callback<float>(stereo, 2, ring);
    EXPECT_EQ(drain(ring).size(), 256u);
}

TEST(CaptureCallback, AllocatesNothing) {
    CaptureRing ring(8192);
    std::vector<std::int16_t> input(4 * 1024, 100);
    std::vector<CapturedFrame> out(8192);
    const std::size_t allocations = test_support::allocations_in([&] {
        // Popping after each push makes room again, so later blocks are stored and not merely
        // dropped.
        for (const std::size_t frames : test_support::kBlockSizes) {
            capture_callback<std::int16_t>(std::span<const std::int16_t>(input.data(), 2 * frames), 2, ring);
            (void)ring.pop(out);
        }
    });
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace audio_device::capture_test
