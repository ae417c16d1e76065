/*
 * Checks how audio sessions start, fail, get replaced and close, using a fake backend, so no sound
 * hardware is needed. The tests play the part of the device: they push captured samples with
 * run_input and pull rendered ones with run_output. Rig holds the backend, handles and rack that
 * each test starts from, and its apply method drives run_audio_apply on a worker thread through a
 * session channel and an outcome channel. Expected device numbers and error texts depend on the
 * order in which Rig adds its devices.
 */
#include "bv_engine/session/audio_session.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "audio_device/fake_backend.hpp"
#include "test_support/alloc_counter.hpp"

namespace bv_engine::audio_session_test {
namespace {

using audio_device::ConfigRange;
using audio_device::SampleFormat;
using audio_device::testing::FakeBackend;
using audio_device::testing::FakeDevice;
using audio_device::testing::FakeStream;

// Two channels from 44100 to 192000 Hz with no buffer size range. The format is a parameter so
// that a test can offer one the capture code cannot read.
ConfigRange stereo_input(SampleFormat format = SampleFormat::F32) {
    return {44100, 192000, 2, format, std::nullopt};
}

// The range ends at 96000 Hz, the highest rate a test here opens.
FakeDevice output_device(std::string name) {
    FakeDevice d{std::move(name)};
    d.outputs = std::vector<ConfigRange>{{44100, 96000, 2, SampleFormat::F32, std::nullopt}};
    return d;
}

// The empty output list makes this an input-only device, which is why it is missing from the
// available output devices in the error texts.
FakeDevice input_device(std::string name) {
    FakeDevice d{std::move(name)};
    d.outputs = std::vector<ConfigRange>{};
    d.inputs = std::vector<ConfigRange>{stereo_input()};
    return d;
}

// Bypass off, riff off, variant 0. Each call makes new atomics, so one test's switches cannot
// affect another's.
EngineHandles fresh_handles() {
    return {std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
            std::make_shared<std::atomic<std::uint64_t>>(0)};
}

// Speakers (default output), Bass DI (default input), Line In.
struct Rig {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<RepaintSignal> repaint = RepaintSignal::create();
    EngineHandles handles = fresh_handles();
    RackState rack = RackState::default_rack();

    // The order of the calls fixes the device numbers: Speakers 0, Monitors 1, Bass DI 2, Line In
    // 3. Tests use them as Device{n} and as indexes into rows, so append new devices at the end.
    Rig() {
        backend->default_output = backend->add(output_device("Speakers"));
        backend->add(output_device("Monitors"));
        backend->default_input = backend->add(input_device("Bass DI"));
        backend->add(input_device("Line In"));
    }

    std::expected<AudioSession, AudioSessionError> start(const StoredAudio& settings, std::uint64_t generation = 1) {
        return AudioSession::start(backend, settings, rack, generation, repaint, handles);
    }

    std::shared_ptr<FakeStream> open(bool input) const {
        auto streams = backend->open_streams(input);
        // Null unless exactly one stream of that direction is open, so a test that checks the
        // result also catches a leftover stream.
        return streams.size() == 1 ? streams.front() : nullptr;
    }

    // Runs the settings worker as the application does, handing over `current`.
    AudioApplyOutcome apply(std::optional<AudioSession> current, const StoredAudio& settings) {
        auto [session_tx, session_rx] = audio_device::make_channel<std::optional<AudioSession>>(1);
        auto [outcome_tx, outcome_rx] = audio_device::make_channel<AudioApplyOutcome>(1);
        // The worker starts before it has a session and waits for one on the channel. The fixed
        // generation 7 lets a test tell its result from a session started with the default 1.
        std::thread worker(run_audio_apply, std::move(session_rx), backend, settings, rack, 7, repaint, handles,
                           std::move(outcome_tx));
        session_tx.send(std::move(current));
        auto outcome = outcome_rx.recv();
        worker.join();
        // A missing outcome is recorded as a failure, and an empty one is returned so that the
        // calling test can go on.
        EXPECT_TRUE(outcome.has_value());
        return outcome ? std::move(*outcome) : AudioApplyOutcome{};
    }
};

StoredAudio audio(std::optional<std::string> input, std::optional<std::string> output, std::uint32_t rate = 48000,
                  std::uint32_t buffer = 256) {
    return {std::move(input), std::move(output), rate, buffer};
}

TEST(AudioSettings, UnsupportedRatesAndSizesBecomeTheDefaults) {
    struct Case {
        std::uint32_t rate, buffer, expected_rate, expected_buffer;
    };
    // Rate and size are judged separately: 96000 with 100 keeps the rate and replaces only the
    // size, while 22050 with 2048 loses both.
    const Case cases[] = {{22050, 2048, 48000, 256}, {44100, 64, 44100, 64}, {192000, 1024, 192000, 1024},
                          {0, 0, 48000, 256},        {96000, 100, 96000, 256}};
    for (const Case& c : cases) {
        const StoredAudio v = validated_audio_settings(audio("In", "Out", c.rate, c.buffer));
        EXPECT_EQ(v, audio("In", "Out", c.expected_rate, c.expected_buffer)) << c.rate << " " << c.buffer;
    }
}

TEST(AudioSession, OpensTheOutputFirstThenTheInputAtTheOutputsRate) {
    Rig rig;
    // Starts with an unsupported rate and size to show that validation comes before any device is
    // opened: both streams must run at 48000.
    auto session = rig.start(audio("Line In", "Monitors", 22050, 2048), 41);
    ASSERT_TRUE(session.has_value()) << session.error().text();

    const auto streams = rig.backend->streams();
    ASSERT_EQ(streams.size(), 2u);
    // The fake lists streams in the order they were built, so index 0 being the output shows that
    // it was opened first.
    EXPECT_FALSE(streams[0]->is_input);
    EXPECT_EQ(streams[0]->device, audio_device::Device{1});
    EXPECT_EQ(streams[0]->config, (audio_device::StreamConfig{2, 48000, 256}));
    EXPECT_TRUE(streams[1]->is_input);
    EXPECT_EQ(streams[1]->device, audio_device::Device{3});
    // Only the rate is checked, since the input stream is opened without a requested buffer size.
    EXPECT_EQ(streams[1]->config.sample_rate, 48000u);

    EXPECT_EQ(session->settings(), audio("Line In", "Monitors", 48000, 256));
    EXPECT_EQ(session->sample_rate(), 48000u);
    EXPECT_EQ(session->buffer_frames(), 256u);
    EXPECT_EQ(session->generation(), 41u);
    EXPECT_FALSE(session->input_absent());
    EXPECT_TRUE(session->meters());

    session->close();
    // The test's own pointers keep the fake streams alive, so their state can be read after the
    // session has closed.
    EXPECT_TRUE(streams[0]->closed());
    EXPECT_TRUE(streams[1]->closed());
}

TEST(AudioSession, InputFailures) {
    {
        // No usable default input: the session runs output-only.
        Rig rig;
        // With no input named, losing the default one is tolerated, unlike the named inputs in the
        // cases below.
        rig.backend->default_input.reset();
        auto session = rig.start(audio(std::nullopt, std::nullopt));
        ASSERT_TRUE(session.has_value()) << session.error().text();
        EXPECT_TRUE(session->input_absent());
        EXPECT_TRUE(rig.open(false));
    }
    {
        // A named input that is unplugged fails the start and leaves no output running.
        Rig rig;
        auto session = rig.start(audio("Unplugged", std::nullopt));
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error().text(), "no audio device matches `Unplugged`");
        // The output was opened before the input failed, so the failed start must have closed it
        // again.
        EXPECT_TRUE(rig.backend->open_streams(false).empty());
    }
    {
        // A named input without a usable format reads as a device mismatch around the sentence.
        Rig rig;
        // Row 3 is Line In. I8 is not among the formats the capture code reads, so the device is
        // found but no range can be chosen.
        rig.backend->rows[3].inputs = std::vector<ConfigRange>{stereo_input(SampleFormat::I8)};
        auto session = rig.start(audio("Line In", std::nullopt));
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error().text(),
                  "no audio device matches `Line In does not offer a 48000 Hz audio input this product can read "
                  "(f32, i16, i32, u16)`");
    }
}

TEST(AudioSession, OutputFailureIsAStartError) {
    Rig rig;
    auto session = rig.start(audio(std::nullopt, "Gone"));
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error().kind, AudioSessionErrorKind::StreamStart);
    EXPECT_EQ(session.error().text(),
              "audio stream could not start: audio device error: output device not found: Gone; available output "
              "devices: Speakers, Monitors");
    // The output comes first, so its failure also means that no input was opened.
    EXPECT_TRUE(rig.backend->streams().empty());
}

TEST(AudioSession, TunerGetsTheInputsMonoSumAndRacksReachTheAudioThread) {
    Rig rig;
    auto session = rig.start(audio(std::nullopt, std::nullopt));
    ASSERT_TRUE(session.has_value()) << session.error().text();
    const auto input = rig.open(true);
    const auto output = rig.open(false);
    ASSERT_TRUE(input && output);

    // Starts with one stale sample, so an empty result proves that draining replaces the contents
    // and does not append.
    std::vector<float> tuner{1.0f};
    session->drain_tuner(tuner);
    EXPECT_TRUE(tuner.empty());

    // The frames are interleaved, with a ramp on the left and a constant 0.25 on the right. Steps
    // of 1/2048 are exact in float, so the sums can be compared for equality: frame 1024 gives
    // (0.5 + 0.25) / 2 = 0.375. The ramp would also show a lost or shifted frame.
    std::vector<float> captured(2 * 1300);
    for (std::size_t i = 0; i < 1300; ++i) {
        captured[2 * i] = static_cast<float>(i) / 2048.0f;
        captured[2 * i + 1] = 0.25f;
    }
    // Input has to run before output: rendering pops from the ring and would otherwise find it
    // empty.
    ASSERT_TRUE(input->run_input(std::span<const float>(captured)));
    // Published before the output callback, because a block takes new racks only at its start.
    session->publish_rack(rig.rack);
    std::vector<float> device(2 * 1300);
    ASSERT_TRUE(output->run_output(std::span<float>(device)));

    session->drain_tuner(tuner);
    ASSERT_EQ(tuner.size(), 1300u);
    for (std::size_t i = 0; i < tuner.size(); ++i) {
        EXPECT_EQ(tuner[i], (captured[2 * i] + captured[2 * i + 1]) * 0.5f) << i;
    }
    // The published rack was taken and sent back for the UI thread to free.
    EXPECT_EQ(session->handoff()->collect_returned(), 1u);
}

TEST(AudioSession, DeviceCallbacksAllocateNothing) {
    Rig rig;
    // Turned on so that the measured callbacks also go through riff mixing.
    rig.handles.riff_on->store(true);
    auto session = rig.start(audio(std::nullopt, std::nullopt, 48000, 1024));
    ASSERT_TRUE(session.has_value()) << session.error().text();
    const auto input = rig.open(true);
    const auto output = rig.open(false);
    ASSERT_TRUE(input && output);

    // Both buffers are made outside the measured function, so their own allocations do not count.
    std::vector<float> captured = std::vector<float>(2 * 1024, 0.1f);
    std::vector<float> device(2 * 1024);
    const std::size_t allocations = test_support::allocations_in([&] {
        // Three rounds bring in states a first call does not reach, such as a refill after the
        // input ran dry. No block size may exceed 1024 frames, or the spans would run past the
        // buffers.
        for (int round = 0; round < 3; ++round) {
            for (const std::size_t frames : test_support::kBlockSizes) {
                input->run_input(std::span<const float>(captured.data(), 2 * frames));
                output->run_output(std::span<float>(device.data(), 2 * frames));
            }
        }
    });
    EXPECT_EQ(allocations, 0u);
}

TEST(AudioApply, NewSettingsReplaceTheSession) {
    Rig rig;
    auto first = rig.start(audio(std::nullopt, std::nullopt));
    ASSERT_TRUE(first.has_value());
    // Kept from before the change, because open finds only streams that are still open and would
    // later return the new one.
    const auto old_output = rig.open(false);

    auto outcome = rig.apply(std::move(*first), audio("Line In", "Monitors", 96000, 512));
    ASSERT_TRUE(outcome.session.has_value());
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.session->settings(), audio("Line In", "Monitors", 96000, 512));
    EXPECT_EQ(outcome.session->generation(), 7u);
    EXPECT_TRUE(old_output->closed());
    // This test runs no output callback, so the signal comes from the settings change and not from
    // the meters.
    EXPECT_TRUE(rig.repaint->take());
}

TEST(AudioApply, LosingTheDefaultInputRestoresThePreviousSettings) {
    Rig rig;
    auto first = rig.start(audio(std::nullopt, std::nullopt));
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->input_absent());
    // The first session has its input by now. A new start without a default input would run
    // output-only, but a change that loses a working input counts as a failure and brings back the
    // old settings.
    rig.backend->default_input.reset();

    auto outcome = rig.apply(std::move(*first), audio(std::nullopt, "Monitors"));
    ASSERT_TRUE(outcome.session.has_value());
    EXPECT_EQ(outcome.error, "no audio device matches `default input`");
    EXPECT_EQ(outcome.session->settings(), audio(std::nullopt, std::nullopt));
    // Only the restored session's output is still open, on the default device.
    const auto output = rig.open(false);
    // Being non-null also proves that the attempt on Monitors left no second output open.
    ASSERT_TRUE(output);
    EXPECT_EQ(output->device, audio_device::Device{0});
}

TEST(AudioApply, WhenBothSettingsFailTheOutcomeHasNoSession) {
    Rig rig;
    auto first = rig.start(audio(std::nullopt, "Speakers"));
    ASSERT_TRUE(first.has_value());
    // Set after the first start, so that session opens normally and only the return to Speakers
    // fails. The requested output, Gone, fails by itself, and the message joins both reasons.
    rig.backend->rows[0].output_play_error = "device busy";

    auto outcome = rig.apply(std::move(*first), audio(std::nullopt, "Gone"));
    EXPECT_FALSE(outcome.session.has_value());
    EXPECT_EQ(outcome.error,
              "audio stream could not start: audio device error: output device not found: Gone; available output "
              "devices: Speakers, Monitors. Previous settings: audio stream could not start: audio stream error: "
              "could not start the output stream: device busy");
    // The restored output got as far as play before failing, so this checks that the half-started
    // stream was closed.
    EXPECT_TRUE(rig.backend->open_streams(false).empty());

    // Without a previous session there is nothing to fall back to.
    auto fresh = rig.apply(std::nullopt, audio(std::nullopt, "Gone"));
    EXPECT_FALSE(fresh.session.has_value());
    EXPECT_EQ(fresh.error, "audio stream could not start: audio device error: output device not found: Gone; "
                           "available output devices: Speakers, Monitors");
}

TEST(AudioApply, EndsWithoutResultWhenNoSessionIsHandedOver) {
    Rig rig;
    auto [session_tx, session_rx] = audio_device::make_channel<std::optional<AudioSession>>(1);
    auto [outcome_tx, outcome_rx] = audio_device::make_channel<AudioApplyOutcome>(1);
    // Closing without sending makes the worker's receive come back empty, which differs from
    // sending an empty optional: that one asks for a start without a previous session.
    session_tx.close();
    // Runs on the test's own thread, so the call itself has to return without ever getting a
    // session.
    run_audio_apply(std::move(session_rx), rig.backend, audio(std::nullopt, std::nullopt), rig.rack, 1, rig.repaint,
                    rig.handles, std::move(outcome_tx));
    // No outcome at all is expected, not one carrying an error. The receive can end because the
    // worker's sender is gone.
    EXPECT_FALSE(outcome_rx.recv().has_value());
    EXPECT_TRUE(rig.backend->streams().empty());
}

}  // namespace
}  // namespace bv_engine::audio_session_test
