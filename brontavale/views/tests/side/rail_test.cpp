#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "brontavale/views/palette.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "side_frames.hpp"

namespace brontavale::rail_test {
namespace {

using bv_engine::ModuleKind;
using side_test::SidePanel;

// Gate, Comp and Drive in the chain, Drive switched off; the rest outside it.
bv_engine::RackState three_in_chain() {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    const std::array kinds{ModuleKind::Gate, ModuleKind::Comp, ModuleKind::Drive};
    rack.chain = bv_engine::chain_order_from_kinds(kinds);
    for (auto& slot : rack.modules) slot.enabled = true;
    rack.modules[bv_engine::kind_index(ModuleKind::Drive)].enabled = false;
    return rack;
}

struct Rail : SidePanel {
    Rail(float width = 232.0f) : SidePanel({}, width) {
        rack = three_in_chain();
        state.side_panel_tab = SIDE_TAB_MODULES;
        frames(2);
    }
    toolkit::Rect tile(ModuleKind k) const { return at(module_tile_id(k)); }
    // The tile frames painted with the focused stroke.
    std::vector<toolkit::Rect> focused_strokes() const {
        std::vector<toolkit::Rect> out;
        for (const toolkit::shape::RectShape& r : rects) {
            if (r.stroke.width == 1.4f) out.push_back(r.rect);
        }
        return out;
    }
};

TEST(ModulesRail, TileFactsCountTheCompressorAsFocusedWhenNothingIs) {
    const bv_engine::RackState rack = three_in_chain();
    const struct {
        ModuleKind kind;
        std::uint8_t focused;
        TileFacts facts;
    } cases[] = {
        {ModuleKind::Comp, NO_MODULE, {true, true, true}},
        {ModuleKind::Gate, NO_MODULE, {true, true, false}},
        {ModuleKind::Drive, NO_MODULE, {true, false, false}},
        {ModuleKind::Reverb, NO_MODULE, {false, true, false}},
        {ModuleKind::Comp, bv_engine::kind_index(ModuleKind::Drive), {true, true, false}},
        {ModuleKind::Drive, bv_engine::kind_index(ModuleKind::Drive), {true, false, true}},
        {ModuleKind::Reverb, bv_engine::kind_index(ModuleKind::Reverb), {false, true, true}},
    };
    for (const auto& c : cases) {
        const TileFacts f = tile_facts(rack, c.kind, c.focused);
        EXPECT_EQ(f.in_chain, c.facts.in_chain) << int(c.kind) << " focus " << int(c.focused);
        EXPECT_EQ(f.enabled, c.facts.enabled) << int(c.kind);
        EXPECT_EQ(f.focused, c.facts.focused) << int(c.kind) << " focus " << int(c.focused);
    }
    // A length past sixteen reads as sixteen: every kind is a member.
    bv_engine::RackState full = rack;
    for (std::size_t k = 0; k < bv_engine::MAX_CHAIN; ++k) full.chain.kinds[k] = ModuleKind(k);
    full.chain.len = 40;
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
        EXPECT_TRUE(tile_facts(full, ModuleKind(k), NO_MODULE).in_chain) << k;
    }
}

TEST(ModulesRail, SixteenTilesInPairsAndOnlyTheFocusedOneStrokedAsFocused) {
    Rail r;
    for (std::uint8_t k = 0; k < bv_engine::MODULE_KIND_COUNT; k += 2) {
        const toolkit::Rect left = r.tile(ModuleKind(k)), right = r.tile(ModuleKind(k + 1));
        ASSERT_TRUE(left.is_positive() && right.is_positive()) << int(k);
        EXPECT_FLOAT_EQ(left.height(), 58.0f);
        EXPECT_FLOAT_EQ(left.top(), right.top());
        EXPECT_FLOAT_EQ(right.left() - left.right(), 6.0f);
        if (k > 0) {
            EXPECT_FLOAT_EQ(left.top() - r.tile(ModuleKind(k - 2)).bottom(), 6.0f);
        }
    }
    EXPECT_EQ(r.focused_strokes(), std::vector{r.tile(ModuleKind::Comp)});
    r.state.focused_module = bv_engine::kind_index(ModuleKind::Reverb);
    r.frame();
    EXPECT_EQ(r.focused_strokes(), std::vector{r.tile(ModuleKind::Reverb)});

    // The fills by state: the focused tile tinted toward its accent; the
    // switched-off one and the outsider quieter than an enabled tile.
    const quorv_kit::Theme theme = quorv_kit::context_theme(r.f.ctx);
    const toolkit::Color32 accent = parse_hex_color(bv_engine::module_spec(ModuleKind::Comp).accent);
    EXPECT_EQ(tile_look(theme, accent, {true, true, true}, false).fill,
              quorv_kit::mix_color(theme.surface_raised, accent, theme.dark ? 0.16f : 0.10f));
    EXPECT_EQ(tile_look(theme, accent, {true, true, false}, false).fill, theme.surface_raised);
    EXPECT_NE(tile_look(theme, accent, {true, false, false}, true).fill,
              tile_look(theme, accent, {true, false, false}, false).fill);
    EXPECT_NE(tile_look(theme, accent, {false, true, false}, true).stroke,
              tile_look(theme, accent, {false, true, false}, false).stroke);
}

TEST(ModulesRail, ClickFocusesOrInsertsAndDoubleClickSwitchesAChainedModule) {
    Rail r;
    // A chained module: focused, and revealed on the rack page.
    ASSERT_EQ(r.click(module_tile_id(ModuleKind::Gate)).size(), 1u);
    EXPECT_EQ(r.actions.actions[0], UiAction::focus_module(bv_engine::kind_index(ModuleKind::Gate)));
    EXPECT_EQ(r.state.reveal_module, bv_engine::kind_index(ModuleKind::Gate));

    // One outside the chain: inserted, once.
    ASSERT_EQ(r.click(module_tile_id(ModuleKind::Reverb)).size(), 1u);
    EXPECT_EQ(r.actions.actions[0], UiAction::insert_module(ModuleKind::Reverb));

    // The switched-off Drive: a double click switches it on.
    r.double_click(module_tile_id(ModuleKind::Drive));
    const std::vector<UiAction> want{UiAction::focus_module(bv_engine::kind_index(ModuleKind::Drive)),
                                     UiAction::set_module_enabled(true, ModuleKind::Drive)};
    EXPECT_EQ(r.actions.actions, want);

    // An enabled one goes off.
    r.double_click(module_tile_id(ModuleKind::Gate));
    EXPECT_EQ(r.actions.actions.back(), UiAction::set_module_enabled(false, ModuleKind::Gate));

    // An outsider: the first click inserts it, and once the insert is applied
    // (as the dispatcher does between the frames) the second click of the
    // double click finds it chained and must not switch it off. The program's
    // own test of this runs through the dispatcher.
    r.f.time += 1.0;
    r.f.click(r.tile(ModuleKind::Delay).center());
    EXPECT_EQ(r.frame().actions, std::vector{UiAction::insert_module(ModuleKind::Delay)});
    r.rack.insert_module(ModuleKind::Delay);
    r.f.click(r.tile(ModuleKind::Delay).center());
    EXPECT_EQ(r.frame().actions, std::vector{UiAction::focus_module(bv_engine::kind_index(ModuleKind::Delay))});
}

TEST(ModulesRail, TooltipsTellWhatAClickDoes) {
    const struct {
        ModuleKind kind;
        std::string_view ending;
    } cases[] = {
        {ModuleKind::Gate, " — Click to focus · Double-click to bypass"},
        {ModuleKind::Drive, " — Click to focus · Double-click to enable"},
        {ModuleKind::Reverb, " — Click to insert into chain"},
    };
    for (const auto& c : cases) {
        Rail r;
        r.f.move(r.tile(c.kind).center());
        for (int i = 0; i < 80; ++i) r.frame();  // past the tooltip delay
        const std::string want = std::string(bv_engine::module_spec(c.kind).description) + std::string(c.ending);
        EXPECT_TRUE(r.painted(want)) << want;
    }
}

TEST(ModulesRail, TilesKeepTheirLeastWidthInANarrowPanel) {
    Rail r(120.0f);
    EXPECT_FLOAT_EQ(r.tile(ModuleKind::Gate).width(), 74.0f);
    // The second column starts past the view, which clips it.
    EXPECT_FLOAT_EQ(r.tile(ModuleKind::Comp).left(), r.tile(ModuleKind::Gate).right() + 6.0f);
    Rail wide(300.0f);
    EXPECT_GT(wide.tile(ModuleKind::Gate).width(), 120.0f);
    EXPECT_FLOAT_EQ(wide.tile(ModuleKind::Gate).width(), wide.tile(ModuleKind::Comp).width());
}

}  // namespace
}  // namespace brontavale::rail_test
