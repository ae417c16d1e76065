// The application object through scripted frames: no window, no audio
// system, the voice bank of a scratch data folder, and views the test writes.
#include "brontavale/shell/app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "brontavale/audio/audio_status.hpp"
#include "brontavale/storage/settings.hpp"
#include "platform/priority.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "quorv_kit/cjk_font.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "brontavale/views/side.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "scratch.hpp"
#include "brontavale/shell/ui_state.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/ui_frames.hpp"

namespace brontavale::app_test {
namespace {

using namespace std::chrono_literals;
namespace vc = toolkit::viewport_command;

// What the test's views do in a pass: queue actions, change the view
// state, ask for the pass to be redone.
using Script = std::function<void(const toolkit::Context&, ViewState&, ActionList&)>;

struct Rig {
    bv_test::ScratchDir dir;
    toolkit::test::Frames frames;
    Script script;
    std::vector<int> passes;  // pass index of every drawing
    std::unique_ptr<Application> app;

    Rig() { start(); }
    explicit Rig(std::function<void(AppEnvironment&)> setup) : setup_env(std::move(setup)) { start(); }
    std::function<void(AppEnvironment&)> setup_env;

    void start() {
        AppEnvironment env;
        env.data_dir = dir.path();
        env.draw = [this](const toolkit::Context& ctx, const ShellView&, ViewState& view, ActionList actions) {
            passes.push_back(ctx.current_pass_index());
            if (script) script(ctx, view, actions);
            return actions;
        };
        if (setup_env) setup_env(env);  // may draw views of its own
        app = Application::create(frames.ctx, std::move(env));
    }

    // One frame as the program's shell runs it.
    const toolkit::FullOutput& frame(Script pass_script = {}) {
        script = std::move(pass_script);
        passes.clear();
        const toolkit::FullOutput& out = frames.frame([this](const toolkit::Context& ctx) {
            if (ctx.current_pass_index() == 0) app->frame_logic(ctx);
            app->draw_frame(ctx);
        });
        script = {};
        return out;
    }

    const std::vector<toolkit::ViewportCommand>& commands() const { return frames.last.platform_output.viewport_commands; }
    bool sent(const toolkit::ViewportCommand& command) const {
        return std::find(commands().begin(), commands().end(), command) != commands().end();
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& c : commands()) {
            if (const auto* t = std::get_if<vc::Title>(&c)) out.push_back(t->title);
        }
        return out;
    }
};

// Queues `action` in the first pass and asks for that pass to be redone.
Script in_discarded_pass(UiAction action) {
    return [action](const toolkit::Context& ctx, ViewState&, ActionList& actions) {
        if (ctx.current_pass_index() != 0) return;
        push_action(actions, action);
        ctx.request_discard("test");
    };
}

Script queue(std::vector<UiAction> list) {
    return [list](const toolkit::Context&, ViewState&, ActionList& actions) {
        for (const UiAction& a : list) push_action(actions, a);
    };
}

// Loads at once over a clean voice; over edits it confirms the prompt.
Script load_factory_voice(const std::string& name) {
    return queue({UiAction::load_voice(name, bv_engine::BankKind::Factory), UiAction::of(UiActionKind::ConfirmPending)});
}

// An edit of the voice a start loaded, so that leaving it asks.
Script edit_voice(float master_db = -3.0f) { return queue({UiAction::set_master_level(master_db)}); }

// The program's steady frame over the default rack, as the shell runs it:
// logic, the real views, the action pass and tessellation. Once the first
// frames have filled the kept storage, a frame that changes nothing takes
// nothing from the heap, and still draws the same triangles.
TEST(Application, ARepeatedFrameOfTheDefaultRackAllocatesNothing) {
    bv_test::ScratchDir dir;
    (void)quorv_kit::cjk_font_data();  // the fonts of a program whose CJK search has ended
    toolkit::test::Frames f;
    f.screen = toolkit::Rect::from_min_size({0, 0}, {1180, 760});
    AppEnvironment env;
    env.data_dir = dir.path();
    const std::unique_ptr<Application> app = Application::create(f.ctx, std::move(env));
    std::size_t vertices = 0;
    const auto frame = [&] {
        vertices = f.recycled_frame([&](const toolkit::Context& c) {
            if (c.current_pass_index() == 0) app->frame_logic(c);
            app->draw_frame(c);
        });
    };
    for (int i = 0; i < 10; ++i) frame();
    const std::size_t drawn = vertices;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(test_support::allocations_in(frame), 0u) << "frame " << i;
        EXPECT_EQ(vertices, drawn);
    }
    EXPECT_GT(drawn, 0u);
}

TEST(Application, AFreshStartShowsTheVoiceItLoadedClean) {
    Rig rig;
    const std::string first(bv_engine::factory_voice_names().front());
    const VoiceSession& session = rig.app->state().voice_session;
    EXPECT_EQ(session.voice_name, first);
    EXPECT_EQ(session.origin, VoiceOrigin::FactoryVoice);
    EXPECT_EQ(session.current, bv_engine::RackState::default_rack());
    EXPECT_FALSE(session_would_lose_edits(session));
    rig.frame();
    EXPECT_EQ(rig.titles(), std::vector<std::string>{first + " \u2014 Brontavale"});
    // Another voice loads without a prompt: there was nothing to lose.
    rig.frame(queue({UiAction::load_voice(std::string(bv_engine::factory_voice_names()[3]), bv_engine::BankKind::Factory)}));
    EXPECT_EQ(rig.app->state().view.pending_confirmation.kind, ConfirmationKind::None);
    EXPECT_EQ(session.voice_name, bv_engine::factory_voice_names()[3]);
}

// After each way of saving, the voice saved is what the session holds: no
// mark, and loading another voice does not ask about edits.
TEST(Application, ASavedVoiceStaysSaved) {
    const std::string other(bv_engine::factory_voice_names()[2]);
    enum class Way { SaveAs, Overwrite, FromSlotB, SaveInPlace };
    for (const Way way : {Way::SaveAs, Way::Overwrite, Way::FromSlotB, Way::SaveInPlace}) {
        const bool in_bank = way == Way::Overwrite || way == Way::SaveInPlace;
        Rig rig([&](AppEnvironment& env) {
            if (in_bank) {
                EXPECT_TRUE(brontavale::storage::bank_save(env.data_dir, "Test Two", bv_engine::RackState::default_rack()));
            }
        });
        const auto& app = rig.app->state();
        if (way == Way::SaveInPlace) rig.frame(queue({UiAction::load_voice("Test Two", bv_engine::BankKind::User)}));
        if (way == Way::FromSlotB) rig.frame(queue({UiAction::of(UiActionKind::SwapCompareSlots)}));
        rig.frame(edit_voice(-6.0f));
        ASSERT_TRUE(session_is_dirty(app.voice_session));
        switch (way) {
            case Way::SaveAs:
            case Way::FromSlotB: rig.frame(queue({UiAction::save_voice_as("Test Two")})); break;
            case Way::Overwrite:
                rig.frame(queue({UiAction::save_voice_as("Test Two")}));
                ASSERT_EQ(app.view.pending_confirmation, PendingConfirmation::replace("Test Two"));
                rig.frame(queue({UiAction::of(UiActionKind::ConfirmPending)}));
                break;
            case Way::SaveInPlace: rig.frame(queue({UiAction::of(UiActionKind::SaveVoice)})); break;
        }
        // The bank is written off the UI thread; its outcome lands in a later frame.
        std::vector<std::string> sent;
        for (int i = 0; i < 400 && (app.voice_session.origin != VoiceOrigin::UserVoice ||
                                    session_is_dirty(app.voice_session) || sent.empty());
             ++i) {
            std::this_thread::sleep_for(5ms);
            rig.frame();
            for (std::string& t : rig.titles()) sent.push_back(std::move(t));
        }
        rig.frame();
        for (std::string& t : rig.titles()) sent.push_back(std::move(t));
        const int w = static_cast<int>(way);
        EXPECT_EQ(app.voice_session.voice_name, "Test Two") << w;
        EXPECT_FALSE(session_is_dirty(app.voice_session)) << w;
        ASSERT_FALSE(sent.empty()) << w;
        EXPECT_EQ(sent.back(), "Test Two \u2014 Brontavale") << w;
        rig.frame(queue({UiAction::load_voice(other, bv_engine::BankKind::Factory)}));
        EXPECT_EQ(app.view.pending_confirmation.kind, ConfirmationKind::None) << w;
        EXPECT_EQ(app.voice_session.voice_name, other) << w;
    }
}

// The modules rail drawn by the program's own view, its clicks applied by
// the dispatcher between frames as in the window.
TEST(Application, ADoubleClickOnAModuleOutsideTheChainInsertsItSwitchedOn) {
    Rig rig([](AppEnvironment& env) {
        env.draw = [](const toolkit::Context& ctx, const ShellView& view, ViewState& state, ActionList actions) {
            state.side_panel_tab = SIDE_TAB_MODULES;
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui panel = root.new_child(toolkit::UiBuilder{}.with_max_rect(
                toolkit::Rect::from_min_size({0, 0}, {232, 1000})));
            side_panel(panel, view, state, actions);
            return actions;
        };
    });
    rig.frames.screen = toolkit::Rect::from_min_size({0, 0}, {800, 1000});
    rig.frame();
    rig.frame();
    const auto& rack = rig.app->state().voice_session.current;
    const auto in_chain = [&](bv_engine::ModuleKind k) {
        const auto chain = rack.chain.entries();
        return std::find(chain.begin(), chain.end(), k) != chain.end();
    };
    const auto tile = [&](bv_engine::ModuleKind k) {
        const auto w = rig.frames.ctx.previous_widget(module_tile_id(k));
        return w ? w->rect.center() : toolkit::Pos2{-1, -1};
    };
    const auto double_click = [&](bv_engine::ModuleKind k) {
        rig.frames.time += 1.0;  // far from any earlier click
        rig.frames.click(tile(k));
        rig.frame();
        rig.frames.click(tile(k));
        rig.frame();
        rig.frame();
    };
    const auto outsider = bv_engine::ModuleKind(12);
    ASSERT_FALSE(in_chain(outsider));
    ASSERT_GE(tile(outsider).x, 0.0f);
    double_click(outsider);
    EXPECT_TRUE(in_chain(outsider));
    EXPECT_TRUE(rack.modules[bv_engine::kind_index(outsider)].enabled) << "inserted, and not bypassed by the second click";

    // A double click on it now that it is chained switches it off, and on again.
    double_click(outsider);
    EXPECT_FALSE(rack.modules[bv_engine::kind_index(outsider)].enabled);
    double_click(outsider);
    EXPECT_TRUE(rack.modules[bv_engine::kind_index(outsider)].enabled);
}

TEST(Application, ACloseWithUnsavedEditsIsCancelledEvenFromADiscardedPass) {
    Rig rig;
    rig.frame(edit_voice());
    ASSERT_TRUE(session_would_lose_edits(rig.app->state().voice_session));
    rig.frames.viewport.close_requested = true;
    rig.frame([](const toolkit::Context& ctx, ViewState&, ActionList&) {
        if (ctx.current_pass_index() == 0) ctx.request_discard("sizing");
    });
    EXPECT_EQ(rig.passes, (std::vector<int>{0, 1}));
    EXPECT_TRUE(rig.sent(vc::CancelClose{}));
    EXPECT_FALSE(rig.sent(vc::Close{}));
    EXPECT_EQ(rig.app->state().view.pending_confirmation, PendingConfirmation::quit(false));

    // Asked again while the prompt shows: still cancelled, nothing else changes.
    rig.frame();
    EXPECT_TRUE(rig.sent(vc::CancelClose{}));
    EXPECT_EQ(rig.app->state().view.pending_confirmation, PendingConfirmation::quit(false));

    // Quitting without saving closes at the end of that frame's action pass.
    rig.frames.viewport.close_requested = false;
    rig.frame(queue({UiAction::of(UiActionKind::QuitWithoutSaving)}));
    EXPECT_TRUE(rig.sent(vc::Close{}));
}

TEST(Application, AStopRequestClosesWithoutAskingAndWritesTheSettings) {
    std::atomic<bool> stop{false};
    Rig rig([&](AppEnvironment& env) { env.stop_requested = &stop; });
    rig.frame(edit_voice());
    ASSERT_TRUE(session_would_lose_edits(rig.app->state().voice_session));
    ASSERT_FALSE(rig.sent(vc::Close{}));
    ASSERT_FALSE(std::filesystem::exists(rig.dir.path() / "settings.json"));

    stop = true;
    rig.frames.viewport.close_requested = true;  // a close at the same time changes nothing
    rig.frame();
    EXPECT_TRUE(rig.sent(vc::Close{}));
    EXPECT_FALSE(rig.sent(vc::CancelClose{}));
    EXPECT_EQ(rig.app->state().view.pending_confirmation.kind, ConfirmationKind::None);
    rig.app.reset();
    EXPECT_TRUE(brontavale::storage::load_settings(rig.dir.path()).has_value());
}

TEST(Application, WithoutAQuitPromptACloseIsNeverHeldBack) {
    Rig rig([](AppEnvironment& env) { env.close_prompt = false; });
    rig.frame(edit_voice());
    ASSERT_TRUE(session_would_lose_edits(rig.app->state().voice_session));
    rig.frames.viewport.close_requested = true;
    rig.frame();
    EXPECT_FALSE(rig.sent(vc::CancelClose{}));
    EXPECT_EQ(rig.app->state().view.pending_confirmation.kind, ConfirmationKind::None);
}

TEST(Application, AVoiceLoadedAndUnchangedClosesAtOnce) {
    Rig rig;
    const std::string name(bv_engine::factory_voice_names().front());
    rig.frame(load_factory_voice(name));
    ASSERT_EQ(rig.app->state().voice_session.voice_name, name);
    rig.frames.viewport.close_requested = true;
    rig.frame();
    EXPECT_FALSE(rig.sent(vc::CancelClose{}));
    EXPECT_EQ(rig.app->state().view.pending_confirmation.kind, ConfirmationKind::None);
}

TEST(Application, ActionsOfADiscardedPassApplyOnce) {
    Rig rig;
    // Queued in the discarded pass only: applied after the redone pass.
    rig.frame(in_discarded_pass(UiAction::set_tuner_open(true)));
    EXPECT_EQ(rig.passes, (std::vector<int>{0, 1}));
    EXPECT_TRUE(rig.app->state().view.tuner_open);

    // Queued in both passes: one toggle, not two.
    rig.frame([](const toolkit::Context& ctx, ViewState&, ActionList& actions) {
        push_action(actions, UiAction::of(UiActionKind::ToggleBypass));
        if (ctx.current_pass_index() == 0) ctx.request_discard("again");
    });
    EXPECT_TRUE(rig.app->state().bypass_all);
    EXPECT_EQ(rig.app->audio().engine_flags().bypass->load(), true);

    // The view state a discarded pass changed is where the redone pass starts.
    std::vector<std::string> drafts;
    rig.frame([&](const toolkit::Context& ctx, ViewState& view, ActionList&) {
        drafts.push_back(view.voice_filter);
        if (ctx.current_pass_index() == 0) {
            view.voice_filter = "sub";
            ctx.request_discard("typed");
        }
    });
    EXPECT_EQ(drafts, (std::vector<std::string>{"", "sub"}));
    EXPECT_EQ(rig.app->state().view.voice_filter, "sub");
}

TEST(Application, TheTitleIsSentOnceThenOnChange) {
    Rig rig;
    rig.frame();
    const std::string first(bv_engine::factory_voice_names().front());
    EXPECT_EQ(rig.titles(), std::vector<std::string>{first + " \u2014 Brontavale"});
    rig.frame();
    EXPECT_TRUE(rig.titles().empty());

    const std::string name(bv_engine::factory_voice_names()[1]);
    rig.frame(load_factory_voice(name));
    rig.frame();
    EXPECT_EQ(rig.titles(), std::vector<std::string>{name + " \u2014 Brontavale"});

    // The first edit marks it, in the next frame's logic; a pass that is
    // redone does not lose the title it sent.
    rig.frame(queue({UiAction::set_master_level(-3.0f)}));
    rig.frame([](const toolkit::Context& ctx, ViewState&, ActionList&) {
        if (ctx.current_pass_index() == 0) ctx.request_discard("sizing");
    });
    EXPECT_EQ(rig.titles(), std::vector<std::string>{"\u2022 " + name + " \u2014 Brontavale"});
    rig.frame(queue({UiAction::set_master_level(-4.0f)}));
    rig.frame();
    EXPECT_TRUE(rig.titles().empty());
}

TEST(Application, OnlyAFrameWithActionsAsksForAnother) {
    Rig rig;
    rig.frame();
    EXPECT_TRUE(std::isinf(rig.frames.last.repaint_delay));
    rig.frame(queue({UiAction::set_about_open(true)}));
    EXPECT_EQ(rig.frames.last.repaint_delay, 0.0);
}

TEST(Application, TheNewestSettingsAreOnDiskAfterExit) {
    Rig rig;
    ThemeChoice light;
    light.mode = ThemeMode::Light;
    ThemeChoice graphite = light;
    graphite.accent = Accent::Graphite;
    rig.frame(queue({UiAction::set_theme(light)}));
    rig.frame(queue({UiAction::set_theme(graphite)}));
    rig.app.reset();
    const auto stored = brontavale::storage::load_settings(rig.dir.path());
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    EXPECT_EQ(stored->appearance.appearance, "light");
    EXPECT_EQ(stored->appearance.accent, "graphite");
}

TEST(Application, TheApplicationColoursOutlastTheFirstFrame) {
    Rig rig;  // a fresh installation: dark with the amber accent
    const auto installed = [&] {
        const auto record = quorv_kit::read_installed_theme(rig.frames.ctx);
        EXPECT_TRUE(record.has_value());
        return record ? record->theme : quorv_kit::Theme{};
    };
    EXPECT_EQ(installed().background, toolkit::Color32::from_rgb(0x0c, 0x0f, 0x14));  // from creation
    rig.frame();
    rig.frame();
    const quorv_kit::Theme second = installed();
    EXPECT_EQ(second.background, toolkit::Color32::from_rgb(0x0c, 0x0f, 0x14));
    EXPECT_EQ(second.accent, toolkit::Color32::from_rgb(0xc2, 0x58, 0x0c));
    EXPECT_EQ(second.accent_strong, toolkit::Color32::from_rgb(0xfb, 0xbf, 0x24));

    // A new choice takes effect in the frame after its action, overrides and all.
    ThemeChoice light;
    light.mode = ThemeMode::Light;
    light.accent = Accent::Teal;
    rig.frame(queue({UiAction::set_theme(light)}));
    rig.frame();
    const quorv_kit::Theme teal = installed();
    EXPECT_FALSE(teal.dark);
    EXPECT_EQ(teal.background, toolkit::Color32::from_rgb(0xf5, 0xf6, 0xf9));
    EXPECT_EQ(teal.accent, quorv_kit::theme_with_accent(quorv_kit::light_theme(), Accent::Teal).accent);
}

TEST(Application, TheAudioDraftHasOneOwner) {
    Rig rig;
    rig.frame(queue({UiAction::set_buffer_frames(512)}));
    EXPECT_EQ(rig.app->audio().audio_draft().buffer_frames, 512u);
    rig.frame(queue({UiAction::set_buffer_frames(100)}));  // not a size the devices take
    EXPECT_EQ(rig.app->audio().audio_draft().buffer_frames, 256u);
}

TEST(Application, StartsWithoutAudioAndSaysSo) {
    Rig rig;
    EXPECT_EQ(rig.app->status_text(), STARTING_AUDIO_TEXT);
    EXPECT_FALSE(rig.app->audio().has_session());
    EXPECT_TRUE(rig.app->audio().audio_started());
    rig.frame();
    ASSERT_TRUE(rig.app->state().notice.has_value());
    EXPECT_EQ(rig.app->state().notice->kind, NoticeKind::Error);
    EXPECT_EQ(rig.app->status_text(), rig.app->state().notice->text);
    EXPECT_TRUE(rig.app->audio().routing_text().ends_with("idle")) << rig.app->audio().routing_text();
}

TEST(Application, StartUpReadsTheSettingsAndTheirLastVoice) {
    const std::string name(bv_engine::factory_voice_names()[1]);
    const struct {
        const char* what;
        std::string file;
        std::string voice;
        const char* warning_start;
    } cases[] = {
        {"a factory voice", R"({"schemaVersion": 1, "audio": {"sampleRate": 44100, "bufferFrames": 128},
                              "lastPreset": {"name": ")" + name + R"(", "bank": "factory"}})",
         name, nullptr},
        {"a bare name", R"({"schemaVersion": 1, "audio": {"sampleRate": 44100, "bufferFrames": 128},
                          "lastPreset": ")" + name + R"("})",
         name, nullptr},
        {"a voice not in the bank", R"({"schemaVersion": 1, "audio": {"sampleRate": 44100, "bufferFrames": 128},
                                      "lastPreset": {"name": "Gone", "bank": "user"}})",
         "Studio DI", nullptr},
        {"unparsable", "{", "Studio DI", "Settings could not be read"},
    };
    for (const auto& c : cases) {
        bv_test::ScratchDir dir;
        bv_test::write_text(dir / "settings.json", c.file);
        AppEnvironment env;
        env.data_dir = dir.path();
        toolkit::Context ctx;
        const auto app = Application::create(ctx, std::move(env));
        EXPECT_EQ(app->state().voice_session.voice_name, c.voice) << c.what;
        if (c.warning_start) {
            ASSERT_TRUE(app->startup_warning().has_value()) << c.what;
            EXPECT_TRUE(app->startup_warning()->kept_aside) << c.what;
            EXPECT_TRUE(std::filesystem::exists(dir / "settings.rejected.json")) << c.what;
        } else {
            EXPECT_EQ(app->audio().audio_draft().sample_rate, 44100u) << c.what;
            EXPECT_EQ(app->audio().audio_draft().buffer_frames, 128u) << c.what;
        }
    }
}

// The warning about settings that could not be read is not a notice that
// the audio's failure replaces: it leads the status line, and stays until
// the window has been in front for a while (for good when nothing of the
// run can be saved).
TEST(Application, TheSettingsWarningStaysUntilSeen) {
    for (const bool movable : {true, false}) {
        std::optional<StartupWarning> shown;
        std::string status;
        Rig rig([&](AppEnvironment& env) {
            bv_test::write_text(env.data_dir / "settings.json", "{");
            // A folder in the way of the move keeps the bad file where it is.
            if (!movable) std::filesystem::create_directories(env.data_dir / "settings.rejected.json" / "x");
            env.draw = [&](const toolkit::Context&, const ShellView& view, ViewState&, ActionList actions) {
                shown = view.startup_warning;
                status = std::string(view.status_text);
                return actions;
            };
        });
        rig.frame();
        ASSERT_TRUE(shown.has_value()) << movable;
        EXPECT_EQ(shown->kept_aside, movable);
        EXPECT_TRUE(status.starts_with("Audio could not start") || !status.empty()) << status;
        for (int i = 0; i < 30; ++i) rig.frames.frame([&](const toolkit::Context& ctx) {
            if (ctx.current_pass_index() == 0) rig.app->frame_logic(ctx);
            rig.app->draw_frame(ctx);
        }, 0.25);
        EXPECT_TRUE(shown.has_value()) << "7.5 s in front is not yet enough";
        for (int i = 0; i < 30; ++i) rig.frames.frame([&](const toolkit::Context& ctx) {
            if (ctx.current_pass_index() == 0) rig.app->frame_logic(ctx);
            rig.app->draw_frame(ctx);
        }, 0.25);
        EXPECT_EQ(shown.has_value(), !movable) << movable;
    }
}

// The desktop's language list for the test's length.
class DesktopLanguage {
public:
    explicit DesktopLanguage(const char* language) {
        for (const char* name : NAMES) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("LANGUAGE", language, 1);
    }
    ~DesktopLanguage() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) setenv(NAMES[i], saved_[i]->c_str(), 1);
            else unsetenv(NAMES[i]);
        }
    }

private:
    static constexpr const char* NAMES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(Application, AChosenLanguageSurvivesARestart) {
    // The desktop asks for French; the user picks Japanese, which the exit's
    // save keeps in ui-state.json and the next start reads back before it
    // clears every temporary record.
    const DesktopLanguage desktop("fr_FR");
    Rig rig;
    EXPECT_EQ(quorv_kit::active_language(rig.frames.ctx), quorv_kit::Language::French);
    const toolkit::Id temporary = toolkit::Id::from_text("a widget's hover");
    quorv_kit::set_language(rig.frames.ctx, quorv_kit::Language::Japanese);
    rig.frame();
    rig.app->save_ui_state(rig.frames.ctx);
    rig.app.reset();

    rig.frames.ctx = toolkit::Context{};
    rig.frames.ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(temporary, true); });
    rig.start();
    EXPECT_EQ(quorv_kit::active_language(rig.frames.ctx), quorv_kit::Language::Japanese);
    EXPECT_EQ(quorv_kit::read_language_selection(rig.frames.ctx), "ja");
    EXPECT_FALSE(rig.frames.ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<bool>(temporary); }));
}

// A stray comma of a hand edit: the file is kept aside, the run starts from
// the defaults and says so once, and its saves never touch the kept copy.
TEST(Application, ABadStateFileIsKeptAsideAndToldOnce) {
    const DesktopLanguage desktop("de_DE");
    const std::string bad =
        R"({"schemaVersion": 1, "entries": [{"id": "b317323741ef845e", "type": "ae7602dccaffc222", "value": "de"},]})";
    Rig rig([&](AppEnvironment& env) { bv_test::write_text(env.data_dir / UI_STATE_FILE, bad); });
    EXPECT_EQ(quorv_kit::active_language(rig.frames.ctx), quorv_kit::Language::German);
    ASSERT_TRUE(rig.app->state().notice.has_value());
    EXPECT_EQ(rig.app->state().notice->kind, NoticeKind::Warning);
    EXPECT_EQ(rig.app->state().notice->text, ui_state_notice(UiStateStart::KeptAside, quorv_kit::Language::German));
    EXPECT_NE(rig.app->state().notice->text.find("ui-state.rejected.json"), std::string::npos);
    rig.frame();
    rig.app->save_ui_state(rig.frames.ctx);
    EXPECT_EQ(bv_test::read_text(rig.dir / REJECTED_UI_STATE_FILE), bad);
    EXPECT_TRUE(parse_ui_state(bv_test::read_text(rig.dir / UI_STATE_FILE)).has_value());

    // The next start reads the good file and has nothing to say.
    rig.app.reset();
    rig.setup_env = {};
    rig.frames.ctx = toolkit::Context{};
    rig.start();
    const auto& notice = rig.app->state().notice;
    EXPECT_TRUE(!notice || notice->text.find("ui-state") == std::string::npos) << notice->text;
    EXPECT_EQ(bv_test::read_text(rig.dir / REJECTED_UI_STATE_FILE), bad);
}

TEST(Application, AFailingStateSaveIsToldOnce) {
    Rig rig;
    rig.frame();
    std::filesystem::remove_all(rig.dir.path());
    bv_test::write_text(rig.dir.path(), "a file where the data folder was");
    rig.frame(queue({UiAction::of(UiActionKind::DismissNotice)}));
    rig.app->save_ui_state(rig.frames.ctx);
    ASSERT_TRUE(rig.app->state().notice.has_value());
    EXPECT_TRUE(rig.app->state().notice->text.starts_with(UI_STATE_FAILURE_PREFIX)) << rig.app->state().notice->text;
    rig.frame(queue({UiAction::of(UiActionKind::DismissNotice)}));
    rig.app->save_ui_state(rig.frames.ctx);
    EXPECT_FALSE(rig.app->state().notice.has_value());
    std::filesystem::remove(rig.dir.path());
}

// An audio thread refused every real-time way is told of once, in the status
// line, in the user's language.
TEST(Application, ARefusedRealTimePriorityIsSaidOnceInTheUsersLanguage) {
    Rig rig;
    quorv_kit::store_active_language(rig.frames.ctx, quorv_kit::Language::German);
    rig.frame();
    // No RealtimeKit helper runs in this process, so a refused SCHED_FIFO is
    // the last word.
    std::thread([] { (void)platform::promote_linux_way([](int) noexcept { return false; }); }).join();
    rig.frame();
    const std::string german(quorv_kit::catalog_lookup(quorv_studio_kit::studio_catalog(quorv_kit::Language::German),
                                                       REALTIME_REFUSED_TEXT));
    EXPECT_NE(german, REALTIME_REFUSED_TEXT);
    EXPECT_EQ(rig.app->status_text(), german);
    EXPECT_FALSE(platform::take_promotion_refusal());
}

}  // namespace
}  // namespace brontavale::app_test
