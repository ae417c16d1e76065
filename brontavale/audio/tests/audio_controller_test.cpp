// The controller on the device layer's fake platform: starts, applies on the
// worker, the notices and texts they leave, and the release while a worker
// runs.
#include "brontavale/audio/audio_controller.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "brontavale/storage/folder_opener.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "fakes.hpp"
#include "scratch.hpp"

namespace brontavale::audio_controller_test {
namespace {

using namespace std::chrono_literals;
using audio_device::testing::FakeDevice;
using audio_device::testing::stereo_range;
using testing::audio_at;
using testing::Kind;
using testing::Notice;
using testing::Rig;

// The kernel's names of this process's threads.
std::vector<std::string> thread_names() {
    // Each entry of the directory is one thread. A thread that ends during the walk has no
    // readable name any more and is skipped.
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

// Compares whole names, so a long thread name has to be passed in its shortened form.
bool has_thread(const std::string& name) {
    const auto names = thread_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Has to match the literal in audio_status_text_into character for character.
constexpr const char* NO_INPUT_TEXT = "No default input. Choose a device in Settings or play the demo riff.";

TEST(AudioStart, FirstSessionRunsOnTheDraft) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    AudioController& audio = rig.started();
    ASSERT_TRUE(audio.has_session());
    EXPECT_TRUE(audio.audio_started());
    EXPECT_FALSE(audio.apply_pending());
    // The first session makes the generation 1; a start that fails leaves it at 0, as the next
    // test checks.
    EXPECT_EQ(audio.generation(), 1u);
    ASSERT_TRUE(audio.applied().has_value());
    EXPECT_EQ(audio.applied()->device_name, "Desk Audio");
    EXPECT_EQ(audio.applied()->sample_rate, 48000u);
    EXPECT_EQ(rig.shown(), std::nullopt);

    rig.refresh();
    // The rig has an output but no input, so the session runs and the status names what is
    // missing.
    EXPECT_EQ(rig.status_text, NO_INPUT_TEXT);
    // 256 frames at 48000 Hz last 5.33 ms, written with one decimal as 5.3.
    EXPECT_EQ(audio.routing_text(), "-60 dB out \u00B7 5.3 ms buffer \u00B7 output only");
    EXPECT_EQ(audio.audio_message(), std::nullopt);
    // A running session asks to be woken for the output watch; without one there is no wake-up,
    // which the watch test checks.
    EXPECT_EQ(audio.next_wake(), std::optional<AudioClock::duration>(OUTPUT_WATCH_INTERVAL));

    audio.toggle_demo_riff();
    rig.refresh();
    EXPECT_EQ(rig.status_text, "Demo riff playing");
    EXPECT_EQ(audio.routing_text(), "-60 dB out \u00B7 5.3 ms buffer \u00B7 demo riff");
    // The riff stays on here, so this shows that bypass is looked at before the riff.
    rig.bypass_all = true;
    rig.refresh();
    EXPECT_EQ(rig.status_text, "Bypassed");
    audio.toggle_demo_riff();
    rig.bypass_all = false;
    rig.refresh();
    EXPECT_EQ(rig.status_text, NO_INPUT_TEXT);
}

TEST(AudioStart, WithoutAnyDeviceTheNoticeThenTheAudioMessage) {
    Rig rig;  // no devices at all
    AudioController& audio = rig.started();
    EXPECT_FALSE(audio.has_session());
    ASSERT_TRUE(rig.shown().has_value());
    EXPECT_EQ(rig.shown()->kind, Kind::Error);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // backend's own wording open.
    EXPECT_EQ(rig.shown()->text.rfind("Audio could not start: ", 0), 0u) << rig.shown()->text;
    EXPECT_EQ(audio.generation(), 0u);

    rig.refresh();
    EXPECT_EQ(rig.status_text, rig.shown()->text);
    // With no session there is no buffer to measure, hence 0.0 ms together with "idle".
    EXPECT_EQ(audio.routing_text(), "-60 dB out \u00B7 0.0 ms buffer \u00B7 idle");
    EXPECT_EQ(audio.audio_message(), std::optional<std::string>(AUDIO_NOT_RUNNING_TEXT));

    // Another notice replaces the error and expires after 6 s.
    rig.notice.set_info("Loaded Fat Finger");
    // At exactly 6 s the notice is still shown; it goes only once its age is past that.
    rig.notices.age(6s);
    rig.refresh();
    EXPECT_EQ(rig.status_text, "Loaded Fat Finger");
    rig.notices.age(6s + 1ns);
    rig.refresh();
    // With the notice gone and no session, the controller's own message comes through.
    EXPECT_EQ(rig.status_text, AUDIO_NOT_RUNNING_TEXT);
}

TEST(AudioStart, DirectStartFailureTexts) {
    // The two cases fail at different points: in the first the device is there but refuses to
    // play, in the second the named input does not exist. The prefix tells the user which it was.
    struct Case {
        const char* name;
        FakeDevice device;
        std::optional<std::string> input;
        const char* prefix;
    };
    FakeDevice busy{"Desk Audio"};
    busy.output_play_error = "busy";
    const Case cases[] = {
        {"stream", busy, std::nullopt, "Audio could not start: "},
        {"missing input", FakeDevice{"Desk Audio"}, std::string("Mic"), "Audio device unavailable: Mic"},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the notice of one from satisfying the checks of the next.
        Rig rig;
        rig.backend->default_output = rig.backend->add(c.device);
        rig.started(bv_engine::StoredAudio{c.input, std::nullopt, 48000, 256});
        EXPECT_FALSE(rig.audio->has_session()) << c.name;
        ASSERT_TRUE(rig.shown()) << c.name;
        EXPECT_EQ(rig.shown()->kind, Kind::Error) << c.name;
        EXPECT_EQ(rig.shown()->text.rfind(c.prefix, 0), 0u) << c.name << ": " << rig.shown()->text;
    }
}

TEST(AudioStart, DeviceAtAnotherRateWarnsAndMovesTheTuner) {
    Rig rig;
    FakeDevice desk{"Desk Audio"};
    // The range runs from 44100 to 44100, so the requested 48000 Hz cannot be met and the device's
    // own rate has to be taken.
    desk.outputs = std::vector<audio_device::ConfigRange>{stereo_range(44100, 44100, audio_device::SampleFormat::F32)};
    desk.default_output = audio_device::OutputFormat{std::nullopt, 44100, 2, audio_device::SampleFormat::F32};
    rig.backend->default_output = rig.backend->add(desk);

    // make() only builds the controller; the start is a separate call, so the tuner's rate can be
    // checked before it.
    AudioController& audio = rig.make(audio_at(48000, 256));
    EXPECT_EQ(audio.tuner_rate(), 48000u);
    audio.start_audio(rig.rack, rig.notice);
    EXPECT_EQ(rig.shown(), (Notice{Kind::Warning, "Desk Audio gave 44100 Hz instead of 48000 Hz"}));
    // The settings keep what was asked for; the tuner follows the device.
    EXPECT_EQ(audio.audio_draft().sample_rate, 48000u);
    // Starting alone leaves the tuner at 48000. It moves to the session's rate in
    // update_tuner_rate, which therefore has to be called after a start.
    EXPECT_EQ(audio.tuner_rate(), 48000u);
    audio.update_tuner_rate();
    EXPECT_EQ(audio.tuner_rate(), 44100u);
    EXPECT_EQ(audio.tuner_rate_changes(), 1u);
    // A second call at the same rate is no change, so the count stays at 1.
    audio.update_tuner_rate();
    EXPECT_EQ(audio.tuner_rate_changes(), 1u);
}

TEST(AudioStart, TunerStartsAtTheDraftsRate) {
    const struct {
        std::uint32_t draft;
        std::uint32_t tuner;
    } cases[] = {{0, 8000}, {8000, 8000}, {44100, 44100}, {96000, 96000}};
    // A draft rate of 0 comes out as 8000, while the other rates pass unchanged. The rate is set
    // at construction, with no device and no start, and is not counted as a change.
    for (const auto& c : cases) {
        Rig rig;
        AudioController& audio = rig.make(audio_at(c.draft, 256));
        EXPECT_EQ(audio.tuner_rate(), c.tuner) << c.draft;
        EXPECT_EQ(audio.tuner_rate_changes(), 0u);
    }
}

// Until audio has been started, an apply must not open a device or put up a notice; the empty
// stream list and the empty slot show both.
TEST(AudioApply, BeforeTheFirstStartOnlyTheDraftChanges) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    AudioController& audio = rig.make();
    audio.audio_draft().buffer_frames = 512;
    rig.apply();
    EXPECT_FALSE(audio.apply_pending());
    EXPECT_EQ(audio.audio_draft().buffer_frames, 512u);
    EXPECT_TRUE(rig.backend->streams().empty());
    EXPECT_EQ(rig.shown(), std::nullopt);
}

TEST(AudioApply, RefreshesNeverWaitForTheWorker) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    AudioController& audio = rig.started();
    audio.audio_draft().buffer_frames = 512;
    ASSERT_TRUE(rig.apply_held());
    EXPECT_EQ(rig.shown(), (Notice{Kind::Info, "Applying audio settings\u2026"}));
    EXPECT_TRUE(has_thread("bronta audio se"));  // the kernel keeps 15 bytes of the name

    // The worker is held inside the device open: a refresh that waited for
    // it would never return. (What a refresh costs: bench_audio_status.)
    for (int i = 0; i < 100; ++i) rig.refresh();
    EXPECT_FALSE(rig.gate->is_open());
    EXPECT_TRUE(audio.apply_pending());
    // The old session is already given up while the worker opens the new one, so callers have to
    // cope with having no session during an apply.
    EXPECT_FALSE(audio.has_session());
    EXPECT_EQ(audio.audio_message(), std::nullopt);
    EXPECT_EQ(rig.status_text, "Applying audio settings\u2026");
    rig.notices.age(7s);
    rig.refresh();
    // After 7 s the "applying" notice has expired although the worker is still busy. With neither
    // a session nor an audio message, the idle text is what remains.
    EXPECT_EQ(rig.status_text, "Audio idle \u2014 open Settings to choose a device");
    // Nothing is saved until the new settings have proved to work.
    EXPECT_TRUE(rig.saver.saved.empty());

    rig.gate->open();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(audio.has_session());
    EXPECT_EQ(audio.generation(), 2u);
    EXPECT_EQ(rig.shown(), (Notice{Kind::Info, "Audio settings applied"}));
    // The refresh that takes over the finished apply also stores and saves the draft, once.
    ASSERT_EQ(rig.saver.saved.size(), 1u);
    EXPECT_EQ(rig.saver.saved[0].audio.buffer_frames, 512u);
    EXPECT_EQ(rig.settings.audio.buffer_frames, 512u);
    // 512 frames at 48000 Hz last 10.67 ms, shown as 10.7.
    EXPECT_EQ(audio.routing_text(), "-60 dB out \u00B7 10.7 ms buffer \u00B7 output only");
}

TEST(AudioApply, TwoChangesDuringOneApplyRunOneWorkerThenTheNewestValue) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    AudioController& audio = rig.started();
    audio.audio_draft().buffer_frames = 512;
    ASSERT_TRUE(rig.apply_held());
    // This change arrives while the worker is held on 512, so it can only take effect after that
    // apply has finished.
    audio.audio_draft().buffer_frames = 1024;
    rig.apply();  // accepted, not queued
    rig.refresh();
    // Only the first session's stream has been built: the held worker has not got its 512 yet, and
    // the second request has not started a worker beside it.
    EXPECT_EQ(rig.built_buffers(), (std::vector<std::uint32_t>{256}));

    rig.gate->open();
    ASSERT_TRUE(rig.settle());
    // The newer draft is applied in a second round once 512 is done. Had another value followed
    // 1024 while the gate was shut, it would have taken its place in the draft.
    EXPECT_EQ(rig.built_buffers(), (std::vector<std::uint32_t>{256, 512, 1024}));
    // The 512 in between is not saved, since the draft had already moved on; only the value that
    // settled is.
    ASSERT_EQ(rig.saver.saved.size(), 1u);
    EXPECT_EQ(rig.saver.saved[0].audio.buffer_frames, 1024u);
    EXPECT_EQ(audio.applied()->buffer_frames, 1024u);
    // One for the start and one for each of the two applied sessions.
    EXPECT_EQ(audio.generation(), 3u);
    // Every session reads the one set of engine flags.
    EXPECT_EQ(audio.session()->engine_handles().bypass, audio.engine_flags().bypass);
    EXPECT_EQ(audio.session()->engine_handles().riff_on, audio.engine_flags().riff_on);
    EXPECT_EQ(audio.session()->engine_handles().riff_variant, audio.engine_flags().riff_variant);
}

TEST(AudioApply, DraftBackToTheRunningSettingsIsStoredWithoutAnotherApply) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    rig.add_broken_output("Broken");
    AudioController& audio = rig.started();
    // Unlike a buffer change, this apply is bound to fail, so the worker ends up bringing Desk
    // Audio back.
    audio.audio_draft().output = "Broken";
    ASSERT_TRUE(rig.apply_held());
    // Back to the running device while the worker tries the broken one.
    audio.audio_draft().output.reset();
    rig.gate->open();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.built_buffers().size(), 3u);  // desk, broken, desk restored: no further apply
    EXPECT_EQ(audio.applied()->device_name, "Desk Audio");
    // The apply itself failed, yet the draft is saved, because it now asks for what is running
    // again.
    ASSERT_EQ(rig.saver.saved.size(), 1u);
    EXPECT_EQ(rig.saver.saved[0].audio.output, std::nullopt);
}

TEST(AudioApply, FailingDeviceRestoresThePreviousOne) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    rig.add_broken_output("Broken");
    AudioController& audio = rig.started();
    // Copied before the change, to check that a failed apply puts the whole draft back and not
    // just the device name.
    const bv_engine::StoredAudio before = audio.audio_draft();

    audio.audio_draft().output = "Broken";
    rig.apply();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.shown());
    EXPECT_EQ(rig.shown()->kind, Kind::Error);
    const std::string suffix = ". Previous audio settings restored.";
    // Makes sure the subtraction below cannot wrap around on a text shorter than the suffix.
    ASSERT_GT(rig.shown()->text.size(), suffix.size());
    EXPECT_EQ(rig.shown()->text.substr(rig.shown()->text.size() - suffix.size()), suffix);
    // The cause reported by the device has to survive in the text, next to the word about the
    // restored settings.
    EXPECT_NE(rig.shown()->text.find("device busy"), std::string::npos) << rig.shown()->text;
    EXPECT_TRUE(audio.has_session());
    EXPECT_EQ(audio.applied()->device_name, "Desk Audio");
    EXPECT_EQ(audio.audio_draft(), before);
    // The stored settings never took on the broken device, so there is nothing to write.
    EXPECT_TRUE(rig.saver.saved.empty());
    // Exactly one stream is open: neither the session from before the apply nor the failed attempt
    // has left one behind.
    EXPECT_EQ(rig.backend->open_streams(false).size(), 1u);
}

TEST(AudioApply, NothingRestartableLeavesNoSessionAndTheStoredDraft) {
    Rig rig;
    rig.add_broken_output("Broken", true);
    AudioController& audio = rig.started();  // fails: no session
    ASSERT_FALSE(audio.has_session());
    // Any change will do here; the device is broken with every buffer size.
    audio.audio_draft().buffer_frames = 1024;
    rig.apply();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.shown());
    EXPECT_EQ(rig.shown()->kind, Kind::Error);
    // There was no earlier session to go back to, so the notice must not claim that one was
    // restored.
    EXPECT_EQ(rig.shown()->text.find("Previous audio settings restored"), std::string::npos);
    // With no running settings to fall back on, the draft returns to the stored ones and the
    // attempted 1024 is dropped.
    EXPECT_EQ(audio.audio_draft(), rig.settings.audio);
    EXPECT_EQ(audio.audio_message(), std::optional<std::string>(AUDIO_NOT_RUNNING_TEXT));
}

TEST(AudioApply, ReleasedWhileTheWorkerOpensADevice) {
    // The second round adds a device query, so the release also has to deal with that work besides
    // the apply.
    for (const bool with_query : {false, true}) {
        Rig rig;
        rig.add_output("Desk Audio", true);
        rig.started();
        rig.audio->audio_draft().buffer_frames = 512;
        ASSERT_TRUE(rig.apply_held());
        if (with_query) rig.audio->start_device_query();
        // The release below blocks this thread until the worker is done, so the gate has to be
        // opened from another one. The 50 ms let the release begin its wait first.
        std::thread opener([gate = rig.gate] {
            std::this_thread::sleep_for(50ms);
            gate->open();
        });
        rig.audio.reset();  // joins the worker once the open finishes; nothing is left behind
        opener.join();
        // The stream that the worker opened during the release has to be closed too, though no
        // controller is left to own it.
        EXPECT_TRUE(rig.backend->open_streams(false).empty()) << with_query;
    }
}

// A worker stuck in a device call must not hold the program's exit: the
// controller waits for it only so long, then leaves it to the process-wide
// holder, still joinable; once the call returns it is joined there.
TEST(AudioApply, ReleasedWhileTheWorkerIsStuckLeavesItToTheHolder) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    rig.started();
    rig.audio->audio_draft().buffer_frames = 512;
    ASSERT_TRUE(rig.apply_held());
    constexpr auto EXIT_WAIT = 100ms;
    // Shortened so that the release gives up on the stuck worker quickly instead of after the
    // regular wait.
    rig.audio->set_exit_wait(EXIT_WAIT);
    const test_support::HangWatch watch(EXIT_WAIT);
    rig.audio.reset();
    EXPECT_TRUE(watch.returned());
    // The holder serves the whole process and may have threads of other tests, so only a lower
    // bound can be checked.
    EXPECT_GE(audio_device::settle_abandoned_threads(0ms), 1u);

    rig.gate->open();
    // Once the gate is open the worker can finish, and the holder gets down to zero within the
    // limit.
    EXPECT_EQ(audio_device::settle_abandoned_threads(test_support::no_hang_limit()), 0u);
    // Even a worker that was left behind must close the stream it opened late.
    EXPECT_TRUE(rig.backend->open_streams(false).empty());
}

TEST(DeviceQuery, ListsOnTheWorkerAndReportsFailuresOnce) {
    Rig rig;
    rig.add_output("Zed Out");
    rig.add_output("Desk Audio", true);
    FakeDevice mic{"Mic"};
    // Without output ranges the device is an input only, so it must not turn up among the outputs.
    mic.outputs = std::vector<audio_device::ConfigRange>{};
    mic.inputs = std::vector<audio_device::ConfigRange>{stereo_range(48000, 48000, audio_device::SampleFormat::F32)};
    rig.backend->add(mic);
    AudioController& audio = rig.make();

    audio.start_device_query();
    std::optional<DeviceLists> lists;
    // At least 1 ms between tries gives the worker some 10 s; after that the check below fails
    // instead of the test hanging.
    for (int i = 0; i < 10000 && !lists; ++i) {
        lists = audio.take_device_lists();
        if (!lists) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(lists.has_value());
    EXPECT_EQ(lists->inputs, (std::vector<std::string>{"Mic"}));
    // Sorted by name: Zed Out was added first but comes last.
    EXPECT_EQ(lists->outputs, (std::vector<std::string>{"Desk Audio", "Zed Out"}));
    // Taking the lists hands them to the caller, and the controller keeps its own copy as well.
    EXPECT_EQ(audio.device_lists(), *lists);

    rig.backend->enumeration_error = "bus gone";
    audio.start_device_query();
    for (int i = 0; i < 10000 && !rig.shown(); ++i) {
        // This time the result is collected by the refresh, which turns the query's error into a
        // warning.
        rig.refresh();
        if (!rig.shown()) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(rig.shown());
    EXPECT_EQ(rig.shown()->kind, Kind::Warning);
    EXPECT_EQ(rig.shown()->text,
              "Could not list audio devices: input device list: audio device error: could not enumerate input "
              "devices: bus gone");
    // A failed query keeps the lists of the last good one, so the choice of devices does not go
    // empty.
    EXPECT_EQ(audio.device_lists(), *lists);
    // Clearing the slot by hand shows that the error was used up: if it were still pending, the
    // next refresh would put the warning up again.
    rig.notices.slot.reset();
    rig.refresh();
    EXPECT_EQ(rig.shown(), std::nullopt);
}

TEST(AudioRefresh, LateFailuresBecomeWarnings) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    rig.started();
    rig.saver.failures = {"Could not save settings: disk full"};
    rig.refresh();
    EXPECT_EQ(rig.shown(), (Notice{Kind::Warning, "Could not save settings: disk full"}));
    // The status text has the warning after the same refresh that collected it, because the text
    // is composed last.
    EXPECT_EQ(rig.status_text, "Could not save settings: disk full");

    // Static, so the lambda can reach it without a capture. The exchange empties it, which makes
    // the failure show up once.
    static std::optional<std::string> slot;
    slot = "Could not open /home/b/presets: xdg-open exited with 4";
    rig.opener = [] { return std::exchange(slot, std::nullopt); };
    rig.refresh();
    // The newer warning takes the place of the one about the settings, as the board shows one
    // notice at a time.
    EXPECT_EQ(rig.shown(), (Notice{Kind::Warning, "Could not open /home/b/presets: xdg-open exited with 4"}));
}

// The voice folder's file manager exits with 4 after the action returned:
// a later frame shows it as a warning.
TEST(AudioRefresh, AFileManagerThatFailsLateGivesAWarning) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    rig.started();
    rig.opener = brontavale::storage::take_opener_failure;
    bv_test::ScratchDir data;
    // Puts an xdg-open on the path that exits with 4 at once, so no real file manager opens.
    const bv_test::ProgramOnPath file_manager("xdg-open", "exit 4");
    // Opening counts as a success here, since the exit code is known only later.
    ASSERT_TRUE(brontavale::storage::open_voice_folder(data.path()).has_value());
    // The program ends at a time the test cannot control, so it polls, with 10 s as the limit.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!rig.shown() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
        rig.refresh();
    }
    EXPECT_EQ(rig.shown(), (Notice{Kind::Warning, "Could not open " + brontavale::storage::bank_dir(data.path()).string() +
                                                      ": xdg-open exited with 4"}));
}

TEST(OutputWatch, AStoppedCallbackGivesTheDeviceUp) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    AudioController& audio = rig.started();
    // Keeps a handle on the stream from outside, so that it can still be examined after the
    // controller has given the session up.
    const auto platform = rig.backend->open_streams(false).at(0);
    std::vector<float> buffer(512);
    const auto t0 = rig.now;

    struct Step {
        std::chrono::milliseconds at;
        bool callback;
        bool running;
    };
    // The last callback is at 100 ms, so at 600 ms the silence is exactly 500 ms and still
    // allowed. From 600 to 1200 ms no check ran for 600 ms, which starts the count again at 1200.
    // At 1600 ms it stands at 400 ms, and at 1701 ms at 501 ms, which is over the limit.
    const Step steps[] = {
        {0ms, true, true},   {100ms, true, true},
        {300ms, false, true}, {600ms, false, true},  // 500 ms since the last callback, not more
        // Checks more than the limit apart restart it: the program itself was away.
        {1200ms, false, true}, {1600ms, false, true},
        {1701ms, false, false},
    };
    for (const Step& s : steps) {
        // The callback runs before the refresh of its step, so the watch sees it in that same
        // check.
        if (s.callback) {
            ASSERT_TRUE(platform->run_output(std::span<float>(buffer)));
        }
        // The time is set by hand, so the steps hit the limit to the millisecond without any
        // sleeping.
        rig.now = t0 + s.at;
        rig.refresh();
        EXPECT_EQ(audio.has_session(), s.running) << s.at.count();
    }
    EXPECT_EQ(rig.shown(), (Notice{Kind::Error, "Audio device failed: audio output device is no longer available"}));
    EXPECT_EQ(rig.status_text, rig.shown()->text);
    EXPECT_EQ(audio.audio_message(), std::optional<std::string>(AUDIO_NOT_RUNNING_TEXT));
    // Giving the device up also clears the applied settings and the wake-up, since there is no
    // output left to watch.
    EXPECT_FALSE(audio.applied().has_value());
    EXPECT_EQ(audio.next_wake(), std::nullopt);
    // The stream is left open rather than closed, and the release does not wait for it.
    EXPECT_FALSE(platform->closed());
    rig.audio.reset();
}

}  // namespace
}  // namespace brontavale::audio_controller_test
