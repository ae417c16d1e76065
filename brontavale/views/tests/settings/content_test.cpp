// Application content in the kit's containers that the settings work leans
// on: the voice summary's module count and the add-effect list's scroll region.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../chrome/shell_frames.hpp"
#include "brontavale/views/rack.hpp"
#include "brontavale/views/sheets.hpp"
#include "quorv_kit/fonts.hpp"

namespace brontavale::content_test {
namespace {

using bv_engine::ModuleKind;

// The count is taken over the chain: an entry adds one when its kind is enabled. With chain 1, 2
// and enabled 1, 5 only kind 1 meets both conditions, so the text says 1; kind 5 is enabled but
// stands nowhere in the chain.
TEST(VoiceSummary, CountsTheEnabledModulesOfTheChainOutOfSixteen) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chain;  // module kinds by number
        std::vector<std::uint8_t> enabled;
        const char* text;
    };
    const Case cases[] = {
        {"an enabled module outside the chain", {1, 2}, {1, 5}, "1 of 16 active"},
        {"a disabled one in it", {1, 2, 3}, {1, 3}, "2 of 16 active"},
        // The 16 is the number of module kinds, not the chain's length.
        {"a short chain", {4}, {4}, "1 of 16 active"},
        {"entries naming no module are skipped", {1, 16, 200, 2}, {1, 2}, "2 of 16 active"},
    };
    for (const Case& c : cases) {
        bv_engine::RackState rack = bv_engine::RackState::default_rack();
        // The default rack brings enabled flags of its own, so they are all cleared and the case
        // alone decides which modules count.
        for (auto& slot : rack.modules) slot.enabled = false;
        // These numbers index the module array directly, so the enabled column must stay below 16.
        // Only the chain column may hold numbers such as 16 or 200 that name no module.
        for (const std::uint8_t k : c.enabled) rack.modules[k].enabled = true;
        rack.chain = {};
        for (const std::uint8_t k : c.chain) rack.chain.kinds[rack.chain.len++] = ModuleKind(k);
        EXPECT_EQ(summary_modules_text(rack, false), c.text) << c.what;
    }
    // Only the first sixteen entries count, even with a longer length on record.
    bv_engine::RackState full = bv_engine::RackState::default_rack();
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
        full.chain.kinds[k] = ModuleKind(k);
        full.modules[k].enabled = true;
    }
    // Sixteen kinds are filled in while the length claims forty; a count that followed the length
    // would run past them.
    full.chain.len = 40;
    EXPECT_EQ(summary_modules_text(full, false), "16 of 16 active");
    EXPECT_EQ(summary_modules_text(full, true), "已启用 16 / 16");
}

TEST(AddEffectList, StopsAt340PointsAndScrolls) {
    toolkit::test::Frames f;
    ASSERT_TRUE(quorv_kit::register_kit_fonts(f.ctx).has_value());
    std::vector<ModuleKind> addable;
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) addable.push_back(ModuleKind(k));
    // The room is 900 points high, so a height of 340 comes from the list's own limit and not from
    // a lack of space.
    const toolkit::Rect room = toolkit::Rect::from_min_size({20, 20}, {300, 900});
    float height = 0.0f;
    std::optional<float> first_row;  // of a row that stays in view
    const auto frame = [&] {
        f.frame([&](const toolkit::Context& ctx) {
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui list = root.new_child(toolkit::UiBuilder{}.with_max_rect(room));
            std::uint8_t chosen = NO_MODULE;
            add_fx_list(list, addable, chosen);
            height = list.min_rect().height();
            // Cleared in each frame, so a row that is no longer painted can't pass with its old
            // position.
            first_row.reset();
            for (const auto& [text, rect] : test::painted_texts(ctx)) {
                if (text == "Drive") first_row = rect.min.y;
            }
        });
    };
    frame();
    frame();
    EXPECT_FLOAT_EQ(height, 340.0f) << "sixteen rows are taller than the list";
    ASSERT_TRUE(first_row.has_value());
    const float before = *first_row;
    // The pointer has to be over the list for the wheel to reach it: x 150 lies within 20 to 320
    // and y 200 within 20 to 360.
    f.move({150, 200});
    f.pending.push_back(toolkit::event::MouseWheel{{0, -40}, toolkit::MouseWheelUnit::Point, {}});
    frame();
    frame();
    ASSERT_TRUE(first_row.has_value());
    // Scrolling down moves the rows up, so y shrinks. Ten of the forty points are enough to prove
    // it after two frames.
    EXPECT_LT(*first_row, before - 10.0f);
    EXPECT_FLOAT_EQ(height, 340.0f);
}

}  // namespace
}  // namespace brontavale::content_test
