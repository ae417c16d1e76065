/*
 * Checks when the program asks before losing edits, and what each answer does. Most tests drive a
 * harness through queued actions: an edit makes the session dirty, a quit or load request raises a
 * pending confirmation, and a confirm or dismiss action settles it. The pending confirmation, the
 * quit_after_save flag and close_confirmed carry the state between those steps, so the order of
 * the apply calls matters. The last two tests need no harness and check the wording and the
 * mapping from answer numbers to actions.
 */
#include "brontavale/state/confirmation.hpp"

#include "fakes.hpp"

#include <gtest/gtest.h>

namespace brontavale::confirmation_test {
namespace {

using bv_engine::BankKind;
using bv_engine::ModuleKind;
using bv_engine::RackState;
using testing::Harness;

// The value has to differ from the one in the racks used here, or applying it would leave the
// session without edits and nothing would ask.
const UiAction EDIT = UiAction::set_control(0, -30.0f, ModuleKind::Comp);

TEST(Quit, ClosesAtOnceWithoutEdits) {
    Harness h;
    // An UnsavedRack origin counts as dirty even with no edit, so the session is given a factory
    // origin to have nothing to lose.
    h.app.voice_session.origin = VoiceOrigin::FactoryVoice;
    EXPECT_TRUE(can_close(h.app));
    EXPECT_EQ(h.app.view.pending_confirmation.kind, ConfirmationKind::None);
    h.apply({UiAction::of(UiActionKind::RequestQuit)});
    EXPECT_TRUE(h.app.close_confirmed);
}

TEST(Quit, AsksWithEditsAndOffersSavingInPlaceOnlyForABankVoice) {
    struct Case {
        const char* what;
        bool user_voice;
        bool file_still_there;
        bool in_place;
    };
    // Saving in place needs both a user voice and its entry in the voice index; the third case has
    // the first without the second.
    const Case cases[] = {
        {"factory voice", false, false, false},
        {"user voice", true, true, true},
        {"user voice whose file was deleted outside", true, false, false},
    };
    for (const Case& c : cases) {
        Harness h;
        if (c.user_voice) {
            h.load_user_voice("Mine", RackState::default_rack());
            // An index built from no bank names still lists the factory voices, but Mine is no
            // longer among the user entries, as after a rescan that missed its file.
            if (!c.file_still_there) h.app.voice_session.voice_index = build_voice_index({});
        } else {
            ASSERT_TRUE(load_voice(h.app, h.services, {"Studio DI", BankKind::Factory}));
        }
        h.apply({EDIT});
        // The check also acts: when there are edits to lose, can_close itself puts up the quit
        // confirmation compared on the next line.
        EXPECT_FALSE(can_close(h.app)) << c.what;
        EXPECT_EQ(h.app.view.pending_confirmation, PendingConfirmation::quit(c.in_place)) << c.what;
        // A second close request while it is shown changes nothing.
        h.app.view.pending_confirmation.name = "marker";
        EXPECT_FALSE(can_close(h.app)) << c.what;
        // A confirmation built afresh would lose the marker, so finding it shows that the first
        // one was left alone.
        EXPECT_EQ(h.app.view.pending_confirmation.name, "marker") << c.what;
    }
}

TEST(Quit, EditsInTheHiddenSlotAreNotDroppedSilently) {
    Harness h;
    h.load_user_voice("Mine", RackState::default_rack());
    // After loading, both slots hold Mine. The edit goes into the second slot, and swapping back
    // shows the untouched first one, so current equals saved while other differs from both saved
    // and loaded. That is the case session_would_lose_edits covers and session_is_dirty does not.
    h.apply({UiAction::of(UiActionKind::SwapCompareSlots)});
    h.apply({EDIT});
    h.apply({UiAction::of(UiActionKind::SwapCompareSlots)});
    // The slot shown is the saved voice: no mark in the title...
    EXPECT_FALSE(session_is_dirty(h.app.voice_session));
    // ...but quitting, loading and importing ask.
    h.apply({UiAction::of(UiActionKind::RequestQuit)});
    EXPECT_FALSE(h.app.close_confirmed);
    EXPECT_EQ(h.app.view.pending_confirmation, PendingConfirmation::quit(true));
    // The two actions run in order within one pass: the quit confirmation is dismissed before the
    // load asks its own question.
    h.apply({UiAction::of(UiActionKind::DismissPending), UiAction::load_voice("Studio DI", BankKind::Factory)});
    EXPECT_EQ(h.app.view.pending_confirmation.kind, ConfirmationKind::Load);
}

TEST(Quit, Answers) {
    {
        Harness h;
        h.load_user_voice("Mine", RackState::default_rack());
        h.apply({EDIT, UiAction::of(UiActionKind::RequestQuit)});
        h.apply({UiAction::of(UiActionKind::ConfirmPending)});  // Save and quit
        // The bank must hold the edited rack, not just any save, before closing is allowed.
        EXPECT_EQ(h.store.bank["Mine"], h.rack());
        EXPECT_TRUE(h.app.close_confirmed);
    }
    {
        Harness h;
        h.load_user_voice("Mine", RackState::default_rack());
        // Set after the load, so that only the save made on the way out fails. A failed save must
        // keep the program open, since closing would lose the edits.
        h.store.fail_save = bv_engine::StorageError::io("save", "/p/Mine.bvpreset.json", "Disk full");
        h.apply({EDIT, UiAction::of(UiActionKind::RequestQuit)});
        h.apply({UiAction::of(UiActionKind::ConfirmPending)});
        EXPECT_FALSE(h.app.close_confirmed);
        EXPECT_EQ(h.notice_text(), "Could not save Mine: Disk full");
    }
    // Both answers clear the question and leave the edited rack as it is; they differ only in
    // whether the program may close.
    for (const UiActionKind answer : {UiActionKind::DismissPending, UiActionKind::QuitWithoutSaving}) {
        Harness h;
        h.apply({EDIT, UiAction::of(UiActionKind::RequestQuit)});
        h.apply({UiAction::of(answer)});
        EXPECT_EQ(h.app.view.pending_confirmation.kind, ConfirmationKind::None);
        EXPECT_EQ(h.app.close_confirmed, answer == UiActionKind::QuitWithoutSaving);
        EXPECT_NE(h.rack(), RackState::default_rack());
    }
}

TEST(Quit, SaveItFirstThenSavingQuits) {
    Harness h;
    ASSERT_TRUE(load_voice(h.app, h.services, {"Studio DI", BankKind::Factory}));
    h.apply({EDIT, UiAction::of(UiActionKind::RequestQuit)});
    // A factory voice cannot be saved in place, so confirming opens the save sheet instead of
    // closing. The wish to quit is kept in quit_after_save until a save succeeds.
    h.apply({UiAction::of(UiActionKind::ConfirmPending)});  // Save it first
    EXPECT_TRUE(h.app.view.save_sheet_open);
    EXPECT_TRUE(h.app.view.focus_voice_name);
    EXPECT_TRUE(h.app.quit_after_save);
    EXPECT_EQ(h.notice_text(), "Name this voice in your bank, then quit");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);
    h.apply({UiAction::save_voice_as("My DI")});
    EXPECT_TRUE(h.app.close_confirmed);
    // The completed save uses up the flag as it confirms the close.
    EXPECT_FALSE(h.app.quit_after_save);
}

TEST(Quit, ACancelledSaveSheetForgetsTheQuit) {
    Harness h;
    ASSERT_TRUE(load_voice(h.app, h.services, {"Studio DI", BankKind::Factory}));
    h.apply({EDIT, UiAction::of(UiActionKind::RequestQuit)});
    h.apply({UiAction::of(UiActionKind::ConfirmPending)});
    // Closing the sheet without saving must clear quit_after_save; left set, it would make the
    // next unrelated save end the program.
    h.apply({UiAction::set_save_sheet_open(false)});
    EXPECT_FALSE(h.app.quit_after_save);
    // A save much later does not end the program.
    h.apply({UiAction::of(UiActionKind::OpenSaveSheet)});
    h.apply({UiAction::save_voice_as("My DI")});
    EXPECT_FALSE(h.app.close_confirmed);
}

TEST(Confirmation, Texts) {
    struct Case {
        PendingConfirmation pending;
        bool chinese;
        ConfirmationTexts texts;
    };
    // Only the quit question has three buttons, so keep_editing is empty for the others. The
    // in-place argument of quit changes the message and the first button, not the title.
    const Case cases[] = {
        {PendingConfirmation::replace("Deep"), false,
         {"Replace this voice?", "“Deep” is already in your bank. Saving replaces it.", "Replace", "Keep it", ""}},
        {PendingConfirmation::replace("Deep"), true,
         {"覆盖已有音色？", "音色库中已存在“Deep”。继续保存将覆盖它。", "覆盖", "取消", ""}},
        {PendingConfirmation::delete_voice("Deep"), false,
         {"Delete this voice?", "“Deep” will be removed from your bank. This cannot be undone.", "Delete", "Keep it",
          ""}},
        {PendingConfirmation::delete_voice("Deep"), true,
         {"删除音色？", "将从音色库永久删除“Deep”，此操作无法撤销。", "删除", "取消", ""}},
        {PendingConfirmation::load({"Funk", BankKind::Factory}), false,
         {"Discard these edits?",
          "“Funk” replaces the rack you are editing. Those edits are not saved, and loading is not undoable.",
          "Load it", "Keep it", ""}},
        {PendingConfirmation::load({"Funk", BankKind::Factory}), true,
         {"放弃修改并切换音色？", "加载“Funk”将替换当前未保存的修改，且无法撤销。", "继续加载", "取消", ""}},
        {PendingConfirmation::quit(true), false,
         {"Quit with unsaved changes?", "This voice has edits that are not saved yet. Quitting now loses them.",
          "Save and quit", "Quit without saving", "Keep editing"}},
        {PendingConfirmation::quit(false), false,
         {"Quit with unsaved changes?",
          "This voice cannot be saved under its own name. Save it in your bank first, or quit and lose the edits.",
          "Save it first", "Quit without saving", "Keep editing"}},
        {PendingConfirmation::quit(false), true,
         {"保存更改并退出？", "原厂音色无法直接覆盖保存。请先另存为自定义音色，或直接退出放弃修改。", "先另存为",
          "不保存直接退出", "继续编辑"}},
    };
    for (const Case& c : cases) {
        const auto texts = confirmation_texts(c.pending, c.chinese);
        // The fields are read through the optional below, so a missing result has to stop the test
        // here.
        ASSERT_TRUE(texts) << c.texts.title;
        EXPECT_EQ(texts->title, c.texts.title);
        EXPECT_EQ(texts->message, c.texts.message);
        EXPECT_EQ(texts->confirm, c.texts.confirm);
        EXPECT_EQ(texts->other, c.texts.other);
        EXPECT_EQ(texts->keep_editing, c.texts.keep_editing);
    }
    // A default confirmation asks nothing and therefore has no texts.
    EXPECT_FALSE(confirmation_texts({}, false));
}

TEST(Confirmation, Answers) {
    using K = ConfirmationKind;
    // Answers count the buttons from 1 in the order confirm, other, keep_editing. Answer 2 thus
    // means dismiss for a two-button question but quitting without saving for Quit, where dismiss
    // is 3. Answer 0, or a number past the last button, queues nothing.
    struct Case {
        K kind;
        int answer;
        std::optional<UiActionKind> queued;
    };
    const Case cases[] = {
        {K::Replace, 1, UiActionKind::ConfirmPending}, {K::Delete, 2, UiActionKind::DismissPending},
        {K::Load, 0, std::nullopt},                    {K::Load, 3, std::nullopt},
        {K::Quit, 1, UiActionKind::ConfirmPending},    {K::Quit, 2, UiActionKind::QuitWithoutSaving},
        {K::Quit, 3, UiActionKind::DismissPending},    {K::Quit, 0, std::nullopt},
        {K::None, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto action = confirmation_answer(c.kind, c.answer);
        // Once this holds, c.queued has a value whenever action does, so both can be dereferenced
        // below.
        ASSERT_EQ(action.has_value(), c.queued.has_value()) << static_cast<int>(c.kind) << " " << c.answer;
        if (action) {
            EXPECT_EQ(action->kind(), *c.queued);
        }
    }
}

}  // namespace
}  // namespace brontavale::confirmation_test
