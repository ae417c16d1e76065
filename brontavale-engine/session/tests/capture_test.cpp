/*
 * Checks how start_input turns a wanted device name and a sample rate into a running input stream
 * that feeds a CaptureRing. Each test fills a FakeBackend with devices, starts a capture against
 * it and then inspects the result and the backend's open streams. The success path pushes samples
 * through the fake stream and reads them back from the ring; the failure path walks a table of
 * setups that each make the start break off for a different reason.
 */
#include "bv_engine/session/capture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio_device/fake_backend.hpp"

namespace bv_engine::capture_test {
namespace {

using audio_device::CapturedFrame;
using audio_device::CaptureRing;
using audio_device::ConfigRange;
using audio_device::Device;
using audio_device::SampleFormat;
using audio_device::StreamConfig;
using audio_device::testing::FakeBackend;
using audio_device::testing::FakeDevice;

ConfigRange input_range(std::uint32_t lo, std::uint32_t hi, std::uint16_t channels, SampleFormat format) {
    return {lo, hi, channels, format, std::nullopt};
}

// An empty output list means a device without outputs, whereas std::nullopt, as in the
// capabilities case below, means a list that cannot be read.
FakeDevice input_device(std::string name, std::vector<ConfigRange> inputs) {
    FakeDevice d{std::move(name)};
    d.outputs = std::vector<ConfigRange>{};
    d.inputs = std::move(inputs);
    return d;
}

std::vector<CapturedFrame> drain(CaptureRing& ring) {
    // Sized to the ring's capacity so that one pop can take whatever is queued; the count it
    // returns then cuts off the unused tail.
    std::vector<CapturedFrame> out(ring.capacity());
    out.resize(ring.pop(out));
    return out;
}

TEST(InputCapture, OpensTheBestRangeAndFeedsTheRing) {
    auto backend = std::make_shared<FakeBackend>();
    backend->add(FakeDevice{"Bass In"});  // same name, no input: skipped
    // Both ranges cover 48000 Hz, so the rate does not decide: the mono I16 range must win over
    // the stereo I32 range listed before it.
    backend->add(input_device("Bass In", {input_range(48000, 48000, 2, SampleFormat::I32),
                                          input_range(44100, 96000, 1, SampleFormat::I16)}));
    auto ring = CaptureRing::create(8192);
    auto capture = start_input(backend, "Bass In", 48000, ring);
    ASSERT_TRUE(capture.has_value()) << capture.error().text();

    const auto streams = backend->open_streams(true);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]->device, Device{1});
    EXPECT_EQ(streams[0]->format, SampleFormat::I16);
    EXPECT_EQ(streams[0]->config, (StreamConfig{1, 48000, std::nullopt}));
    EXPECT_TRUE(streams[0]->playing());

    const std::vector<std::int16_t> samples = {8192, -8192};
    ASSERT_TRUE(streams[0]->run_input(std::span<const std::int16_t>(samples)));
    // An I16 sample is divided by 32768, so 8192 becomes 0.25, and the single channel is copied to
    // left and right.
    EXPECT_EQ(drain(*ring), (std::vector<CapturedFrame>{{0.25f, 0.25f}, {-0.25f, -0.25f}}));

    capture->close();
    EXPECT_TRUE(streams[0]->closed());
}

TEST(InputCapture, StartFailuresCarryTheirKindAndText) {
    using K = AudioSessionErrorKind;
    struct Case {
        const char* name;
        std::optional<std::string> wanted;
        std::function<void(FakeBackend&)> setup;
        AudioSessionError expected;
    };
    // Some setups below capture this by reference, so it has to outlive the table and the loop
    // over it.
    const auto usable = std::vector<ConfigRange>{input_range(48000, 48000, 2, SampleFormat::F32)};
    const Case cases[] = {
        {"named missing", "Nope", [&](FakeBackend& b) { b.add(input_device("Mic", usable)); }, {K::DeviceNotFound, "Nope"}},
        {"no default", std::nullopt, [](FakeBackend&) {}, {K::DeviceNotFound, "default input"}},
        {"enumeration", "Mic", [](FakeBackend& b) { b.enumeration_error = "bus gone"; },
         {K::DeviceReported, "A backend-specific error has occurred: bus gone"}},
        {"capabilities", std::nullopt,
         [](FakeBackend& b) { b.default_input = b.add(FakeDevice{"Mic", std::nullopt, std::nullopt}); },
         {K::DeviceReported, "input capabilities: inputs unreadable"}},
        {"no usable range", std::nullopt,
         [](FakeBackend& b) {
             // The rate fits, so the I8 format alone rules this range out.
             b.default_input = b.add(input_device("Line", {input_range(48000, 48000, 2, SampleFormat::I8)}));
         },
         {K::DeviceNotFound, "Line does not offer a 48000 Hz audio input this product can read (f32, i16, i32, u16)"}},
        {"build", std::nullopt,
         [&](FakeBackend& b) {
             FakeDevice d = input_device("Mic", usable);
             d.input_build_error = "exclusive";
             b.default_input = b.add(d);
         },
         {K::StreamStart, "input stream: exclusive"}},
        {"play", std::nullopt,
         [&](FakeBackend& b) {
             FakeDevice d = input_device("Mic", usable);
             // Here the stream is already built when starting it fails, so the empty-stream check
             // in the loop also shows that the built stream was dropped again.
             d.input_play_error = "unplugged";
             b.default_input = b.add(d);
         },
         {K::StreamStart, "input start: unplugged"}},
    };
    for (const Case& c : cases) {
        auto backend = std::make_shared<FakeBackend>();
        c.setup(*backend);
        auto capture = start_input(backend, c.wanted, 48000, CaptureRing::create(64));
        // The error may be read only when there is no value, hence ASSERT here and EXPECT below.
        ASSERT_FALSE(capture.has_value()) << c.name;
        EXPECT_EQ(capture.error(), c.expected) << c.name;
        EXPECT_TRUE(backend->open_streams(true).empty()) << c.name;
    }
    // The table compares the kind and the bare name; this pins the sentence made from them.
    EXPECT_EQ(AudioSessionError::not_found("Nope").text(), "no audio device matches `Nope`");
}

}  // namespace
}  // namespace bv_engine::capture_test
