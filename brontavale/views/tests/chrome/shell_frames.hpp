#pragma once
// Scripted frames of the whole window (draw_shell) for the chrome's tests: the
// view and view state a test sets up, the actions of the last kept pass, what
// was painted, and the input helpers the gestures need.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/accessibility.hpp"

namespace brontavale::test {

using toolkit::Pos2;
using toolkit::Rect;
namespace vc = toolkit::viewport_command;

inline constexpr float BODY_TOP = TITLE_BAR_HEIGHT + DECK_HEIGHT;

inline std::vector<std::pair<std::string, Rect>> painted_texts(const toolkit::Context& ctx) {
    return ctx.read([](const toolkit::ContextState& s) {
        std::vector<std::pair<std::string, Rect>> out;
        for (const auto& layer : s.graphics.layers) {
            for (const auto& clipped : layer.list.shapes) {
                if (const auto* t = std::get_if<toolkit::shape::TextShape>(&clipped.shape)) {
                    out.emplace_back(t->galley->text, t->galley->rect.translate(t->pos.to_vec2()));
                }
            }
        }
        return out;
    });
}

struct Window {
    // A voice listing the view points into.
    std::vector<VoiceListEntry> listing;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    toolkit::test::Frames f;
    ShellView view;
    ViewState state;
    ActionList actions;  // of the last frame's kept pass
    std::optional<std::string> idle_reason;
    std::vector<std::pair<std::string, Rect>> texts;  // painted in the last kept pass
    ThemeChoice theme{};  // the window's appearance request

    explicit Window(float width = 1180.0f, float height = 760.0f) {
        f.screen = Rect::from_min_size({0, 0}, {width, height});
        toolkit::enable_accessibility(f.ctx, true);
        view.routing_text = "-60 dB out · 5.3 ms buffer · idle";
        view.status_text = "Ready";
        view.rack = &rack;
    }

    void frame() {
        if (f.ctx.frame_nr() == 0) install_app_theme(f.ctx, theme);
        view.audio_message = idle_reason;
        f.frame([&](const toolkit::Context& ctx) {
            apply_app_theme(ctx, theme);
            // A redone pass starts again from the same state, as the frame loop does.
            ViewState pass_state = state;
            ActionList pass = draw_shell(ctx, view, pass_state, ActionList{});
            if (ctx.will_discard()) return;
            state = pass_state;
            actions = std::move(pass);
            texts = painted_texts(ctx);
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    std::vector<UiActionKind> kinds() const {
        std::vector<UiActionKind> out;
        for (const UiAction& a : actions.actions) out.push_back(a.kind());
        return out;
    }
    const std::vector<toolkit::ViewportCommand>& commands() const { return f.last.platform_output.viewport_commands; }
    // The command of type T with the given value, when sent in the last frame.
    template <class T>
    bool sent(const T& c) const {
        return std::any_of(commands().begin(), commands().end(), [&](const toolkit::ViewportCommand& sent) {
            const T* same = std::get_if<T>(&sent);
            return same != nullptr && *same == c;
        });
    }
    std::optional<Rect> labelled(std::string_view label) const {
        for (const auto& [id, node] : toolkit::accessibility_output(f.ctx).nodes) {
            if (node.label == label) return node.bounds;
        }
        return std::nullopt;
    }

    // After `settle` frames, one click on the widget of that accessible
    // label; the actions that click's frame queued.
    std::vector<UiAction> click_labelled(std::string_view label, int settle = 2) {
        frames(settle);
        const auto at = labelled(label);
        EXPECT_TRUE(at.has_value()) << label;
        if (!at) return {};
        f.click(at->center());
        frame();
        return actions.actions;
    }

    // Where a text was painted in the last kept pass.
    std::optional<Rect> painted(std::string_view text) const {
        for (const auto& [t, rect] : texts) {
            if (t == text) return rect;
        }
        return std::nullopt;
    }
    // The body's split handles (8 points thick, as high as the body), left to right.
    std::vector<Rect> handles() const {
        return f.ctx.read([&](const toolkit::ContextState& s) {
            std::vector<Rect> out;
            for (const toolkit::WidgetRect& w : s.interaction.widgets_prev_pass) {
                if (w.sense.drag && w.rect.width() == 8.0f && w.rect.min.y == BODY_TOP) out.push_back(w.rect);
            }
            std::sort(out.begin(), out.end(), [](Rect a, Rect b) { return a.min.x < b.min.x; });
            return out;
        });
    }

    void double_click(Pos2 at) {
        f.click(at);
        frame();
        f.click(at);
        frame();
    }
    // Whether pressing at `at` and moving away starts the window system's move.
    bool drag_moves_window(Pos2 at) {
        f.move(at);
        frame();
        f.press(at);
        frame();
        bool started = false;
        for (int step = 1; step <= 3 && !started; ++step) {
            f.move(at + toolkit::Vec2{12.0f * float(step), 4.0f});
            frame();
            started = sent(vc::StartDrag{});
        }
        f.release(at);
        frame();
        return started;
    }

    // Press at `from`, move to `to` over a few frames, release there.
    void drag(Pos2 from, Pos2 to) {
        f.move(from);
        frame();
        f.press(from);
        frame();
        for (int step = 1; step <= 4; ++step) {
            f.move(from + (to - from) * (float(step) / 4.0f));
            frame();
        }
        f.release(to);
        frame();
        frame();
    }
};

}  // namespace brontavale::test
