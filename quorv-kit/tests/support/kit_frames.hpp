#pragma once
// Headless frames for the kit's widget tests: a ui on the whole screen under
// an installed theme, and the shapes a pass painted.

#include <cstring>
#include <variant>
#include <vector>

#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/toolkit.hpp"

namespace kit_test {

using toolkit::Shape;

// Every shape of every layer painted so far in this pass.
inline std::vector<Shape> painted(const toolkit::Context& ctx) {
    return ctx.read([](const toolkit::ContextState& s) {
        std::vector<Shape> out;
        for (const auto& layer : s.graphics.layers) {
            for (const auto& cs : layer.list.shapes) out.push_back(cs.shape);
        }
        return out;
    });
}

template <class T>
std::vector<T> only(const std::vector<Shape>& shapes) {
    std::vector<T> out;
    for (const Shape& s : shapes) {
        if (const auto* t = std::get_if<T>(&s)) out.push_back(*t);
    }
    return out;
}

// Installs `theme` (so disabled uis fade by the kit's one factor), then runs
// `draw` in a top-down ui whose room starts at (10, 10).
// The first frame loads the toolkit's own faces, so texts have widths.
template <class F>
void draw_frame(toolkit::test::Frames& f, const quorv_kit::Theme& theme, F&& draw) {
    if (f.ctx.frame_nr() == 0) (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
    f.frame([&](const toolkit::Context& ctx) {
        quorv_kit::install_theme(theme, ctx);
        toolkit::Ui root = toolkit::Ui::root(ctx);
        toolkit::Ui ui = root.child_ui(toolkit::Rect::from_min_max({10, 10}, {790, 590}), toolkit::Layout::top_down());
        draw(ui);
    });
}

// The places of the primitives of `after` whose meshes differ from the ones
// of `before` at the same places (every one when the counts differ).
inline std::vector<std::size_t> changed_primitives(const std::vector<toolkit::ClippedPrimitive>& before,
                                                   const std::vector<toolkit::ClippedPrimitive>& after) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto* x = i < before.size() ? std::get_if<toolkit::Mesh>(&before[i].primitive) : nullptr;
        const auto* y = std::get_if<toolkit::Mesh>(&after[i].primitive);
        const bool same = x != nullptr && y != nullptr && before.size() == after.size() && x->indices == y->indices &&
                          x->vertices.size() == y->vertices.size() &&
                          std::memcmp(x->vertices.data(), y->vertices.data(), x->vertices.size() * sizeof(toolkit::Vertex)) == 0;
        if (!same) out.push_back(i);
    }
    return out;
}

inline quorv_kit::Theme still(quorv_kit::Theme theme) {
    theme.reduced_motion = true;
    return theme;
}

}  // namespace kit_test
