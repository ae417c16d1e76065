/*
 * Tests the file dialogs that are run as separate programs, zenity or kdialog. The first test
 * compares the argument lists built for each program and kind of dialog. The others put small
 * shell scripts under those names into a scratch folder on PATH, start a job and poll it, then
 * check the answer, the arguments the script recorded and the fate of the process.
 */
#include "platform/dialogs.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace dialogs_test {

namespace {

using bv_test::ScopedEnv;
using bv_test::ScratchDir;
using platform::DialogAnswer;
using platform::DialogJob;
using platform::DialogKind;
using platform::DialogProgram;
using platform::DialogSpec;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// An answer has three states: a path, an empty optional when nothing was chosen, and an error
// text.
DialogAnswer chosen(const char* path) { return std::optional<fs::path>(path); }

// The arguments a program receives after its own name.
Args after_name(Args args) { return Args(args.begin() + 1, args.end()); }

// The title holds parentheses and dots and the folder a space, so splitting or quoting on the way
// would show in the result.
const DialogSpec OPEN{DialogKind::OpenFile, "Import Bass Voice Preset (.bvpreset.json)", "Brontavale Preset", "json",
                      "/home/u/My Documents", ""};
// The suggested name starts with a dash and contains a space, which a program could take for an
// option or for two arguments.
const DialogSpec SAVE{DialogKind::SaveFile, "Export", "Brontavale Preset", "json", "/home/u/My Documents",
                      "-Deep Sub.bvpreset.json"};
const DialogSpec FOLDER{DialogKind::PickFolder, "Choose (e.g. ~/.vst3)", "", "", "/home/u/.vst3", ""};
// Without a folder the name stands alone, so its dash comes first. Zenity has it behind
// "--filename=", while kdialog takes it by position and needs "./" in front.
const DialogSpec SAVE_NOWHERE{DialogKind::SaveFile, "Export", "Brontavale Preset", "json", "", "-x.bvpreset.json"};

TEST(DialogArguments, EveryValueIsOneArgument) {
    struct Case {
        DialogProgram program;
        const DialogSpec& spec;
        Args expected;
    };
    const Case cases[] = {
        {DialogProgram::Zenity, OPEN,
         {"zenity", "--file-selection", "--title=Import Bass Voice Preset (.bvpreset.json)",
          "--file-filter=Brontavale Preset | *.json", "--filename=/home/u/My Documents/"}},
        {DialogProgram::Zenity, SAVE,
         {"zenity", "--file-selection", "--title=Export", "--save", "--confirm-overwrite",
          "--file-filter=Brontavale Preset | *.json", "--filename=/home/u/My Documents/-Deep Sub.bvpreset.json"}},
        {DialogProgram::Zenity, FOLDER,
         {"zenity", "--file-selection", "--title=Choose (e.g. ~/.vst3)", "--directory", "--filename=/home/u/.vst3/"}},
        {DialogProgram::Zenity, SAVE_NOWHERE,
         {"zenity", "--file-selection", "--title=Export", "--save", "--confirm-overwrite",
          "--file-filter=Brontavale Preset | *.json", "--filename=-x.bvpreset.json"}},
        {DialogProgram::Kdialog, OPEN,
         {"kdialog", "--title", "Import Bass Voice Preset (.bvpreset.json)", "--getopenfilename",
          "/home/u/My Documents", "Brontavale Preset (*.json)"}},
        {DialogProgram::Kdialog, SAVE,
         {"kdialog", "--title", "Export", "--getsavefilename", "/home/u/My Documents/-Deep Sub.bvpreset.json",
          "Brontavale Preset (*.json)"}},
        {DialogProgram::Kdialog, FOLDER,
         {"kdialog", "--title", "Choose (e.g. ~/.vst3)", "--getexistingdirectory", "/home/u/.vst3"}},
        // A positional name that would read as an option stays a path.
        {DialogProgram::Kdialog, SAVE_NOWHERE,
         {"kdialog", "--title", "Export", "--getsavefilename", "./-x.bvpreset.json", "Brontavale Preset (*.json)"}},
    };
    for (const Case& c : cases) {
        // The third argument tells apart the zenity cases by title; for kdialog it is the title
        // itself.
        EXPECT_EQ(platform::dialog_arguments(c.program, c.spec), c.expected) << c.expected[0] << " " << c.expected[2];
    }
}

// A folder on PATH with fake dialog programs: each records its arguments
// (NUL-separated) and prints the answer it was given.
class FakeDialogs : public ::testing::Test {
protected:
    // Declared before path, whose initialiser uses it. PATH names only the bin folder, so dialog
    // programs installed on the machine are not found.
    ScratchDir dir;
    ScopedEnv path{"PATH", (dir / "bin").c_str()};

    FakeDialogs() { fs::create_directory(dir / "bin"); }

    void install(std::string_view program, std::string_view body) {
        const fs::path file = dir / "bin" / program;
        // The arguments are written before the body runs, so they are on disk even if the body
        // kills the script. The body comes last and therefore sets the exit status. printf is
        // built into the shell and needs no PATH.
        bv_test::write_text(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                      (dir / "args").string() + "'\n" + std::string(body) + "\n");
        fs::permissions(file, fs::perms::owner_all);
    }

    // Each argument ends with a NUL, so spaces and newlines inside it survive. For "a", NUL, "b",
    // NUL the starts are 0 and 2, and 4 equals the size and ends the loop.
    Args recorded() const {
        const std::string text = bv_test::read_text(dir / "args");
        Args args;
        for (std::size_t start = 0; start < text.size();) {
            const auto end = text.find('\0', start);
            args.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

    // Polls as a frame loop would, for at most ten seconds.
    static DialogAnswer answer_of(DialogJob& job) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto answer = job.poll()) return *answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // No case expects this text, so a job that never answers fails its test instead of
        // blocking the run.
        return std::unexpected(std::string("no answer"));
    }
};

TEST_F(FakeDialogs, AnswersAreTakenAsWritten) {
    using Path = std::optional<fs::path>;
    struct Case {
        std::string_view script;
        DialogAnswer expected;
    };
    // Status 1 and an empty line both mean that nothing was chosen. Any output before another
    // failing status is discarded, and "kill -9 $$" makes the script end itself by signal.
    const Case cases[] = {
        {"printf '/tmp/my dir/-my voice.bvpreset.json\\n'", Path("/tmp/my dir/-my voice.bvpreset.json")},
        // Only one newline goes: a name may end in white space or a newline.
        {"printf '/tmp/ends in space \\n'", Path("/tmp/ends in space ")},
        {"printf '/tmp/a\\n\\n'", Path("/tmp/a\n")},
        {"printf '/tmp/no newline'", Path("/tmp/no newline")},
        {"exit 1", Path()},
        {"printf '\\n'", Path()},
        {"printf 'junk\\n'; exit 5", std::unexpected(std::string("The file dialog failed: zenity exited with status 5"))},
        {"kill -9 $$", std::unexpected(std::string("The file dialog failed: zenity ended by signal 9"))},
    };
    for (const Case& c : cases) {
        // Each round overwrites the script and, once it runs, the recorded arguments, so nothing
        // carries over from the case before.
        install("zenity", c.script);
        auto job = DialogJob::start(SAVE);
        ASSERT_TRUE(job.has_value()) << job.error();
        EXPECT_EQ(answer_of(*job), c.expected) << c.script;
        EXPECT_EQ(recorded(), after_name(platform::dialog_arguments(DialogProgram::Zenity, SAVE))) << c.script;
        EXPECT_FALSE(job->poll().has_value()) << "the answer comes once";
    }
}

TEST_F(FakeDialogs, ZenityFirstThenKdialogThenANotice) {
    // The bin folder is still empty here, so start itself fails and there is no job to poll.
    auto none = DialogJob::start(OPEN);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), platform::NO_DIALOG_PROGRAM_TEXT);

    install("kdialog", "printf '/k\\n'");
    auto with_kdialog = DialogJob::start(FOLDER);
    ASSERT_TRUE(with_kdialog.has_value());
    EXPECT_EQ(answer_of(*with_kdialog), chosen("/k"));
    EXPECT_EQ(recorded(), after_name(platform::dialog_arguments(DialogProgram::Kdialog, FOLDER)));

    // Both programs are present from here on, and the differing answers /k and /z show which one
    // ran.
    install("zenity", "printf '/z\\n'");
    auto with_zenity = DialogJob::start(FOLDER);
    ASSERT_TRUE(with_zenity.has_value());
    EXPECT_EQ(answer_of(*with_zenity), chosen("/z"));

    // A name on PATH that cannot be run is passed over.
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_read | fs::perms::owner_write);
    // The zenity file still exists but has lost its execute permission, so the search has to go on
    // to kdialog.
    auto skipped = DialogJob::start(FOLDER);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(answer_of(*skipped), chosen("/k"));
}

// The window never waits for the user: an open dialog polls as nothing, and
// a dialog still open when its job goes is closed and reaped.
TEST_F(FakeDialogs, PollingNeverWaitsAndAnOpenDialogIsClosedWithItsJob) {
    // exec replaces the shell, so the job's process id is that of sleep itself and no child is
    // left behind when it is killed. The full path is needed because PATH holds only the fake
    // programs.
    install("zenity", "exec /bin/sleep 30");
    // Kept outside the block, because the job is destroyed at its end and the id is checked after
    // that.
    pid_t pid = -1;
    {
        auto job = DialogJob::start(OPEN);
        ASSERT_TRUE(job.has_value());
        pid = job->pid();
        // The dialog sleeps for 30 s: a poll that waited on it would hang.
        const test_support::HangWatch watch;
        for (int frame = 0; frame < 10; ++frame) EXPECT_FALSE(job->poll().has_value());
        EXPECT_TRUE(watch.returned());
    }
    // Signal 0 sends nothing and only asks whether the process exists. A killed but unreaped child
    // would still be found, so ESRCH shows that it was reaped as well.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace

}  // namespace dialogs_test
