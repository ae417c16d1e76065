/*
 * Covers the settings file from reading at start to merged saves by several processes.
 * open_settings() returns the settings to run with, whether the run may write, and a warning; a
 * SettingsWorker built from that result takes changes through send(), and the tests read the file
 * after close(). Files with bad content are moved aside and replaced, while files that cannot be
 * read or moved must stay untouched. Saves can carry a mask of fields, so that a writer changes
 * its own fields and keeps what others have put on disk. The last tests check that merge, the
 * mapping to supported audio values and the matching of stored voices.
 */
#include "brontavale/storage/settings.hpp"

#include "bv_engine/codec.hpp"
#include "brontavale/storage/settings_worker.hpp"
#include "platform/files.hpp"
#include "scratch.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace settings_test {

namespace {

using bv_engine::StoredSettings;
using brontavale::storage::SettingsFileState;
using bv_test::ScratchDir;
namespace fs = std::filesystem;

// The warning is put together from these parts: the headline, then one of the two sentences on
// what became of the file, then the cause in parentheses.
const std::string HEADLINE = "Settings could not be read; started from defaults. ";
const std::string KEPT_ASIDE = "The old file is kept as settings.rejected.json.";
const std::string LEFT_IN_PLACE = "The file is left as it is; changes will not be saved this time.";

StoredSettings with_last_voice(std::string name, std::string bank = "user") {
    StoredSettings settings;
    settings.last_preset = bv_engine::StoredVoice{std::move(name), std::move(bank)};
    return settings;
}

// Gives nothing for a missing or unparsable file, so comparing the result with expected settings
// fails instead of passing on defaults.
std::optional<StoredSettings> file_settings(const fs::path& dir) {
    const auto read = brontavale::storage::read_settings_file(dir);
    if (read.state != SettingsFileState::Valid) return std::nullopt;
    return read.settings;
}

TEST(Settings, NoFileStartsFromTheDefaultsQuietlyAndCreatesNothing) {
    ScratchDir scratch;
    const fs::path dir = scratch / "Varnok Software" / "Brontavale";
    const auto start = brontavale::storage::open_settings(dir);
    EXPECT_EQ(start.settings, StoredSettings{});
    EXPECT_TRUE(start.writable);
    EXPECT_FALSE(start.warning);
    // Opening must not make the data folder; that is left to the first save.
    EXPECT_FALSE(fs::exists(dir));
    // A missing file is not a load error: the result holds the defaults.
    EXPECT_EQ(brontavale::storage::load_settings(dir), StoredSettings{});
}

TEST(Settings, ASavedRecordLoadsBackAndABareVoiceNameIsWrittenAsARecord) {
    ScratchDir dir;
    StoredSettings settings;
    settings.audio = {"Interface In", "Speakers", 96000, 128};
    settings.last_preset = bv_engine::StoredVoice{"Mine", "user"};
    settings.appearance = {"light", "teal"};
    ASSERT_TRUE(brontavale::storage::save_settings(dir.path(), settings).has_value());
    EXPECT_EQ(brontavale::storage::load_settings(dir.path()), settings);
    EXPECT_EQ(bv_test::read_text(dir / "settings.json"), bv_engine::write_stored_settings(settings));

    // Written by hand with the voice as a plain string and a rate that the audio side does not
    // support, to see what a load and a save make of each.
    bv_test::write_text(dir / "settings.json",
                        R"({"schemaVersion": 1, "audio": {"sampleRate": 44000, "bufferFrames": 64}, "lastPreset": "Rock Drive"})");
    const auto loaded = brontavale::storage::load_settings(dir.path());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->last_preset, (bv_engine::StoredVoice{"Rock Drive", std::nullopt}));
    ASSERT_TRUE(brontavale::storage::save_settings(dir.path(), *loaded).has_value());
    const std::string text = bv_test::read_text(dir / "settings.json");
    // The record closes straight after the name: a voice loaded without a bank is saved without
    // one, and no bank is made up for it.
    EXPECT_NE(text.find("\"lastPreset\": {\n    \"name\": \"Rock Drive\"\n  },"), std::string::npos) << text;
    // An unsupported rate stays in the file; only the audio side reads 48000.
    EXPECT_NE(text.find("\"sampleRate\": 44000"), std::string::npos);
    EXPECT_EQ(brontavale::storage::audio_settings_from_stored(loaded->audio).sample_rate, 48000u);
}

// Bytes that were read and are not settings are moved aside and the run
// starts from the defaults; the next save writes a fresh file.
TEST(Settings, UnparsableFilesAreMovedAside) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // the load error's text after the path
    };
    // The column in the extra-key error depends on this text. The 21 characters before it, its own
    // 51, the comma and space, and the 8 of "volume" with its quotes add up to 82.
    const std::string audio = R"("audio": {"sampleRate": 48000, "bufferFrames": 256})";
    const Case cases[] = {
        {"empty file", "", "the file is not valid settings JSON: EOF while parsing a value at line 1 column 0"},
        {"empty array", "[]",
         "the file is not valid settings JSON: invalid length 0, expected struct StoredSettings with 4 elements at line 1 column 2"},
        {"extra key", "{\"schemaVersion\": 1, " + audio + ", \"volume\": 3}",
         "the file is not valid settings JSON: unknown field `volume`, expected one of `schemaVersion`, `audio`, "
         "`lastPreset`, `appearance` at line 1 column 82"},
        {"schema 2", "{\"schemaVersion\": 2, " + audio + "}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // An earlier rejected copy is in the way on purpose. The newer bad file has to replace it,
        // which the comparison with c.bytes below confirms.
        bv_test::write_text(dir / "settings.rejected.json", "older rejected copy");
        bv_test::write_text(dir / "settings.json", c.bytes);
        const std::string path = (dir / "settings.json").string();

        const auto start = brontavale::storage::open_settings(dir.path());
        EXPECT_EQ(start.settings, StoredSettings{});
        EXPECT_TRUE(start.writable);
        // An empty error in the table picks the schema message, which has no path in it because
        // the JSON itself was readable and only its version was refused.
        const std::string error = c.error.empty() ? "settings schema version 2 is not supported (expected 1)"
                                                  : "could not read `" + path + "`: " + c.error;
        EXPECT_EQ(start.warning, HEADLINE + KEPT_ASIDE + " (" + error + ")");
        EXPECT_EQ(start.problem, (brontavale::storage::SettingsProblem{true, error}));
        EXPECT_FALSE(fs::exists(dir / "settings.json"));
        EXPECT_EQ(bv_test::read_text(dir / "settings.rejected.json"), c.bytes);

        brontavale::storage::SettingsWorker worker = brontavale::storage::SettingsWorker::for_data_dir(dir.path(), start);
        EXPECT_FALSE(worker.send(with_last_voice("After")));
        // The file is read after close(), by which time the sent settings must be on disk.
        worker.close();
        EXPECT_EQ(file_settings(dir.path()), with_last_voice("After"));
    }
}

// An unparsable file that stays where it is, because the move aside fails or
// the lock stays busy, may be hand-edited settings: the run writes nothing.
TEST(Settings, AnUnparsableFileThatCannotBeMovedAsideIsNeverOverwritten) {
    const std::string bytes = "{\"schemaVersion\": 1, \"audio\": {\"sampleRate\": 48000,";  // cut short by an editor
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "the lock stays busy" : "the rejected name is a folder");
        ScratchDir dir;
        bv_test::write_text(dir / "settings.json", bytes);
        // Declared outside the branch so that the lock lasts through open_settings().
        std::optional<platform::FileLock> held;
        if (busy) {
            auto lock = platform::lock_file(dir / ".settings.lock", std::chrono::milliseconds(0));
            ASSERT_TRUE(lock.has_value());
            held = std::move(*lock);
        } else {
            // A file cannot be renamed over a folder, so the move aside fails while settings.json
            // itself stays readable.
            fs::create_directories(dir / "settings.rejected.json" / "inside");
        }
        // The short limit keeps the busy case from waiting long for a lock that is not given up.
        const auto start = brontavale::storage::open_settings(dir.path(), std::chrono::milliseconds(300));
        // Let go before the worker runs. If the file stays unchanged after this, it is because the
        // start was not writable, not because the lock was still busy.
        held.reset();
        EXPECT_FALSE(start.writable);
        EXPECT_EQ(start.settings, StoredSettings{});
        ASSERT_TRUE(start.warning.has_value());
        EXPECT_TRUE(start.warning->starts_with(HEADLINE + LEFT_IN_PLACE + " (")) << *start.warning;

        brontavale::storage::SettingsWorker worker = brontavale::storage::SettingsWorker::for_data_dir(dir.path(), start);
        // send() gives the same result as it does for a writable start, so the refusal shows only
        // in the bytes of the file.
        EXPECT_FALSE(worker.send(with_last_voice("Never")));
        worker.close();
        EXPECT_EQ(bv_test::read_text(dir / "settings.json"), bytes);
    }
}

// What could not be read at all is neither moved nor overwritten, and the
// run writes nothing.
struct UnreadableCase {
    const char* name;
    bool unprivileged;                                 // the check runs without root's rights
    std::function<void(const fs::path&)> make;         // puts something at settings.json
    std::string error;
};

// False when the case needs an unprivileged user and none can be had here.
bool unreadable_file_is_kept(const UnreadableCase& c) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    // A folder anyone may change, so a move or a replacement would succeed
    // if it were tried.
    const fs::path dir = scratch / "data";
    fs::create_directory(dir);
    // The parent needs search permission for others too, or the unprivileged child could not reach
    // the data folder and would fail for the wrong reason.
    EXPECT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    EXPECT_EQ(::chmod(dir.c_str(), 0777), 0);
    const fs::path settings = dir / "settings.json";
    c.make(settings);
    // A folder or a FIFO has no text to compare, so the entry itself is recorded. A replacement
    // renamed into place would show as a different inode, and lstat() does not open the file, so
    // it cannot block on a FIFO.
    struct stat before {};
    EXPECT_EQ(::lstat(settings.c_str(), &before), 0);
    const std::string warning =
        HEADLINE + LEFT_IN_PLACE + " (could not read `" + settings.string() + "`: " + c.error + ")";

    // In a child with an alarm, so a read that blocks fails the case.
    const int result = bv_test::run_in_child(
        [&] {
            // Failed expectations in a child process would not reach the parent's test result, so
            // each step has its own exit code. 9 is kept apart from the failures: it means the
            // rights could not be dropped.
            if (c.unprivileged && !bv_test::drop_to_unprivileged()) return 9;
            const auto start = brontavale::storage::open_settings(dir);
            if (start.writable || start.settings != StoredSettings{}) return 1;
            if (start.warning != warning) return 2;
            brontavale::storage::SettingsWorker worker = brontavale::storage::SettingsWorker::for_data_dir(dir, start);
            if (worker.send(with_last_voice("Never"))) return 3;
            worker.close();
            // A direct save refuses as well.
            const auto saved = brontavale::storage::save_settings(dir, with_last_voice("Never"));
            // Saving first reads the file that is there, so the error carries "read" and nothing
            // has been written by then.
            if (saved || saved.error().first != "read") return 4;
            return 0;
        },
        5);
    // Returned before the checks below, since the child stopped without trying anything.
    if (result == 9) return false;
    EXPECT_EQ(result, 0);
    struct stat after {};
    EXPECT_EQ(::lstat(settings.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    // The lock file may appear, but a temporary or a rejected copy would mean that a write or a
    // move was attempted.
    for (const std::string& name : bv_test::folder_names(dir)) {
        EXPECT_TRUE(name == "settings.json" || name == ".settings.lock") << name;
    }
    return true;
}

TEST(Settings, UnreadableFilesAreKeptAndNotOverwritten) {
    // Opening a FIFO to read normally blocks until a writer comes, which is what the child's alarm
    // guards against. The large file has 1048577 bytes, one more than the limit.
    const UnreadableCase cases[] = {
        {"a folder", false, [](const fs::path& p) { fs::create_directories(p / "inside"); }, "not a regular file"},
        {"a FIFO", false, [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"over 1 MiB", false, [](const fs::path& p) { bv_test::write_text(p, std::string((1 << 20) + 1, ' ')); },
         "the file is larger than 1048576 bytes"},
    };
    for (const UnreadableCase& c : cases) EXPECT_TRUE(unreadable_file_is_kept(c));
}

// Apart, so that a machine without an unprivileged user skips only this case.
TEST(Settings, AFileWithoutReadPermissionIsKeptAndNotOverwritten) {
    // The content is valid, so the mode alone stops the read. Root may read a file of mode 0,
    // hence the child without root's rights.
    const UnreadableCase c{"no permission", true,
                           [](const fs::path& p) {
                               bv_test::write_text(p, bv_engine::write_stored_settings(with_last_voice("Kept")));
                               ::chmod(p.c_str(), 0);
                           },
                           "Permission denied (os error 13)"};
    if (!unreadable_file_is_kept(c)) GTEST_SKIP() << "cannot run unprivileged here";
}

// The two deliverables as two processes, each saving its own field 200 times,
// and a third that reads and parses the file throughout.
TEST(Settings, TwoWritingProcessesNeitherTearNorRevertEachOther) {
    ScratchDir dir(bv_test::memory_folder());
    constexpr int SAVES = 200;
    // The file has to exist before the reader starts, because the reader counts a missing file as
    // a failure.
    ASSERT_TRUE(brontavale::storage::save_settings(dir.path(), StoredSettings{}).has_value());
    const fs::path stop = dir / "stop";

    const auto writer = [&](auto change) {
        // The change is captured by copy because it is a parameter of the outer lambda, which has
        // returned by the time this body runs.
        return [&, change] {
            StoredSettings last;
            for (int i = 0; i < SAVES; ++i) {
                StoredSettings next = last;
                change(next, i);
                // A writer builds on its own last record and does not reread the file, so its copy
                // of the other's field is out of date. The mask of changed fields keeps that old
                // value from being written.
                const auto saved = brontavale::storage::save_settings(dir.path(), next, brontavale::storage::changed_settings_fields(last, next));
                if (!saved) {
                    std::fprintf(stderr, "save %d: %s\n", i, saved.error().text().c_str());
                    return 1;
                }
                last = next;
                // Saves come from user actions, never back to back: a writer
                // that re-took the lock at once would starve the other's
                // polling wait past its bound.
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + i % 3));
            }
            return 0;
        };
    };
    const auto voice_writer = writer([](StoredSettings& s, int i) { s.last_preset = bv_engine::StoredVoice{"a-" + std::to_string(i), "user"}; });
    const auto input_writer = writer([](StoredSettings& s, int i) { s.audio.input = "b-" + std::to_string(i); });
    // Every read parses, and neither writer's counter ever steps back (a
    // step back is one writer reverting the other's change).
    const auto reader = [&] {
        int reads = 0;
        int voice_seen = -1;
        int input_seen = -1;
        // Turns "a-17" into 17 and an absent field into -1. The fields are unset at first, and one
        // that vanished after being seen would count as a step back.
        const auto counter = [](const std::optional<std::string>& text) {
            return text ? std::stoi(text->substr(2)) : -1;
        };
        while (!fs::exists(stop)) {
            const auto read = brontavale::storage::read_settings_file(dir.path());
            if (read.state != SettingsFileState::Valid) return 1;
            const int voice = counter(read.settings.last_preset ? std::optional(read.settings.last_preset->name) : std::nullopt);
            const int input = counter(read.settings.audio.input);
            if (voice < voice_seen || input < input_seen) return 3;
            voice_seen = voice;
            input_seen = input;
            ++reads;
        }
        // A reader that never got to read has proved nothing, so that is a failure with its own
        // code.
        return reads > 0 ? 0 : 2;
    };

    const auto fork_running = [](const std::function<int()>& body) {
        const pid_t pid = ::fork();
        // _Exit ends the child without running destructors, so it neither goes on with the test
        // nor cleans up the folder that the parent still uses.
        if (pid == 0) std::_Exit(body());
        return pid;
    };
    const auto exit_code = [](pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit code; -1 keeps it from passing as 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const pid_t read_pid = fork_running(reader);
    const pid_t a = fork_running(voice_writer);
    const pid_t b = fork_running(input_writer);
    // These must not end the test early: the reader loops until the stop file below is written,
    // whether or not a writer failed.
    EXPECT_EQ(exit_code(a), 0);
    EXPECT_EQ(exit_code(b), 0);
    bv_test::write_text(stop, "");
    EXPECT_EQ(exit_code(read_pid), 0) << "1: a read saw a missing or unparsable file; 3: a change was reverted";

    const auto final_settings = file_settings(dir.path());
    ASSERT_TRUE(final_settings);
    // The counters run from 0 to 199, so both final values being there means that neither writer's
    // last save was lost.
    EXPECT_EQ(final_settings->last_preset, (bv_engine::StoredVoice{"a-199", "user"}));
    EXPECT_EQ(final_settings->audio.input, "b-199");
    // After 400 saves there is no temporary left beside the settings, the lock and the stop file.
    EXPECT_EQ(bv_test::folder_names(dir.path()), (std::vector<std::string>{".settings.lock", "settings.json", "stop"}));
}

// The plug-in writes the appearance while the program runs; the program's
// later saves keep it, whichever comes first.
TEST(Settings, APlugInAppearanceWriteAndTheProgramsSavesKeepEachOthersFields) {
    for (const bool plugin_first : {true, false}) {
        SCOPED_TRACE(plugin_first ? "plug-in first" : "program first");
        ScratchDir dir;
        ASSERT_TRUE(brontavale::storage::save_settings(dir.path(), StoredSettings{}).has_value());
        const auto start = brontavale::storage::open_settings(dir.path());
        // The program keeps this copy for the whole run and is not told of the plug-in's write, so
        // its appearance fields go out of date.
        StoredSettings program = start.settings;
        brontavale::storage::SettingsWorker worker = brontavale::storage::SettingsWorker::for_data_dir(dir.path(), start);

        // The fields other than the appearance are defaults here. Without the mask, saving this
        // record would wipe the program's voice and audio choices.
        StoredSettings plugin;
        plugin.appearance = {"light", "graphite"};
        const auto plugin_write = [&] {
            ASSERT_TRUE(brontavale::storage::save_settings(dir.path(), plugin, brontavale::storage::APPEARANCE_FIELDS).has_value());
        };
        if (plugin_first) plugin_write();
        program.last_preset = brontavale::storage::stored_voice("Deep Sub", brontavale::storage::VoiceBank::Factory);
        worker.send(program);
        // Closing first makes the order certain: the program's save is finished before the plug-in
        // writes in the second case.
        worker.close();
        if (!plugin_first) plugin_write();
        // A later save of something else leaves the appearance alone too.
        program.audio.buffer_frames = 512;
        // The worker is used again after close(); the 512 checked below shows that this later
        // change reaches the file as well.
        worker.send(program);
        worker.close();

        const auto saved = file_settings(dir.path());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->appearance, plugin.appearance);
        EXPECT_EQ(saved->last_preset, program.last_preset);
        EXPECT_EQ(saved->audio.buffer_frames, 512u);
    }
}

TEST(Settings, ChangedFieldsAreTheOnlyOnesMerged) {
    StoredSettings before;
    StoredSettings after = before;
    after.audio.output = "Speakers";
    after.appearance.accent = "teal";
    const auto fields = brontavale::storage::changed_settings_fields(before, after);
    EXPECT_EQ(fields, brontavale::storage::FIELD_AUDIO_OUTPUT | brontavale::storage::FIELD_ACCENT);

    // The file differs from the new record in fields that did not change. Copying whole sections
    // would lose the input "Interface", while merging by field turns {"dark", "blue"} into
    // {"dark", "teal"} and keeps the input.
    StoredSettings on_disk;
    on_disk.audio.input = "Interface";
    on_disk.appearance = {"dark", "blue"};
    StoredSettings want = on_disk;
    want.audio.output = "Speakers";
    want.appearance.accent = "teal";
    EXPECT_EQ(brontavale::storage::merge_settings_fields(on_disk, after, fields), want);
    // With the full mask nothing from the disk is kept, so the result is simply the new record.
    EXPECT_EQ(brontavale::storage::merge_settings_fields(on_disk, after, brontavale::storage::ALL_SETTINGS_FIELDS), after);
}

TEST(Settings, TheAudioSideUsesSupportedRatesAndBufferSizesOnly) {
    struct Case {
        std::uint32_t rate, frames, want_rate, want_frames;
    };
    // Rate and buffer size are judged separately: 96000 with 2048 keeps its rate and gets 256
    // frames, and 44000 with 256 keeps its frames and gets 48000.
    const Case cases[] = {
        {44100, 64, 44100, 64}, {192000, 1024, 192000, 1024}, {88200, 512, 88200, 512},
        {44000, 256, 48000, 256}, {0, 0, 48000, 256},         {96000, 2048, 96000, 256},
        {48000, 100, 48000, 256},
    };
    for (const Case& c : cases) {
        const bv_engine::StoredAudio stored{"In", std::nullopt, c.rate, c.frames};
        const auto audio = brontavale::storage::audio_settings_from_stored(stored);
        EXPECT_EQ(audio, (bv_engine::StoredAudio{"In", std::nullopt, c.want_rate, c.want_frames})) << c.rate << " " << c.frames;
    }
    StoredSettings settings;
    // Storing makes no such replacement: 44000 and 3 go into the record as given, and the fallback
    // happens on the way out.
    brontavale::storage::store_audio_settings(settings, {"In", "Out", 44000, 3});
    EXPECT_EQ(settings.audio, (bv_engine::StoredAudio{"In", "Out", 44000, 3}));
}

TEST(Settings, AStoredVoiceMatchesItsNameAndBankExactly) {
    using brontavale::storage::VoiceBank;
    EXPECT_EQ(brontavale::storage::stored_voice("Deep Sub", VoiceBank::User), (bv_engine::StoredVoice{"Deep Sub", "user"}));
    EXPECT_EQ(brontavale::storage::stored_voice("Deep Sub", VoiceBank::Factory), (bv_engine::StoredVoice{"Deep Sub", "factory"}));
    struct Case {
        bv_engine::StoredVoice voice;
        const char* name;
        VoiceBank bank;
        bool matches;
    };
    // Both parts are compared with case, so "deep sub" and the bank "User" do not match. A voice
    // stored without a bank matches neither bank, even when its name is right.
    const Case cases[] = {
        {{"Deep Sub", "user"}, "Deep Sub", VoiceBank::User, true},
        {{"Deep Sub", "factory"}, "Deep Sub", VoiceBank::Factory, true},
        {{"Deep Sub", "factory"}, "Deep Sub", VoiceBank::User, false},
        {{"Deep Sub", "user"}, "deep sub", VoiceBank::User, false},
        {{"Deep Sub", std::nullopt}, "Deep Sub", VoiceBank::User, false},
        {{"Deep Sub", std::nullopt}, "Deep Sub", VoiceBank::Factory, false},
        {{"Deep Sub", "User"}, "Deep Sub", VoiceBank::User, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brontavale::storage::stored_voice_matches(c.voice, c.name, c.bank), c.matches)
            << c.voice.name << " / " << c.voice.bank.value_or("none");
    }
}

}  // namespace

}  // namespace settings_test
