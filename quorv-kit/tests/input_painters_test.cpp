// The gradient fill, the closed select field and the segment painter, drawn
// headless and, for the gradient, tessellated.
#include "quorv_kit/input_painters.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/kit_frames.hpp"
#include "toolkit/tessellator.hpp"

namespace input_painters_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Rect;
using toolkit::Ui;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// What `paint` adds in one frame.
template <class F>
std::vector<toolkit::Shape> shapes_of(F&& paint, const Theme& theme = kit_test::still(light_theme()), bool enabled = true) {
    Frames f;
    std::vector<toolkit::Shape> out;
    // Both frames run on the same `Frames`, and `assign` replaces the first frame's shapes. The
    // result is therefore the second frame alone, painted with whatever state the first one left
    // behind.
    for (int i = 0; i < 2; ++i) {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            ui.add_enabled_ui(enabled, [&](Ui& scope) {
                // The frame may already hold shapes when `paint` starts. Remembering the count and
                // copying from that index on leaves just the added ones, in paint order.
                const std::size_t before = painted(ui.ctx()).size();
                paint(scope);
                const auto all = painted(ui.ctx());
                out.assign(all.begin() + std::ptrdiff_t(before), all.end());
            });
        });
    }
    return out;
}

// Appends every shape to one mesh at one pixel per point, so two shape lists of different kinds
// can be compared triangle by triangle.
toolkit::Mesh tessellated(const std::vector<toolkit::Shape>& shapes) {
    toolkit::Tessellator t(1.0f, {});
    toolkit::Mesh mesh;
    for (const auto& s : shapes) t.tessellate_shape(s, mesh);
    return mesh;
}

std::vector<toolkit::Shape> gradient(Rect rect, CornerRadius radius, Color32 top, Color32 bottom) {
    return shapes_of([&](Ui& ui) { paint_gradient_rect(ui.painter(), rect, radius, top, bottom); });
}

// The result refers into `shapes`, so callers keep the vector in a named variable; a temporary
// would leave it dangling. Any other number or kind of shapes records a failure and returns the
// static empty shape, which is why callers check `mesh` before reading vertices.
const shape::MeshShape& only_mesh(const std::vector<toolkit::Shape>& shapes) {
    static const shape::MeshShape none{};
    const auto* m = shapes.size() == 1 ? std::get_if<shape::MeshShape>(&shapes[0]) : nullptr;
    EXPECT_NE(m, nullptr);
    return m ? *m : none;
}

}  // namespace

// The two painters may add different kinds of shape, so the comparison is made on the tessellated
// triangles. Positions are compared exactly, without a tolerance.
TEST(GradientRect, EqualColoursGiveExactlyThePlainFill) {
    // The left edge lies on a half point and the corner radii differ, so rounding the rect or
    // using one radius for all corners would show up in the vertices.
    const Rect r = Rect::from_min_size({20.5f, 30.0f}, {120.0f, 28.0f});
    const Color32 c = Color32::from_rgb(40, 90, 200);
    const auto g = gradient(r, CornerRadius{6, 6, 2, 9}, c, c);
    const auto plain = shapes_of([&](Ui& ui) { ui.painter().rect_filled(r, CornerRadius{6, 6, 2, 9}, c); });
    const toolkit::Mesh a = tessellated(g), b = tessellated(plain);
    // Two empty meshes would pass all the comparisons below, so emptiness is ruled out first. The
    // size checks are fatal as well, because the loop indexes `b` by the size of `a`.
    ASSERT_FALSE(a.is_empty());
    ASSERT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].pos.x, b.vertices[i].pos.x);
        EXPECT_EQ(a.vertices[i].pos.y, b.vertices[i].pos.y);
        EXPECT_EQ(a.vertices[i].color, b.vertices[i].color);
    }
}

TEST(GradientRect, RowsRunFromTopColourToBottomColourInsideTheCorners) {
    const Rect r = Rect::from_min_size({0, 0}, {60.0f, 10.0f});
    const Color32 top = Color32::from_rgb(255, 0, 0), bottom = Color32::from_rgb(0, 0, 255);
    const auto shapes = gradient(r, CornerRadius::same(8), top, bottom);
    const auto& m = only_mesh(shapes);
    ASSERT_TRUE(m.mesh);
    const auto& v = m.mesh->vertices;
    ASSERT_GE(v.size(), 4u);
    // Radius 8 clamps to 5: the top row is pinched 5 in from both sides.
    EXPECT_FLOAT_EQ(v.front().pos.y, 0.0f);
    // A row is a left and a right vertex. With 5 taken from both ends of a 60 wide rect, the first
    // row runs from 5 to 55.
    EXPECT_FLOAT_EQ(v[0].pos.x, 5.0f);
    EXPECT_FLOAT_EQ(v[1].pos.x, 55.0f);
    EXPECT_EQ(v.front().color, top);
    EXPECT_EQ(v.back().color, bottom);
    EXPECT_FLOAT_EQ(v.back().pos.y, 10.0f);
    // With two vertices a row, n rows enclose n - 1 bands of two triangles, six indices each: 8
    // vertices are 4 rows, 3 bands and 18 indices.
    EXPECT_EQ(m.mesh->indices.size(), (v.size() / 2 - 1) * 6);
    EXPECT_TRUE(m.mesh->is_valid());
}

TEST(GradientRect, CloseRowsAreMergedAndSlimRectsPaintNothing) {
    // The middle band is barely over a point, so its rows lie about 0.03 apart.
    const Rect r = Rect::from_min_size({0, 0}, {40.0f, 9.01f});
    const auto shapes = gradient(r, CornerRadius::same(4), Color32::WHITE, Color32::BLACK);
    const auto& m = only_mesh(shapes);
    ASSERT_TRUE(m.mesh);
    const auto& v = m.mesh->vertices;
    // Stepping by two compares the left vertex of each row with that of the row above. The limit
    // of 0.05 lies above the 0.03 spacing, so rows left unmerged would fail.
    for (std::size_t i = 2; i < v.size(); i += 2) EXPECT_GT(v[i].pos.y - v[i - 2].pos.y, 0.05f) << i;
    // Half a point of width is too slim: no shape is added at all, not even a mesh without
    // triangles.
    EXPECT_TRUE(gradient(Rect::from_min_size({0, 0}, {0.5f, 20.0f}), {}, Color32::WHITE, Color32::BLACK).empty());
}

namespace {

struct SelectShapes {
    std::vector<shape::RectShape> rects;
    std::vector<shape::TextShape> texts;
    std::vector<toolkit::Shape> all;
};

// The field always starts at x = 20, which the text positions in the tests are measured from.
// `enabled` acts through the surrounding scope and not through the look or the theme.
SelectShapes select_field(SelectFieldLook look, const Theme& theme, bool enabled = true) {
    const Rect r = Rect::from_min_size({20, 20}, {180, 28});
    SelectShapes s;
    s.all = shapes_of([&](Ui& ui) { paint_select_field(ui, r, toolkit::Id::from_text("sel"), theme, look); }, theme, enabled);
    s.rects = only<shape::RectShape>(s.all);
    s.texts = only<shape::TextShape>(s.all);
    return s;
}

// A shadow is recognised by its blur; the fills and borders counted out here have a blur width of
// zero.
std::size_t blurred(const std::vector<shape::RectShape>& rects) {
    return std::size_t(std::count_if(rects.begin(), rects.end(), [](const auto& r) { return r.blur_width > 0.0f; }));
}

bool has_border(const std::vector<shape::RectShape>& rects, toolkit::Stroke stroke) {
    return std::any_of(rects.begin(), rects.end(), [&](const auto& r) { return r.stroke == stroke; });
}

}  // namespace

TEST(SelectFieldPainter, PromptIsMutedAndAChosenValueIsNot) {
    const Theme th = kit_test::still(light_theme());
    SelectFieldLook look;
    look.text = "Select…";
    look.icon = icons::Search;
    const SelectShapes prompt = select_field(look, th);
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0].override_text_color, th.text_muted);
    // The text starts 31 points in when there is an icon and 10 without one, so removing the icon
    // moves it left by 21.
    EXPECT_FLOAT_EQ(prompt.texts[0].pos.x, 20.0f + 31.0f);
    look.has_value = true;
    look.text = "USB Audio";
    const SelectShapes chosen = select_field(look, th);
    EXPECT_EQ(chosen.texts[0].override_text_color, th.text);
    look.icon = NO_ICON;
    EXPECT_FLOAT_EQ(select_field(look, th).texts[0].pos.x, 20.0f + 10.0f);
}

TEST(SelectFieldPainter, OpenShowsTheAccentBorderAndDisabledHasNoShadow) {
    for (const Theme& th : {kit_test::still(light_theme()), kit_test::still(dark_theme())}) {
        SelectFieldLook look;
        look.text = "Prompt";
        const SelectShapes closed = select_field(look, th);
        EXPECT_EQ(blurred(closed.rects), 1u);
        // Stroke equality covers both width and colour. Closed is 1 point of a border tint whose
        // share depends on the theme, 0.36 in dark and 0.48 in light; open is 1.5 points of plain
        // accent.
        EXPECT_TRUE(has_border(closed.rects, {1.0f, mix_color(th.surface_raised, th.border, th.dark ? 0.36f : 0.48f)}));
        look.open = true;
        const SelectShapes open = select_field(look, th);
        EXPECT_TRUE(has_border(open.rects, {1.5f, th.accent}));
        EXPECT_GT(open.all.size(), closed.all.size());  // the focus ring
        look.open = false;
        EXPECT_EQ(blurred(select_field(look, th, false).rects), 0u);
    }
}

TEST(SegmentPainter, IconsShrinkOnLowSegmentsAndLabelsAreElidedButCentred) {
    const Theme th = kit_test::still(light_theme());
    const Rect track = Rect::from_min_size({10, 10}, {300, 25});
    const auto icon_extent = [&](float height) {
        const Rect seg = Rect::from_min_size({12, 12}, {60, height});
        const auto all = shapes_of([&](Ui& ui) {
            toolkit::Response r = ui.interact(seg, toolkit::Id::from_text("seg"), toolkit::Sense::click_only());
            paint_segment(ui, track, seg, th, {12.0f, 4, "", icons::Check, false}, r);
        });
        // `nothing` is the neutral start for a union. Starting from a zero rect at the origin
        // would stretch the bounds to (0, 0) and spoil the width.
        Rect bounds = Rect::nothing();
        for (const auto& s : all) bounds = bounds.union_with(toolkit::visual_bounding_rect(s));
        return bounds;
    };
    // The icon grid is 20 units wide: the drawn extent scales with the square.
    const float low = icon_extent(21.0f).width(), high = icon_extent(22.0f).width();
    // The icon square is 15 points at height 22 and 13.5 at height 21, a ratio of about 1.11. A
    // painter that ignored the height would give 1.0, well outside the tolerance.
    EXPECT_NEAR(high / low, 15.0f / 13.5f, 0.03f);

    const Rect seg = Rect::from_min_size({12, 12}, {70, 24});
    const auto all = shapes_of([&](Ui& ui) {
        toolkit::Response r = ui.interact(seg, toolkit::Id::from_text("seg"), toolkit::Sense::click_only());
        paint_segment(ui, track, seg, th, {12.0f, 4, "A label far wider than its segment", NO_ICON, true}, r);
    });
    const auto texts = only<shape::TextShape>(all);
    ASSERT_EQ(texts.size(), 1u);
    const std::string& text = texts[0].galley->text;
    // The ellipsis is one character but three bytes in UTF-8, so the last three bytes are
    // compared.
    EXPECT_EQ(text.substr(text.size() - 3), "…");
    const float w = texts[0].galley->rect.width();
    // The segment is 70 wide and 8 points stay free, which leaves 62 for the elided text, with
    // half a point of slack.
    EXPECT_LE(w, 70.0f - 8.0f + 0.5f);
    // The text position is its left edge, so half the width is added to reach the middle: 12 + 35
    // = 47.
    EXPECT_NEAR(texts[0].pos.x + w / 2.0f, seg.center().x, 0.01f);
    EXPECT_EQ(texts[0].override_text_color, th.text);
}

}  // namespace input_painters_test
