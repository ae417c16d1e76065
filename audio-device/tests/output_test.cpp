/*
 * Drives start_output and device_callback against a fake platform, with no audio hardware. The
 * OutputStream tests open a stream through the fake backend and check the chosen format, the
 * buffer fallback, the error texts, the start-up wait and the health and callback counts. The
 * DeviceCallback tests mostly call the callback directly on a RenderSlot, whose state the first
 * successful call moves into the caller's held optional, where later calls find it. The promotion
 * counter is shared by the whole process, so a test resets it or compares it with an earlier
 * reading.
 */
#include "audio_device/output.hpp"

#include "audio_device/abandoned.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "audio_device/fake_backend.hpp"
#include "test_support/alloc_counter.hpp"

namespace audio_device::output_test {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::FakeDevice;
using testing::FakeStream;
using testing::stereo_range;

// Left gets 0.25, 0.5, 0.75 … by call, right its negation; records the
// frames of every call.
class CountingRenderer final : public BlockRenderer {
public:
    // The vector is borrowed, so it must outlive the renderer; null turns recording off.
    explicit CountingRenderer(std::vector<std::size_t>* calls = nullptr) : calls_(calls) {}
    void render_block(std::span<float> left, std::span<float> right) noexcept override {
        ++n_;
        // Stops at the reserved capacity so that recording never allocates inside a callback. A
        // vector without a reserve therefore records nothing.
        if (calls_ && calls_->size() < calls_->capacity()) calls_->push_back(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Multiples of 0.25 are exact in float, so the tests can compare samples for equality.
            left[i] = 0.25f * static_cast<float>(n_);
            right[i] = -left[i];
        }
    }

private:
    std::vector<std::size_t>* calls_;
    int n_ = 0;
};

std::atomic<int> promotions{0};
bool refusing_promoter(std::uint32_t, std::uint32_t) noexcept {
    ++promotions;
    return false;  // leaves the test thread unpromoted, so every request reaches us
}

// The initialisers are positional and must follow the member order of RenderState. Both scratch
// buffers hold max_frames, the most one render call may ask for, and promotion is off until a test
// sets promote_pending.
RenderState state_for(std::size_t channels, std::size_t max_frames, std::unique_ptr<BlockRenderer> renderer) {
    return RenderState{std::move(renderer),
                       std::vector<float>(max_frames),
                       std::vector<float>(max_frames),
                       channels,
                       max_frames,
                       false,
                       static_cast<std::uint32_t>(max_frames),
                       48000,
                       &refusing_promoter};
}

// The lambda copies the pointer, so the rates vector must outlive the factory. Each call makes a
// fresh renderer whose count starts again, so its first block is 0.25.
RendererFactory counting_factory(std::vector<std::uint32_t>* rates = nullptr) {
    return [rates](std::uint32_t rate) -> std::unique_ptr<BlockRenderer> {
        if (rates) rates->push_back(rate);
        return std::make_unique<CountingRenderer>();
    };
}

std::shared_ptr<FakeBackend> one_device(FakeDevice device) {
    auto backend = std::make_shared<FakeBackend>();
    backend->default_output = backend->add(std::move(device));
    return backend;
}

// EXPECT records a failure and carries on, so with no open stream the caller gets null instead of
// the front of an empty vector.
std::shared_ptr<FakeStream> only_output(const FakeBackend& backend) {
    auto open = backend.open_streams(false);
    EXPECT_EQ(open.size(), 1u);
    return open.empty() ? nullptr : open.front();
}

// A request of 0 means the default of 512, other requests are held within 16 to 16384, and a
// usable device range narrows that further: with 128 to 480, a request of 512 gives 480 and one of
// 64 gives 128.
TEST(OutputBufferFrames, RequestsAreClampedIntoBoundsAndDeviceRange) {
    struct Case {
        std::uint32_t requested;
        std::optional<FrameRange> range;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, std::nullopt, 512},          {20000, std::nullopt, 16384}, {8, std::nullopt, 16},
        {256, std::nullopt, 256},        {512, FrameRange{128, 480}, 480}, {64, FrameRange{128, 480}, 128},
        {100, FrameRange{0, 0}, 100},    // an unknown upper bound is no range
        {10, FrameRange{0, 480}, 16},    // a zero lower bound counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_buffer_frames(c.requested, c.range), c.expected) << c.requested;
    }
}

// 96000 Hz lies only in the second range, so the stream opens as I16 although the device's default
// format is F32. The zero buffer request becomes 512, which fits 64 to 4096, and the renderer is
// built once, for the opened rate.
TEST(OutputStream, OpensTheDeviceAtTheRequestedRateAndReportsWhatItOpened) {
    FakeDevice device{"Interface"};
    device.outputs = std::vector<ConfigRange>{stereo_range(44100, 48000, SampleFormat::F32),
                                              stereo_range(44100, 192000, SampleFormat::I16, FrameRange{64, 4096})};
    auto backend = one_device(device);
    std::vector<std::uint32_t> rates;
    auto stream = start_output(backend, {"Interface", 96000, 0, false}, counting_factory(&rates));
    ASSERT_TRUE(stream.has_value()) << stream.error().text();

    EXPECT_EQ(stream->info(), (OutputStreamInfo{"Interface", 96000, 512, 2}));
    EXPECT_EQ(rates, std::vector<std::uint32_t>{96000});
    const auto platform = only_output(*backend);
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->format, SampleFormat::I16);
    EXPECT_EQ(platform->config, (StreamConfig{2, 96000, 512}));
    EXPECT_TRUE(platform->playing());

    // The test still holds the platform stream here, so closing has to come from close() itself
    // and not from the last reference going away.
    stream->close();
    EXPECT_TRUE(platform->closed());
}

// The first build, with a fixed size, fails with the scripted error and the second asks for no
// size at all. The info still carries the request of 20000 clamped to 16384, and "default" takes
// the place of the unreadable name.
TEST(OutputStream, FallsBackToTheDefaultBufferAndStillReportsTheFixedSize) {
    FakeDevice device{std::nullopt};  // unreadable name, none requested
    device.fixed_buffer_error = "buffer size rejected";
    auto backend = one_device(device);
    auto stream = start_output(backend, {std::nullopt, std::nullopt, 20000, false}, counting_factory());
    ASSERT_TRUE(stream.has_value()) << stream.error().text();
    EXPECT_EQ(stream->info(), (OutputStreamInfo{"default", 48000, 16384, 2}));
    const auto platform = only_output(*backend);
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->config.buffer_frames, std::nullopt);
}

// An audio server owns the period and the callback thread's priority: the
// stream reports the period that runs and the callback never promotes.
TEST(OutputStream, UnderAnAudioServerItsPeriodRunsAndItsThreadIsLeftAlone) {
    FakeDevice device{"system"};
    // The server's 64 frames win over the 256 requested below, and the last field of the info
    // becomes true.
    device.server_period = 64;
    auto backend = one_device(device);
    auto stream = start_output(backend, {"system", 48000, 256, true}, counting_factory(), OUTPUT_START_WAIT,
                               &refusing_promoter);
    ASSERT_TRUE(stream.has_value()) << stream.error().text();
    EXPECT_EQ(stream->info(), (OutputStreamInfo{"system", 48000, 64, 2, true}));

    const auto platform = only_output(*backend);
    ASSERT_TRUE(platform);
    // Compared as a difference, since other tests raise the same counter.
    const int before = promotions.load();
    // 128 samples are 64 stereo frames, one server period.
    std::vector<float> buffer(128);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform->run_output(std::span<float>(buffer)));
    EXPECT_EQ(promotions.load(), before);

    // A device whose buffer is the program's to choose is promoted as before.
    auto own = one_device(FakeDevice{"Interface"});
    auto played = start_output(own, {"Interface", 48000, 256, true}, counting_factory(), OUTPUT_START_WAIT,
                               &refusing_promoter);
    ASSERT_TRUE(played.has_value()) << played.error().text();
    EXPECT_EQ(played->info(), (OutputStreamInfo{"Interface", 48000, 256, 2, false}));
    // One callback is enough, because the promotion request is made on the first one.
    ASSERT_TRUE(only_output(*own)->run_output(std::span<float>(buffer)));
    EXPECT_EQ(promotions.load(), before + 1);
}

TEST(OutputStream, StartFailuresReadAsTheDeviceLayerReportsThem) {
    struct Case {
        const char* name;
        FakeDevice device;
        std::optional<std::string> wanted;
        std::string text;
    };
    FakeDevice both{"Out"};
    both.fixed_buffer_error = "no 512";
    both.default_buffer_error = "no default";
    FakeDevice unplayable{"Out"};
    unplayable.output_play_error = "device busy";
    FakeDevice no_format{"Out"};
    no_format.default_output = std::nullopt;
    // The texts are compared whole, prefixes included. When both builds fail, the message must
    // carry both reasons, each with its own prefix.
    const Case cases[] = {
        {"both builds", both, std::nullopt,
         "audio stream error: output stream failed with fixed buffer (audio stream error: no 512); default "
         "buffer also failed: audio stream error: no default"},
        {"play", unplayable, std::nullopt, "audio stream error: could not start the output stream: device busy"},
        {"format", no_format, std::nullopt,
         "audio device error: could not read the default output format: device busy"},
        {"name", FakeDevice{"Out"}, "Missing",
         "audio device error: output device not found: Missing; available output devices: Out"},
    };
    for (const Case& c : cases) {
        auto backend = one_device(c.device);
        bool built = false;
        auto stream = start_output(backend, {c.wanted, std::nullopt, 256, false},
                                   [&](std::uint32_t) -> std::unique_ptr<BlockRenderer> {
                                       built = true;
                                       return std::make_unique<CountingRenderer>();
                                   });
        ASSERT_FALSE(stream.has_value()) << c.name;
        EXPECT_EQ(stream.error().text(), c.text) << c.name;
        // A failed start must leave no stream open, even in the "play" case, where the build had
        // already succeeded.
        EXPECT_TRUE(backend->open_streams(false).empty()) << c.name;
        // Device problems are found before the engine is built.
        EXPECT_EQ(built, std::string(c.name) != "format" && std::string(c.name) != "name") << c.name;
    }
}

TEST(OutputStream, StartTimesOutWhileTheDeviceHangsButNotWhileTheEnginePrepares) {
    {
        // Preparing the renderer may take longer than the start-up wait.
        auto backend = one_device(FakeDevice{"Out"});
        auto stream = start_output(backend, {std::nullopt, std::nullopt, 256, false},
                                   [](std::uint32_t) -> std::unique_ptr<BlockRenderer> {
                                       // Three times the 100 ms wait, so the start would time out
                                       // if preparing the renderer counted towards it.
                                       std::this_thread::sleep_for(300ms);
                                       return std::make_unique<CountingRenderer>();
                                   },
                                   100ms);
        EXPECT_TRUE(stream.has_value());
    }

    auto backend = one_device(FakeDevice{"Out"});
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // The hook captures locals by reference and runs on the worker thread, so the worker must be
    // released and joined before this test returns.
    backend->on_default_output_config = [&] {
        std::unique_lock lock(m);
        // The predicate covers spurious wakeups and a release that comes before the wait begins.
        cv.wait(lock, [&] { return release; });
    };
    std::atomic<bool> built{false};
    auto stream = start_output(backend, {std::nullopt, std::nullopt, 256, false},
                               [&built](std::uint32_t) -> std::unique_ptr<BlockRenderer> {
                                   built = true;
                                   return std::make_unique<CountingRenderer>();
                               },
                               100ms);
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error().text(), "audio stream start timed out after 100 ms");

    // The worker is not detached: the holder keeps it, joinable, while it
    // is still inside the device call.
    EXPECT_GE(settle_abandoned_threads(0ms), 1u);
    // The stuck worker still owns a reference to the backend, which keeps it alive for the device
    // call in progress.
    EXPECT_GT(backend.use_count(), 1);

    // It gives up at its next send; teardown then joins it, so nothing of it
    // runs on, and it has let go of the backend.
    {
        // The flag changes under the mutex so that the worker cannot check it, miss the
        // notification and then sleep for good.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    const test_support::HangWatch watch;
    // Zero means the worker has been joined, so the checks below no longer race with it. It gave
    // up before building a renderer or opening a stream.
    EXPECT_EQ(settle_abandoned_threads(test_support::no_hang_limit()), 0u);
    EXPECT_TRUE(watch.returned());
    EXPECT_EQ(backend.use_count(), 1);
    EXPECT_FALSE(built);
    EXPECT_TRUE(backend->streams().empty());
}

TEST(OutputStream, ErrorCallbackSetsTheHealthByte) {
    auto backend = one_device(FakeDevice{"Out"});
    auto stream = start_output(backend, {std::nullopt, std::nullopt, 256, false}, counting_factory());
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(output_health_message(stream->status()), std::nullopt);
    const auto platform = only_output(*backend);
    // The health message depends on the error kind; the backend's own text does not appear in it.
    // A later DeviceNotAvailable replaces the message of an earlier BackendSpecific error.
    platform->report_error(StreamErrorKind::BackendSpecific, "xrun storm");
    EXPECT_EQ(output_health_message(stream->status()), "audio output backend reported a stream error");
    platform->report_error(StreamErrorKind::DeviceNotAvailable, "");
    EXPECT_EQ(output_health_message(stream->status()), "audio output device is no longer available");

    // The health moves with the stream; an empty handle has nothing to report.
    OutputStream moved = std::move(*stream);
    EXPECT_EQ(output_health_message(moved.status()), "audio output device is no longer available");
    EXPECT_EQ(output_health_message(stream->status()), std::nullopt);
    EXPECT_EQ(output_health_message(OutputStream{}.status()), std::nullopt);
}

// 1000 samples on two channels are 500 frames, which the limit of 256 splits into blocks of 256
// and 244.
TEST(DeviceCallback, RendersInChunksOfAtMostMaxFrames) {
    std::vector<std::size_t> calls;
    calls.reserve(16);
    RenderSlot slot;
    slot.state = state_for(2, 256, std::make_unique<CountingRenderer>(&calls));
    // Starts empty; the first call fills it from the slot and the second call below goes on with
    // the same renderer.
    std::optional<RenderState> held;
    std::vector<float> buffer(1000, 9.0f);
    device_callback<float>(held, slot, buffer);
    EXPECT_EQ(calls, (std::vector<std::size_t>{256, 244}));
    // First chunk from call 1, second from call 2, interleaved L, R.
    EXPECT_EQ(buffer[0], 0.25f);
    EXPECT_EQ(buffer[1], -0.25f);
    // Sample 511 is the right side of frame 255, the last of the first block; sample 512 is the
    // left side of frame 256, the first of the second.
    EXPECT_EQ(buffer[511], -0.25f);
    EXPECT_EQ(buffer[512], 0.5f);
    EXPECT_EQ(buffer[999], -0.5f);

    // An odd count ends with one silent sample.
    std::vector<std::int16_t> odd(7, 99);
    device_callback<std::int16_t>(held, slot, odd);
    EXPECT_EQ(odd, (std::vector<std::int16_t>{24576, -24576, 24576, -24576, 24576, -24576, 0}));
}

TEST(DeviceCallback, MapsStereoOntoTheDeviceChannels) {
    struct Case {
        std::size_t channels;
        std::vector<float> expected;  // two frames
    };
    const Case cases[] = {
        {1, {0.0f, 0.0f}},
        {2, {0.25f, -0.25f, 0.25f, -0.25f}},
        {4, {0.25f, -0.25f, 0.0f, 0.0f, 0.25f, -0.25f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        RenderSlot slot;
        slot.state = state_for(c.channels, 64, std::make_unique<CountingRenderer>());
        std::optional<RenderState> held;
        // Filled with 9 so that a sample the callback leaves unwritten shows up in the comparison.
        std::vector<float> buffer(c.expected.size(), 9.0f);
        device_callback<float>(held, slot, buffer);
        EXPECT_EQ(buffer, c.expected) << c.channels;
    }
    // Mono gets the average of both sides.
    class Sides final : public BlockRenderer {
        // The sides differ and do not cancel, so a true average, (0.5 + 0.25) / 2 = 0.375, stands
        // apart from either side alone and from silence.
        void render_block(std::span<float> l, std::span<float> r) noexcept override {
            std::fill(l.begin(), l.end(), 0.5f);
            std::fill(r.begin(), r.end(), 0.25f);
        }
    };
    RenderSlot slot;
    slot.state = state_for(1, 64, std::make_unique<Sides>());
    std::optional<RenderState> held;
    std::vector<double> mono(3);
    device_callback<double>(held, slot, mono);
    EXPECT_EQ(mono, (std::vector<double>{0.375, 0.375, 0.375}));
}

// Silence for unsigned formats is the middle of the range and not zero: 128 for 8 bits, 2147483648
// for 32 bits.
TEST(DeviceCallback, SilenceUntilTheStateArrivesAndForEveryLaterTaker) {
    RenderSlot slot;
    std::optional<RenderState> first;
    std::vector<std::uint8_t> u8(4, 1);
    device_callback<std::uint8_t>(first, slot, u8);  // nothing in the slot yet
    EXPECT_EQ(u8, std::vector<std::uint8_t>(4, 128));

    // The callback has already run over this slot once, so the mark is cleared before the state
    // goes in and the next call can take it.
    slot.taken = 0;
    slot.state = state_for(2, 64, std::make_unique<CountingRenderer>());
    device_callback<std::uint8_t>(first, slot, u8);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(u8[0], 160);  // 0.25 → 32 + 128

    std::optional<RenderState> second;  // another stream attempt over the same slot
    std::vector<std::uint32_t> u32(4, 1);
    // The state now lives in first, so this taker finds nothing to render and writes silence
    // instead of sharing the renderer.
    device_callback<std::uint32_t>(second, slot, u32);
    EXPECT_EQ(u32, std::vector<std::uint32_t>(4, 2147483648u));
}

TEST(DeviceCallback, PromotesOncePerStreamEvenWhenRefused) {
    // Reset because earlier tests may have raised the shared counter.
    promotions = 0;
    RenderSlot slot;
    slot.state = state_for(2, 64, std::make_unique<CountingRenderer>());
    slot.state->promote_pending = true;
    std::optional<RenderState> held;
    std::vector<float> buffer(128);
    // A refusal is not retried: the first call uses up the pending request and the other four make
    // none.
    for (int i = 0; i < 5; ++i) device_callback<float>(held, slot, buffer);
    EXPECT_EQ(promotions.load(), 1);
}

TEST(DeviceCallback, AllocatesNothingOnTheCallbackThread) {
    // Through the stream's own callback, as the platform calls it.
    auto backend = one_device(FakeDevice{"Out"});
    // Promotion is requested, so the first callback's call to the promoter falls inside the
    // counted region too.
    auto stream = start_output(backend, {std::nullopt, std::nullopt, 1024, true}, counting_factory(), OUTPUT_START_WAIT,
                               &refusing_promoter);
    ASSERT_TRUE(stream.has_value());
    const auto platform = only_output(*backend);
    std::vector<float> buffer(2 * 4096);
    const std::size_t allocations = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (const std::size_t frames : test_support::kBlockSizes) {
                // The round adds 0 to 3 samples, so odd counts are covered as well. 2 * frames +
                // round must stay within the 8192 samples of the buffer.
                platform->run_output(std::span<float>(buffer.data(), 2 * frames + round));
            }
        }
    });
    EXPECT_EQ(allocations, 0u);
    // Shows that the renderer really ran; a callback that wrote only silence could pass the
    // allocation check too.
    EXPECT_NE(buffer[0], 0.0f);
}

TEST(OutputStream, CountsEveryDataCallback) {
    auto backend = one_device(FakeDevice{"Out"});
    auto stream = start_output(backend, {std::nullopt, std::nullopt, 256, false}, counting_factory());
    ASSERT_TRUE(stream.has_value());
    // Opening and starting the stream runs no callback on the fake platform; only run_output does.
    EXPECT_EQ(stream->status().callbacks(), 0u);
    const auto platform = only_output(*backend);
    std::vector<float> buffer(512);
    for (int i = 0; i < 3; ++i) platform->run_output(std::span<float>(buffer));
    EXPECT_EQ(stream->status().callbacks(), 3u);
}

}  // namespace
}  // namespace audio_device::output_test
