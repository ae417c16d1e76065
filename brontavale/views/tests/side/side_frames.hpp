#pragma once
// The side panel alone in a column of the window, for the browser's and the
// rail's tests: the voice index, rack and view state a test shapes, the
// actions of the last frame and the texts it painted.
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../chrome/shell_frames.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/side.hpp"
#include "quorv_kit/fonts.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/accessibility.hpp"

namespace brontavale {
// Failures show an action's kind and payload rather than its bytes.
inline void PrintTo(const UiAction& a, std::ostream* os) {
    *os << "action " << int(a.kind());
    std::visit(
        [os]<class P>(const P& p) {
            if constexpr (requires { p.module; }) *os << " module " << int(p.module);
            if constexpr (requires { { p.name } -> std::convertible_to<std::string_view>; }) *os << " \"" << p.name << '"';
        },
        a.payload);
}
}  // namespace brontavale

namespace brontavale::side_test {

struct SidePanel {
    toolkit::test::Frames f;
    std::vector<VoiceListEntry> index;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    bv_engine::StoredAudio draft;
    ShellView view;
    ViewState state;
    ActionList actions;
    toolkit::Rect column;
    std::vector<std::pair<std::string, toolkit::Rect>> texts;
    std::vector<toolkit::shape::RectShape> rects;

    explicit SidePanel(const std::vector<std::string>& user_voices = {}, float width = 232.0f, float height = 3000.0f)
        : index(build_voice_index(user_voices)) {
        f.screen = toolkit::Rect::from_min_size({0, 0}, {width + 40.0f, height});
        column = toolkit::Rect::from_min_size({0, 0}, {width, height});
        toolkit::enable_accessibility(f.ctx, true);
        (void)quorv_kit::register_kit_fonts(f.ctx);  // texts measured as the program measures them
        view.bank_listing = index;
        view.rack = &rack;
        view.audio_draft = &draft;
    }
    // One frame; the actions it queued.
    const ActionList& frame() {
        actions = {};
        f.frame([&](const toolkit::Context& ctx) {
            if (ctx.frame_nr() == 0) install_app_theme(ctx, ThemeChoice{});
            apply_app_theme(ctx, ThemeChoice{});
            state.text_field_focused = false;  // as the layout clears it
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui panel = root.new_child(toolkit::UiBuilder{}.with_max_rect(column));
            side_panel(panel, view, state, actions);
            texts = test::painted_texts(ctx);
            rects = ctx.read([](const toolkit::ContextState& s) {
                std::vector<toolkit::shape::RectShape> out;
                for (const auto& layer : s.graphics.layers) {
                    for (const auto& clipped : layer.list.shapes) {
                        if (const auto* r = std::get_if<toolkit::shape::RectShape>(&clipped.shape)) out.push_back(*r);
                    }
                }
                return out;
            });
        });
        return actions;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    bool painted(std::string_view text) const {
        for (const auto& [t, r] : texts) {
            if (t == text) return true;
        }
        return false;
    }
    std::vector<std::string> painted_starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& [t, r] : texts) {
            if (t.starts_with(prefix)) out.push_back(t);
        }
        return out;
    }
    toolkit::Rect at(toolkit::Id id) const {
        const auto w = f.ctx.previous_widget(id);
        return w ? w->rect : toolkit::Rect::nothing();
    }
    // A click long after the last one, so that no two count as a double click.
    const ActionList& click(toolkit::Id id) {
        f.time += 1.0;
        f.click(at(id).center());
        return frame();
    }
    const ActionList& double_click(toolkit::Id id) {
        click(id);
        f.click(at(id).center());
        return frame();
    }
};

}  // namespace brontavale::side_test
