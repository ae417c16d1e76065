// The save-voice sheet, the confirmation dialogs and the rack toolbar, drawn
// in scripted frames of the whole window; with BV_RACK_PICTURES=<folder>
// their pictures are written there as PNG.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../chrome/shell_frames.hpp"
#include "../picture.hpp"
#include "brontavale/views/rack.hpp"
#include "brontavale/views/sheets.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace brontavale::sheets_test {
namespace {

using bv_engine::ModuleKind;
using test::Window;
using toolkit::Key;
using toolkit::Pos2;

// The second member tells a user voice from a factory one. "Studio DI" and "studio di" differ only
// in case and kind, and the factory one comes first, so a lookup that ignored the kind or returned
// the wrong spelling would be noticed.
std::vector<VoiceListEntry> bank() {
    return {{"Studio DI", false}, {"Café Bass", false}, {"Deep Dub", true}, {"studio di", true}};
}

// A window with the save sheet open over an unsaved rack.
struct SheetWindow : Window {
    // Reduced motion is switched on and the tests below look at the window after only a few
    // frames. The bank is put into the window's own listing before the view is given it.
    explicit SheetWindow(float width = 1180.0f, float height = 760.0f) : Window(width, height) {
        listing = bank();
        view.bank_listing = listing;
        view.voice_name = "Unsaved rack";
        view.voice_origin = VoiceOrigin::UnsavedRack;
        view.unsaved = true;
        theme.reduced_motion = true;
        state.save_sheet_open = true;
    }
    // Asks whether the action is among those queued. Tests that must rule out further actions
    // compare the whole list instead.
    bool queued(const UiAction& action) const {
        return std::find(actions.actions.begin(), actions.actions.end(), action) != actions.actions.end();
    }
    // Finds the widget as the last frame placed it, so at least one frame must have been drawn,
    // and then draws the one that handles the click. If the label is absent the assertion leaves
    // only this helper: the test is marked as failed but carries on.
    void click(std::string_view label) {
        const auto at = labelled(label);
        ASSERT_TRUE(at.has_value()) << "no widget labelled " << label;
        f.click(at->center());
        frame();
    }
};

// The draft is trimmed first. If nothing is left, a user voice with a name is saved in place under
// "Save"; a factory voice or an unsaved rack has nothing to overwrite, so its button is disabled.
// Any other draft is saved as a new voice under the trimmed name: "  Deep Dub 2 " gives "Deep Dub
// 2".
TEST(SaveSheet, SaveButtonForms) {
    const struct {
        std::string_view draft;
        VoiceOrigin origin;
        std::string_view voice;
        std::string_view label;
        bool enabled;
        std::optional<UiAction> action;
    } cases[] = {
        {"   ", VoiceOrigin::UserVoice, "Deep Dub", "Save", true, UiAction::of(UiActionKind::SaveVoice)},
        {"", VoiceOrigin::UserVoice, "", "Save", false, std::nullopt},
        {"   ", VoiceOrigin::FactoryVoice, "Studio DI", "Save voice", false, std::nullopt},
        {"\t ", VoiceOrigin::UnsavedRack, "Unsaved rack", "Save voice", false, std::nullopt},
        {"  Deep Dub 2 ", VoiceOrigin::UserVoice, "Deep Dub", "Save voice", true, UiAction::save_voice_as("Deep Dub 2")},
        {"STUDIO DI", VoiceOrigin::FactoryVoice, "Studio DI", "Save voice", true, UiAction::save_voice_as("STUDIO DI")},
    };
    for (const auto& c : cases) {
        const SaveButtonForm form = save_button_form(c.draft, c.origin, c.voice, false);
        EXPECT_EQ(form.label, c.label) << "'" << c.draft << "'";
        EXPECT_EQ(form.enabled, c.enabled) << "'" << c.draft << "'";
        EXPECT_EQ(form.action, c.action) << "'" << c.draft << "'";
    }
    // The last argument switches the labels to Chinese; the choice between the two forms stays the
    // same.
    EXPECT_EQ(save_button_form("", VoiceOrigin::UserVoice, "Deep Dub", true).label, "保存");
    EXPECT_EQ(save_button_form("x", VoiceOrigin::UserVoice, "Deep Dub", true).label, "保存音色");
}

// The draft is trimmed at its ends and then compared with factory entries only. "CAFé BASS"
// matches because C, A, F and the second word fold while é is already equal. Spaces inside a name
// count, so "Studio  DI" with two of them finds nothing.
TEST(SaveSheet, FactoryNamesMatchFoldingOnlyAsciiCase) {
    const auto index = bank();
    const struct {
        std::string_view draft;
        std::optional<std::string_view> match;
    } cases[] = {
        {"STUDIO DI", "Studio DI"},   // the index's spelling, and its factory entry before the user one
        {"  studio dI  ", "Studio DI"},
        {"CAFé BASS", "Café Bass"},
        {"CAFÉ BASS", std::nullopt},  // É is not é: only ASCII letters fold
        {"Studio  DI", std::nullopt},
        {"Deep Dub", std::nullopt},   // a user voice
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = matching_factory_voice(index, c.draft);
        // Stops the test when only one side has a value, so that neither is dereferenced while
        // empty below.
        ASSERT_EQ(found.has_value(), c.match.has_value()) << c.draft;
        if (found) {
            EXPECT_EQ(found->name, *c.match) << c.draft;
        }
    }
}

TEST(SaveSheet, EnterQueuesTheTrimmedNameAndNothingForSpaces) {
    for (const auto& [draft, expected] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"  Night Drive  ", "Night Drive"}, {"    ", std::nullopt}}) {
        SheetWindow w;
        w.state.voice_name_draft = draft;
        // The field has to hold the keyboard focus for Enter to reach it, and this flag asks for
        // it.
        w.state.focus_voice_name = true;
        w.frames(3);
        // A request left standing would pull the focus back to the field in every frame.
        EXPECT_FALSE(w.state.focus_voice_name) << "the focus request is taken once";
        w.f.key(Key::Enter);
        w.frame();
        // Searches by kind and not by name, so for a draft of spaces a save under any name at all
        // counts as a failure.
        const bool saved = std::any_of(w.actions.actions.begin(), w.actions.actions.end(),
                                       [](const UiAction& a) { return a.kind() == UiActionKind::SaveVoiceAs; });
        EXPECT_EQ(saved, expected.has_value()) << "'" << draft << "'";
        if (expected) {
            EXPECT_TRUE(w.queued(UiAction::save_voice_as(*expected)));
        }
    }
}

// Two spellings are in play: the note quotes the factory voice as the bank writes it, "Studio DI",
// while the saved name stays as typed, "STUDIO DI". The note informs and doesn't block saving.
TEST(SaveSheet, TheFactoryNoteNamesTheVoiceAsTheIndexWritesIt) {
    SheetWindow w;
    w.state.voice_name_draft = "STUDIO DI";
    w.frames(3);
    bool note = false;
    for (const auto& [text, rect] : w.texts) note = note || text.starts_with("Studio DI is a factory voice");
    EXPECT_TRUE(note);
    w.click("Save voice");
    EXPECT_TRUE(w.queued(UiAction::save_voice_as("STUDIO DI")));

    SheetWindow other;
    other.state.voice_name_draft = "CAFÉ BASS";
    other.frames(3);
    // É doesn't fold to é, so this draft matches no factory voice and no note may appear.
    for (const auto& [text, rect] : other.texts) EXPECT_EQ(text.find("is a factory voice"), std::string::npos);
}

// The button closes the sheet and then asks for confirmation; the deletion itself isn't queued
// here. A factory voice doesn't offer the button at all.
TEST(SaveSheet, OnlyAUserVoiceOffersDeletionWhichAsksFirst) {
    SheetWindow factory;
    factory.view.voice_origin = VoiceOrigin::FactoryVoice;
    factory.frames(3);
    EXPECT_FALSE(factory.labelled("Delete this voice").has_value());

    SheetWindow user;
    user.view.voice_origin = VoiceOrigin::UserVoice;
    user.view.voice_name = "Deep Dub";
    user.frames(3);
    user.click("Delete this voice");
    EXPECT_EQ(user.actions.actions,
              (std::vector<UiAction>{UiAction::set_save_sheet_open(false), UiAction::ask_delete_voice("Deep Dub")}));
}

// The draft outlives the sheet, so a name half typed is still there after Escape.
TEST(SaveSheet, EscapeClosesWithoutSavingAndKeepsTheDraft) {
    SheetWindow w;
    w.state.voice_name_draft = "Half typed";
    w.frames(3);
    w.f.key(Key::Escape);
    w.frame();
    EXPECT_EQ(w.actions.actions, (std::vector<UiAction>{UiAction::set_save_sheet_open(false)}));
    EXPECT_EQ(w.state.voice_name_draft, "Half typed");
}

TEST(SaveSheet, SummaryTexts) {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    const std::string en = summary_modules_text(rack, false);
    // How many modules the default rack has enabled is left open here; only the wording after the
    // number is checked.
    EXPECT_TRUE(en.ends_with(" of 16 active")) << en;
    // An enabled module outside the chain does not count.
    rack.chain = {};
    rack.modules[0].enabled = true;
    EXPECT_EQ(summary_modules_text(rack, false), "0 of 16 active");
    EXPECT_EQ(summary_modules_text(rack, true), "已启用 0 / 16");
    // With true a value of zero or more gets a plus sign; with false zero is written bare. A
    // negative value keeps its own sign, and 2.26 is rounded to 2.3.
    EXPECT_EQ(summary_master_text(0.0f, true), "+0.0 dB");
    EXPECT_EQ(summary_master_text(2.26f, true), "+2.3 dB");
    EXPECT_EQ(summary_master_text(-3.0f, true), "-3.0 dB");
    EXPECT_EQ(summary_master_text(0.0f, false), "0.0 dB");
}

// Every dialog's buttons and its dismissal, as the user answers them.
TEST(Confirmations, EachAnswerQueuesItsAction) {
    // Three actions cover every dialog: the confirming button queues the same one whatever is
    // pending, and Escape counts as the answer that changes nothing. Only leaving without saving
    // needs an action of its own, because the quit dialog has two ways forward.
    const UiAction confirm = UiAction::of(UiActionKind::ConfirmPending);
    const UiAction dismiss = UiAction::of(UiActionKind::DismissPending);
    const UiAction quit = UiAction::of(UiActionKind::QuitWithoutSaving);
    const struct {
        PendingConfirmation pending;
        std::string_view button;  // empty: Escape
        UiAction action;
    } cases[] = {
        {PendingConfirmation::replace("Deep Dub"), "Replace", confirm},
        {PendingConfirmation::replace("Deep Dub"), "Keep it", dismiss},
        {PendingConfirmation::replace("Deep Dub"), "", dismiss},
        {PendingConfirmation::delete_voice("Deep Dub"), "Delete", confirm},
        {PendingConfirmation::delete_voice("Deep Dub"), "Keep it", dismiss},
        {PendingConfirmation::load({"Studio DI", bv_engine::BankKind::Factory}), "Load it", confirm},
        {PendingConfirmation::load({"Studio DI", bv_engine::BankKind::Factory}), "", dismiss},
        {PendingConfirmation::quit(true), "Save and quit", confirm},
        {PendingConfirmation::quit(false), "Save it first", confirm},
        {PendingConfirmation::quit(true), "Quit without saving", quit},
        {PendingConfirmation::quit(false), "Keep editing", dismiss},
        {PendingConfirmation::quit(true), "", dismiss},
    };
    for (const auto& c : cases) {
        // Each answer gets a new window, since the pending question is part of the window's state.
        SheetWindow w;
        // The fixture opens the save sheet; it is closed here so that the dialog is alone to
        // receive the click or Escape.
        w.state.save_sheet_open = false;
        w.state.pending_confirmation = c.pending;
        w.frames(4);
        EXPECT_TRUE(w.actions.actions.empty()) << "nothing before an answer";
        if (c.button.empty()) {
            w.f.key(Key::Escape);
            w.frame();
        } else {
            w.click(c.button);
        }
        // The complete list is compared, so an answer may not queue both a confirmation and a
        // dismissal.
        EXPECT_EQ(w.actions.actions, (std::vector<UiAction>{c.action}))
            << int(c.pending.kind) << " " << (c.button.empty() ? "Escape" : c.button);
    }
}

// Both scripts are given the same simplified wording here, so a reader of traditional Chinese sees
// these labels and not the English ones.
TEST(Confirmations, ChineseTextsInBothChineseScripts) {
    for (const auto language : {quorv_kit::Language::ChineseSimplified, quorv_kit::Language::ChineseTraditional}) {
        SheetWindow w;
        w.state.save_sheet_open = false;
        w.state.pending_confirmation = PendingConfirmation::quit(false);
        quorv_kit::store_active_language(w.f.ctx, language);
        w.frames(4);
        EXPECT_TRUE(w.labelled("先另存为").has_value());
        EXPECT_TRUE(w.labelled("不保存直接退出").has_value());
    }
}

// --- Toolbar ----------------------------------------------------------------------------

struct RackWindow : SheetWindow {
    // The toolbar belongs to the window underneath, so the sheet that the base opens is closed
    // first.
    RackWindow() { state.save_sheet_open = false; }
};

// In a host the bypass button is left out while the rest of the toolbar remains, which the check
// for "Add FX" confirms.
TEST(RackToolbar, BypassOnlyInTheProgram) {
    RackWindow program;
    program.frames(3);
    program.click("Bypass");
    EXPECT_EQ(program.actions.actions, (std::vector<UiAction>{UiAction::of(UiActionKind::ToggleBypass)}));

    RackWindow hosted;
    hosted.view.embedded = true;
    hosted.frames(3);
    EXPECT_FALSE(hosted.labelled("Bypass").has_value());
    EXPECT_TRUE(hosted.labelled("Add FX").has_value());
}

TEST(RackToolbar, AddFxListsWhatIsMissingAndInsertsTheChosenModule) {
    RackWindow w;
    w.rack.chain = bv_engine::chain_order_from_kinds(std::vector<ModuleKind>{ModuleKind::Gate, ModuleKind::Comp});
    // The chain strip beside the rack names the chain's modules too.
    const auto named = [&](std::string_view label) {
        // Counts the nodes with this label in the last frame. A plain search can't tell the
        // popover from the chain strip, but a count that stays the same when the popover opens
        // shows that it added none.
        int n = 0;
        for (const auto& [id, node] : toolkit::accessibility_output(w.f.ctx).nodes) n += node.label == label ? 1 : 0;
        return n;
    };
    w.frames(2);
    // Drive isn't in the chain, so before the popover opens nothing may bear its name; finding it
    // later proves that the popover listed it.
    EXPECT_FALSE(w.labelled("Drive").has_value());
    const int comp_before = named("Comp");
    w.click("Add FX");
    // The click's own frame opens the popover; one more is drawn before its rows are looked up.
    w.frame();
    EXPECT_TRUE(w.actions.actions.empty());
    EXPECT_TRUE(w.labelled("Drive").has_value());
    EXPECT_EQ(named("Comp"), comp_before) << "a module of the chain is not offered";
    w.click("Drive");
    EXPECT_EQ(w.actions.actions, (std::vector<UiAction>{UiAction::insert_module(ModuleKind::Drive)}));
    w.frame();
    // The action is only queued and the rack still lacks both modules, so a popover left open
    // would go on listing "Stereo Image".
    EXPECT_FALSE(w.labelled("Stereo Image").has_value()) << "choosing closes the popover";

    // The button again while open closes it, queuing nothing.
    w.click("Add FX");
    w.frame();
    ASSERT_TRUE(w.labelled("Stereo Image").has_value());
    w.click("Add FX");
    w.frame();
    // The insertion seen above is no longer in the list, so actions don't pile up from frame to
    // frame.
    EXPECT_TRUE(w.actions.actions.empty());
    EXPECT_FALSE(w.labelled("Stereo Image").has_value());
}

// With nothing left to add, the button gives way to a plain statement, and the function that
// supplies the popover's rows returns an empty list.
TEST(RackToolbar, WithEveryModuleLoadedNothingIsOffered) {
    RackWindow w;
    std::vector<ModuleKind> all;
    for (std::uint8_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) all.push_back(ModuleKind(k));
    w.rack.chain = bv_engine::chain_order_from_kinds(all);
    w.frames(3);
    EXPECT_FALSE(w.labelled("Add FX").has_value());
    EXPECT_TRUE(w.labelled("All 16 loaded").has_value());
    EXPECT_TRUE(addable_modules(w.rack).empty());
}

// Each module has a drawer byte: expanded, collapsed, or following whether the module is enabled.
// The toolbar shows one button, to collapse if any drawer in the chain is open and to expand
// otherwise, so the third value has to be resolved first.
TEST(RackToolbar, ExpandAndCollapseAllFollowDrawerByteTwo) {
    RackWindow w;
    // A reference, so later changes to the rack reach the window's next frame.
    bv_engine::RackState& rack = w.rack;
    rack.chain = bv_engine::chain_order_from_kinds(std::vector<ModuleKind>{ModuleKind::Gate, ModuleKind::Drive});
    rack.modules[bv_engine::kind_index(ModuleKind::Gate)].enabled = false;
    rack.modules[bv_engine::kind_index(ModuleKind::Drive)].enabled = false;
    w.state.module_drawers.fill(DRAWER_FOLLOWS_ENABLED);
    EXPECT_FALSE(any_drawer_open(rack, w.state.module_drawers)) << "byte 2 of a disabled module is closed";
    w.frames(2);
    w.click("Expand all module drawers");
    // All the bytes are set, not just those of the two modules in the chain.
    for (const std::uint8_t d : w.state.module_drawers) EXPECT_EQ(d, DRAWER_EXPANDED);

    // Byte 2 of an enabled module counts as open.
    w.state.module_drawers.fill(DRAWER_FOLLOWS_ENABLED);
    rack.modules[bv_engine::kind_index(ModuleKind::Drive)].enabled = true;
    // The button's label depends on the drawers, so frames must be drawn after the change before
    // the new one can be clicked.
    w.frames(2);
    w.click("Collapse all module drawers");
    for (const std::uint8_t d : w.state.module_drawers) EXPECT_EQ(d, DRAWER_COLLAPSED);
    EXPECT_TRUE(w.actions.actions.empty()) << "a view setting, not an action";

    // An empty chain offers to expand, and that reaches modules added later.
    rack.chain = {};
    w.frames(2);
    w.click("Expand all module drawers");
    for (const std::uint8_t d : w.state.module_drawers) EXPECT_EQ(d, DRAWER_EXPANDED);
}

// --- Pictures -----------------------------------------------------------------------------

struct Shot {
    const char* name;
    bool dark;
    quorv_kit::Language language;
    // Runs before the first frame and puts the window into the state to be pictured.
    std::function<void(Window&)> setup;
    // Runs once a few frames have been drawn, for steps that need widgets already in place; left
    // empty for a still scene.
    std::function<void(Window&)> act = {};
};

// Draws one shot and writes it if pictures were asked for. The sheet is closed before setup runs,
// because setup may open it again; the other way round every shot of the sheet would lose it.
void shoot(const Shot& s) {
    SheetWindow w(1180.0f, 760.0f);
    w.theme.mode = s.dark ? ThemeMode::Dark : ThemeMode::Light;
    w.state.save_sheet_open = false;
    s.setup(w);
    quorv_kit::store_active_language(w.f.ctx, s.language);
    raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
    views_test::Picture picture(1180, 760);
    const toolkit::Color32 backdrop =
        s.dark ? toolkit::Color32::from_rgb(0x0d, 0x0e, 0x12) : toolkit::Color32::from_rgb(0xf1, 0xf3, 0xf7);
    // Every frame is painted: the font atlas arrives in pieces.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            w.frame();
            views_test::render_frame(renderer, picture, w.f.last, backdrop);
        }
    };
    frames(3);
    // The act looks up a button by its position, which exists only after the frames above; the
    // four frames below then show its effect.
    if (s.act) s.act(w);
    frames(4);
    views_test::write_if_asked(picture, s.name);
}

TEST(SheetPicture, SaveSheetConfirmationsAndTheAddFxPopover) {
    using L = quorv_kit::Language;
    const auto factory_note = [](Window& w) {
        w.view.voice_origin = VoiceOrigin::FactoryVoice;
        w.view.voice_name = "Studio DI";
        w.state.save_sheet_open = true;
        // Differs from the factory voice only in case, so the picture includes the note about
        // factory names.
        w.state.voice_name_draft = "STUDIO DI";
    };
    const auto user_voice = [](Window& w) {
        w.view.voice_origin = VoiceOrigin::UserVoice;
        // A name too long for its card, so the picture shows how the sheet copes with it.
        w.view.voice_name = "Deep Dub with a rather long name for its card";
        w.state.save_sheet_open = true;
    };
    // Returns a setup that holds its own copy of the question, since the parameter is gone by the
    // time the shot runs.
    const auto pending = [](PendingConfirmation p) { return [p](Window& w) { w.state.pending_confirmation = p; }; };
    const auto open_add_fx = [](Window& w) {
        // The button is looked up by its text in the active language; the English label would not
        // be found in the Japanese and Russian shots.
        if (const auto at = w.labelled(quorv_studio_kit::studio_text(w.f.ctx, "Add FX"))) w.f.click(at->center());
    };
    // The first member is also the picture's file name, so each must be unique or one shot would
    // overwrite another.
    const std::vector<Shot> shots = {
        {"save-sheet-dark-en", true, L::English, factory_note},
        {"save-sheet-light-en", false, L::English, factory_note},
        {"save-sheet-dark-zh", true, L::ChineseSimplified, factory_note},
        {"save-sheet-dark-ja", true, L::Japanese, factory_note},
        {"save-sheet-light-ru", false, L::Russian, factory_note},
        {"save-sheet-user-light-en", false, L::English, user_voice},
        {"save-sheet-user-dark-zh", true, L::ChineseSimplified, user_voice},
        {"confirm-replace-dark-en", true, L::English, pending(PendingConfirmation::replace("Deep Dub"))},
        {"confirm-replace-light-zh", false, L::ChineseSimplified, pending(PendingConfirmation::replace("Deep Dub"))},
        {"confirm-delete-light-en", false, L::English, pending(PendingConfirmation::delete_voice("Deep Dub"))},
        {"confirm-delete-dark-zh", true, L::ChineseSimplified, pending(PendingConfirmation::delete_voice("Deep Dub"))},
        {"confirm-load-dark-en", true, L::English,
         pending(PendingConfirmation::load({"Studio DI", bv_engine::BankKind::Factory}))},
        {"confirm-load-dark-zh", true, L::ChineseSimplified,
         pending(PendingConfirmation::load({"Studio DI", bv_engine::BankKind::Factory}))},
        {"confirm-quit-dark-en", true, L::English, pending(PendingConfirmation::quit(true))},
        {"confirm-quit-light-zh", false, L::ChineseSimplified, pending(PendingConfirmation::quit(true))},
        {"confirm-quit-first-light-en", false, L::English, pending(PendingConfirmation::quit(false))},
        {"confirm-quit-first-dark-zh", true, L::ChineseSimplified, pending(PendingConfirmation::quit(false))},
        {"confirm-quit-first-dark-ru", true, L::Russian, pending(PendingConfirmation::quit(false))},
        {"add-fx-dark-en", true, L::English, [](Window&) {}, open_add_fx},
        {"add-fx-light-ja", false, L::Japanese, [](Window&) {}, open_add_fx},
        {"add-fx-dark-ru", true, L::Russian, [](Window&) {}, open_add_fx},
    };
    for (const Shot& s : shots) shoot(s);
}

}  // namespace
}  // namespace brontavale::sheets_test
