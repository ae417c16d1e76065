// A session against a real audio server: a private JACK server with the
// dummy driver, reached through the device layer's JACK backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bv_engine/session/audio_session.hpp"
#include "test_support/jack_server.hpp"

namespace bv_engine::audio_session_jack_test {
namespace {

using namespace std::chrono_literals;

TEST(LiveAudioJack, SessionPlaysTheDemoRiffThroughAJackServer) {
    test_support::JackServer server;
    const std::string spawn_error = server.start();
    ASSERT_TRUE(spawn_error.empty()) << spawn_error;
    auto connected = test_support::connect_jack_backend(server);
    ASSERT_TRUE(connected.has_value()) << connected.error();
    std::shared_ptr<audio_device::JackBackend> backend = std::move(*connected);

    auto repaint = RepaintSignal::create();
    // The riff switch is on and variant 1 is chosen, so the output should be audible even if the
    // server's input is silent.
    EngineHandles handles{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(true),
                          std::make_shared<std::atomic<std::uint64_t>>(1)};
    auto session = AudioSession::start(backend, StoredAudio{std::nullopt, std::nullopt, 48000, 256},
                                       RackState::default_rack(), 1, repaint, handles);
    ASSERT_TRUE(session.has_value()) << session.error().text() << "\n" << server.log();
    EXPECT_EQ(session->sample_rate(), 48000u);
    EXPECT_EQ(session->output().info().device_name, "system");

    std::size_t tuner_samples = 0;
    bool woken = false;
    float loudest_output = METER_FLOOR_DB;
    std::vector<float> drained;
    // Twenty waits of 50 ms cover about one second, or some 48000 tuner samples. The check below
    // asks for only half of that, which leaves room for a slow start.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(50ms);
        session->drain_tuner(drained);
        // Each drain replaces the contents of drained, so the sizes have to be summed.
        tuner_samples += drained.size();
        // take comes first in the expression: with woken on the left, short-circuiting would stop
        // clearing the signal after the first wake-up.
        woken = repaint->take() || woken;
        // Keeps the loudest reading, because a single one may fall in a quiet part of the riff.
        loudest_output = std::max(loudest_output, session->meters()->output_db.load(std::memory_order_relaxed));
    }

    // About a second at 48 kHz went through the output callback.
    EXPECT_GT(tuner_samples, 24000u);
    EXPECT_TRUE(woken);
    EXPECT_GT(loudest_output, -40.0f);
    EXPECT_EQ(audio_device::output_health_message(session->output().status()), std::nullopt);

    // The session closes its streams while the backend and server still exist; the backend then
    // goes before the server stops.
    session->close();
    backend.reset();
    server.stop();
}

// The server owns the period: a session asked for 256 frames runs at the
// server's 64, without re-buffering, under the program's own client name.
TEST(LiveAudioJack, ASessionRunsAtTheServersPeriodUnderItsOwnName) {
    // The argument sets the server's period in frames, which buffer_frames is expected to report
    // below.
    test_support::JackServer server(64);
    const std::string spawn_error = server.start();
    ASSERT_TRUE(spawn_error.empty()) << spawn_error;
    auto connected = test_support::connect_jack_backend(server);
    ASSERT_TRUE(connected.has_value()) << connected.error();
    std::shared_ptr<audio_device::JackBackend> backend = std::move(*connected);
    EXPECT_EQ(backend->client_name(), audio_device::JACK_CLIENT_NAME);

    EngineHandles handles{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
                          std::make_shared<std::atomic<std::uint64_t>>(0)};
    auto session = AudioSession::start(backend, StoredAudio{std::nullopt, std::nullopt, 48000, 256},
                                       RackState::default_rack(), 1, RepaintSignal::create(), handles);
    ASSERT_TRUE(session.has_value()) << session.error().text() << "\n" << server.log();
    EXPECT_EQ(session->buffer_frames(), 64u);
    EXPECT_TRUE(session->output().info().server_period);
    // The settings keep the requested size, so the server's period does not replace the user's
    // choice.
    EXPECT_EQ(session->settings().buffer_frames, 256u);
    EXPECT_FALSE(session->input_absent());
    // One output and one input stream; closing the session has to bring the count back to zero.
    EXPECT_EQ(backend->open_streams(), 2u);

    // At 48 kHz this is 9600 frames, about 150 periods of 64, in which the capture ring must not
    // run dry once.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(session->capture_health()->underruns.load(), 0u);

    session->close();
    EXPECT_EQ(backend->open_streams(), 0u);
    backend.reset();
    server.stop();
}

}  // namespace
}  // namespace bv_engine::audio_session_jack_test
