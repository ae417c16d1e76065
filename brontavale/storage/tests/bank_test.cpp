#include "brontavale/storage/voice_bank.hpp"

#include "bv_engine/codec.hpp"
#include "bv_engine/voice_files.hpp"
#include "platform/files.hpp"
#include "scratch.hpp"
#include "test_support/voices.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace bank_test {

namespace {

using namespace std::chrono_literals;
using bv_engine::PresetDocument;
using bv_engine::RackState;
using bv_engine::StorageError;
using bv_test::ScratchDir;
namespace fs = std::filesystem;
using test_support::rack_at;
using test_support::voice_file_name;

void write_voice(const fs::path& path, std::string_view name, const RackState& rack = RackState::default_rack()) {
    ASSERT_TRUE(bv_engine::write_voice_file(path, PresetDocument::from_rack(name, rack)).has_value());
}

std::vector<std::string> listed_names(const fs::path& data) {
    std::vector<std::string> names;
    if (const auto listed = brontavale::storage::list_bank(data)) {
        for (const auto& entry : *listed) names.push_back(entry.name);
    }
    return names;
}

// Forks a child running `body`; its exit code is the body's result. The
// alarm turns a child that hangs into a failure instead of a stuck test.
pid_t fork_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        std::_Exit(body());
    }
    return pid;
}

int exit_code(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program stopped while it held the bank lock must not freeze a save or a
// delete: the wait ends at its bound with a text that says what is going on.
TEST(Bank, AStoppedProgramHoldingTheLockFailsSavesAndDeletesWithinTheBound) {
    ScratchDir data;
    ASSERT_EQ(brontavale::storage::bank_save(data.path(), "Kept", rack_at(-1.0f)), "Kept");
    const fs::path lock_path = data / ".bank.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        auto lock = platform::lock_file(lock_path, 0ms);
        const char held = lock ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;) ::pause();
    }
    ASSERT_GT(holder, 0);
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');
    ::kill(holder, SIGSTOP);

    constexpr auto BOUND = 300ms;
    const StorageError busy = StorageError::io("lock", lock_path.string(), "the voice bank is busy in another program");
    const test_support::HangWatch save_watch(BOUND);
    const auto saved = brontavale::storage::bank_save(data.path(), "Bass", rack_at(-3.0f), BOUND);
    EXPECT_TRUE(save_watch.lasted_at_least(BOUND));
    EXPECT_TRUE(save_watch.returned()) << "the lock wait overran its bound";
    const test_support::HangWatch delete_watch(BOUND);
    const auto deleted = brontavale::storage::delete_voice(data.path(), "Kept", BOUND);
    EXPECT_TRUE(delete_watch.returned()) << "the lock wait overran its bound";
    ::kill(holder, SIGKILL);
    exit_code(holder);

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), busy);
    EXPECT_EQ(saved.error().text(),
              "could not lock `" + lock_path.string() + "`: the voice bank is busy in another program");
    ASSERT_FALSE(deleted.has_value());
    EXPECT_EQ(deleted.error(), busy);
    EXPECT_EQ(listed_names(data.path()), std::vector<std::string>{"Kept"});

    // Once the holder is gone both go through.
    EXPECT_EQ(brontavale::storage::bank_save(data.path(), "Bass", rack_at(-3.0f)), "Bass");
    EXPECT_EQ(brontavale::storage::delete_voice(data.path(), "Kept"), true);
    EXPECT_EQ(listed_names(data.path()), std::vector<std::string>{"Bass"});
}

// Every save of two writers at once lands whole: 200 voices that all parse
// and carry their own names, and no temporary left behind.
TEST(Bank, SavesOfTwoThreadsAndOfTwoProcessesAllLand) {
    const auto writer = [](const fs::path& data, const std::string& prefix) {
        int failures = 0;
        for (int i = 0; i < 100; ++i) {
            const std::string name = prefix + " " + std::to_string(i);
            const auto saved = brontavale::storage::bank_save(data, name, rack_at(-static_cast<float>(i % 24)));
            if (!saved || *saved != name) ++failures;
        }
        return failures;
    };
    for (const bool processes : {false, true}) {
        SCOPED_TRACE(processes ? "two processes" : "two threads");
        ScratchDir scratch(bv_test::memory_folder());
        const fs::path data = scratch / "data";
        if (processes) {
            const pid_t a = fork_child([&] { return writer(data, "a"); });
            const pid_t b = fork_child([&] { return writer(data, "b"); });
            EXPECT_EQ(exit_code(a), 0);
            EXPECT_EQ(exit_code(b), 0);
        } else {
            int failures_a = -1;
            int failures_b = -1;
            std::thread a([&] { failures_a = writer(data, "a"); });
            std::thread b([&] { failures_b = writer(data, "b"); });
            a.join();
            b.join();
            EXPECT_EQ(failures_a, 0);
            EXPECT_EQ(failures_b, 0);
        }
        const auto listed = brontavale::storage::list_bank(data);
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(listed->size(), 200u);
        for (const auto& entry : *listed) {
            const auto document = brontavale::storage::read_voice_file(entry.path);
            ASSERT_TRUE(document.has_value()) << entry.name << ": " << document.error().text();
            EXPECT_EQ(document->name, entry.name);
        }
        EXPECT_EQ(bv_test::folder_names(brontavale::storage::bank_dir(data)).size(), 200u) << "a temporary was left behind";
    }
}

// The lock is what keeps one voice one file: two programs saving it in two
// spellings at once must not each miss the other's new file.
TEST(Bank, OneVoiceSavedInTwoSpellingsAtOnceStaysOneFile) {
    ScratchDir scratch(bv_test::memory_folder());
    const fs::path data = scratch / "data";
    const auto writer = [&](const char* spelling) {
        return fork_child([&data, spelling] {
            int failures = 0;
            for (int i = 0; i < 50; ++i) failures += brontavale::storage::bank_save(data, spelling, rack_at(-1.0f)) ? 0 : 1;
            return failures;
        });
    };
    const pid_t a = writer("Shared Voice");
    const pid_t b = writer("SHARED VOICE");
    EXPECT_EQ(exit_code(a), 0);
    EXPECT_EQ(exit_code(b), 0);
    EXPECT_EQ(listed_names(data).size(), 1u);
}

TEST(Bank, FindsAnExistingVoiceInAFreshListing) {
    ScratchDir data;
    EXPECT_EQ(brontavale::storage::find_existing_voice(data.path(), "Deep Sub"), std::nullopt);  // no folder: no voice
    ASSERT_TRUE(brontavale::storage::bank_save(data.path(), "Other", rack_at(0.0f)));
    EXPECT_EQ(brontavale::storage::find_existing_voice(data.path(), "Deep Sub"), std::nullopt);
    // Another program saves it now; the next look sees it, in its own spelling.
    write_voice(brontavale::storage::bank_dir(data.path()) / voice_file_name("deep sub"), "deep sub");
    EXPECT_EQ(brontavale::storage::find_existing_voice(data.path(), "  DEEP SUB "), "deep sub");
    EXPECT_EQ(brontavale::storage::find_existing_voice(data.path(), "Deep/Sub"), std::nullopt);  // that is Deep-Sub
    EXPECT_EQ(brontavale::storage::voice_file_path(data.path(), "Deep/Sub"),
              brontavale::storage::bank_dir(data.path()) / "Deep-Sub.bvpreset.json");
}

TEST(Bank, DeleteRemovesTheVoiceOfExactlyThatName) {
    ScratchDir data;
    ASSERT_TRUE(brontavale::storage::bank_save(data.path(), "Bass", rack_at(0.0f)));
    EXPECT_EQ(brontavale::storage::delete_voice(data.path(), "bass"), false);
    EXPECT_EQ(listed_names(data.path()), std::vector<std::string>{"Bass"});
    EXPECT_EQ(brontavale::storage::delete_voice(data.path(), "Bass"), true);
    EXPECT_TRUE(listed_names(data.path()).empty());
    EXPECT_EQ(brontavale::storage::delete_voice(data.path(), "Bass"), false);

    // A file the system will not let go of is reported with its path.
    ASSERT_TRUE(brontavale::storage::bank_save(data.path(), "Kept", rack_at(0.0f)));
    const fs::path bank = brontavale::storage::bank_dir(data.path());
    ::chmod(data.path().c_str(), 0755);
    ::chmod(bank.c_str(), 0555);
    // Only the folder refuses: the lock itself is open to the other user.
    ::chmod((data / ".bank.lock").c_str(), 0666);
    const fs::path file = bank / voice_file_name("Kept");
    const StorageError expected =
        StorageError::io("delete", file.string(), platform::OsError{"delete", EACCES}.text());
    const int result = bv_test::run_in_child([&] {
        if (!bv_test::drop_to_unprivileged()) return 9;
        const auto deleted = brontavale::storage::delete_voice(data.path(), "Kept");
        return !deleted && deleted.error() == expected ? 0 : 1;
    });
    ::chmod(bank.c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(fs::exists(file));
}

// The name an imported voice is kept under; a voice of the same cleaned name
// in any case is replaced without asking.
TEST(Bank, ImportNamesTheVoiceByItsDocumentOrItsFile) {
    ScratchDir data;
    ScratchDir chosen;
    struct Case {
        std::string file_name;
        std::string document_name;
        std::string saved;
    };
    const Case cases[] = {
        {"Riff.json", "", "Riff"},
        {"x.bvpreset.json", "", "x"},
        {"   .bvpreset.json", "", "Untitled"},
        {"notes.txt", " ", "notes.txt"},
        {"bad\xff.json", "", "Imported Voice"},
        {"whatever.json", "  Named Voice ", "Named Voice"},
        {"slash.json", "A/B", "A-B"},
        {"RIFF.json", "", "Riff"},  // the bank's own spelling
    };
    float level = 0.0f;
    for (const Case& c : cases) {
        level -= 1.0f;
        const fs::path file = chosen / c.file_name;
        write_voice(file, c.document_name, rack_at(level));
        const auto imported = brontavale::storage::import_voice_file(data.path(), file);
        ASSERT_TRUE(imported.has_value()) << c.file_name << ": " << imported.error().text();
        EXPECT_EQ(imported->name, c.saved) << c.file_name;
        EXPECT_EQ(imported->rack, rack_at(level)) << c.file_name;
        const auto stored = brontavale::storage::read_voice_file(brontavale::storage::voice_file_path(data.path(), c.saved));
        ASSERT_TRUE(stored.has_value()) << c.file_name;
        EXPECT_EQ(stored->name, c.saved);
        EXPECT_EQ(stored->to_rack(), rack_at(level));
    }
    EXPECT_EQ(listed_names(data.path()),
              (std::vector<std::string>{"A-B", "Imported Voice", "Named Voice", "notes.txt", "Riff", "Untitled", "x"}));
}

// What is not a voice file fails at once, without reading on forever or
// blocking on a FIFO, and leaves the bank alone.
TEST(Bank, ImportRefusesWhatIsNoVoiceFilePromptly) {
    ScratchDir data;
    ScratchDir chosen;
    const fs::path fifo = chosen / "fifo.bvpreset.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = chosen / "folder.bvpreset.json";
    fs::create_directory(folder);
    const fs::path huge = chosen / "huge.bvpreset.json";
    bv_test::write_text(huge, "{");
    fs::resize_file(huge, 64u << 20);
    const fs::path broken = chosen / "broken.json";
    bv_test::write_text(broken, "{ nope");
    PresetDocument foreign = PresetDocument::from_rack("Foreign", RackState::default_rack());
    foreign.modules["wah"] = bv_engine::ModuleWire{};
    const fs::path unknown = chosen / "foreign.json";
    bv_test::write_text(unknown, bv_engine::write_preset_document(foreign));

    struct Case {
        fs::path path;
        std::string short_text;  // as the notice shows it
    };
    const Case cases[] = {
        {fifo, "not a regular file"},
        {folder, "not a regular file"},
        {huge, "the file is larger than 1048576 bytes"},
        {chosen / "absent.json", "No such file or directory (os error 2)"},
        {unknown, "unknown rack module `wah`"},
    };
    for (const Case& c : cases) {
        // In a child first: one that blocks fails there instead of hanging here.
        EXPECT_EQ(bv_test::run_in_child([&] { return brontavale::storage::import_voice_file(data.path(), c.path) ? 1 : 0; }, 5),
                  0)
            << c.path;
        const auto imported = brontavale::storage::import_voice_file(data.path(), c.path);
        ASSERT_FALSE(imported.has_value()) << c.path;
        EXPECT_EQ(bv_engine::preset_error_text(imported.error()), c.short_text) << c.path;
    }
    const auto bad_json = brontavale::storage::import_voice_file(data.path(), broken);
    ASSERT_FALSE(bad_json.has_value());
    EXPECT_EQ(bad_json.error().kind, bv_engine::StorageErrorKind::InvalidJson);
    EXPECT_FALSE(fs::exists(brontavale::storage::bank_dir(data.path())));
}

// An export is a whole file or nothing; its temporary has a name of its own,
// so a file that happens to be called like the target's "writing" sibling
// is left alone.
TEST(Bank, ExportWritesThroughTheAtomicWriter) {
    ScratchDir data;
    ScratchDir out;
    bv_test::write_text(out / "voice.writing", "unrelated");
    struct Case {
        std::string voice_name;
        std::string document_name;
    };
    const Case cases[] = {{" Deep Sub ", "Deep Sub"}, {"  ", "Custom Bass"}, {"", "Custom Bass"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(brontavale::storage::export_voice_file(data.path(), out / "voice", c.voice_name, "Custom Bass", rack_at(-6.0f)));
        const auto document = brontavale::storage::read_voice_file(out / "voice");
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->name, c.document_name);
        EXPECT_EQ(document->to_rack(), rack_at(-6.0f));
    }
    EXPECT_EQ(bv_test::read_text(out / "voice.writing"), "unrelated");
    EXPECT_EQ(bv_test::folder_names(out.path()), (std::vector<std::string>{"voice", "voice.writing"}));
    EXPECT_TRUE(fs::is_directory(brontavale::storage::bank_dir(data.path())));

    const auto onto_folder = brontavale::storage::export_voice_file(data.path(), out.path(), "X", "Custom Bass", rack_at(0.0f));
    ASSERT_FALSE(onto_folder.has_value());
    EXPECT_EQ(onto_folder.error().first, "save");
}

}  // namespace

}  // namespace bank_test
