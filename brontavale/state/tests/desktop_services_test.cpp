/*
 * Checks which folder a file dialog starts in, then drives voice and bundle actions through the
 * dispatcher to a real child process posing as zenity. A test writes the script first, applies an
 * action that starts it, then polls frames until the answer has been handled. Only then does it
 * read the recorded arguments, the fakes' records and the notice. The script, its argument record
 * and the fake home share one scratch directory.
 */
#include "brontavale/state/desktop_services.hpp"

#include "fakes.hpp"
#include "scratch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace brontavale::desktop_services_test {
namespace {

using namespace brontavale::testing;
using bv_test::ScopedEnv;
using bv_test::ScratchDir;
namespace fs = std::filesystem;

TEST(DialogStart, Vst3FolderThenDocumentsThenHome) {
    ScratchDir home;
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
    // The home directory is still empty, so both starts fall back to it. Documents is created
    // before .vst3 so that the VST3 start can be seen stepping from home to Documents to its own
    // folder.
    EXPECT_EQ(file_dialog_start_folder(FileDialogStart::Vst3Folder), home.path());
    EXPECT_EQ(file_dialog_start_folder(FileDialogStart::Documents), home.path());
    fs::create_directories(home / "Documents");
    EXPECT_EQ(file_dialog_start_folder(FileDialogStart::Vst3Folder), home / "Documents");
    fs::create_directories(home / ".vst3");
    EXPECT_EQ(file_dialog_start_folder(FileDialogStart::Vst3Folder), home / ".vst3");
    EXPECT_EQ(file_dialog_start_folder(FileDialogStart::Documents), home / "Documents");
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(file_dialog_start_folder(FileDialogStart::Vst3Folder), fs::path());
}

// The dispatcher with the desktop's dialogs: a fake zenity on PATH records
// its arguments one per line and answers with a chosen path.
struct DesktopHarness {
    // The directory comes first because the environment members build their values from it, and
    // members are initialised in declaration order. PATH names just the scratch bin folder, so an
    // installed zenity is not found.
    ScratchDir dir;
    ScopedEnv path{"PATH", (dir / "bin").c_str()};
    ScopedEnv home{"HOME", (dir / "home").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", nullptr};
    FakeClock clock;
    FakeStore store;
    FakeSettings settings;
    FakeAudio audio;
    DesktopFileDialogs dialogs;
    FakeBundle bundle;
    AppFileJobs files{FileJobMode::Inline};
    AppServices services{clock, store, settings, audio, dialogs, bundle, files};
    AppState app;

    DesktopHarness() {
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "home" / "Documents");
        fs::create_directories(dir / "home" / ".vst3");
        app.voice_session.voice_index = build_voice_index({});
    }

    // Rewrites the script, so one test can try several answers in turn. The arguments are saved
    // before body runs, and the status body ends with becomes the program's exit status. Because
    // PATH is so narrow, body should keep to shell built-ins such as printf and exit.
    void zenity(std::string_view body) {
        const fs::path file = dir / "bin" / "zenity";
        bv_test::write_text(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                      (dir / "args").string() + "'\n" + std::string(body) + "\n");
        fs::permissions(file, fs::perms::owner_all);
    }

    std::vector<std::string> arguments() const {
        std::vector<std::string> lines;
        std::string text = bv_test::read_text(dir / "args");
        // The script ends every argument with a newline, and end + 1 steps over it. For two
        // one-letter arguments the text has four characters: start goes 0, 2, 4 and the loop stops
        // with two lines.
        for (std::size_t start = 0; start < text.size();) {
            const auto end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    void apply(UiAction action) {
        ActionList list;
        push_action(list, std::move(action));
        apply_action(app, services, list);
    }

    // Frames until the dialog's answer has been handled.
    void run_frames() {
        // The answer comes from another process, so the number of frames is unknown. The deadline
        // turns a dialog that never answers into a failed expectation instead of a hung test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (app.file_dialog && std::chrono::steady_clock::now() < deadline) {
            poll_file_dialog(app, services, dialogs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(app.file_dialog);
        EXPECT_FALSE(dialogs.dialog_open());
    }

    std::string notice_text() const { return app.notice ? app.notice->text : std::string(); }
};

TEST(DesktopDialogs, TheBundleExportPicksAFolderStartingInTheVst3Folder) {
    DesktopHarness h;
    h.zenity("printf '/music/my VST3/-x\\n'");
    h.apply(UiAction::of(UiActionKind::ExportVst3Bundle));
    EXPECT_TRUE(h.dialogs.dialog_open());
    h.run_frames();
    EXPECT_EQ(h.arguments(), (std::vector<std::string>{
                                 "--file-selection",
                                 "--title=Choose DAW VST3 Folder to Export Brontavale.vst3 (e.g. ~/.vst3)",
                                 "--directory",
                                 "--filename=" + (h.dir / "home" / ".vst3").string() + "/",
                             }));
    // The picked path has a space and a last part starting with a dash, and must arrive unchanged
    // apart from the final newline. The notice shows another path because FakeBundle returns a
    // fixed result.
    EXPECT_EQ(h.bundle.calls, std::vector<std::string>{"brontavale|Brontavale|/music/my VST3/-x"});
    EXPECT_EQ(h.notice_text(),
              "Exported /music/VST3/Brontavale.vst3 — add its parent folder in your DAW's VST3 scan paths and rescan");
}

TEST(DesktopDialogs, AVoiceExportSuggestsItsNameInTheDocumentsFolder) {
    DesktopHarness h;
    h.store.bank["-Deep Sub"] = bv_engine::RackState::default_rack();
    h.app.voice_session.voice_index = build_voice_index(h.store.list_bank());
    ASSERT_TRUE(load_voice(h.app, h.services, {"-Deep Sub", bv_engine::BankKind::User}));
    h.zenity("printf '/tmp/out dir/-Deep Sub.bvpreset.json\\n'");
    h.apply(UiAction::of(UiActionKind::ExportVoice));
    h.run_frames();
    const std::vector<std::string> args = h.arguments();
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[5], "--filename=" + (h.dir / "home" / "Documents" / "-Deep Sub.bvpreset.json").string());
    ASSERT_EQ(h.store.exports.size(), 1u);
    EXPECT_EQ(h.store.exports[0].path, "/tmp/out dir/-Deep Sub.bvpreset.json");
    EXPECT_EQ(h.notice_text(), "Exported -Deep Sub");
}

TEST(DesktopDialogs, CancelFailureAndNoProgram) {
    DesktopHarness h;
    // Status 1 counts as a cancel and leaves no notice, while another status such as 3 is reported
    // as a warning.
    h.zenity("exit 1");
    h.apply(UiAction::of(UiActionKind::ImportVoice));
    h.run_frames();
    EXPECT_EQ(h.notice_text(), "");

    h.zenity("exit 3");
    h.apply(UiAction::of(UiActionKind::ImportVoice));
    h.run_frames();
    EXPECT_EQ(h.notice_text(), "The file dialog failed: zenity exited with status 3");
    EXPECT_EQ(h.app.notice->kind, NoticeKind::Warning);

    // With the script gone no dialog program is left on PATH, so the notice is there straight
    // after the action and no frames need to run.
    fs::remove(h.dir / "bin" / "zenity");
    h.apply(UiAction::of(UiActionKind::ImportVoice));
    EXPECT_EQ(h.notice_text(), platform::NO_DIALOG_PROGRAM_TEXT);
    EXPECT_FALSE(h.app.file_dialog);
}

}  // namespace
}  // namespace brontavale::desktop_services_test
