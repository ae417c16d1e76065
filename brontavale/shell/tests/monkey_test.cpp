// The whole window under random input: clicks, drags, keys, typing and the
// wheel anywhere, now and then a resize, with the audio running on a private
// JACK server and the demo riff switched on and off. The program's own views
// and dispatcher run in process, so a seed replays a run exactly (the audio
// thread aside). Nothing is checked but that the program lives through it:
// the sanitizer builds turn any memory fault into a failure.
//
// BV_MONKEY_SECONDS sets the length (default 20), BV_MONKEY_SEED the seed.
#include "brontavale/shell/app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "scratch.hpp"
#include "test_support/jack_server.hpp"
#include "test_support/ui_frames.hpp"

namespace brontavale::monkey_test {
namespace {

using toolkit::Key;
using toolkit::Pos2;

// No dialog process is started from a test.
class NoDialogs : public FileDialogs {
public:
    std::expected<void, std::string> open_file_dialog(const FileDialogRequest&) override {
        return std::unexpected(std::string("no file dialogs in this test"));
    }
};

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

constexpr Key KEYS[] = {Key::ArrowDown, Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp, Key::Escape, Key::Tab,
                        Key::Backspace, Key::Enter,     Key::Space,      Key::Delete,  Key::Home,   Key::End,
                        Key::PageUp,    Key::PageDown,  Key::A,          Key::S,       Key::Z,      Key::Comma,
                        Key::Num1,      Key::Minus,     Key::F1};
const char* const TEXTS[] = {"a", "Bass ", "Тест", "ベース", "é", "/", " ", "0", "\u2014"};

struct Monkey {
    std::mt19937_64 random;
    toolkit::test::Frames& frames;
    bool dragging = false;
    toolkit::PointerButton held = toolkit::PointerButton::Primary;
    Pos2 at{600, 400};

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    Pos2 somewhere() {
        const toolkit::Rect s = frames.screen;
        return {uniform(s.left(), s.right()), uniform(s.top(), s.bottom())};
    }
    toolkit::Modifiers modifiers() {
        toolkit::Modifiers m;
        const int r = pick(10);
        if (r == 0) m = toolkit::test::ctrl_mod();
        if (r == 1) m = toolkit::test::shift_mod();
        if (r == 2) {
            m = toolkit::test::ctrl_mod();
            m.shift = true;
        }
        return m;
    }

    // The input of one frame.
    void step() {
        if (dragging) {
            // A drag goes on over a few frames, then lets go.
            at = {at.x + uniform(-40, 40), at.y + uniform(-40, 40)};
            frames.move(at);
            if (pick(6) == 0) {
                frames.pending.push_back(toolkit::event::PointerButtonEvent{at, held, false, {}});
                dragging = false;
            }
            return;
        }
        switch (pick(12)) {
            case 0:
            case 1:
            case 2: {  // a click, most often the primary button, sometimes twice
                at = somewhere();
                frames.move(at);
                const auto button = pick(8) == 0 ? toolkit::PointerButton::Secondary : toolkit::PointerButton::Primary;
                const int times = pick(5) == 0 ? 2 : 1;
                for (int i = 0; i < times; ++i) {
                    frames.pending.push_back(toolkit::event::PointerButtonEvent{at, button, true, {}});
                    frames.pending.push_back(toolkit::event::PointerButtonEvent{at, button, false, {}});
                }
                return;
            }
            case 3: {  // a press that becomes a drag
                at = somewhere();
                held = pick(10) == 0 ? toolkit::PointerButton::Secondary : toolkit::PointerButton::Primary;
                frames.move(at);
                frames.pending.push_back(toolkit::event::PointerButtonEvent{at, held, true, {}});
                dragging = true;
                return;
            }
            case 4:
            case 5: {  // keys, with or without modifiers
                const int n = 1 + pick(3);
                for (int i = 0; i < n; ++i) frames.key(KEYS[pick(std::size(KEYS))], modifiers());
                return;
            }
            case 6: frames.text(TEXTS[pick(std::size(TEXTS))]); return;
            case 7: {  // the wheel, where the pointer is
                at = somewhere();
                frames.move(at);
                const auto unit = pick(3) == 0 ? toolkit::MouseWheelUnit::Line : toolkit::MouseWheelUnit::Point;
                frames.pending.push_back(toolkit::event::MouseWheel{{uniform(-30, 30), uniform(-200, 200)}, unit, {}});
                return;
            }
            case 8: at = somewhere(); frames.move(at); return;
            case 9:
                if (pick(40) == 0) {  // a new window size, the minimum among them
                    const float w = pick(3) == 0 ? 940.0f : uniform(940, 1700);
                    const float h = pick(3) == 0 ? 620.0f : uniform(620, 1100);
                    frames.screen = toolkit::Rect::from_min_size({0, 0}, {w, h});
                }
                return;
            case 10:
                if (pick(20) == 0) frames.pending.push_back(toolkit::event::PointerGone{});
                return;
            default: return;  // a frame without input
        }
    }
};

TEST(Monkey, TheWindowLivesThroughRandomInputWithAudioRunning) {
    const std::uint64_t seconds = env_number("BV_MONKEY_SECONDS", 20);
    const std::uint64_t seed = env_number("BV_MONKEY_SEED", 89);
    test_support::JackServer jack;
    const std::string jack_error = jack.start();
    ASSERT_TRUE(jack_error.empty()) << jack_error;
    auto backend = test_support::connect_jack_backend(jack);
    ASSERT_TRUE(backend.has_value()) << backend.error();

    bv_test::ScratchDir dir;
    bool toggle_demo = false;
    AppEnvironment env;
    env.data_dir = dir.path();
    env.audio_backend = *backend;
    env.dialogs = std::make_unique<NoDialogs>();
    env.draw = [&](const toolkit::Context& ctx, const ShellView& view, ViewState& state, ActionList actions) {
        ActionList out = draw_shell(ctx, view, state, std::move(actions));
        if (toggle_demo) push_action(out, UiAction::of(UiActionKind::ToggleDemoRiff));
        return out;
    };
    toolkit::test::Frames frames;
    frames.screen = toolkit::Rect::from_min_size({0, 0}, {1180, 760});
    auto app = Application::create(frames.ctx, std::move(env));
    ASSERT_TRUE(app->audio().has_session()) << app->status_text();

    Monkey monkey{std::mt19937_64(seed), frames};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint64_t frame_count = 0;
    while (std::chrono::steady_clock::now() < until) {
        monkey.step();
        toggle_demo = monkey.pick(90) == 0;
        // Never a close request: a quit prompt answered at random may close,
        // which in process only stops nothing.
        frames.frame([&](const toolkit::Context& ctx) {
            if (ctx.current_pass_index() == 0) app->frame_logic(ctx);
            app->draw_frame(ctx);
        });
        frames.ctx.recycle_primitives(std::move(frames.last.primitives));
        ++frame_count;
    }
    std::printf("monkey: seed %llu, %llu s, %llu frames, audio %s\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seconds), static_cast<unsigned long long>(frame_count),
                app->audio().has_session() ? "running" : "stopped");
    EXPECT_GT(frame_count, 0u);
    app.reset();
}

}  // namespace
}  // namespace brontavale::monkey_test
