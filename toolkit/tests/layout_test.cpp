/*
 * Lays out items in a `Ui` and compares the rects, cursors and ids it reports with values worked
 * out by hand. The placement tests run inside `on_root`, whose fixed screen size and spacing are
 * behind their expected coordinates. The others drive `Frames` or a `Context` directly, because
 * they need several frames, the painted output or control over how long a ui lives. Each
 * allocation moves the cursor for the next one, so the order of calls is part of what is expected.
 * The last test hands each frame's primitives back to its context and counts heap allocations once
 * the storage is warm.
 */
#include "toolkit/ui.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "test_support/alloc_counter.hpp"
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
        // `ui` lives only for this callback, so `f` has to check results itself or copy them out;
        // a reference kept past it would dangle.
        f(ui);
    });
}

// Takes a corner and a size, so `r(222, 0, 40, 20)` spans x 222 to 262, unlike `from_min_max`,
// which takes two corners.
Rect r(float x, float y, float w, float h) { return Rect::from_min_size({x, y}, {w, h}); }

}  // namespace

// Each item ends 8 to the left of the one before: 300 - 30 = 270, then 270 - 8 - 40 = 222, then
// 222 - 8 - 20 = 194.
TEST(Layout, RightToLeftRowPlacesItemsFromTheRightEdge) {
    on_root([](Ui& ui) {
        Rect a, b, c;
        ui.scope_with_layout(Layout::right_to_left(), [&](Ui& row) {
            a = row.allocate_space({30, 10});
            b = row.allocate_space({40, 20});
            // The gap before the next item is already taken off the free width, while the free
            // height is still the full 200.
            EXPECT_EQ(row.available_rect(), Rect::from_min_max({0, 0}, {222 - 8, 200}));
            c = row.allocate_exact_size({20, 6}, Sense::hover()).first;
        });
        // The row is as tall as its tallest item, 20, so the parent's cursor checked last lands at
        // 20 + 4 = 24.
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
        // `expected[i]` belongs to `sizes[i]`, and the loop below runs over `sizes`, so both lists
        // need the same length.
        std::vector<Vec2> sizes;
        std::vector<Rect> expected;
    };
    // In the wrapping row the second item ends at 248, and 248 + 8 + 120 = 376 is past 300, so the
    // third drops to y 30 + 4 = 34, below the tallest item of its row. The 400 wide item is wider
    // than the room and still keeps its full width, on a row of its own at 34 + 10 + 4 = 48. Right
    // to left, the third item wraps because only 52 - 8 = 44 is left.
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
        // A new root for each case puts the cursor back at the start, so cases do not shift one
        // another.
        on_root([&](Ui& ui) {
            ui.scope_with_layout(c.layout, [&](Ui& child) {
                for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                    // With justification the returned rect is the stretched one, such as 300 x 10
                    // for a request of 50 x 10.
                    EXPECT_EQ(child.allocate_space(c.sizes[i]), c.expected[i]) << c.name << " item " << i;
                }
            });
        });
    }
    // An exact-size item in centred, justified room sits in its middle.
    on_root([](Ui& ui) {
        // (300 - 50) / 2 = 125 and (200 - 10) / 2 = 95. `allocate_exact_size` reports the
        // requested size where `allocate_space` reported the whole room.
        ui.scope_with_layout(Layout::centered_and_justified(Direction::TopDown), [](Ui& child) {
            EXPECT_EQ(child.allocate_exact_size({50, 10}, Sense::hover()).first, r(125, 95, 50, 10));
        });
    });
}

TEST(Layout, WidthAndHeightConstraints) {
    on_root([](Ui& ui) {
        Ui child = ui.new_child(UiBuilder{});
        // Limits the room only: the min rect checked below is 40 wide, as wide as its item, and
        // not 120.
        child.set_max_width(120);
        EXPECT_EQ(child.available_width(), 120);
        child.set_min_height(30);
        child.allocate_space({40, 10});
        // The width comes from the item, the height from the minimum of 30, which is larger than
        // the item's 10.
        EXPECT_EQ(child.min_rect(), r(0, 0, 40, 30));
        child.set_min_width(90);
        EXPECT_EQ(child.min_rect(), r(0, 0, 90, 30));
        // Handing the child over moves the parent's cursor past the 30 high min rect plus the
        // spacing of 4.
        ui.allocate_child(child);
        EXPECT_EQ(ui.cursor(), (Pos2{0, 34}));

        // Right-to-left keeps the right edge.
        Ui rtl = ui.new_child(UiBuilder{}.with_layout(Layout::right_to_left()));
        // Fixes both the min and the max rect, with the left edge at 300 - 100 = 200. The item
        // then starts from the kept right edge, 300 - 10 = 290, at the y of 34 where the first
        // child left the cursor.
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
                // The search walks outwards from the inner frame, which has no such tag itself,
                // and stops at the menu's.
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

// A frame stays while anything holds it: a child kept past its parents still
// walks up to the root, and a held owner keeps its frame past its ui and child.
TEST(Layout, UiStackFramesOutliveTheirUis) {
    Frames frames;
    frames.screen = Rect::from_min_size({0, 0}, {300, 200});
    frames.frame([&](const Context& ctx) {
        // Declared outside the block so that it outlives `root` and `menu`, which are destroyed at
        // its end.
        std::optional<Ui> kept;
        UiStackRef held;
        {
            Ui root = Ui::root(ctx);
            Ui menu = root.new_child(UiBuilder{}.with_kind(UiKind::Menu));
            kept.emplace(menu.new_child(UiBuilder{}.id_salt("leaf")));
            held = menu.stack();
        }
        // Compares addresses: the leaf's parent is the very frame `held` refers to, not a copy
        // with equal fields.
        EXPECT_EQ(kept->stack()->parent.get(), held.get());
        EXPECT_EQ(kept->stack()->parent->parent->id, Id::from_text("root"));
        EXPECT_TRUE(kept->stack()->parent->parent->is_root());
        // With the leaf gone, `held` is what keeps the menu frame here, and the root frame through
        // its `parent`.
        kept.reset();
        EXPECT_EQ(held->kind, UiKind::Menu);
        EXPECT_EQ(held->parent->id, Id::from_text("root"));
        EXPECT_TRUE(held->parent->is_root());
    });
}

TEST(Layout, DisabledInvisibleAndSizingScopes) {
    Frames f;
    Response disabled_button;
    // These start at the values the test does not expect, so the checks at the end fail if the
    // scopes never ran.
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
        // Comes after the two scopes, so it fades only the rect painted next.
        ui.multiply_opacity(0.5f);
        ui.painter().rect_filled(r(100, 100, 10, 10), {}, Color32::WHITE);
    };
    f.frame(ui_fn);
    // (5, 5) lies inside the disabled button's 10 x 10 rect. The frame before the click gives it a
    // widget to hit, and the frame after it overwrites `disabled_button` with the response that is
    // checked.
    f.click({5, 5});
    f.frame(ui_fn);
    EXPECT_FALSE(disabled_button.clicked());
    EXPECT_FALSE(disabled_button.has_focus());
    EXPECT_TRUE(sizing);
    EXPECT_FALSE(nested_visible);
    // Painted: the faded disabled rect and the half-opaque one; the sizing pass draws nothing.
    ASSERT_EQ(f.last.primitives.size(), 1u);
    const Mesh& mesh = std::get<Mesh>(f.last.primitives[0].primitive);
    // Zero alpha is left out because the feathered outer edge has it. White at half opacity gives
    // 255 x 0.5, rounded to 128, and the disabled fade lands on the same value, so the set has one
    // entry.
    std::set<std::uint8_t> alphas;
    for (const Vertex& v : mesh.vertices) {
        if (v.color.a() > 0) alphas.insert(v.color.a());
        // The sizing pass asked for a rect from 50 to 60 on both axes; the range is a point wider
        // on each side to take in its feather.
        EXPECT_FALSE(v.pos.x > 49 && v.pos.x < 61 && v.pos.y > 49 && v.pos.y < 61);
    }
    EXPECT_EQ(alphas, (std::set<std::uint8_t>{128}));
}

// What a frame of views does over and over: styled and tagged child scopes,
// a private style, paths and meshes, some of them faded. Once the first
// frames have filled the recycled storage, a frame that changes nothing
// takes nothing from the heap, and still draws the same triangles.
TEST(Layout, ARepeatedFrameOfStyledTaggedScopesPathsAndMeshesAllocatesNothing) {
    Context ctx;
    const auto draw = [](const Context& c) {
        Ui ui = Ui::root(c);
        // Point counts run from 4 to 27 and 8 of the 24 scopes are faded, so one frame needs
        // buffers of many sizes.
        for (int i = 0; i < 24; ++i) {
            std::shared_ptr<Style> style = shared_style_copy(ui.style());
            style->spacing.item_spacing = {2.0f, 2.0f};
            UiBuilder b;
            b.style = std::move(style);
            b.tags.insert("layout-test-record", std::array<float, 20>{float(i)});
            ui.scope_builder(std::move(b), [&](Ui& child) {
                child.style_mut().visuals.disabled_alpha = 0.4f;
                if (i % 3 == 0) child.disable();  // faded: the mesh is copied into a recycled one
                // Asks for 4 + i points, the number pushed below.
                std::vector<Pos2> points = point_buffer(std::size_t(4 + i));
                for (int k = 0; k < 4 + i; ++k) points.push_back({float(10 * k), float(5 * i + (k % 2))});
                child.painter().add(line(std::move(points), Stroke{1.0f, Color32::WHITE}));
                const std::shared_ptr<Mesh> mesh = mesh_buffer();
                mesh->colored_vertex({0.0f, float(i)}, Color32::WHITE);
                mesh->colored_vertex({8.0f, float(i)}, Color32::WHITE);
                mesh->colored_vertex({4.0f, float(i) + 6.0f}, Color32::WHITE);
                mesh->add_triangle(0, 1, 2);
                child.painter().add(shape::MeshShape{mesh});
                child.allocate_exact_size({10.0f, 10.0f}, Sense::hover());
            });
        }
    };
    double time = 0.0;
    std::size_t vertices = 0;
    const auto frame = [&] {
        RawInput raw;
        raw.time = time += 1.0 / 60.0;
        raw.screen_rect = Rect::from_min_size({0, 0}, {400, 300});
        FullOutput out = ctx.run(std::move(raw), draw);
        // Reset here so that it holds the count of the latest frame only.
        vertices = 0;
        for (const ClippedPrimitive& p : out.primitives) {
            if (const auto* m = std::get_if<Mesh>(&p.primitive)) vertices += m->vertices.size();
        }
        // Goes last: the vertices have to be counted before the primitives are moved back into the
        // context.
        ctx.recycle_primitives(std::move(out.primitives));
    };
    for (int i = 0; i < 3; ++i) frame();
    // Taken from the third warm-up frame; the measured frame is a fourth run of the same drawing.
    // The check that it is above zero keeps an empty frame from passing.
    const std::size_t drawn = vertices;
    EXPECT_EQ(test_support::allocations_in(frame), 0u);
    EXPECT_EQ(vertices, drawn);
    EXPECT_GT(drawn, 0u);
}

}  // namespace layout_test
