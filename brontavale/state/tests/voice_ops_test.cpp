/*
 * Drives saving, loading, deleting, importing and exporting of voices through the action
 * dispatcher, with fakes that record what reached the store, the settings, the audio side and the
 * file dialogs. An action that would lose something first leaves a pending confirmation, and a
 * later confirm or dismiss action settles it. Dialogs take two steps as well: the action opens
 * one, and finish_file_dialog brings its answer. Most cases check the notice along with the state,
 * since a failed operation must tell the user and leave the session as it was.
 */
#include "brontavale/state/dispatcher.hpp"

#include "fakes.hpp"

#include <gtest/gtest.h>

namespace brontavale::voice_ops_test {
namespace {

using namespace std::chrono_literals;
using bv_engine::BankKind;
using bv_engine::ModuleKind;
using bv_engine::RackState;
using bv_engine::StorageError;
using testing::Harness;

// The default of -30 is the value the tests set through set_control on Comp, so edited_rack() is
// what a default rack becomes after that one edit.
RackState edited_rack(float threshold = -30.0f) {
    RackState rack = RackState::default_rack();
    rack.modules[bv_engine::kind_index(ModuleKind::Comp)].values[0] = threshold;
    return rack;
}

TEST(VoiceOps, SaveNotices) {
    struct Case {
        std::string typed;
        std::string notice;
        std::string saved_as;
    };
    const Case cases[] = {
        {"  Bass  ", "Saved Bass", "Bass"},
        {"A/B", "Saved, with / replaced by \"-\"", "A-B"},
        {std::string(120, 'x'), "Saved, shortened to 96 characters", std::string(96, 'x')},
    };
    for (const Case& c : cases) {
        Harness h;
        // The sheet and both text fields are filled beforehand, so that finding them closed and
        // empty afterwards proves that the save cleared them.
        h.app.view.save_sheet_open = true;
        h.app.view.voice_name_draft = "draft";
        h.app.view.voice_filter = "filter";
        // The edit gives the save something to settle: afterwards saved equals current and the
        // session is no longer dirty.
        h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp)});
        h.apply({UiAction::save_voice_as(c.typed)});
        EXPECT_EQ(h.notice_text(), c.notice) << c.typed;
        // The store must get the cleaned name, not the typed one: 120 characters arrive as 96, and
        // "A/B" as "A-B".
        ASSERT_EQ(h.store.saved_names, std::vector<std::string>{c.saved_as}) << c.typed;
        const VoiceSession& s = h.app.voice_session;
        EXPECT_EQ(s.voice_name, c.saved_as);
        EXPECT_EQ(s.origin, VoiceOrigin::UserVoice);
        EXPECT_EQ(s.saved, s.current);
        EXPECT_FALSE(session_is_dirty(s));
        EXPECT_EQ(s.voice_index.back(), (VoiceListEntry{c.saved_as, true}));
        EXPECT_FALSE(h.app.view.save_sheet_open);
        EXPECT_TRUE(h.app.view.voice_name_draft.empty());
        EXPECT_TRUE(h.app.view.voice_filter.empty());
        EXPECT_EQ(h.app.settings.last_preset, (bv_engine::StoredVoice{c.saved_as, "user"}));
        // One save asks for the settings to be written once, to remember the voice as the last one
        // used.
        EXPECT_EQ(h.settings.requests.size(), 1u);
    }
}

TEST(VoiceOps, SaveAsksBeforeReplacingAndSavesOverAnotherCase) {
    Harness h;
    h.store.bank["Deep Sub"] = RackState::default_rack();
    h.apply({UiAction::save_voice_as("deep sub")});
    // The question names the stored spelling "Deep Sub", not the typed one, and nothing reaches
    // the store until it is confirmed.
    EXPECT_EQ(h.app.view.pending_confirmation, PendingConfirmation::replace("Deep Sub"));
    EXPECT_TRUE(h.store.saved_names.empty());
    h.apply({UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(h.store.saved_names, std::vector<std::string>{"Deep Sub"});
    EXPECT_EQ(h.app.view.pending_confirmation.kind, ConfirmationKind::None);

    // A save that lands on another spelling says so.
    save_voice_as(h.app, h.services, "DEEP SUB");
    EXPECT_EQ(h.notice_text(), "Saved over Deep Sub: names that differ only by case are one voice");
}

TEST(VoiceOps, SaveRefusals) {
    Harness h;
    // A name of nothing but spaces is empty once trimmed, so it is refused with a warning.
    h.apply({UiAction::save_voice_as("   ")});
    EXPECT_EQ(h.notice_text(), "Give this voice a name before saving it");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);

    h.store.fail_save = StorageError::io("save", "/data/presets/Bass.bvpreset.json", "Permission denied");
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp), UiAction::save_voice_as("Bass")});
    // The notice gives the voice and the system's reason but leaves out the path.
    EXPECT_EQ(h.notice_text(), "Could not save Bass: Permission denied");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Error);
    // A failed save must not make the rack pass for a stored voice, nor write settings that point
    // to one.
    EXPECT_EQ(h.app.voice_session.origin, VoiceOrigin::UnsavedRack);
    EXPECT_TRUE(h.settings.requests.empty());

    // Only a user voice saves in place.
    h.store.fail_save.reset();
    // The rack has no user voice behind it, so there is nothing to save in place and the store is
    // not called.
    h.apply({UiAction::of(UiActionKind::SaveVoice)});
    EXPECT_TRUE(h.store.saved_names.empty());
    h.load_user_voice("Bass", RackState::default_rack());
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp), UiAction::of(UiActionKind::SaveVoice)});
    EXPECT_EQ(h.store.saved_names, std::vector<std::string>{"Bass"});
    EXPECT_EQ(h.store.bank["Bass"], edited_rack());
}

TEST(VoiceOps, Load) {
    Harness h;
    // Marking the rack as a factory voice lets the load run at once; unsaved work would make it
    // ask first.
    h.app.voice_session.origin = VoiceOrigin::FactoryVoice;
    // A focused module is set so that its clearing by the load can be seen.
    h.app.view.focused_module = 3;
    h.apply({UiAction::load_voice("Studio DI", BankKind::Factory)});
    // This is a reference, so the checks after the second load read the session as it is then.
    const VoiceSession& s = h.app.voice_session;
    EXPECT_EQ(h.notice_text(), "Loaded Studio DI");
    EXPECT_EQ(s.voice_name, "Studio DI");
    EXPECT_EQ(s.origin, VoiceOrigin::FactoryVoice);
    EXPECT_EQ(s.current, *bv_engine::factory_voice_rack("Studio DI"));
    // Both compare slots start from the loaded rack, and the history starts over with that rack as
    // its only entry, so undo cannot lead back into the previous voice.
    EXPECT_EQ(s.other, s.current);
    EXPECT_EQ(s.history.undo.size(), 1u);
    EXPECT_EQ(h.app.view.focused_module, NO_MODULE);
    EXPECT_EQ(h.audio.published.back(), s.current);
    EXPECT_EQ(h.app.settings.last_preset, (bv_engine::StoredVoice{"Studio DI", "factory"}));
    EXPECT_EQ(h.settings.requests.size(), 1u);

    // A user voice whose file is gone keeps the rack.
    h.apply({UiAction::load_voice("Gone", BankKind::User)});
    EXPECT_EQ(h.notice_text(), "The file for Gone is no longer in the folder");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Error);
    // A load that fails leaves the name as it was, matching the rack that is still heard.
    EXPECT_EQ(s.voice_name, "Studio DI");
}

TEST(VoiceOps, LoadOverEditsAsksFirst) {
    Harness h;
    h.load_user_voice("Mine", RackState::default_rack());
    h.store.bank["Other"] = edited_rack(-12.0f);
    // This edit makes the session dirty, which is what turns the next load into a question.
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp)});

    h.apply({UiAction::load_voice("Other", BankKind::User)});
    EXPECT_EQ(h.app.view.pending_confirmation, PendingConfirmation::load({"Other", BankKind::User}));
    h.apply({UiAction::of(UiActionKind::DismissPending)});
    // Dismissing keeps the edited rack at -30 and the old name; only the confirm further down
    // brings in the -12 of the other voice.
    EXPECT_EQ(h.rack(), edited_rack());
    EXPECT_EQ(h.app.voice_session.voice_name, "Mine");

    h.apply({UiAction::load_voice("Other", BankKind::User)});
    h.apply({UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(h.rack(), edited_rack(-12.0f));
    EXPECT_EQ(h.app.voice_session.voice_name, "Other");
    EXPECT_EQ(h.notice_text(), "Loaded Other");
}

TEST(VoiceOps, EditsAfterALoadInOnePassBelongToTheLoadedVoice) {
    Harness h;
    h.store.bank["Other"] = edited_rack(-12.0f);
    h.app.voice_session.origin = VoiceOrigin::FactoryVoice;
    ActionList list;
    // Both actions go into one list because the load has to reset the history before the edit is
    // recorded. The result is two entries: the loaded rack as the base and the edit on top.
    list.actions = {UiAction::load_voice("Other", BankKind::User), UiAction::set_master_level(-3.0f)};
    apply_action(h.app, h.services, list);
    const VoiceSession& s = h.app.voice_session;
    ASSERT_EQ(s.history.undo.size(), 2u);
    EXPECT_EQ(s.history.undo.front(), edited_rack(-12.0f));
    EXPECT_EQ(s.current.master_level_db, -3.0f);
}

TEST(VoiceOps, Delete) {
    Harness h;
    h.load_user_voice("Mine", RackState::default_rack());
    // Requests made while setting up are dropped, so the count below is of the delete alone.
    h.settings.requests.clear();
    h.apply({UiAction::ask_delete_voice("Mine")});
    // Asking only raises the question; the voice is removed by the confirm that follows.
    EXPECT_EQ(h.app.view.pending_confirmation, PendingConfirmation::delete_voice("Mine"));
    h.apply({UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(h.notice_text(), "Deleted Mine");
    EXPECT_TRUE(h.store.bank.empty());
    EXPECT_EQ(h.app.voice_session.voice_index, build_voice_index({}));
    // The remembered voice was the deleted one, so it is cleared and the settings are written, or
    // the next start would look for a voice that is gone.
    EXPECT_FALSE(h.app.settings.last_preset);
    EXPECT_EQ(h.settings.requests.size(), 1u);
    // The rack stays on screen, under a name that tells it is not saved.
    EXPECT_EQ(h.app.voice_session.voice_name, "Unsaved rack");
    EXPECT_EQ(h.app.voice_session.origin, VoiceOrigin::UnsavedRack);
    EXPECT_EQ(h.rack(), RackState::default_rack());
    // The rack now exists only in memory, so closing has to wait for the user's decision.
    EXPECT_FALSE(can_close(h.app));

    struct Case {
        std::optional<StorageError> failure;
        std::string notice;
        NoticeKind kind;
    };
    // With no failure set, the store simply has no Ghost, which is a warning. A real storage
    // failure is an error and carries its reason.
    const Case cases[] = {
        {std::nullopt, "No voice of yours named Ghost", NoticeKind::Warning},
        {StorageError::io("delete", "/p/Ghost.bvpreset.json", "Permission denied"),
         "Could not delete Ghost: Permission denied", NoticeKind::Error},
    };
    for (const Case& c : cases) {
        Harness other;
        other.store.fail_delete = c.failure;
        // Ask and confirm can share one list, since actions are applied in order and the second
        // finds the question left by the first.
        other.apply({UiAction::ask_delete_voice("Ghost"), UiAction::of(UiActionKind::ConfirmPending)});
        EXPECT_EQ(other.notice_text(), c.notice);
        EXPECT_EQ(other.notice_kind(), c.kind);
        // Neither case removed anything, so the settings are not written.
        EXPECT_TRUE(other.settings.requests.empty());
    }
}

TEST(VoiceOps, Import) {
    Harness h;
    // With a factory origin the import is loaded at once instead of asking.
    h.app.voice_session.origin = VoiceOrigin::FactoryVoice;
    h.apply({UiAction::of(UiActionKind::ImportVoice)});
    ASSERT_EQ(h.dialogs.opened.size(), 1u);
    EXPECT_EQ(h.dialogs.opened[0], (FileDialogRequest{FileDialogKind::OpenFile,
                                                      "Import Bass Voice Preset (.bvpreset.json)",
                                                      "Brontavale Preset", "json", "", FileDialogStart::Documents}));
    // One dialog at a time.
    h.apply({UiAction::of(UiActionKind::ExportVoice)});
    EXPECT_EQ(h.dialogs.opened.size(), 1u);

    // The fake's answer must be in place before the dialog finishes, because that is when the file
    // is read.
    h.store.import_result = ImportedVoice{"Riff", edited_rack(-12.0f)};
    finish_file_dialog(h.app, h.services, std::filesystem::path("/home/u/Riff.json"));
    // The open dialog is cleared when it finishes; otherwise no later import or export could open
    // one.
    EXPECT_FALSE(h.app.file_dialog);
    EXPECT_EQ(h.notice_text(), "Imported Riff");
    EXPECT_EQ(h.app.voice_session.voice_name, "Riff");
    EXPECT_EQ(h.app.voice_session.origin, VoiceOrigin::UserVoice);
    EXPECT_EQ(h.rack(), edited_rack(-12.0f));
    EXPECT_EQ(h.audio.published.back(), h.rack());
    EXPECT_EQ(h.app.voice_session.voice_index.back(), (VoiceListEntry{"Riff", true}));

    // Over unsaved edits the import is kept in the bank and the load asks.
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp), UiAction::of(UiActionKind::ImportVoice)});
    h.store.import_result = ImportedVoice{"Slap", edited_rack(-8.0f)};
    finish_file_dialog(h.app, h.services, std::filesystem::path("/home/u/Slap.bvpreset.json"));
    EXPECT_EQ(h.notice_text(), "Imported Slap");
    EXPECT_TRUE(h.store.bank.contains("Slap"));
    EXPECT_EQ(h.app.view.pending_confirmation, PendingConfirmation::load({"Slap", BankKind::User}));
    // The heard rack keeps the edit to -30 until the question is answered, although Slap is
    // already in the bank.
    EXPECT_EQ(h.rack(), edited_rack());

    // Cancelled: nothing. Failed: told.
    h.apply({UiAction::of(UiActionKind::ImportVoice)});
    finish_file_dialog(h.app, h.services, std::nullopt);
    // A cancelled dialog leaves even the notice alone, so the text of the import before it is
    // still there.
    EXPECT_EQ(h.notice_text(), "Imported Slap");
    h.apply({UiAction::of(UiActionKind::ImportVoice)});
    h.store.import_result = std::unexpected(StorageError::invalid_json("/home/u/x.json", "syntax error"));
    finish_file_dialog(h.app, h.services, std::filesystem::path("/home/u/x.json"));
    EXPECT_EQ(h.notice_text(), "Import failed: not valid preset JSON: syntax error");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);

    // When the dialog cannot be opened its reason becomes the notice, and no dialog is left marked
    // as open, so the user can try again.
    h.dialogs.failure = "No file dialog: install zenity or kdialog";
    h.apply({UiAction::of(UiActionKind::ImportVoice)});
    EXPECT_EQ(h.notice_text(), "No file dialog: install zenity or kdialog");
    EXPECT_FALSE(h.app.file_dialog);
}

TEST(VoiceOps, ExportWritesTheVoiceAsItWasWhenAsked) {
    Harness h;
    h.load_user_voice("Deep/Sub", edited_rack());
    h.apply({UiAction::of(UiActionKind::ExportVoice)});
    ASSERT_EQ(h.dialogs.opened.size(), 1u);
    EXPECT_EQ(h.dialogs.opened[0].kind, FileDialogKind::SaveFile);
    EXPECT_EQ(h.dialogs.opened[0].title, "Export Bass Voice Preset (.bvpreset.json)");
    // The slash is replaced only in the suggested file name; the voice itself keeps the name
    // "Deep/Sub", as the export below shows.
    EXPECT_EQ(h.dialogs.opened[0].suggested_name, "Deep-Sub.bvpreset.json");

    // The edit falls between the question and the answer. The exported rack must not have the -9
    // dB, so name and rack have to be captured when the dialog opens.
    h.apply({UiAction::set_master_level(-9.0f)});
    finish_file_dialog(h.app, h.services, std::filesystem::path("/tmp/out.bvpreset.json"));
    ASSERT_EQ(h.store.exports.size(), 1u);
    EXPECT_EQ(h.store.exports[0].name, "Deep/Sub");
    EXPECT_EQ(h.store.exports[0].rack, edited_rack());
    EXPECT_EQ(h.notice_text(), "Exported Deep/Sub");

    // A failed export is only a warning, while a failed save is an error.
    h.store.fail_export = StorageError::io("save", "/tmp/out.bvpreset.json", "No space left on device");
    h.apply({UiAction::of(UiActionKind::ExportVoice)});
    finish_file_dialog(h.app, h.services, std::filesystem::path("/tmp/out.bvpreset.json"));
    EXPECT_EQ(h.notice_text(), "Export failed: No space left on device");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);
}

TEST(VoiceOps, BundleExport) {
    Harness h;
    h.apply({UiAction::of(UiActionKind::ExportVst3Bundle)});
    ASSERT_EQ(h.dialogs.opened.size(), 1u);
    EXPECT_EQ(h.dialogs.opened[0].kind, FileDialogKind::PickFolder);
    // The action asks for a folder, not a file, and has the dialog start at the VST3 folder.
    EXPECT_EQ(h.dialogs.opened[0].start, FileDialogStart::Vst3Folder);
    EXPECT_EQ(h.dialogs.opened[0].title, "Choose DAW VST3 Folder to Export Brontavale.vst3 (e.g. ~/.vst3)");
    finish_file_dialog(h.app, h.services, std::filesystem::path("/music/VST3"));
    EXPECT_EQ(h.bundle.calls, std::vector<std::string>{"brontavale|Brontavale|/music/VST3"});
    // The notice gives the full path of the bundle, made of the chosen folder and the bundle's
    // name, but tells the user to add the parent folder to the scan paths.
    EXPECT_EQ(h.notice_text(),
              "Exported /music/VST3/Brontavale.vst3 — add its parent folder in your DAW's VST3 scan paths and rescan");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Info);

    // This failure carries no detail of its own, so the sentence in the notice comes from the
    // error kind.
    h.bundle.result = std::unexpected(brontavale::storage::Vst3ExportError{brontavale::storage::Vst3ExportErrorKind::Incomplete, {}});
    h.apply({UiAction::of(UiActionKind::ExportVst3Bundle)});
    finish_file_dialog(h.app, h.services, std::filesystem::path("/music/VST3"));
    EXPECT_EQ(h.notice_text(), "VST3 export failed: The packaged VST3 bundle is incomplete.");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);
}

}  // namespace
}  // namespace brontavale::voice_ops_test
