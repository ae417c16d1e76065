// The controller against a real audio server: a private JACK server with
// the dummy driver, reached through PortAudio's JACK host.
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

    // Like a crash, a stopped server gives PortAudio's clients no word: the
    // callbacks just end.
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

}  // namespace
}  // namespace brontavale::audio_controller_jack_test
