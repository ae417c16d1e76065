// The dispatcher's voice operations over the real bank in a scratch data
// directory: the files they leave and the notices they show.
#include "brontavale/state/bank_store.hpp"

#include "brontavale/state/dispatcher.hpp"
#include "brontavale/storage/folder_opener.hpp"
#include "fakes.hpp"
#include "platform/files.hpp"
#include "scratch.hpp"
#include "test_support/voices.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

namespace brontavale::bank_store_test {
namespace {

using namespace std::chrono_literals;
using bv_engine::BankKind;
using bv_engine::PresetDocument;
using bv_engine::RackState;
namespace fs = std::filesystem;
using test_support::rack_at;
using test_support::voice_file_name;
using test_support::repeated;

struct BankHarness {
    bv_test::ScratchDir scratch;
    fs::path data = scratch / "data";
    fs::path bank = brontavale::storage::bank_dir(data);
    testing::FakeClock clock;
    BankVoiceStore store;
    testing::FakeSettings settings;
    testing::FakeAudio audio;
    testing::FakeDialogs dialogs;
    testing::FakeBundle bundle;
    AppFileJobs jobs;
    AppServices services{clock, store, settings, audio, dialogs, bundle, jobs};
    AppState app;

    // A lock held by someone else fails a save after `lock_wait`, short
    // unless the test is about the wait itself.
    explicit BankHarness(FileJobMode mode = FileJobMode::Inline, std::chrono::milliseconds lock_wait = 300ms)
        : store(data, std::string(PROGRAM_EXPORT_NAME), lock_wait), jobs(mode) {
        app.voice_session.origin = VoiceOrigin::FactoryVoice;  // nothing to lose: loads do not ask
        app.voice_session.voice_index = build_voice_index(store.list_bank());
    }

    void apply(std::initializer_list<UiAction> actions) {
        ActionList list;
        for (const UiAction& action : actions) push_action(list, action);
        apply_action(app, services, list);
    }
    // A voice file made by another program, or by hand.
    void put_voice(std::string_view name, const RackState& rack = RackState::default_rack()) {
        ASSERT_TRUE(bv_engine::write_voice_file(bank / voice_file_name(name), PresetDocument::from_rack(name, rack)));
    }
    std::vector<std::string> files() const { return fs::exists(bank) ? bv_test::folder_names(bank) : std::vector<std::string>{}; }
    std::string notice_text() const { return app.notice ? app.notice->text : std::string(); }
    NoticeKind notice_kind() const { return app.notice ? app.notice->kind : NoticeKind::Info; }
};

enum class Save : std::uint8_t {
    Typed,        // SaveVoiceAs with the text
    Direct,       // the save itself, as a confirmed Replace runs it
    LoadThenSave  // load the user voice of that name, edit it, SaveVoice
};

TEST(BankStore, SaveNotices) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // voice files already in the bank
        Save how;
        std::string name;
        NoticeKind kind;
        std::string notice;
        std::vector<std::string> after;  // every name in the bank folder
    };
    const std::string cjk = repeated("低", 96);
    const Case cases[] = {
        {"another case", {"deep sub"}, Save::Direct, "Deep Sub", NoticeKind::Info,
         "Saved over deep sub: names that differ only by case are one voice", {voice_file_name("deep sub")}},
        {"trimmed first", {}, Save::Typed, "  Bass  ", NoticeKind::Info, "Saved Bass", {voice_file_name("Bass")}},
        {"replaced character", {}, Save::Typed, "A/B", NoticeKind::Info, "Saved, with / replaced by \"-\"",
         {voice_file_name("A-B")}},
        {"blanks in a file name made by hand", {" Pad "}, Save::LoadThenSave, " Pad ", NoticeKind::Info,
         "Saved, without the spaces at either end", {voice_file_name(" Pad "), voice_file_name("Pad")}},
        {"120 letters", {}, Save::Typed, std::string(120, 'x'), NoticeKind::Info, "Saved, shortened to 96 characters",
         {voice_file_name(std::string(96, 'x'))}},
        {"96 CJK characters", {}, Save::Typed, cjk, NoticeKind::Info, "Saved, shortened to 76 characters",
         {voice_file_name(repeated("低", 76))}},
        {"only spaces", {}, Save::Typed, "   ", NoticeKind::Warning, "Give this voice a name before saving it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BankHarness h;
        for (const std::string& name : c.before) h.put_voice(name);
        h.app.voice_session.voice_index = build_voice_index(h.store.list_bank());
        switch (c.how) {
            case Save::Typed:
                h.apply({UiAction::set_master_level(-5.0f)});
                h.apply({UiAction::save_voice_as(c.name)});
                break;
            case Save::Direct:
                h.apply({UiAction::set_master_level(-5.0f)});
                save_voice_as(h.app, h.services, c.name);
                break;
            case Save::LoadThenSave:
                h.apply({UiAction::load_voice(c.name, BankKind::User)});
                ASSERT_EQ(h.app.voice_session.voice_name, c.name) << h.notice_text();
                h.apply({UiAction::set_master_level(-5.0f), UiAction::of(UiActionKind::SaveVoice)});
                break;
        }
        EXPECT_EQ(h.notice_text(), c.notice);
        EXPECT_EQ(h.notice_kind(), c.kind);
        EXPECT_EQ(h.files(), c.after);
        if (c.kind != NoticeKind::Info) continue;
        // The voice now edited is the saved one, and its file holds the rack.
        const VoiceSession& s = h.app.voice_session;
        EXPECT_EQ(s.origin, VoiceOrigin::UserVoice);
        const auto document = brontavale::storage::read_voice_file(brontavale::storage::voice_file_path(h.data, s.voice_name));
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->name, s.voice_name);
        EXPECT_EQ(document->to_rack(), rack_at(-5.0f));
        EXPECT_TRUE(std::find(s.voice_index.begin(), s.voice_index.end(), VoiceListEntry{s.voice_name, true}) !=
                    s.voice_index.end());
    }
}

TEST(BankStore, SaveFailuresNameTheVoiceAndTheReason) {
    struct Case {
        const char* what;
        std::string notice;
    };
    const Case cases[] = {
        {"lock held", "Could not save Bass: the voice bank is busy in another program"},
        {"bank folder is a file", "Could not save Bass: " + platform::OsError{"mkdir", ENOTDIR}.text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BankHarness h;
        fs::create_directories(h.data);
        std::optional<platform::FileLock> held;
        if (c.notice.find("busy") != std::string::npos) {
            // flock excludes another open file of the same process as well.
            held.emplace(*platform::lock_file(h.data / ".bank.lock", 0ms));
        } else {
            bv_test::write_text(h.bank, "");
        }
        h.apply({UiAction::save_voice_as("Bass")});
        EXPECT_EQ(h.notice_text(), c.notice);
        EXPECT_EQ(h.notice_kind(), NoticeKind::Error);
        EXPECT_EQ(h.app.voice_session.origin, VoiceOrigin::FactoryVoice);
    }
}

// A save waiting for the lock the other program holds (up to the real
// bound) runs beside the frame: the pass that asked for it returns while the
// save still waits, the frames after it go on, and the save's notice and its
// effect on the session come in the first pass after the lock came free.
TEST(BankStore, ASaveWaitingForTheLockLeavesTheFrameRunning) {
    BankHarness h(FileJobMode::Worker, brontavale::storage::BANK_LOCK_WAIT);
    fs::create_directories(h.data);
    auto held = platform::lock_file(h.data / ".bank.lock", 0ms);
    ASSERT_TRUE(held.has_value());

    h.apply({UiAction::set_master_level(-5.0f), UiAction::save_voice_as("Bass")});
    // Still ours: the save cannot have been written, and the pass is back.
    EXPECT_TRUE(h.jobs.busy());
    EXPECT_EQ(h.notice_text(), "");
    h.apply({UiAction::set_master_level(-4.0f)});
    finish_file_work(h.app, h.services);
    EXPECT_TRUE(h.jobs.busy());
    EXPECT_TRUE(h.files().empty());
    EXPECT_EQ(h.app.voice_session.origin, VoiceOrigin::FactoryVoice);

    held->release();
    const test_support::HangWatch watch(brontavale::storage::BANK_LOCK_WAIT);
    while (h.jobs.busy() && watch.returned()) {
        finish_file_work(h.app, h.services);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(h.jobs.busy());
    EXPECT_EQ(h.notice_text(), "Saved Bass");
    const VoiceSession& session = h.app.voice_session;
    EXPECT_EQ(session.voice_name, "Bass");
    EXPECT_EQ(session.origin, VoiceOrigin::UserVoice);
    // The rack as it was when the save was asked for, not the later edit.
    EXPECT_EQ(brontavale::storage::read_voice_file(h.bank / voice_file_name("Bass"))->to_rack()->master_level_db, -5.0f);
    EXPECT_TRUE(session_is_dirty(session));
}

// The plug-in saved the voice after the index was built: the typed save
// still asks before writing over it.
TEST(BankStore, AVoiceSavedMeanwhileIsNotOverwrittenWithoutAsking) {
    BankHarness h;
    h.put_voice("deep sub", rack_at(-9.0f));
    h.apply({UiAction::set_master_level(-5.0f), UiAction::save_voice_as("Deep Sub")});
    EXPECT_EQ(h.app.view.pending_confirmation, PendingConfirmation::replace("deep sub"));
    EXPECT_EQ(brontavale::storage::read_voice_file(h.bank / voice_file_name("deep sub"))->to_rack(), rack_at(-9.0f));
    h.apply({UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(h.notice_text(), "Saved deep sub");
    EXPECT_EQ(brontavale::storage::read_voice_file(h.bank / voice_file_name("deep sub"))->to_rack(), rack_at(-5.0f));
    EXPECT_EQ(h.files(), std::vector<std::string>{voice_file_name("deep sub")});
}

TEST(BankStore, LoadNotices) {
    BankHarness h;
    h.put_voice("Gone");
    h.put_voice("Mine", rack_at(-7.0f));
    bv_test::write_text(h.bank / voice_file_name("Broken"), "{ nope");
    fs::remove(h.bank / voice_file_name("Gone"));
    struct Case {
        std::string name;
        BankKind bank;
        NoticeKind kind;
        std::string notice_start;
    };
    const Case cases[] = {
        {"Gone", BankKind::User, NoticeKind::Error, "The file for Gone is no longer in the folder"},
        {"mine", BankKind::User, NoticeKind::Error, "The file for mine is no longer in the folder"},
        {"Broken", BankKind::User, NoticeKind::Error, "Could not open Broken: not valid preset JSON: "},
        {"Nope", BankKind::Factory, NoticeKind::Error, "No factory voice named Nope"},
        {"Mine", BankKind::User, NoticeKind::Info, "Loaded Mine"},
        {"Studio DI", BankKind::Factory, NoticeKind::Info, "Loaded Studio DI"},
    };
    for (const Case& c : cases) {
        h.apply({UiAction::load_voice(c.name, c.bank)});
        EXPECT_EQ(h.notice_text().substr(0, c.notice_start.size()), c.notice_start) << c.name;
        EXPECT_EQ(h.notice_kind(), c.kind) << c.name;
    }
    EXPECT_EQ(h.app.voice_session.current, *bv_engine::factory_voice_rack("Studio DI"));
    h.apply({UiAction::load_voice("Mine", BankKind::User)});
    EXPECT_EQ(h.app.voice_session.current, rack_at(-7.0f));
}

// Deleting a user voice renames the session only when it is that voice: a
// factory voice of the same name keeps its name.
TEST(BankStore, DeleteRenamesOnlyTheUserVoiceBeingEdited) {
    BankHarness h;
    h.put_voice("Studio DI", rack_at(-2.0f));
    h.put_voice("Other");
    h.app.voice_session.voice_index = build_voice_index(h.store.list_bank());

    h.apply({UiAction::load_voice("Studio DI", BankKind::Factory)});
    h.apply({UiAction::ask_delete_voice("Studio DI"), UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(h.notice_text(), "Deleted Studio DI");
    EXPECT_EQ(h.files(), std::vector<std::string>{voice_file_name("Other")});
    EXPECT_EQ(h.app.voice_session.voice_name, "Studio DI");
    EXPECT_EQ(h.app.voice_session.origin, VoiceOrigin::FactoryVoice);
    EXPECT_EQ(h.app.voice_session.voice_index, build_voice_index(std::vector<std::string>{"Other"}));

    h.apply({UiAction::load_voice("Other", BankKind::User)});
    h.apply({UiAction::ask_delete_voice("Other"), UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(h.app.voice_session.voice_name, "Unsaved rack");
    EXPECT_EQ(h.app.voice_session.origin, VoiceOrigin::UnsavedRack);
    EXPECT_TRUE(h.files().empty());

    h.apply({UiAction::ask_delete_voice("Other"), UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(h.notice_text(), "No voice of yours named Other");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);
}

TEST(BankStore, ImportAndExportThroughTheDialogs) {
    BankHarness h;
    const fs::path chosen = h.scratch / "Riff.json";
    ASSERT_TRUE(bv_engine::write_voice_file(chosen, PresetDocument::from_rack("", rack_at(-4.0f))));
    h.apply({UiAction::of(UiActionKind::ImportVoice)});
    finish_file_dialog(h.app, h.services, chosen);
    EXPECT_EQ(h.notice_text(), "Imported Riff");
    EXPECT_EQ(h.app.voice_session.voice_name, "Riff");
    EXPECT_EQ(h.app.voice_session.current, rack_at(-4.0f));
    EXPECT_EQ(h.files(), std::vector<std::string>{voice_file_name("Riff")});

    const fs::path fifo = h.scratch / "pipe.bvpreset.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    h.apply({UiAction::of(UiActionKind::ImportVoice)});
    finish_file_dialog(h.app, h.services, fifo);
    EXPECT_EQ(h.notice_text(), "Import failed: not a regular file");

    h.apply({UiAction::set_master_level(-1.0f), UiAction::of(UiActionKind::ExportVoice)});
    ASSERT_EQ(h.dialogs.opened.back().suggested_name, "Riff.bvpreset.json");
    finish_file_dialog(h.app, h.services, h.scratch / "out.bvpreset.json");
    EXPECT_EQ(h.notice_text(), "Exported Riff");
    const auto exported = brontavale::storage::read_voice_file(h.scratch / "out.bvpreset.json");
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(exported->name, "Riff");
    EXPECT_EQ(exported->to_rack(), rack_at(-1.0f));

    // The program's own name for a voice without one.
    ASSERT_TRUE(h.store.export_voice_file(h.scratch / "nameless.json", " ", rack_at(0.0f)));
    EXPECT_EQ(brontavale::storage::read_voice_file(h.scratch / "nameless.json")->name, "Custom Voice");
}

// Opening the folder shows nothing at once; a file manager that fails later
// leaves its text for the status line.
TEST(BankStore, OpenVoiceFolder) {
    BankHarness h;
    {
        const bv_test::ProgramOnPath opener("xdg-open", "exit 4");
        h.apply({UiAction::of(UiActionKind::OpenVoiceFolder)});
        EXPECT_FALSE(h.app.notice);
        std::optional<std::string> late;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!late && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(5ms);
            late = brontavale::storage::take_opener_failure();
        }
        EXPECT_EQ(late, "Could not open " + h.bank.string() + ": xdg-open exited with 4");
    }
    const bv_test::ProgramOnPath missing("xdg-open", std::nullopt);
    h.apply({UiAction::of(UiActionKind::OpenVoiceFolder)});
    EXPECT_EQ(h.notice_text(), "could not open `" + h.bank.string() +
                                   "`: the desktop could not start `xdg-open`: No such file or directory (os error 2)");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);
}

}  // namespace
}  // namespace brontavale::bank_store_test
