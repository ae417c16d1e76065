// The editor's content headless: scripted view actions in, host edits, rack
// replacements, captions and the bank's files out.
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "brontavale/storage/settings.hpp"
#include "edit_recorder.hpp"
#include "silent_engine.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/environment.hpp"
#include "test_support/ui_frames.hpp"

#include "platform/files.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace editor_frame_test {

namespace {

using namespace brontavale;
using namespace brontavale::plugin;
namespace vst = brontavale::vst;
namespace fs = std::filesystem;
using bv_engine::ModuleKind;

using Recorder = test::EditRecorder;
using test::SilentEngine;

// The views stand in: each frame hands back the actions queued here and
// keeps what it was shown.
ActionList scripted;
std::string shown_title;
bool shown_running = false;
ActionList scripted_views(const toolkit::Context&, const ShellView& view, ViewState&) {
    shown_title = std::string(view.voice_name);
    shown_running = view.audio_running;
    return std::exchange(scripted, {});
}

std::expected<platform::DialogJob, std::string> counted_dialog(const platform::DialogSpec& spec);
int dialogs_started = 0;
std::expected<platform::DialogJob, std::string> counted_dialog(const platform::DialogSpec& spec) {
    ++dialogs_started;
    return platform::DialogJob::start(spec);
}

struct EditorFixture : ::testing::Test {
    fs::path data = fs::path(::testing::TempDir()) / ("editor-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>(48000);
    std::shared_ptr<HandlerSlot> slot = std::make_shared<HandlerSlot>();
    std::shared_ptr<EditQueue> queue = std::make_shared<EditQueue>(store, slot);
    Recorder host;
    toolkit::test::Frames f;
    std::unique_ptr<EditorState> editor;

    EditorFixture() {
        fs::remove_all(data);
        fs::create_directories(data);
        slot->replace(&host);
        scripted = {};
    }
    ~EditorFixture() override {
        editor.reset();
        slot->replace(nullptr);
        fs::remove_all(data);
    }
    // File work inline unless a test is about it running beside the frames.
    void open(EditorDrawer draw = scripted_views, FileJobMode jobs = FileJobMode::Inline) {
        editor = std::make_unique<EditorState>(queue, BankEnvironment{data, counted_dialog, jobs}, draw);
    }
    // One frame whose views queue `actions`; the host's calls it caused.
    std::vector<HostEdit> frame(std::vector<UiAction> actions = {}) {
        if (!editor) open();
        for (UiAction& a : actions) push_action(scripted, std::move(a));
        host.calls.clear();
        f.frame([&](const toolkit::Context& ctx) { editor->editor_frame_ui(ctx); });
        return host.calls;
    }
    void write_voice(const std::string& name, float level) {
        bv_engine::RackState rack = bv_engine::RackState::default_rack();
        rack.master_level_db = level;
        ASSERT_TRUE(brontavale::storage::bank_save(data, name, rack).has_value());
    }
};

std::uint32_t control_param(ModuleKind kind, std::uint64_t control) {
    return *param_index_of({ParamKind::ModuleControl, std::uint8_t(kind), control});
}

using EditorFrame = EditorFixture;

TEST_F(EditorFrame, KnobGestureClickAndAGestureCutShort) {
    const auto drive = GestureTarget::module_control(ModuleKind::Drive, 0);
    const std::uint32_t id = control_param(ModuleKind::Drive, 0);
    // A drag: begin once, one perform per change, end.
    auto calls = frame({UiAction::begin_gesture(drive), UiAction::set_control(0, 0.3f, ModuleKind::Drive)});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (HostEdit{HostEditKind::Begin, id, 0.0}));
    EXPECT_EQ(calls[1].kind, HostEditKind::Perform);
    calls = frame({UiAction::set_control(0, 0.5f, ModuleKind::Drive)});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, HostEditKind::Perform);
    calls = frame({UiAction::end_gesture(drive)});
    EXPECT_EQ(calls, (std::vector<HostEdit>{{HostEditKind::End, id, 0.0}}));
    EXPECT_FALSE(editor->gesture().active);

    // A click: all three at once, the value in the store at once.
    calls = frame({UiAction::set_limiter(false)});
    EXPECT_EQ(calls, (std::vector<HostEdit>{{HostEditKind::Begin, PARAM_MASTER_LIMITER, 0.0},
                                            {HostEditKind::Perform, PARAM_MASTER_LIMITER, 0.0},
                                            {HostEditKind::End, PARAM_MASTER_LIMITER, 0.0}}));
    EXPECT_FALSE(store->rack_snapshot().limiter);

    // A new gesture ends the open one first; so does a click elsewhere.
    frame({UiAction::begin_gesture(GestureTarget::master_level())});
    calls = frame({UiAction::begin_gesture(drive)});
    EXPECT_EQ(calls, (std::vector<HostEdit>{{HostEditKind::End, PARAM_MASTER_LEVEL, 0.0},
                                            {HostEditKind::Begin, id, 0.0}}));
    calls = frame({UiAction::set_module_enabled(true, ModuleKind::Gate)});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (HostEdit{HostEditKind::End, id, 0.0}));
    // An end for a parameter with no open gesture sends nothing; closing the
    // editor ends what is open.
    EXPECT_TRUE(frame({UiAction::end_gesture(drive)}).empty());
    frame({UiAction::begin_gesture(drive)});
    host.calls.clear();
    editor->end_open_gesture();
    EXPECT_EQ(host.calls, (std::vector<HostEdit>{{HostEditKind::End, id, 0.0}}));
}

// Views whose first pass is redone; each pass queues the same click.
ActionList redrawn_views(const toolkit::Context& ctx, const ShellView&, ViewState& state) {
    if (ctx.current_pass_index() == 0) ctx.request_discard("sizing");
    state.focused_module = std::uint8_t(ctx.current_pass_index());
    ActionList actions;
    push_action(actions, UiAction::set_limiter(false));
    return actions;
}

TEST_F(EditorFrame, ARedonePassAppliesItsClickOnce) {
    open(redrawn_views);
    EXPECT_EQ(frame().size(), 3u);  // begin, perform, end once
    EXPECT_EQ(editor->ui().focused_module, 1);  // the kept pass's view state
}

TEST_F(EditorFrame, LoadingAVoiceReportsEveryParameterOnce) {
    const auto calls = frame({UiAction::load_voice(std::string(bv_engine::factory_voice_names()[3]),
                                                   bv_engine::BankKind::Factory)});
    EXPECT_EQ(host.count(HostEditKind::Begin), int(PARAM_COUNT));
    EXPECT_EQ(host.count(HostEditKind::Perform), int(PARAM_COUNT));
    EXPECT_EQ(host.count(HostEditKind::End), int(PARAM_COUNT));
    // In id order, each as begin, perform, end.
    std::uint32_t next = 0;
    for (std::size_t i = 0; i + 2 < calls.size(); ++i) {
        if (calls[i].kind != HostEditKind::Begin) continue;
        EXPECT_EQ(calls[i].id, next);
        EXPECT_EQ(calls[i + 1], (HostEdit{HostEditKind::Perform, next, calls[i + 1].value}));
        EXPECT_EQ(calls[i + 2], (HostEdit{HostEditKind::End, next, 0.0}));
        ++next;
    }
    // The store holds the voice as its parameters carry it.
    const bv_engine::RackState voice = *bv_engine::factory_voice_rack(bv_engine::factory_voice_names()[3]);
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        EXPECT_NEAR(param_normalized_from_rack(id, store->rack_snapshot()), param_normalized_from_rack(id, voice), 1e-6)
            << id;
    }
    EXPECT_EQ(store->rack_snapshot().chain, voice.chain);
    EXPECT_EQ(editor->caption(), "Loaded " + std::string(bv_engine::factory_voice_names()[3]));
    // An unknown factory name says nothing and sends nothing.
    EXPECT_TRUE(frame({UiAction::load_voice("No Such Voice", bv_engine::BankKind::Factory)}).empty());
    EXPECT_EQ(editor->caption(), "Loaded " + std::string(bv_engine::factory_voice_names()[3]));
}

TEST_F(EditorFrame, StructuralNoOpsSendNothingButStillSelect) {
    frame();
    const bv_engine::RackState before = store->rack_snapshot();
    ASSERT_TRUE(before.chain.contains(ModuleKind::Eq));
    ASSERT_FALSE(before.chain.contains(ModuleKind::Expander));
    const struct {
        UiAction action;
        std::uint8_t focused;
    } cases[] = {
        {UiAction::insert_module(ModuleKind::Eq), std::uint8_t(ModuleKind::Eq)},
        {UiAction::remove_module(ModuleKind::Expander), std::uint8_t(ModuleKind::Eq)},
        {UiAction::move_module(*before.chain.index_of(ModuleKind::Drive), ModuleKind::Drive), std::uint8_t(ModuleKind::Drive)},
        {UiAction::set_guard_mode(before.guard_mode), std::uint8_t(ModuleKind::Drive)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(frame({c.action}).empty()) << int(c.action.kind());
        EXPECT_EQ(store->rack_snapshot(), before) << int(c.action.kind());
        EXPECT_EQ(editor->ui().focused_module, c.focused) << int(c.action.kind());
    }
    // A real insert reports the new module's switch; removing the selected
    // module selects the first one left.
    auto calls = frame({UiAction::insert_module(ModuleKind::Expander)});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], (HostEdit{HostEditKind::Perform, module_toggle_param(ModuleKind::Expander), 1.0}));
    EXPECT_TRUE(store->rack_snapshot().chain.contains(ModuleKind::Expander));
    frame({UiAction::remove_module(ModuleKind::Expander)});
    EXPECT_EQ(editor->ui().focused_module, std::uint8_t(store->rack_snapshot().chain.entries().front()));
    // The program's audio session and history do nothing here.
    for (auto kind : {UiActionKind::ToggleBypass, UiActionKind::Undo, UiActionKind::Redo, UiActionKind::RequestQuit,
                      UiActionKind::ToggleDemoRiff, UiActionKind::ExportVst3Bundle, UiActionKind::ApplyAudioSettings}) {
        EXPECT_TRUE(frame({UiAction::of(kind)}).empty());
    }
    EXPECT_EQ(editor->caption(), HOSTED_CAPTION);
}

// A rack edit the parameters carry goes to the host parameter by parameter:
// a module reset as every control's default, a removal as the switch off.
TEST_F(EditorFrame, ResetAndRemovalAsHostEdits) {
    frame({UiAction::set_control(0, 1.0e6f, ModuleKind::Comp)});
    std::vector<HostEdit> expected;
    const auto controls = bv_engine::module_spec(ModuleKind::Comp).controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ParamAddress address{ParamKind::ModuleControl, std::uint8_t(ModuleKind::Comp), i};
        const auto id = param_index_of(address);
        if (!id) continue;
        const float v = plain_to_normalized_by_address(address, controls[i].default_value);
        expected.insert(expected.end(), {{HostEditKind::Begin, *id, 0.0}, {HostEditKind::Perform, *id, v}, {HostEditKind::End, *id, 0.0}});
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(frame({UiAction::reset_module(ModuleKind::Comp)}), expected);

    ASSERT_TRUE(store->rack_snapshot().chain.contains(ModuleKind::Comp));
    const std::uint32_t toggle = module_toggle_param(ModuleKind::Comp);
    EXPECT_EQ(frame({UiAction::remove_module(ModuleKind::Comp)}),
              (std::vector<HostEdit>{{HostEditKind::Begin, toggle, 0.0}, {HostEditKind::Perform, toggle, 0.0},
                                     {HostEditKind::End, toggle, 0.0}}));
    EXPECT_FALSE(store->rack_snapshot().chain.contains(ModuleKind::Comp));
}

TEST_F(EditorFrame, TwoCompareTogglesRestoreTheRack) {
    frame();
    const bv_engine::RackState a = store->rack_snapshot();
    frame({UiAction::set_master_level(-6.0f)});
    const bv_engine::RackState edited = store->rack_snapshot();
    ASSERT_NE(edited, a);
    frame({UiAction::of(UiActionKind::SwapCompareSlots)});
    EXPECT_EQ(editor->caption(), "Comparing Slot B");
    EXPECT_EQ(store->rack_snapshot(), a);  // slot B was filled before the edit
    EXPECT_EQ(host.count(HostEditKind::Begin), int(PARAM_COUNT));
    frame({UiAction::of(UiActionKind::SwapCompareSlots)});
    EXPECT_EQ(editor->caption(), "Comparing Slot A");
    EXPECT_EQ(store->rack_snapshot(), edited);
    frame({UiAction::of(UiActionKind::CopyToOtherSlot)});
    EXPECT_EQ(editor->caption(), "Copied Slot A → Slot B");
}

TEST_F(EditorFrame, IdleUntilTheHostChangesSomething) {
    open();
    EXPECT_TRUE(editor->needs_repaint());  // before the first frame
    frame();
    EXPECT_FALSE(editor->needs_repaint());
    EXPECT_FALSE(editor->needs_repaint());
    store->store_param_from_host(PARAM_MASTER_LEVEL, 0.25f);
    EXPECT_TRUE(editor->needs_repaint());
    frame();
    EXPECT_FALSE(editor->needs_repaint());
}

// The rack shows the signal moving only while the plug-in processes: a
// deactivated plug-in's editor stands still, and hears of each change.
TEST_F(EditorFrame, TheRackMovesOnlyWhileThePluginProcesses) {
    open();
    frame();
    EXPECT_FALSE(shown_running);
    EXPECT_FALSE(editor->needs_repaint());
    SilentEngine engine;
    store->publish_engine_status(engine);  // a block processed
    EXPECT_TRUE(editor->needs_repaint());
    frame();
    EXPECT_TRUE(shown_running);
    // Deactivated: no block comes any more, and after a pause the rack stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(editor->needs_repaint());
    frame();
    EXPECT_FALSE(shown_running);
    EXPECT_FALSE(editor->needs_repaint());
}

TEST_F(EditorFrame, StoredAppearanceAndTheHostsDarkMode) {
    bv_engine::StoredSettings stored;
    stored.audio.sample_rate = 96000;
    stored.appearance = {"light", "teal"};
    ASSERT_TRUE(brontavale::storage::save_settings(data, stored).has_value());
    frame();
    EXPECT_EQ(editor->sync().choice, (ThemeChoice{true, false, ThemeMode::Light, Accent::Teal}));
    EXPECT_FALSE(quorv_kit::context_theme(f.ctx).dark);

    // A new editor with the host in dark mode: dark, the accent kept.
    editor.reset();
    write_host_dark(f.ctx, true);
    frame();
    EXPECT_EQ(editor->sync().choice, (ThemeChoice{true, false, ThemeMode::Dark, Accent::Teal}));
    EXPECT_TRUE(quorv_kit::context_theme(f.ctx).dark);
    // The user's pick lasts until the host changes again; only the
    // appearance is written back.
    frame({UiAction::set_theme({true, false, ThemeMode::Light, Accent::Graphite})});
    frame();
    EXPECT_FALSE(quorv_kit::context_theme(f.ctx).dark);
    write_host_dark(f.ctx, false);
    frame();
    write_host_dark(f.ctx, true);
    frame();
    EXPECT_EQ(editor->sync().choice, (ThemeChoice{true, false, ThemeMode::Dark, Accent::Graphite}));
    const auto saved = brontavale::storage::load_settings(data);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->appearance.appearance, "light");
    EXPECT_EQ(saved->appearance.accent, "graphite");
    EXPECT_EQ(saved->audio.sample_rate, 96000u);  // the program's settings kept
}

TEST_F(EditorFrame, AnUnreadableSettingsFileStaysAsItIs) {
    // A settings "file" that cannot be read: the pick is not written over it.
    fs::create_directory(data / "settings.json");
    std::ofstream(data / "settings.json" / "keep") << "x";
    frame({UiAction::set_theme({true, false, ThemeMode::Light, Accent::Blue})});
    EXPECT_EQ(editor->sync().choice->mode, ThemeMode::Light);  // applied in the open editor
    EXPECT_TRUE(fs::is_directory(data / "settings.json"));
    EXPECT_TRUE(fs::exists(data / "settings.json" / "keep"));
}

TEST_F(EditorFrame, HostLanguageLocksAndTranslatesOnlyTheHostedCaption) {
    write_host_language(f.ctx, 1);
    frame();
    EXPECT_EQ(editor->caption(), HOSTED_CAPTION_ZH);
    EXPECT_EQ(shown_title, HOST_PROJECT_TITLE_ZH);
    write_host_language(f.ctx, 0);
    frame();
    EXPECT_EQ(editor->caption(), HOSTED_CAPTION);
    frame({UiAction::of(UiActionKind::SwapCompareSlots)});
    write_host_language(f.ctx, 5);
    frame();
    EXPECT_EQ(editor->caption(), "Comparing Slot B");
}

TEST_F(EditorFrame, VoiceBank) {
    write_voice("Round Sub", -3.0f);
    write_voice("Spare", -9.0f);
    open();
    EXPECT_EQ(editor->bank().voices, (std::vector<std::string>{"Round Sub", "Spare"}));

    // Deleted behind the editor's back: not found, and the list follows.
    fs::remove(brontavale::storage::voice_file_path(data, "Spare"));
    EXPECT_TRUE(frame({UiAction::load_voice("Spare", bv_engine::BankKind::User)}).empty());
    EXPECT_EQ(editor->caption(), "Spare was not found in the preset folder");
    EXPECT_EQ(editor->bank().voices, (std::vector<std::string>{"Round Sub"}));

    // Save-as onto an existing voice asks first and writes nothing.
    const auto file = brontavale::storage::voice_file_path(data, "Round Sub");
    const auto written = fs::last_write_time(file);
    frame({UiAction::set_master_level(4.0f)});
    frame({UiAction::save_voice_as("  Round Sub  ")});
    EXPECT_EQ(editor->ui().pending_confirmation, PendingConfirmation::replace("Round Sub"));
    EXPECT_EQ(fs::last_write_time(file), written);
    EXPECT_EQ(brontavale::storage::read_voice_file(file)->to_rack()->master_level_db, -3.0f);
    frame({UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(brontavale::storage::read_voice_file(file)->to_rack()->master_level_db, 4.0f);
    EXPECT_EQ(editor->caption(), "Saved Round Sub");
    frame({UiAction::save_voice_as("   ")});
    EXPECT_EQ(editor->caption(), "Give this voice a name before saving");

    // Deleting the current voice keeps the rack; the title falls back.
    const bv_engine::RackState rack = store->rack_snapshot();
    frame({UiAction::ask_delete_voice("Round Sub")});
    frame({UiAction::of(UiActionKind::ConfirmPending)});
    EXPECT_EQ(editor->caption(), "Deleted Round Sub");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(store->rack_snapshot(), rack);
    frame();
    EXPECT_EQ(shown_title, HOST_PROJECT_TITLE);
}

// A save waiting for the bank lock the program holds runs beside the
// editor's frames: the frame that asked returns while the save waits, and
// the caption and the list follow once the lock is free.
TEST_F(EditorFrame, ASaveWaitingForTheLockLeavesTheFramesRunning) {
    open(scripted_views, FileJobMode::Worker);
    auto held = platform::lock_file(data / ".bank.lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(held.has_value());
    frame({UiAction::save_voice_as("Round Sub")});
    frame();
    EXPECT_TRUE(bank_busy(editor->bank()));
    EXPECT_TRUE(editor->needs_repaint());
    EXPECT_EQ(editor->caption(), HOSTED_CAPTION);
    EXPECT_TRUE(editor->bank().voices.empty());

    held->release();
    const test_support::HangWatch watch(brontavale::storage::BANK_LOCK_WAIT);
    while (bank_busy(editor->bank()) && watch.returned()) frame();
    EXPECT_EQ(editor->caption(), "Saved Round Sub");
    EXPECT_EQ(editor->bank().voices, std::vector<std::string>{"Round Sub"});
}

TEST_F(EditorFrame, ImportPressedTwiceOpensOneDialog) {
    // A dialog program that stays open until it is closed.
    const fs::path bin = data / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\nexec /bin/sleep 30\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    test_support::ScopedEnvironment path({{"PATH", bin.c_str()}});
    dialogs_started = 0;
    frame({UiAction::of(UiActionKind::ImportVoice)});
    frame({UiAction::of(UiActionKind::ImportVoice)});
    frame({UiAction::of(UiActionKind::ExportVoice)});
    EXPECT_EQ(dialogs_started, 1);
    EXPECT_EQ(editor->bank().job, BankJobKind::Import);
    EXPECT_TRUE(editor->needs_repaint());  // a pending dialog keeps the editor polling
}

}  // namespace

}  // namespace editor_frame_test
