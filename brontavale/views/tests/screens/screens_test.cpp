// The module screens' pictures read back as the shapes they paint: the
// frame, the dispatcher's choices and each painter's geometry.
#include "brontavale/views/screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "../../../../quorv-kit/tests/support/kit_frames.hpp"
#include "toolkit/accessibility.hpp"

namespace screens_test {

using namespace brontavale;
using toolkit::Color32;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Shape;
namespace shape = toolkit::shape;

namespace {

// Two distinct colours for the primary and secondary roles. Lit canvases use them, while unlit
// ones get the greys from the screens' header.
const Color32 TRACE = Color32::from_rgb(0x2d, 0xd4, 0xbf);
const Color32 SECOND = Color32::from_rgb(0xc4, 0xb5, 0xfd);

using kit_test::only;
using kit_test::painted;

// The strings in the order they were painted. Several tests compare the whole list, so changing a
// painter's drawing order changes their result.
std::vector<std::string> texts(const std::vector<Shape>& shapes) {
    std::vector<std::string> out;
    for (const auto& t : only<shape::TextShape>(shapes)) out.push_back(t.galley->text);
    return out;
}

// Every position and colour the shapes hold, in order: two pictures are the
// same when their signatures are.
std::vector<float> signature(const std::vector<Shape>& shapes) {
    std::vector<float> out;
    const auto put = [&](Pos2 p) { out.insert(out.end(), {p.x, p.y}); };
    const auto colour = [&](Color32 c) { out.push_back(float(c.to_u32())); };
    for (const Shape& s : shapes) {
        // The shape's type goes in first, so two pictures with equal numbers but different shapes
        // still differ. A text adds nothing beyond this index; wording is checked with texts or
        // has_text instead.
        out.push_back(float(s.index()));
        if (const auto* l = std::get_if<shape::LineSegment>(&s)) {
            put(l->points[0]), put(l->points[1]), colour(l->stroke.color);
        } else if (const auto* c = std::get_if<shape::CircleShape>(&s)) {
            put(c->center), out.push_back(c->radius), colour(c->fill);
        } else if (const auto* p = std::get_if<shape::PathShape>(&s)) {
            for (const Pos2 q : p->points) put(q);
            colour(p->stroke.color);
        } else if (const auto* m = std::get_if<shape::MeshShape>(&s)) {
            for (const auto& v : m->mesh->vertices) put(v.pos), colour(v.color);
        } else if (const auto* r = std::get_if<shape::RectShape>(&s)) {
            put(r->rect.min), put(r->rect.max), colour(r->fill), colour(r->stroke.color);
        }
    }
    return out;
}

// Matches a whole painted string, not a part of one: "1547 Hz" is found only if it was laid out as
// a text of its own.
bool has_text(const std::vector<Shape>& shapes, std::string_view s) {
    const auto all = texts(shapes);
    return std::find(all.begin(), all.end(), s) != all.end();
}

// One headless frame with a ui over the whole screen; the shapes `draw` added.
struct Screens {
    // The context lives as long as the fixture, so repeated runs share fonts, time and any state
    // kept there. Tests move f.time between runs to see whether a picture is animated.
    toolkit::test::Frames f;
    quorv_kit::Language language = quorv_kit::Language::English;
    bool dark = true;
    Screens() { f.screen = Rect::from_min_size({0, 0}, {800, 400}); }

    template <class F>
    std::vector<Shape> run(F&& draw) {
        // Fonts are installed once, before the first frame; later runs on the same fixture reuse
        // them.
        if (f.ctx.frame_nr() == 0) (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
        std::vector<Shape> shapes;
        f.frame([&](const toolkit::Context& ctx) {
            quorv_kit::Theme theme = dark ? quorv_kit::dark_theme() : quorv_kit::light_theme();
            // Left off in the theme, so that the reduced-motion argument a test passes to
            // module_screen is what decides.
            theme.reduced_motion = false;
            quorv_kit::install_theme(theme, ctx);
            quorv_kit::store_active_language(ctx, language);
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui ui = root.child_ui(Rect::from_min_max({10, 10}, {790, 390}), toolkit::Layout::top_down());
            // Counts what is on the painter before the test draws, so that only shapes added by
            // the callback are returned. Without this the counts and the at(0) lookups would
            // depend on what the root had painted.
            const std::size_t before = painted(ctx).size();
            draw(ui);
            const auto all = painted(ctx);
            shapes.assign(all.begin() + std::ptrdiff_t(before), all.end());
        });
        return shapes;
    }
    // A painter on a canvas of `rect`, lit or not.
    template <class F>
    std::vector<Shape> canvas(Rect rect, bool lit, F&& paint) {
        // Calls a painter directly with a hand-made context, past module_screen and the frame.
        // Grid, border, sheen and glows are therefore missing from the result, and shape counts
        // are the painter's own.
        return run([&](toolkit::Ui& ui) {
            const ScreenContext c{ui.painter().with_clip_rect(rect), rect, lit ? TRACE : SCREEN_GREY_TRACE,
                                  lit ? SECOND : SCREEN_GREY_SECONDARY, lit};
            paint(c);
        });
    }
};

// 286 by 74, the size that remains of a 300 by 84 screen after insets of 7 at the sides and 5
// above and below.
const Rect CANVAS = Rect::from_min_max({20, 20}, {306, 94});  // a card's inner rectangle

// The kind's default slot with a few controls replaced by key. Each key must exist in that kind's
// catalog entry, because the looked-up index is dereferenced without a check. The slot is a copy,
// so cases do not affect each other.
bv_engine::ModuleSlot slot_of(ModuleKind kind, std::initializer_list<std::pair<std::string_view, float>> values,
                              bool enabled = true) {
    bv_engine::ModuleSlot slot = bv_engine::RackState::default_rack().modules[bv_engine::kind_index(kind)];
    const bv_engine::ModuleSpec& spec = bv_engine::module_spec(kind);
    for (const auto& [key, v] : values) slot.values[*spec.control_index(key)] = v;
    slot.enabled = enabled;
    return slot;
}

// --- Frame ------------------------------------------------------------------------

TEST(ScreenFrame, BackgroundBorderAndGridByLookAndState) {
    struct Case {
        bool dark, active;
        Color32 background, border;
        std::uint8_t grid_alpha;
    };
    const Case cases[] = {
        {true, true, Color32::from_rgb(9, 10, 14), quorv_studio_kit::linear_fade(TRACE, 0.44f), 9},
        {false, true, Color32::from_rgb(16, 18, 25), quorv_studio_kit::linear_fade(TRACE, 0.5f), 9},
        {true, false, Color32::from_rgb(9, 10, 14), Color32::from_rgb(38, 41, 52), 5},
        {false, false, Color32::from_rgb(16, 18, 25), Color32::from_rgb(56, 60, 72), 5},
    };
    for (const Case& c : cases) {
        Screens s;
        ScreenOptions o;
        o.trace = TRACE;
        o.active = c.active;
        // Stays empty unless the frame calls its painter, which is checked before the context is
        // looked at.
        std::optional<ScreenContext> handed;
        const auto shapes = s.run([&](toolkit::Ui& ui) {
            paint_screen_frame(o, ui.painter(), Rect::from_min_size({0, 0}, {300, 84}), c.dark,
                               [&](const ScreenContext& canvas) { handed = canvas; });
        });
        const auto rects = only<shape::RectShape>(shapes);
        // Exactly two rectangles in painting order: the background first, so that everything else
        // lies on it, and the border second.
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].fill, c.background);
        EXPECT_EQ(rects[1].stroke.color, c.border);
        EXPECT_EQ(rects[1].corner_radius, toolkit::CornerRadius::same(7));
        const auto grid = only<shape::LineSegment>(shapes);
        // Only the inner division lines are drawn: 4 rows need 3 lines and 6 columns need 5. The
        // border stands in for the outer ones.
        ASSERT_EQ(grid.size(), 3u + 5u) << "4 rows and 6 columns";
        EXPECT_EQ(grid[0].stroke.color, Color32::from_white_alpha(c.grid_alpha));
        // Glows only on an active screen: two meshes more than the sheen.
        EXPECT_EQ(only<shape::MeshShape>(shapes).size(), c.active ? 3u : 1u);
        ASSERT_TRUE(handed);
        // The painter gets the frame less 7 at the sides and 5 at top and bottom: 300 by 84
        // becomes 286 by 74.
        EXPECT_EQ(handed->rect, Rect::from_min_max({7, 5}, {293, 79}));
        EXPECT_EQ(handed->primary, c.active ? TRACE : SCREEN_GREY_TRACE);
        EXPECT_EQ(handed->secondary, c.active ? TRACE : SCREEN_GREY_SECONDARY) << "no secondary: the trace serves";
        EXPECT_EQ(handed->lit, c.active);
    }
}

TEST(ScreenFrame, TinyInnerRectangleLeavesOnlyTheFrame) {
    Screens s;
    ScreenOptions o;
    o.trace = TRACE;
    bool called = false;
    const auto shapes = s.run([&](toolkit::Ui& ui) {
        // A height of 12 less the insets of 5 on both sides leaves 2 points, too little to draw
        // in, so the painter must not be called.
        paint_screen_frame(o, ui.painter(), Rect::from_min_size({0, 0}, {300, 12}), true, [&](const ScreenContext&) { called = true; });
    });
    EXPECT_FALSE(called);
    EXPECT_TRUE(only<shape::LineSegment>(shapes).empty()) << "no grid either";
}

TEST(ModuleScreen, ACardInANarrowColumnStillGets120Points) {
    Screens s;
    Rect got;
    s.run([&](toolkit::Ui& ui) {
        // The column is 60 wide and the height asked for is 30, both below the minimum, so the two
        // lower limits are tested in one call.
        toolkit::Ui narrow = ui.child_ui(Rect::from_min_size({10, 10}, {60, 200}), toolkit::Layout::top_down());
        got = module_screen(narrow, std::uint8_t(ModuleKind::Gate), slot_of(ModuleKind::Gate, {}), TRACE, {}, true, false, 30.0f, 48000).rect;
    });
    EXPECT_FLOAT_EQ(got.width(), 120.0f);
    EXPECT_FLOAT_EQ(got.height(), 58.0f) << "never lower than 58";
}

TEST(ModuleScreen, AKindOutsideTheCatalogGetsAnEmptyFrame) {
    Screens s;
    toolkit::Response response;
    const auto shapes = s.run([&](toolkit::Ui& ui) {
        // 200 is no valid kind. The screen must still take up the requested height and draw its
        // frame, so that a card around it keeps its layout.
        response = module_screen(ui, 200, bv_engine::ModuleSlot{}, TRACE, {}, true, false, 84.0f, 48000);
    });
    EXPECT_FLOAT_EQ(response.rect.height(), 84.0f);
    EXPECT_EQ(only<shape::RectShape>(shapes).size(), 2u) << "background and border";
    EXPECT_FALSE(response.hover_text);
}

// --- Live values ------------------------------------------------------------------------

MeterSnapshot hot_meters() {
    // Differs from a default snapshot in input level and gain reduction, so a screen that reads
    // either one changes visibly.
    MeterSnapshot m;
    m.input_db = -10.0f;
    m.gain_reduction_db = 9.0f;
    return m;
}

TEST(ModuleScreen, StillWithoutLiveAudioOrWhenDisabled) {
    // Not live, or a disabled module: the picture ignores the meters and time.
    for (const bool enabled : {true, false}) {
        for (const bool live : {false, true}) {
            // Leaves three combinations that must stand still; the skipped one, enabled and live,
            // is the only one meant to move.
            if (enabled && live) continue;
            Screens s;
            const auto slot = slot_of(ModuleKind::Comp, {}, enabled);
            const auto draw = [&](const MeterSnapshot& m) {
                return s.run([&](toolkit::Ui& ui) { module_screen(ui, std::uint8_t(ModuleKind::Comp), slot, TRACE, m, live, false, 84.0f, 48000); });
            };
            const auto quiet = signature(draw({}));
            // Time and meters change together here, so equal signatures show that neither of them
            // reached the picture.
            s.f.time += 3.3;
            const auto hot = signature(draw(hot_meters()));
            EXPECT_EQ(quiet, hot) << "enabled " << enabled << " live " << live;
        }
    }
}

// Separates the two sources of motion. With reduced motion the same meters give the same picture
// at another time, while other meters still change it; without reduced motion, time alone changes
// it.
TEST(ModuleScreen, ReducedMotionHoldsThePhaseButFollowsTheMeters) {
    Screens s;
    const auto slot = slot_of(ModuleKind::Comp, {});
    const auto draw = [&](const MeterSnapshot& m, bool reduced) {
        return s.run([&](toolkit::Ui& ui) { module_screen(ui, std::uint8_t(ModuleKind::Comp), slot, TRACE, m, true, reduced, 84.0f, 48000); });
    };
    const auto first = signature(draw(hot_meters(), true));
    s.f.time += 2.7;
    EXPECT_EQ(first, signature(draw(hot_meters(), true))) << "phase 0 at any time";
    EXPECT_NE(first, signature(draw({}, true))) << "drive and reduction still follow the meters";
    const auto moving = signature(draw(hot_meters(), false));
    s.f.time += 2.7;
    EXPECT_NE(moving, signature(draw(hot_meters(), false))) << "animated without reduced motion";
}

TEST(ModuleScreen, ReadOutsThatAreNotFiniteCountAsAbsent) {
    MeterSnapshot m;
    m.input_db = NAN;
    m.gain_reduction_db = INFINITY;
    m.octave_readout = {NAN, INFINITY};
    m.envelope_readout = {INFINITY, NAN};
    // Each NaN or infinity becomes 0, entry by entry in the arrays too. Painters treat a read-out
    // of 0 as no reading, so they need no checks of their own for non-finite numbers.
    const MeterSnapshot f = finite_meters(m);
    EXPECT_EQ(f.input_db, 0.0f);
    EXPECT_EQ(f.gain_reduction_db, 0.0f);
    EXPECT_EQ(f.octave_readout, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(f.envelope_readout, (std::array<float, 2>{0.0f, 0.0f}));

    // An infinite cutoff must not stretch the axis: the live value reads "—".
    Screens s;
    // The snapshot still holds the raw infinite values, so this checks that module_screen filters
    // them itself. The upper limit 1547 Hz is 115 * 2^3.75, and it stays correct only if the axis
    // is not stretched.
    const auto env = slot_of(ModuleKind::Envelope, {{"engine", 1.0f}});
    const auto shapes = s.run([&](toolkit::Ui& ui) { module_screen(ui, std::uint8_t(ModuleKind::Envelope), env, TRACE, m, true, true, 84.0f, 48000); });
    EXPECT_TRUE(has_text(shapes, "\u2014"));
    EXPECT_TRUE(has_text(shapes, "1547 Hz"));
    const auto oct = slot_of(ModuleKind::Octave, {{"engine", 1.0f}});
    const auto octave = s.run([&](toolkit::Ui& ui) { module_screen(ui, std::uint8_t(ModuleKind::Octave), oct, TRACE, m, true, true, 84.0f, 48000); });
    // The NaN pitch counts as no pitch, so the text is the waiting message and not a number.
    EXPECT_TRUE(has_text(octave, "Waiting for note"));
}

TEST(ModuleScreen, CaptionsByKindAndEngineBecomeHoverTextAndLabel) {
    struct Case {
        ModuleKind kind;
        float engine;
        std::optional<std::string_view> caption;
    };
    const Case cases[] = {
        {ModuleKind::Gate, 0.0f, std::nullopt},
        {ModuleKind::Octave, 0.0f, std::nullopt},
        {ModuleKind::Octave, 1.0f, "Monophonic pitch and lock confidence"},
        {ModuleKind::Envelope, 1.0f, "Configured sweep limits and live cutoff"},
        {ModuleKind::Expander, 0.0f, "Opening and closing attenuation in dB against the sidechain level in dBFS."},
        {ModuleKind::StereoImage, 0.0f, "Frequency response of the filters on the side signal."},
    };
    for (const Case& c : cases) {
        auto slot = slot_of(c.kind, {}, false);
        // Only these two kinds get the key, as the caption depends on their engine; the other
        // cases keep the plain slot.
        if (c.kind == ModuleKind::Octave || c.kind == ModuleKind::Envelope) slot = slot_of(c.kind, {{"engine", c.engine}}, false);
        EXPECT_EQ(screen_caption(c.kind, slot), c.caption);
        Screens s;
        // A language other than English shows that the caption, an English key, is translated on
        // its way to the hover text and the label.
        s.language = quorv_kit::Language::German;
        toolkit::Response response;
        s.run([&](toolkit::Ui& ui) {
            // Must be on while the frame is built, or there would be no node for the response's id
            // afterwards.
            toolkit::enable_accessibility(ui.ctx(), true);
            response = module_screen(ui, std::uint8_t(c.kind), slot, TRACE, {}, false, true, 84.0f, 48000);
        });
        // Kinds without a caption must leave the hover text unset, and there is then no label to
        // compare.
        if (!c.caption) {
            EXPECT_FALSE(response.hover_text);
            continue;
        }
        const std::string german = quorv_studio_kit::studio_text_owned(quorv_studio_kit::studio_catalog(quorv_kit::Language::German), *c.caption);
        EXPECT_EQ(response.hover_text, german);
        const auto tree = toolkit::accessibility_output(s.f.ctx);
        const auto node = tree.nodes.find(response.id);
        ASSERT_NE(node, tree.nodes.end());
        EXPECT_EQ(node->second.label, german);
        EXPECT_TRUE(node->second.disabled) << "a disabled module's screen";
    }
}

TEST(ModuleScreen, StereoImageHasNoGridAndEveryOtherKindHasOne) {
    for (const ModuleKind kind : {ModuleKind::Delay, ModuleKind::StereoImage}) {
        Screens s;
        const auto shapes = s.run([&](toolkit::Ui& ui) {
            module_screen(ui, std::uint8_t(kind), slot_of(kind, {}, false), TRACE, {}, false, true, 84.0f, 48000);
        });
        const auto grid = only<shape::LineSegment>(shapes);
        const auto grid_lines = std::count_if(grid.begin(), grid.end(), [](const shape::LineSegment& l) {
            // Grid lines are recognised by their stroke width of 0.75. A painter that draws lines
            // of that width itself would upset the count.
            return l.stroke.width == 0.75f;
        });
        // 8 is 3 row lines plus 5 column lines, as in the frame test.
        EXPECT_EQ(grid_lines, kind == ModuleKind::StereoImage ? 0 : 8);
    }
}

// --- Dynamics ------------------------------------------------------------------------

std::vector<shape::LineSegment> lines_of_width(const std::vector<Shape>& shapes, float width) {
    // Selects the parts of a picture by stroke width, the only mark that sets one line's role
    // apart from another's. The exact comparison works because painter and test use the same
    // literal, so changing a width in a painter means changing it here.
    std::vector<shape::LineSegment> out;
    for (const auto& l : only<shape::LineSegment>(shapes)) {
        if (l.stroke.width == width) out.push_back(l);
    }
    return out;
}

TEST(ExpanderScreen, DashedClosingCurveDepthAxisAndLabels) {
    struct Case {
        float hysteresis, range;
        Rect rect;
        bool dashed;
        std::optional<std::string> depth_label;
    };
    // The closing curve appears only when hysteresis and range are both non-zero, since otherwise
    // it would coincide with the opening curve. The depth axis reads 36 for a range of 30, and 12
    // for ranges of 12 and 0.
    const Case cases[] = {
        {0.0f, 30.0f, CANVAS, false, "36"},
        {4.0f, 30.0f, CANVAS, true, "36"},
        {4.0f, 12.0f, CANVAS, true, "12"},
        {4.0f, 0.0f, CANVAS, false, "12"},  // no attenuation at all: the curves coincide
        {4.0f, 30.0f, Rect::from_min_size({20, 20}, {125, 74}), true, std::nullopt},  // 119 points between the margins
    };
    for (const Case& c : cases) {
        Screens s;
        const auto slot = slot_of(ModuleKind::Expander, {{"hysteresis", c.hysteresis}, {"range", c.range}});
        const auto shapes = s.canvas(c.rect, true, [&](const ScreenContext& canvas) { expander_screen(canvas, c.range, slot); });
        // Width 1.35 belongs to the dashes of the closing curve, so any such line means that the
        // curve was drawn.
        EXPECT_EQ(!lines_of_width(shapes, 1.35f).empty(), c.dashed) << c.hysteresis;
        const auto labels = texts(shapes);
        if (!c.depth_label) {
            EXPECT_TRUE(labels.empty());
            continue;
        }
        // The two ends of the level axis come first, then the two ends of the depth axis. The
        // minus is U+2212, not a hyphen.
        EXPECT_EQ(labels, (std::vector<std::string>{"\u221296", "0", "0", *c.depth_label}));
    }
}

TEST(DynamicEqScreen, AxisSpansTwelveDecibelsForASixDecibelDip) {
    Screens s;
    // A static gain of 0 keeps the even vertices on the zero line, so the dip in the odd ones
    // comes from the range alone.
    const auto slot = slot_of(ModuleKind::DynamicEq, {{"gain", 0.0f}, {"range", -6.0f}, {"freq", 1000.0f}});
    const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& c) { dynamic_eq_screen(c, 48000, 1000.0f, slot); });
    // The fill's vertices pair the static (even) and maximum (odd) curve points.
    const auto meshes = only<shape::MeshShape>(shapes);
    ASSERT_FALSE(meshes.empty());
    const auto& v = meshes[0].mesh->vertices;
    // 50 curve points with two vertices each. A different sampling of the curve would change this
    // number.
    ASSERT_EQ(v.size(), 100u);
    // The painter keeps a margin of 3, so the plot runs from 23 to 91 with the zero line at 57. A
    // dip of 6 on an axis of ±12 is half of 34, which puts the deepest point at y = 74.
    const float top = CANVAS.top() + 3.0f, bottom = CANVAS.bottom() - 3.0f, centre = 0.5f * (top + bottom);
    float deepest = -1e9f;
    for (std::size_t i = 0; i < v.size(); i += 2) {
        EXPECT_NEAR(v[i].pos.y, centre, 0.05f) << "the static curve lies on the zero line";
        deepest = std::max(deepest, v[i + 1].pos.y);
    }
    EXPECT_NEAR(deepest, centre + 6.0f / 12.0f * (bottom - top) / 2.0f, 0.05f) << "−6 dB at half of the ±12 axis";
}

// The points of a strip mesh from paint_screen_polyline: every other vertex is on the curve.
std::vector<Pos2> fill_curve(const shape::MeshShape& mesh) {
    std::vector<Pos2> out;
    for (std::size_t i = 0; i < mesh.mesh->vertices.size(); i += 2) out.push_back(mesh.mesh->vertices[i].pos);
    return out;
}

TEST(CompScreen, BlendZeroIsTheUnityDiagonalLiftedByTheMakeup) {
    Screens s;
    // Ratio and threshold are set to strong values on purpose: with blend 0 they must leave no
    // trace in the curve.
    const auto slot = slot_of(ModuleKind::Comp, {{"blend", 0.0f}, {"makeup", 10.0f}, {"ratio", 8.0f}, {"threshold", -30.0f}});
    const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& c) { comp_screen(c, slot, ScreenLive{}); });
    const auto curve = fill_curve(only<shape::MeshShape>(shapes).at(0));
    ASSERT_EQ(curve.size(), 40u);
    // The curve takes the left 72 % of the canvas; the needle's dial sits in the rest.
    const float l = 0.72f * CANVAS.width(), h = CANVAS.height();
    for (std::size_t j = 0; j < curve.size(); ++j) {
        // The 40 points cover -48 to 0 dB evenly, point 0 at -48 and point 39 at 0.
        const float in = 48.0f * float(j) / 39.0f - 48.0f;
        // A makeup of 10 lifts the drawn line by 3.5 dB, and the output stops at 0 dB. Point 36,
        // at about -3.7 dB, still lies below the ceiling; points 37 to 39 are flat on it.
        const float out = std::min(in + 3.5f, 0.0f);
        EXPECT_NEAR(curve[j].x, CANVAS.left() + (in + 48.0f) / 48.0f * l, 1e-3f);
        EXPECT_NEAR(curve[j].y, CANVAS.bottom() - (out + 48.0f) / 48.0f * h, 1e-3f) << j;
    }
}

// The needle is the first line of width 1.8, drawn from its pivot, so the second point is the tip.
Pos2 needle_tip(const std::vector<Shape>& shapes) { return lines_of_width(shapes, 1.8f).at(0).points[1]; }

TEST(CompScreen, NeedleRestsRightWithoutReductionAndSwingsLeftWithIt) {
    Screens s;
    const auto slot = slot_of(ModuleKind::Comp, {{"ratio", 1.0f}});  // no knee: only the meters move it
    // The needle's pivot, 13 % of the width in from the right and 10 below the middle: about
    // (268.8, 67) on this canvas.
    const Pos2 centre{CANVAS.right() - 0.13f * CANVAS.width(), 0.5f * (CANVAS.top() + CANVAS.bottom()) + 10.0f};
    ScreenLive live;
    live.drive = 1.0f;
    const Pos2 rest = needle_tip(s.canvas(CANVAS, true, [&](const ScreenContext& c) { comp_screen(c, slot, live); }));
    EXPECT_GT(rest.x, centre.x);
    // Only the reduction changes between the two pictures, so the move from right to left of the
    // pivot is its doing.
    live.reduction = 1.0f;
    const Pos2 full = needle_tip(s.canvas(CANVAS, true, [&](const ScreenContext& c) { comp_screen(c, slot, live); }));
    EXPECT_LT(full.x, centre.x);
}

TEST(LimiterScreen, KneeSitsAt39SixtiethsForMinusNine) {
    Screens s;
    const auto slot = slot_of(ModuleKind::Limiter, {{"threshold", -9.0f}, {"level", 0.0f}});
    const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& c) { limiter_screen(c, slot, ScreenLive{}); });
    const auto curve = fill_curve(only<shape::MeshShape>(shapes).at(0));
    // The curve is three points: the bottom left, the knee and the right edge. Between them it is
    // straight, so no sampling is needed.
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_FLOAT_EQ(curve[0].y, CANVAS.bottom());
    // 39/60 of 286 is 185.9, so the knee is expected at x = 205.9.
    EXPECT_NEAR(curve[1].x, CANVAS.left() + 39.0f / 60.0f * CANVAS.width(), 1e-3f);
    EXPECT_FLOAT_EQ(curve[2].y, curve[1].y) << "flat beyond the knee";
    const auto dots = only<shape::CircleShape>(shapes);
    ASSERT_FALSE(dots.empty());
    EXPECT_NEAR(dots[0].center.x, curve[1].x, 1e-3f) << "the marker on the knee";
}

TEST(GateScreen, HardModeDropsTheClosedTraceToTheBottom) {
    for (const float mode : {0.0f, 1.0f}) {
        Screens s;
        const auto slot = slot_of(ModuleKind::Gate, {{"mode", mode}, {"threshold", -50.0f}});
        // Painted unlit, so no particles are drawn and the single circle counted below can only be
        // the threshold dot.
        const auto shapes = s.canvas(CANVAS, false, [&](const ScreenContext& c) { gate_screen(c, slot, ScreenLive{}); });
        const auto paths = only<shape::PathShape>(shapes);
        ASSERT_EQ(paths.size(), 1u);
        // A threshold of -50 lies 32/68 of the way down, at about y = 54.8. Soft mode lets the
        // closed trace sink 10 below that, to 64.8; hard mode takes it to 90, 4 above the bottom
        // edge.
        const float y_t = CANVAS.top() + (-18.0f + 50.0f) / 68.0f * CANVAS.height();
        // The y axis points down, so the lowest point of the trace is the one with the largest y.
        const float lowest = std::max_element(paths[0].points.begin(), paths[0].points.end(),
                                              [](Pos2 a, Pos2 b) { return a.y < b.y; })->y;
        EXPECT_FLOAT_EQ(lowest, mode == 0.0f ? y_t + 10.0f : CANVAS.bottom() - 4.0f);
        EXPECT_EQ(only<shape::CircleShape>(shapes).size(), 1u) << "the threshold dot, no particles while unlit";
    }
}

// --- Studio screens --------------------------------------------------------------------

// The x of the sweep's end ticks (the 8-point-tall lines).
std::vector<float> tick_xs(const std::vector<Shape>& shapes) {
    std::vector<float> out;
    for (const auto& l : lines_of_width(shapes, 1.0f)) {
        // Vertical and exactly 8 long: this sets the ticks apart from the axis, which has the same
        // stroke width but runs across.
        if (l.points[0].x == l.points[1].x && std::fabs(l.points[1].y - l.points[0].y) == 8.0f) out.push_back(l.points[0].x);
    }
    return out;
}

TEST(EnvelopeScreen, SweepLimitsOnTheAxisByRate) {
    struct Case {
        std::uint32_t rate;
        float span;
        double top;
        std::string high;
    };
    // The axis ends at 12000 Hz, or at 0.45 of the sample rate if that is less: 0.45 * 8000 =
    // 3600. The sweep's upper limit is clipped in the same way, so a span of 5 gives 115 * 32 =
    // 3680 and shows as 3600 Hz.
    const Case cases[] = {{48000, 3.75f, 12000.0, "1547 Hz"}, {8000, 3.75f, 3600.0, "1547 Hz"}, {8000, 5.0f, 3600.0, "3600 Hz"}};
    const auto catalog = quorv_studio_kit::studio_catalog(quorv_kit::Language::English);
    for (const Case& c : cases) {
        const auto slot = slot_of(ModuleKind::Envelope, {{"engine", 1.0f}, {"span", c.span}});
        Screens s;
        const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& k) { envelope_screen(k, slot, 0, 0, c.rate, &catalog); });
        // The label and its value come first, then the lower and upper limit. Both channel
        // read-outs are 0, hence the dash in place of a cutoff.
        EXPECT_EQ(texts(shapes), (std::vector<std::string>{"Live Cutoff", "\u2014", "115 Hz", c.high}));
        const float l = CANVAS.left() + 5.0f, r = CANVAS.right() - 5.0f;
        const double high = std::min(115.0 * std::pow(2.0, double(c.span)), 0.45 * c.rate);
        const auto ticks = tick_xs(shapes);
        ASSERT_EQ(ticks.size(), 2u);
        // Positions are logarithmic from 40 Hz at x = 25 to the axis end at x = 301. At 48 kHz,
        // 115 Hz lands near 76 and 1547 Hz near 202.
        EXPECT_NEAR(ticks[0], l + std::log(115.0 / 40.0) / std::log(c.top / 40.0) * (r - l), 0.01);
        EXPECT_NEAR(ticks[1], l + std::log(high / 40.0) / std::log(c.top / 40.0) * (r - l), 0.01);
        EXPECT_TRUE(only<shape::CircleShape>(shapes).empty()) << "no signal, no dots";
    }
}

TEST(EnvelopeScreen, LinkedChannelsShowOneDotAndTheRailNoTexts) {
    Screens s;
    const auto catalog = quorv_studio_kit::studio_catalog(quorv_kit::Language::English);
    const auto slot = slot_of(ModuleKind::Envelope, {{"engine", 1.0f}});
    const auto count = [&](float a, float b, const quorv_kit::Catalog* cat) {
        return s.canvas(CANVAS, true, [&](const ScreenContext& k) { envelope_screen(k, slot, a, b, 48000, cat); });
    };
    // Channels half a hertz apart count as linked and share one dot; 800 and 1200 Hz each get
    // their own.
    EXPECT_EQ(only<shape::CircleShape>(count(800.0f, 800.5f, &catalog)).size(), 1u);
    const auto apart = count(800.0f, 1200.0f, &catalog);
    EXPECT_EQ(only<shape::CircleShape>(apart).size(), 2u);
    EXPECT_TRUE(has_text(apart, "800 Hz"));
    // A null catalog is how a caller asks for a screen without texts.
    EXPECT_TRUE(texts(count(800.0f, 1200.0f, nullptr)).empty());
}

TEST(OctaveScreen, TrackLowAboveTrackHighKeepsASemitone) {
    Screens s;
    // The limits are crossed on purpose. The upper one is kept and the lower one moved to a
    // semitone below it, 100 / 1.0595 = 94.4 Hz, so the range line never runs backwards or shrinks
    // to nothing.
    const auto slot = slot_of(ModuleKind::Octave, {{"engine", 1.0f}, {"track_low", 200.0f}, {"track_high", 100.0f}});
    const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& c) { octave_screen(c, slot, 0.0f, 0.0f, nullptr); });
    const auto range = lines_of_width(shapes, 2.0f);
    ASSERT_EQ(range.size(), 1u);
    const float l = CANVAS.left() + 4.0f, r = CANVAS.right() - 4.0f;
    // The pitch axis is logarithmic from 24 to 440 Hz over the canvas less 4 on each side, which
    // puts 100 Hz near x = 160.
    const auto x_of = [&](double f) { return l + float(std::log(f / 24.0) / std::log(440.0 / 24.0)) * (r - l); };
    EXPECT_NEAR(range[0].points[0].x, x_of(100.0 / 1.059463094359), 1e-3);
    EXPECT_NEAR(range[0].points[1].x, x_of(100.0), 1e-3);
    // 20 + 2 + 35 = 57, the middle of the canvas: without texts the range line can use the whole
    // height.
    EXPECT_FLOAT_EQ(range[0].points[0].y, CANVAS.top() + 2.0f + 0.5f * (CANVAS.height() - 4.0f)) << "centred in the rail";
    EXPECT_TRUE(texts(shapes).empty());
}

TEST(OctaveScreen, TrackedPitchWithConfidenceInTheLanguage) {
    struct Case {
        quorv_kit::Language language;
        std::string pitch, percent;
    };
    // An empty percent skips that check, so the German case tests only the decimal comma in the
    // pitch.
    const Case cases[] = {{quorv_kit::Language::English, "41.2 Hz", "90%"}, {quorv_kit::Language::German, "41,2 Hz", ""}};
    for (const Case& c : cases) {
        Screens s;
        const auto catalog = quorv_studio_kit::studio_catalog(c.language);
        const auto slot = slot_of(ModuleKind::Octave, {{"engine", 1.0f}});
        const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& k) { octave_screen(k, slot, 41.2f, 0.9f, &catalog); });
        const auto t = texts(shapes);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0], c.pitch);
        if (!c.percent.empty()) {
            EXPECT_EQ(t[1], c.percent);
        }
        const auto bar = lines_of_width(shapes, 2.0f);
        // The range line is painted first and the confidence bar second, both 2 wide. Without a
        // tracked pitch only the first would be there, as in the test before.
        ASSERT_EQ(bar.size(), 2u) << "range and confidence";
        const float l = CANVAS.left() + 4.0f, r = CANVAS.right() - 4.0f;
        // The bar's length is the confidence times the rail: 0.9 of 278 ends at x = 274.2.
        EXPECT_NEAR(bar[1].points[1].x, l + 0.9f * (r - l), 1e-3f);
    }
}

TEST(ImageScreen, FrequencyMarksByRateAndCompactForms) {
    const auto catalog = quorv_studio_kit::studio_catalog(quorv_kit::Language::English);
    const auto slot = slot_of(ModuleKind::StereoImage, {});
    struct Case {
        std::uint32_t rate;
        Rect rect;
        bool with_catalog;
        std::vector<std::string> labels;
    };
    // At 22050 Hz the 10 kHz mark is left out. The last two rectangles, 119 wide and 44 high, are
    // too small for texts, and a null catalog drops them at any size; the curve must be there in
    // all five cases.
    const Case cases[] = {
        {48000, CANVAS, true, {"Side Filter", "0 dB", "\u221236 dB", "100 Hz", "1 kHz", "10 kHz"}},
        {22050, CANVAS, true, {"Side Filter", "0 dB", "\u221236 dB", "100 Hz", "1 kHz"}},
        {48000, CANVAS, false, {}},
        {48000, Rect::from_min_size({20, 20}, {119, 74}), true, {}},
        {48000, Rect::from_min_size({20, 20}, {286, 44}), true, {}},
    };
    for (const Case& c : cases) {
        Screens s;
        const auto shapes = s.canvas(c.rect, true, [&](const ScreenContext& k) { image_screen(k, slot, c.rate, c.with_catalog ? &catalog : nullptr); });
        EXPECT_EQ(texts(shapes), c.labels) << c.rate;
        const auto curve = only<shape::PathShape>(shapes);
        ASSERT_EQ(curve.size(), 1u);
        // The number of points does not depend on the size, the rate or the texts.
        EXPECT_EQ(curve[0].points.size(), 81u);
        // Defaults: flat on the 0 dB line.
        const float zero = only<shape::LineSegment>(shapes).at(0).points[0].y;
        for (const Pos2 p : curve[0].points) EXPECT_NEAR(p.y, zero, 1e-3f);
    }
}

TEST(ImageScreen, SteeperBassMonoReachesTheFloor) {
    const Rect plot = Rect::from_min_size({0, 0}, {200, 99});
    // The two curves differ only in the slope switch, so any difference between them is due to it.
    const auto twelve = screen_curve_points(plot, slot_of(ModuleKind::StereoImage, {{"bass_freq", 120.0f}, {"bass_slope", 0.0f}}), 48000);
    const auto twenty_four = screen_curve_points(plot, slot_of(ModuleKind::StereoImage, {{"bass_freq", 120.0f}, {"bass_slope", 1.0f}}), 48000);
    // The first point is at the left end of the axis. The steeper filter is cut off at the plot's
    // floor there, while the gentler one stays above it, which means a smaller y.
    EXPECT_FLOAT_EQ(twenty_four[0].y, plot.bottom()) << "−36 dB at 25 Hz";
    EXPECT_LT(twelve[0].y, twenty_four[0].y);
    EXPECT_NEAR(twelve[80].y, twenty_four[80].y, 0.01f) << "both flat far above the corner";
}

// --- Tone and time --------------------------------------------------------------------

// The crisp core of a glow pair: the mid points of each vertex pair 1–2 of the last mesh.
std::vector<Pos2> trace_core(const std::vector<Shape>& shapes) {
    // A glow pair is a soft mesh followed by the crisp one, so the last mesh holds the trace
    // itself. Each curve point has four vertices across the line; the inner two bound the solid
    // core and their mean lies on the curve. At least one mesh must have been painted.
    const auto meshes = only<shape::MeshShape>(shapes);
    const auto& v = meshes.back().mesh->vertices;
    std::vector<Pos2> out;
    for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
        out.push_back({0.5f * (v[i + 1].pos.x + v[i + 2].pos.x), 0.5f * (v[i + 1].pos.y + v[i + 2].pos.y)});
    }
    return out;
}

TEST(CabScreen, VoicingTiltsTheCurveBySign) {
    struct Case {
        float voicing;
        int slope;  // −1 rising to the right, +1 falling (y grows downward), 0 level
    };
    // The drop is the last point's y less the first one's, so a positive value means a curve that
    // falls to the right. The list includes a negative and a large voicing, which must also give a
    // definite tilt.
    const Case cases[] = {{3.0f, +1}, {4.0f, -1}, {1.0f, 0}, {-2.0f, -1}, {9.0f, -1}};
    for (const Case& c : cases) {
        Screens s;
        const auto slot = slot_of(ModuleKind::Cab, {{"voicing", c.voicing}});
        const auto core = trace_core(s.canvas(CANVAS, true, [&](const ScreenContext& k) { cab_screen(k, slot, ScreenLive{}); }));
        ASSERT_EQ(core.size(), 18u);
        const float drop = core.back().y - core.front().y;
        if (c.slope == 0) {
            EXPECT_NEAR(drop, 0.0f, 1e-3f);
        } else {
            EXPECT_EQ(drop > 0.0f ? 1 : -1, c.slope) << c.voicing;
        }
    }
}

TEST(DelayScreen, TapsOnTheTimeLine) {
    struct Case {
        float time, feedback;
        std::size_t taps;
        float last_x_ms;
    };
    // Taps sit at multiples of the time, starting at 0, as long as they fit into 1400 ms and
    // number no more than ten. 1200 ms leaves two, 320 ms gives five up to 1280, and 40 ms stops
    // at the tenth tap, at 360.
    const Case cases[] = {{1200.0f, 0.28f, 2, 1200.0f}, {40.0f, 0.28f, 10, 360.0f}, {320.0f, 0.0f, 5, 1280.0f}};
    for (const Case& c : cases) {
        Screens s;
        const auto slot = slot_of(ModuleKind::Delay, {{"time", c.time}, {"feedback", c.feedback}}, false);
        const auto shapes = s.canvas(CANVAS, false, [&](const ScreenContext& k) { delay_screen(k, slot, ScreenLive{}); });
        const auto dots = only<shape::CircleShape>(shapes);
        ASSERT_EQ(dots.size(), c.taps);
        EXPECT_NEAR(dots.back().center.x, CANVAS.left() + c.last_x_ms / 1400.0f * CANVAS.width(), 1e-3f);
        // The play head is recognised by its width of 1.2.
        EXPECT_TRUE(lines_of_width(shapes, 1.2f).empty()) << "no play head while disabled";
        if (c.feedback != 0.0f) continue;
        const auto bars = lines_of_width(shapes, 3.2f);
        // Without feedback the repeats from the third bar on have no level left, yet they keep a
        // bar 3 high in the faintest colour, so the time grid stays readable.
        for (std::size_t n = 2; n < bars.size(); ++n) {
            EXPECT_FLOAT_EQ(bars[n].points[0].y - bars[n].points[1].y, 3.0f) << "the minimum bar";
            EXPECT_EQ(bars[n].stroke.color, quorv_studio_kit::linear_fade(SCREEN_GREY_TRACE, 0.18f));
        }
    }
}

TEST(OctaveClassicScreen, TwoOctavesDownLightsTheBottomDot) {
    for (const float range : {0.0f, 1.0f}) {
        Screens s;
        const auto slot = slot_of(ModuleKind::Octave, {{"range", range}});
        const auto dots = only<shape::CircleShape>(s.canvas(CANVAS, true, [&](const ScreenContext& k) { octave_classic_screen(k, slot, ScreenLive{}); }));
        // The three dots come from top to bottom in painting order: index 0 stands for the input
        // note, and the range picks which of the other two is drawn large.
        ASSERT_EQ(dots.size(), 3u);
        EXPECT_EQ(dots[1].radius, range == 0.0f ? 3.5f : 2.0f);
        EXPECT_EQ(dots[2].radius, range == 0.0f ? 2.0f : 3.5f);
    }
}

TEST(Dispatch, EveryKindPaintsSomethingLitAndUnlit) {
    // Runs over the kind count and not a list, so a kind added to the enum is tested at once and
    // fails here if the dispatcher paints nothing for it.
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
        const auto kind = ModuleKind(k);
        for (const bool lit : {true, false}) {
            Screens s;
            const auto slot = slot_of(kind, {}, lit);
            const auto shapes = s.canvas(CANVAS, lit, [&](const ScreenContext& c) { dispatch_screen(kind, c, slot, ScreenLive{}, 48000); });
            // More than one shape is asked for, as a lone leftover shape would not make a picture.
            EXPECT_GT(shapes.size(), 1u) << k;
        }
    }
}

}  // namespace

namespace {

TEST(RailScreen, NoGridNoTextsOnlyTheStrips) {
    struct Case {
        ModuleKind kind;
        std::size_t lines;  // the Studio octave's two strip lines; the envelope's axis, range and two ticks
    };
    for (const Case c : {Case{ModuleKind::Octave, 2}, Case{ModuleKind::Envelope, 4}}) {
        Screens s;
        const auto slot = slot_of(c.kind, {{"engine", 1.0f}});
        const auto shapes = s.run([&](toolkit::Ui& ui) {
            // Takes a bare painter and no meters: a rail screen has no response, hover text or
            // live values.
            module_rail_screen(ui.painter(), Rect::from_min_size({20, 20}, {150, 40}), c.kind, slot, TRACE, true, 48000);
        });
        // The exact count also shows that there is no grid, since a grid alone would add eight
        // lines.
        EXPECT_EQ(only<shape::LineSegment>(shapes).size(), c.lines);
        EXPECT_TRUE(texts(shapes).empty());
        EXPECT_TRUE(only<shape::CircleShape>(shapes).empty()) << "no read-outs in the rail";
    }
}

}  // namespace

namespace {

TEST(DriveScreen, SparksOnlyAboveOneDecibelAndTheInputAtThreeQuartersOfTheOutput) {
    for (const float drive : {0.0f, 12.0f}) {
        Screens s;
        // 0 and 12 lie on either side of the limit of 1 below which no sparks are drawn.
        const auto slot = slot_of(ModuleKind::Drive, {{"drive", drive}});
        ScreenLive live;
        live.phase = 0.3f;
        const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& c) { drive_screen(c, slot, live); });
        EXPECT_EQ(only<shape::CircleShape>(shapes).size(), drive > 1.0f ? 8u : 0u);
        if (drive != 0.0f) continue;
        // Unsaturated at the left edge: the input is 0.85 of the output there.
        const auto input = only<shape::PathShape>(shapes).at(0).points;
        // The output curve is read back from the fill below it, the first mesh painted. It has to
        // be sampled at the same places as the input path for the comparison by index to hold.
        const auto output = fill_curve(only<shape::MeshShape>(shapes).at(0));
        const float y_c = CANVAS.center().y;
        // Both distances are taken from the centre line, because the curves swing about it. Sample
        // 3 is near the left edge, where saturation does not yet bend the output.
        EXPECT_NEAR(input[3].y - y_c, 0.85f * (output[3].y - y_c), 1e-3f);
    }
}

TEST(ToneScreens, NeutralSettingsGiveFlatCurves) {
    struct Case {
        ModuleKind kind;
        std::initializer_list<std::pair<std::string_view, float>> values;
        float dropped_until;  // the EQ's high-pass: the part of the width below the centre line
    };
    // The third value is a share of the width. A high-pass at 24 Hz pulls down only the very start
    // of the curve, while one at 120 Hz pulls down the left 22 %.
    const Case cases[] = {
        {ModuleKind::Preamp, {{"bass", 0.0f}, {"mid", 0.0f}, {"treble", 0.0f}}, 0.0f},
        {ModuleKind::Eq, {{"hpf", 24.0f}}, 0.01f},
        {ModuleKind::Eq, {{"hpf", 120.0f}}, 0.22f},
    };
    for (const Case& c : cases) {
        Screens s;
        const auto slot = slot_of(c.kind, c.values);
        const auto shapes = s.canvas(CANVAS, false, [&](const ScreenContext& k) { dispatch_screen(c.kind, k, slot, ScreenLive{}, 48000); });
        const auto curve = fill_curve(only<shape::MeshShape>(shapes).at(0));
        ASSERT_EQ(curve.size(), 56u);
        for (const Pos2 p : curve) {
            // The share is recovered from the point's own x, so the check does not assume how the
            // painter spaces its points.
            const float u = (p.x - CANVAS.left()) / CANVAS.width();
            if (u < c.dropped_until) {
                EXPECT_GT(p.y, CANVAS.center().y) << u;
            } else {
                EXPECT_NEAR(p.y, CANVAS.center().y, 1e-3f) << u;
            }
        }
    }
    // A preamp screen lower than 48 points has no tube.
    for (const float h : {47.0f, 48.0f}) {
        // 47 and 48 straddle the limit. The tube is the only rectangle a preamp paints, so an
        // empty list means no tube.
        Screens s;
        const Rect low = Rect::from_min_size({20, 20}, {286, h});
        const auto shapes = s.canvas(low, false, [&](const ScreenContext& k) { preamp_screen(k, slot_of(ModuleKind::Preamp, {}), ScreenLive{}); });
        EXPECT_EQ(only<shape::RectShape>(shapes).empty(), h < 48.0f) << h;
    }
}

// In silence the preamp's ripple is a fifth of a pixel deep and creeps: a
// second of frames draws it a few times, never further than a sixteenth of a
// pixel from where it is. A driven ripple keeps as close; a still screen (the
// rail's, or drawn at other phases by a caller) is exact.
TEST(PreampScreen, AShallowRippleIsRedrawnOnlyWhenItHasMovedASixteenthOfAPixel) {
    struct Case {
        float grit, drive;
        bool running;
        std::size_t most_pictures;  // in 61 frames
        float off_by;
    };
    // The ripple's height is grit * 2.4 * (0.4 + drive): 0.21 of a pixel in the quiet cases and
    // 3.36 in the driven one. The quiet one may change at most 8 times, the driven one in every
    // frame, and the one that is not running must match its phase exactly.
    const Case cases[] = {{0.22f, 0.0f, true, 8, 1.0f / 16.0f}, {1.0f, 1.0f, true, 61, 1.0f / 16.0f}, {0.22f, 0.0f, false, 61, 0.0f}};
    constexpr float TAU = 6.28318531f;
    for (const Case& k : cases) {
        const auto slot = slot_of(ModuleKind::Preamp, {{"grit", k.grit}, {"bass", 0.0f}, {"mid", 0.0f}, {"treble", 0.0f}});
        std::vector<std::vector<Pos2>> pictures;
        for (int frame = 0; frame < 61; ++frame) {
            ScreenLive live;
            live.drive = k.drive;
            live.running = k.running;
            // The phase angle advances by a tenth of a turn over the 61 frames, starting at an
            // arbitrary 1.3 so that no frame falls on a special value.
            live.phase_angle = 1.3f + TAU / 10.0f * float(frame) / 61.0f;
            // A new fixture for each frame, so the steadiness has to come from the values passed
            // in and not from a context kept since the last frame.
            Screens s;
            const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& c) { preamp_screen(c, slot, live); });
            const auto curve = fill_curve(only<shape::MeshShape>(shapes).at(0));
            ASSERT_EQ(curve.size(), 56u);
            for (std::size_t j = 0; j < curve.size(); ++j) {
                const float u = float(j) / 55.0f;
                // The ripple at full precision: four waves across the width, shifted by twice the
                // phase angle. The painted curve may lag behind it by up to off_by.
                const float ripple = std::sin(4.0f * TAU * u + 2.0f * live.phase_angle) * k.grit * 2.4f * (0.4f + k.drive);
                EXPECT_NEAR(curve[j].y, CANVAS.center().y + ripple, k.off_by + 1e-4f) << frame << " " << j;
            }
            // Counts a picture only when it differs from the one before, comparing positions
            // exactly. A redraw that moved by a hair would count, which is the point of the test.
            if (pictures.empty() || pictures.back() != curve) pictures.push_back(curve);
        }
        // Guards the other side: a ripple that never moved would keep the upper limit too.
        EXPECT_GT(pictures.size(), 1u) << k.grit;
        EXPECT_LE(pictures.size(), k.most_pictures) << k.grit;
    }
}

TEST(EnvelopeClassicScreen, DisabledHumpSitsByTheSweepDirection) {
    for (const float mode : {0.0f, 1.0f}) {
        Screens s;
        const auto slot = slot_of(ModuleKind::Envelope, {{"mode", mode}}, false);
        const auto shapes = s.canvas(CANVAS, false, [&](const ScreenContext& k) { envelope_classic_screen(k, slot, ScreenLive{}); });
        const auto curve = fill_curve(only<shape::MeshShape>(shapes).at(0));
        const Pos2 peak = *std::min_element(curve.begin(), curve.end(), [](Pos2 a, Pos2 b) { return a.y < b.y; });
        // The hump's centre lies at 0.14 + 0.72 * 0.34 = 0.385 of the width for mode 0 and at 0.14
        // + 0.72 * 0.72 = 0.658 for mode 1. The tolerance is two sample steps, as the peak can
        // fall between two points.
        const float expected = 0.14f + 0.72f * (mode == 0.0f ? 0.34f : 0.72f);
        EXPECT_NEAR((peak.x - CANVAS.left()) / CANVAS.width(), expected, 2.0f / 55.0f) << mode;
    }
}

TEST(ReverbScreen, StoppedAudioShowsFiveRipplesFadingOutward) {
    Screens s;
    const auto slot = slot_of(ModuleKind::Reverb, {});
    const auto shapes = s.canvas(CANVAS, true, [&](const ScreenContext& k) { reverb_screen(k, slot, ScreenLive{}); });
    EXPECT_EQ(only<shape::LineSegment>(shapes).size(), 7u) << "the floor";
    const auto meshes = only<shape::MeshShape>(shapes);
    // Five ripples, each a soft mesh followed by its crisp core, so the cores are the odd indices.
    ASSERT_EQ(meshes.size(), 10u) << "a glow pair per ripple";
    // The cores' opacity falls ripple by ripple, down to the floor strength.
    for (std::size_t j = 3; j < meshes.size(); j += 2) {
        EXPECT_LE(meshes[j].mesh->vertices[1].color.a(), meshes[j - 2].mesh->vertices[1].color.a()) << "ripple " << j / 2;
    }
    // The loop also accepts equal neighbours, since the outer ripples may all rest on the floor
    // strength; this line makes sure that there is a fade at all.
    EXPECT_LT(meshes[9].mesh->vertices[1].color.a(), meshes[1].mesh->vertices[1].color.a());
}

}  // namespace

namespace {

TEST(EnvelopeScreen, OnANarrowScreenTheLabelShortensBeforeTheValue) {
    Screens s;
    s.language = quorv_kit::Language::French;
    const auto catalog = quorv_studio_kit::studio_catalog(quorv_kit::Language::French);
    const auto slot = slot_of(ModuleKind::Envelope, {{"engine", 1.0f}});
    const Rect narrow = Rect::from_min_size({20, 20}, {106, 74});  // a 120-point screen's drawing rectangle
    // 106 is what the insets of 7 leave of the narrowest screen, 120. Only the first channel has a
    // reading, so the value is that single cutoff.
    const auto shapes = s.canvas(narrow, true, [&](const ScreenContext& k) { envelope_screen(k, slot, 1250.0f, 0, 48000, &catalog); });
    const auto labels = only<shape::TextShape>(shapes);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[1].galley->text, "1250 Hz");
    // The value is kept whole and the label gives way, ending in an ellipsis.
    EXPECT_TRUE(labels[0].galley->text.ends_with("\u2026")) << labels[0].galley->text;
    // The label's right edge, its position plus its laid-out width, must stay left of where the
    // value begins.
    EXPECT_LT(labels[0].pos.x + labels[0].galley->size().x, labels[1].pos.x) << "nothing over anything";
}

}  // namespace

}  // namespace screens_test
