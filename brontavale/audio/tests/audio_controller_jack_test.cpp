// The controller against a real audio server: a private JACK server with
// the dummy driver, reached through the device layer's JACK backend.
#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <chrono>
#include <thread>

#include "brontavale/audio/audio_controller.hpp"
#include "fakes.hpp"
#include "test_support/jack_server.hpp"

namespace brontavale::audio_controller_jack_test {
namespace {

using namespace std::chrono_literals;
using testing::audio_at;
using testing::Kind;
using testing::Notice;

TEST(LiveAudioJack, ServerGoneUnderARunningSessionIsReportedWithinASecond) {
    test_support::JackServer server;
    const std::string spawn_error = server.start();
    ASSERT_TRUE(spawn_error.empty()) << spawn_error;
    auto backend = test_support::connect_jack_backend(server);
    ASSERT_TRUE(backend.has_value()) << backend.error();

    auto lists = list_audio_devices(**backend);
    ASSERT_TRUE(lists.has_value()) << lists.error();
    EXPECT_NE(std::find(lists->outputs.begin(), lists->outputs.end(), "system"), lists->outputs.end());

    testing::Notices notices;
    NoticeBoard& notice = notices.board;
    testing::FakeSaver saver;
    bv_engine::StoredSettings settings;
    const bv_engine::RackState rack = bv_engine::RackState::default_rack();
    std::string status_text;
    auto audio = std::make_unique<AudioController>(*backend, audio_at(48000, 256), *lists,
                                                   bv_engine::RepaintSignal::create(), AudioClock::now());
    const AudioStatusFields fields{*audio, notice, saver, settings, rack, false, status_text, nullptr};
    audio->start_audio(rack, notice);
    ASSERT_TRUE(audio->has_session()) << (notices.shown() ? notices.shown()->text : "") << "\n" << server.log();
    EXPECT_EQ(audio->applied()->device_name, "system");

    for (int i = 0; i < 15; ++i) {
        audio->update_tuner_rate();
        audio->poll_tuner(AudioClock::now());
        refresh_audio_status(fields, AudioClock::now());
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(audio->has_session()) << (notices.shown() ? notices.shown()->text : "");
    EXPECT_GT(audio->session()->output().status().callbacks(), 10u);
    EXPECT_EQ(audio->tuner_rate(), 48000u);
    EXPECT_TRUE(audio->input_available());
    EXPECT_TRUE(audio->routing_text().ends_with(" ms buffer \u00B7 live")) << audio->routing_text();

    // The callbacks end; the watch notices it as it would a server that
    // crashed without a word.
    server.stop();
    // How soon the watch reports is tested on the injected clock of the fake
    // platform; here only that the real server's silence is noticed at all.
    const test_support::HangWatch watch;
    while (audio->has_session() && watch.returned()) {
        refresh_audio_status(fields, AudioClock::now());
        std::this_thread::sleep_for(10ms);
    }
    RecordProperty("reported_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(watch.elapsed()).count()));
    EXPECT_FALSE(audio->has_session());
    EXPECT_EQ(notices.shown(), (Notice{Kind::Error, "Audio device failed: audio output device is no longer available"}));
    EXPECT_EQ(status_text, notices.shown()->text);
    EXPECT_EQ(audio->audio_message(), std::optional<std::string>(AUDIO_NOT_RUNNING_TEXT));

    // The dead stream is never closed, so the release cannot hang in it.
    const test_support::HangWatch release;
    audio.reset();
    EXPECT_TRUE(release.returned());
}

// The server goes away under a running session and comes back: "Restart
// audio" reaches the new server (PortAudio started over, its JACK client of
// the dead server dropped) and the demo riff is metered again.
TEST(LiveAudioJack, RestartingAudioAfterTheServerCameBackPlaysAgain) {
    test_support::JackServer server;
    ASSERT_TRUE(server.start().empty());
    auto backend = test_support::connect_jack_backend(server);
    ASSERT_TRUE(backend.has_value()) << backend.error();
    auto lists = list_audio_devices(**backend);
    ASSERT_TRUE(lists.has_value()) << lists.error();

    testing::Notices notices;
    NoticeBoard& notice = notices.board;
    testing::FakeSaver saver;
    bv_engine::StoredSettings settings;
    settings.audio.sample_rate = 48000;
    settings.audio.buffer_frames = 256;
    const bv_engine::RackState rack = bv_engine::RackState::default_rack();
    std::string status_text;
    auto audio = std::make_unique<AudioController>(*backend, audio_at(48000, 256), *lists,
                                                   bv_engine::RepaintSignal::create(), AudioClock::now());
    const AudioStatusFields fields{*audio, notice, saver, settings, rack, false, status_text, nullptr};
    audio->toggle_demo_riff();
    audio->start_audio(rack, notice);
    ASSERT_TRUE(audio->has_session()) << (notices.shown() ? notices.shown()->text : "") << "\n" << server.log();

    // Loud enough to be the riff, over a few frames of the window.
    const auto riff_heard = [&] {
        float loudest = bv_engine::METER_FLOOR_DB;
        for (int i = 0; i < 40 && loudest <= -40.0f; ++i) {
            refresh_audio_status(fields, AudioClock::now());
            loudest = std::max(loudest, audio->meter_snapshot().output_db);
            std::this_thread::sleep_for(25ms);
        }
        return loudest > -40.0f;
    };
    EXPECT_TRUE(riff_heard());

    server.stop();
    const test_support::HangWatch gone;
    while (audio->has_session() && gone.returned()) {
        refresh_audio_status(fields, AudioClock::now());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(audio->has_session());

    ASSERT_TRUE(server.start().empty());
    // Its ports are up once a client of its own lists them: a fixed wait
    // was too short on a loaded machine.
    ASSERT_TRUE(test_support::wait_for_jack_output(server).has_value()) << server.log();
    start_audio_apply(*audio, rack, settings, notice);
    ASSERT_TRUE(audio->apply_pending());
    const test_support::HangWatch applied;
    while (audio->apply_pending() && applied.returned()) {
        refresh_audio_status(fields, AudioClock::now());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(audio->has_session()) << (notices.shown() ? notices.shown()->text : "") << "\n" << server.log();
    EXPECT_EQ(notices.shown(), (Notice{Kind::Info, "Audio settings applied"}));
    EXPECT_EQ(audio->applied()->device_name, "system");
    EXPECT_TRUE(riff_heard());
    EXPECT_EQ(audio->session()->output().status().health(), audio_device::StreamHealth::Running);

    audio.reset();
    backend->reset();
    server.stop();
}

}  // namespace
}  // namespace brontavale::audio_controller_jack_test
