/*
 * Checks the rows and blocks that dialogs are built from: the two kinds of footer, the title block
 * and the layer opacity. The footer tests draw a row for two frames, read the button nodes from
 * the accessibility output, and click at the bounds found there; a click is answered by the next
 * drawn frame through the result variable passed by reference. Accessibility therefore has to be
 * enabled before drawing. The last test works from measured heights and opacities instead and
 * needs no input.
 */
#include "quorv_kit/dialog_content.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "support/kit_frames.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/widgets.hpp"

namespace dialog_content_test {

using namespace quorv_kit;
using kit_test::draw_frame;
using toolkit::AccessNode;
using toolkit::test::Frames;

namespace {

// The texts stand in the order primary, discard, cancel; the footer test ties each one to its
// Decision by clicking it.
const DecisionLabels LABELS{"Save", "Discard", "Cancel"};

// The buttons of the last pass, left to right.
std::vector<AccessNode> buttons(const Context& ctx) {
    // Nodes come paired with ids, and that order says nothing about the screen, so they are sorted
    // by their left edge. Buttons without a label are left out, which is what lets labels_of
    // dereference the label unchecked.
    std::vector<AccessNode> out;
    for (const auto& [id, node] : toolkit::accessibility_output(ctx).nodes) {
        if (node.role == toolkit::Role::Button && node.label) out.push_back(node);
    }
    std::sort(out.begin(), out.end(), [](const AccessNode& a, const AccessNode& b) { return a.bounds.min.x < b.bounds.min.x; });
    return out;
}

std::vector<std::string> labels_of(const std::vector<AccessNode>& nodes) {
    std::vector<std::string> out;
    for (const AccessNode& n : nodes) out.push_back(*n.label);
    return out;
}

// The pointer leads into the caller's vector and lasts no longer than it. Null means no such
// button, as with "Save" when there is no primary choice.
const AccessNode* find(const std::vector<AccessNode>& nodes, std::string_view label) {
    for (const AccessNode& n : nodes) {
        if (n.label == label) return &n;
    }
    return nullptr;
}

}  // namespace

TEST(DecisionFooter, OrderAndBusyState) {
    struct Case {
        const char* name;
        bool has_primary;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"with a primary choice: discard on the left", true, {"Discard", "Cancel", "Save"}},
        {"without: discard at the right edge", false, {"Cancel", "Discard"}},
    };
    for (const Case& c : cases) {
        for (const bool busy : {false, true}) {
            Frames f;
            // Has to come before the first draw, or there would be no nodes to read.
            toolkit::enable_accessibility(f.ctx, true);
            Decision result = Decision::None;
            const auto draw = [&](Ui& ui) { decision_footer_row(ui, 420, busy, LABELS, c.has_primary, result); };
            draw_frame(f, kit_test::still(light_theme()), draw);
            draw_frame(f, kit_test::still(light_theme()), draw);
            const auto nodes = buttons(f.ctx);
            EXPECT_EQ(labels_of(nodes), c.order) << c.name;
            ASSERT_FALSE(nodes.empty());
            // The row starts at x = 10 and is 420 wide, so the last button must end at 430.
            EXPECT_NEAR(nodes.back().bounds.max.x, 10.0f + 420.0f, 0.5f) << c.name << ": flush with the right edge";
            for (const AccessNode& n : nodes) EXPECT_EQ(n.disabled, busy) << c.name << " " << *n.label;

            // Each button's choice, unless busy.
            for (const auto& [label, choice] : {std::pair{"Save", Decision::Primary}, std::pair{"Discard", Decision::Discard},
                                                std::pair{"Cancel", Decision::Cancel}}) {
                const AccessNode* n = find(nodes, label);
                if (n == nullptr) continue;
                // Reset before each click, so that the choice of the previous button cannot pass
                // for this one's.
                result = Decision::None;
                f.click(n->bounds.center());
                draw_frame(f, kit_test::still(light_theme()), draw);
                EXPECT_EQ(result, busy ? Decision::None : choice) << c.name << " " << label;
            }
        }
    }
}

TEST(DialogFooterRow, ADisabledConfirmLeavesCancelUsable) {
    Frames f;
    toolkit::enable_accessibility(f.ctx, true);
    FooterChoice result = FooterChoice::None;
    DialogFooter footer;
    footer.status = "Type the name to confirm";
    footer.confirm_label = "Delete";
    footer.confirm_variant = ButtonVariant::Danger;
    footer.confirm_enabled = false;
    footer.cancel_label = "Cancel";
    const auto draw = [&](Ui& ui) { dialog_footer_row(ui, 400, footer, result); };
    draw_frame(f, kit_test::still(light_theme()), draw);
    draw_frame(f, kit_test::still(light_theme()), draw);
    const auto nodes = buttons(f.ctx);
    // Fixes the indices used below: 0 is Cancel and 1 is the confirm button.
    ASSERT_EQ(labels_of(nodes), (std::vector<std::string>{"Cancel", "Delete"}));
    EXPECT_TRUE(nodes[1].disabled);
    EXPECT_FALSE(nodes[0].disabled);
    f.click(nodes[1].bounds.center());
    draw_frame(f, kit_test::still(light_theme()), draw);
    EXPECT_EQ(result, FooterChoice::None);
    f.click(nodes[0].bounds.center());
    draw_frame(f, kit_test::still(light_theme()), draw);
    EXPECT_EQ(result, FooterChoice::Cancel);
    // `draw` holds `footer` by reference, so the next frame shows the button enabled. That frame
    // runs before the click, which then meets an enabled button at the centre measured earlier.
    footer.confirm_enabled = true;
    draw_frame(f, kit_test::still(light_theme()), draw);
    f.click(nodes[1].bounds.center());
    draw_frame(f, kit_test::still(light_theme()), draw);
    EXPECT_EQ(result, FooterChoice::Confirm);
}

TEST(SheetLayers, TitleBlockAndLayerOpacity) {
    Frames f;
    float alone = 0.0f, with_subtitle = 0.0f, label = 0.0f;
    std::vector<float> opacities;
    draw_frame(f, light_theme(), [&](Ui& ui) {
        // The reference height: the same text as a bare strong label of size 15.5. A title without
        // a subtitle has to match it exactly.
        label = ui.scope([&](Ui& s) { toolkit::label(s, toolkit::RichText("Title").with_size(15.5f).make_strong()); })
                    .response.rect.height();
        alone = ui.scope([&](Ui& s) { sheet_title_block(s, 200, "Title", {}, std::nullopt, {}); }).response.rect.height();
        with_subtitle =
            ui.scope([&](Ui& s) { sheet_title_block(s, 200, "Title", {}, "Subtitle", {}); }).response.rect.height();
        for (const float o : {0.5f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
            ui.scope([&](Ui& s) {
                // Starting from 0.8, the factor 0.5 gives 0.4, 2 counts as 1 and leaves 0.8, and
                // -1 counts as 0. Each value gets its own scope, so the factors do not multiply
                // up.
                s.multiply_opacity(0.8f);
                apply_layer_opacity(s, o);
                opacities.push_back(s.opacity());
            });
        }
    });
    EXPECT_EQ(alone, label) << "no gap below a title alone";
    // The subtitle must add more than 14 points: a gap of 2 and a line taller than 12.
    EXPECT_GT(with_subtitle, alone + 2.0f + 12.0f);
    EXPECT_EQ(opacities, (std::vector<float>{0.4f, 0.8f, 0.0f, 0.8f})) << "clamped to 0..1; not a number leaves it";
}

}  // namespace dialog_content_test
