// A row of controls of different kinds and sizes shares one centre line: the
// widgets' rectangles and their labels are centred on the row, and labels of
// one size sit on one baseline, where top alignment stepped them down by size.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "kit_gallery.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/toggle.hpp"
#include "test_support/layout_probe.hpp"
#include "test_support/ui_frames.hpp"

namespace centred_row_test {

using namespace toolkit;
namespace qk = quorv_kit;

// Draws one row of mixed controls, then checks it twice: by the widgets' rectangles and by the
// text shapes that were painted. The draw callback refills row_rect and labels on each frame, so
// the checks see the last frame only.
TEST(CentredRow, ControlsOfEverySizeShareOneCentreLineAndBaseline) {
    constexpr float HEIGHT = 40.0f;
    test::Frames f;
    enable_accessibility(f.ctx, true);
    bool on = true;
    Rect row_rect;
    struct Label {
        float size, baseline, centre;
    };
    std::vector<Label> labels;
    const auto draw = [&](const Context& ctx) {
        qk::Theme theme = qk::light_theme();
        theme.reduced_motion = true;
        qk::install_theme(theme, ctx);
        Ui root = Ui::root(ctx);
        Ui ui = root.child_ui(Rect::from_min_max({10, 10}, {1190, 590}), Layout::top_down());
        kit_gallery::centred_row(ui, HEIGHT, [&](Ui& row) {
            row.set_item_spacing({6.0f, 0.0f});
            row_rect = row.max_rect();
            for (const qk::ControlSize size : {qk::ControlSize::Small, qk::ControlSize::Medium, qk::ControlSize::Large}) {
                qk::KitButton b;
                b.label = "Save";
                b.size = size;
                qk::kit_button(row, b);
            }
            for (const qk::HoverButtonSize size : {qk::HoverButtonSize::Small, qk::HoverButtonSize::Large}) {
                qk::HoverButton h;
                h.label = "Close";
                h.size = size;
                qk::hover_button(row, h);
            }
            for (const qk::ControlSize size : {qk::ControlSize::Small, qk::ControlSize::Large}) {
                qk::toggle_switch(row, {"Snap", on, size});
                qk::Chip chip;
                chip.label = "Reverb";
                chip.size = size;
                qk::removable_chip(row, chip);
            }
        });
        // Text shapes are copied out during the read, and the fonts are asked only after it has
        // returned, so the two context accesses are not nested.
        std::vector<shape::TextShape> texts;
        ctx.read([&](const ContextState& s) {
            for (const auto& layer : s.graphics.layers) {
                for (const auto& clipped : layer.list.shapes) {
                    if (const auto* t = std::get_if<shape::TextShape>(&clipped.shape)) texts.push_back(*t);
                }
            }
        });
        // Without this, labels from earlier frames, the first of them drawn before the fonts were
        // loaded, would mix with the current ones.
        labels.clear();
        for (const shape::TextShape& t : texts) {
            // The baseline lies one ascent below the text's top edge. With a top of 20, an ascent
            // of 12 and a height of 16, the baseline is 32 and the centre 28.
            const float ascent = ctx.fonts([&](Fonts& fonts) { return fonts.metrics(t.galley->font).ascent; });
            labels.push_back({t.galley->font.size, t.pos.y + ascent, t.pos.y + 0.5f * t.galley->rect.height()});
        }
    };
    // The first frame runs before load_fonts and two follow it, so the measured layout uses the
    // loaded fonts.
    f.frame(draw);
    ASSERT_TRUE(kit_gallery::load_fonts(f.ctx));
    f.frame(draw);
    f.frame(draw);

    const std::vector<test_support::Placed> placed = test_support::placed_widgets(f.ctx, {Role::Button, Role::CheckBox});
    // Three button sizes, two hover button sizes, and a toggle and a chip at each of two sizes: 3
    // + 2 + 2 * 2 = 9.
    ASSERT_GE(placed.size(), 9u) << "three buttons, two hover buttons, two toggles, two chips";
    EXPECT_TRUE(test_support::none_overlap(placed));
    for (const test_support::Placed& p : placed) {
        EXPECT_NEAR(p.rect.center().y, row_rect.center().y, 0.5f) << p.name << " " << p.rect.height();
    }
    // Every label is centred on the row's line; labels of one size share a
    // baseline (sizes differ by their fonts' whole-pixel ascents).
    ASSERT_GE(labels.size(), 7u) << "the labels of the buttons, toggles and chips";
    std::map<float, std::pair<float, float>> baselines;  // lowest and highest, by font size
    for (const Label& l : labels) {
        EXPECT_NEAR(l.centre, row_rect.center().y, 1.0f) << "a label at " << l.size << " points";
        // The first label of a size inserts its baseline as both ends; later ones widen the range.
        // Baselines of 30, 30.5 and 29.8 leave 29.8 to 30.5, a spread of 0.7 that passes the limit
        // of 1.
        auto [it, first] = baselines.try_emplace(l.size, l.baseline, l.baseline);
        it->second = {std::min(it->second.first, l.baseline), std::max(it->second.second, l.baseline)};
    }
    for (const auto& [size, range] : baselines) {
        EXPECT_LE(range.second - range.first, 1.0f) << "baselines at " << size << " points from " << range.first << " to " << range.second;
    }
}

}  // namespace centred_row_test
