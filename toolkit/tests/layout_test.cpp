#include "toolkit/ui.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"

namespace layout_test {

using namespace toolkit;
using test::Frames;

namespace {

// Runs `f` on a 300 x 200 root ui with item spacing (8, 4).
template <class F>
void on_root(F&& f) {
    Frames frames;
    frames.screen = Rect::from_min_size({0, 0}, {300, 200});
    frames.frame([&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        ui.set_item_spacing({8, 4});
        f(ui);
    });
}

Rect r(float x, float y, float w, float h) { return Rect::from_min_size({x, y}, {w, h}); }

}  // namespace

TEST(Layout, RightToLeftRowPlacesItemsFromTheRightEdge) {
    on_root([](Ui& ui) {
        Rect a, b, c;
        ui.scope_with_layout(Layout::right_to_left(), [&](Ui& row) {
            a = row.allocate_space({30, 10});
            b = row.allocate_space({40, 20});
            EXPECT_EQ(row.available_rect(), Rect::from_min_max({0, 0}, {222 - 8, 200}));
            c = row.allocate_exact_size({20, 6}, Sense::hover()).first;
        });
        EXPECT_EQ(a, r(270, 0, 30, 10));
        EXPECT_EQ(b, r(222, 0, 40, 20));
        EXPECT_EQ(c, r(194, 0, 20, 6));
        // The parent (top-down) continues below the row's used rect.
        EXPECT_EQ(ui.cursor(), (Pos2{0, 24}));
    });
}

TEST(Layout, DirectionsWrappingAlignmentAndJustification) {
    struct Case {
        const char* name;
        Layout layout;
        std::vector<Vec2> sizes;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        {"bottom-up", Layout::bottom_up(), {{50, 10}, {60, 20}}, {r(0, 190, 50, 10), r(0, 166, 60, 20)}},
        {"top-down, centred across", Layout::top_down(Align::Center), {{100, 10}}, {r(100, 0, 100, 10)}},
        {"top-down, right aligned", Layout::top_down(Align::Max), {{100, 10}}, {r(200, 0, 100, 10)}},
        {"top-down, cross-justified", Layout::top_down().with_cross_justify(true), {{100, 10}}, {r(0, 0, 300, 10)}},
        {"left-to-right, centred across", Layout::left_to_right(Align::Center), {{20, 40}}, {r(0, 80, 20, 40)}},
        {"wrapping row",
         Layout::left_to_right().with_main_wrap(true),
         {{120, 10}, {120, 30}, {120, 10}, {400, 10}},
         {r(0, 0, 120, 10), r(128, 0, 120, 30), r(0, 34, 120, 10), r(0, 48, 400, 10)}},
        {"wrapping right-to-left row",
         Layout::right_to_left().with_main_wrap(true),
         {{120, 10}, {120, 10}, {120, 10}},
         {r(180, 0, 120, 10), r(52, 0, 120, 10), r(180, 14, 120, 10)}},
        {"centred and justified", Layout::centered_and_justified(Direction::TopDown), {{50, 10}}, {r(0, 0, 300, 200)}},
        {"main-justified row", Layout::left_to_right().with_main_justify(true), {{50, 10}}, {r(0, 0, 300, 10)}},
    };
    for (const Case& c : cases) {
        on_root([&](Ui& ui) {
            ui.scope_with_layout(c.layout, [&](Ui& child) {
                for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                    EXPECT_EQ(child.allocate_space(c.sizes[i]), c.expected[i]) << c.name << " item " << i;
                }
            });
        });
    }
    // An exact-size item in centred, justified room sits in its middle.
    on_root([](Ui& ui) {
        ui.scope_with_layout(Layout::centered_and_justified(Direction::TopDown), [](Ui& child) {
            EXPECT_EQ(child.allocate_exact_size({50, 10}, Sense::hover()).first, r(125, 95, 50, 10));
        });
    });
}

TEST(Layout, WidthAndHeightConstraints) {
    on_root([](Ui& ui) {
        Ui child = ui.new_child(UiBuilder{});
        child.set_max_width(120);
        EXPECT_EQ(child.available_width(), 120);
        child.set_min_height(30);
        child.allocate_space({40, 10});
        EXPECT_EQ(child.min_rect(), r(0, 0, 40, 30));
        child.set_min_width(90);
        EXPECT_EQ(child.min_rect(), r(0, 0, 90, 30));
        ui.allocate_child(child);
        EXPECT_EQ(ui.cursor(), (Pos2{0, 34}));

        // Right-to-left keeps the right edge.
        Ui rtl = ui.new_child(UiBuilder{}.with_layout(Layout::right_to_left()));
        rtl.set_width(100);
        EXPECT_EQ(rtl.max_rect().left(), 200);
        EXPECT_EQ(rtl.min_rect().left(), 200);
        EXPECT_EQ(rtl.allocate_space({10, 10}), r(290, 34, 10, 10));
    });
}

TEST(Layout, UiStackCarriesKindsAndTagsForDescendants) {
    on_root([](Ui& ui) {
        ui.scope_builder(UiBuilder{}.with_kind(UiKind::Menu).with_tag("menu-config", 7), [](Ui& menu) {
            menu.scope_builder(UiBuilder{}.id_salt("inner").with_kind(UiKind::Frame), [&](Ui& inner) {
                const UiStack* found = inner.stack()->find([](const UiStack& s) { return s.tags.contains("menu-config"); });
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->kind, UiKind::Menu);
                EXPECT_EQ(found->id, menu.id());
                EXPECT_EQ(*found->tags.get_as<int>("menu-config"), 7);
                EXPECT_TRUE(inner.stack()->contains_kind(UiKind::Menu));
                EXPECT_FALSE(inner.stack()->contains_kind(UiKind::Popup));
                EXPECT_EQ(inner.id(), menu.id().with("inner"));
                EXPECT_EQ(inner.stack()->parent->parent->id, Id::from_text("root"));
                EXPECT_TRUE(inner.stack()->parent->parent->is_root());
            });
        });
    });
}

TEST(Layout, DisabledInvisibleAndSizingScopes) {
    Frames f;
    Response disabled_button;
    bool sizing = false;
    bool nested_visible = true;
    auto ui_fn = [&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        ui.add_enabled_ui(false, [&](Ui& off) {
            EXPECT_FALSE(off.is_enabled());
            EXPECT_FLOAT_EQ(off.opacity(), off.visuals().disabled_alpha);
            off.painter().rect_filled(r(0, 0, 10, 10), {}, Color32::WHITE);
            disabled_button = off.interact(r(0, 0, 10, 10), Id::from_text("off"), Sense::click_only());
            // Disabling twice fades once.
            off.scope_builder(UiBuilder{}.disable(), [&](Ui& twice) { EXPECT_FLOAT_EQ(twice.opacity(), off.opacity()); });
        });
        ui.scope_builder(UiBuilder{}.make_sizing_pass(), [&](Ui& measuring) {
            sizing = measuring.is_sizing_pass();
            measuring.painter().rect_filled(r(50, 50, 10, 10), {}, Color32::WHITE);
            measuring.scope([&](Ui& nested) { nested_visible = nested.is_visible(); });
        });
        ui.multiply_opacity(0.5f);
        ui.painter().rect_filled(r(100, 100, 10, 10), {}, Color32::WHITE);
    };
    f.frame(ui_fn);
    f.click({5, 5});
    f.frame(ui_fn);
    EXPECT_FALSE(disabled_button.clicked());
    EXPECT_FALSE(disabled_button.has_focus());
    EXPECT_TRUE(sizing);
    EXPECT_FALSE(nested_visible);
    // Painted: the faded disabled rect and the half-opaque one; the sizing pass draws nothing.
    ASSERT_EQ(f.last.primitives.size(), 1u);
    const Mesh& mesh = std::get<Mesh>(f.last.primitives[0].primitive);
    std::set<std::uint8_t> alphas;
    for (const Vertex& v : mesh.vertices) {
        if (v.color.a() > 0) alphas.insert(v.color.a());
        EXPECT_FALSE(v.pos.x > 49 && v.pos.x < 61 && v.pos.y > 49 && v.pos.y < 61);
    }
    EXPECT_EQ(alphas, (std::set<std::uint8_t>{128}));
}

}  // namespace layout_test
