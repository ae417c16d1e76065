/*
 * Drives the signal chain strip with a simulated pointer and clock and checks its layout, clicks,
 * drags, travelling dots, texts and cursors. A Bench owns the nodes and options and redraws the
 * strip on each frame(); it then records the response, the painted shapes and the rows' bounds,
 * which later steps use to aim the pointer. Input given to the Frames shows its effect in the next
 * frame(). The response is that of the latest frame, so a click or move must be read before
 * another is drawn.
 */
#include "quorv_studio_kit/signal_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../../quorv-kit/tests/support/kit_frames.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/state.hpp"

namespace signal_chain_test {

using namespace quorv_studio_kit;
using kit_test::only;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::shape::CircleShape;
using toolkit::shape::LineSegment;
using toolkit::shape::RectShape;
using toolkit::shape::TextShape;

namespace {

// Lets a frame pass, with its input, in which the strip is not drawn.
void nothing_drawn(const toolkit::Context&) {}

const Color32 INPUT = Color32::from_rgb(0xe1, 0x1d, 0x48);
const char* const LABELS[] = {"Compressor", "Drive", "Chorus", "Delay", "Reverb", "Cabinet", "Octave", "Gate",
                              "Envelope", "EQ", "Phaser", "Limiter"};

std::vector<SignalChainNode> chain(std::size_t n) {
    std::vector<SignalChainNode> nodes;
    // Ids are 100 plus the starting index, so a response of 101 names the second node. LABELS has
    // 12 entries, so n must not exceed 12.
    for (std::size_t i = 0; i < n; ++i) {
        nodes.push_back({LABELS[i], "summary", 100 + i, Color32::from_rgb(0x2d, std::uint8_t(0x40 + 12 * i), 0xbf), true, false});
    }
    return nodes;
}

// Frames of one strip with everything a test looks at.
struct Bench {
    toolkit::test::Frames f;
    SignalChainOptions options;
    std::vector<SignalChainNode> nodes;
    quorv_kit::Theme theme = quorv_kit::dark_theme();
    SignalChainResponse response;
    std::vector<toolkit::Shape> shapes;
    std::vector<Rect> rows;  // the node rows' bounds
    bool escape_left = false;

    explicit Bench(std::size_t n) : nodes(chain(n)) {
        options.id = toolkit::Id::from_text("quorv-signal-chain").with("bv-flow");
        options.input_color = INPUT;
        options.reorderable = true;
        // Must come before the first frame, as frame() finds the rows in the accessibility output.
        // That frame gives the tests rows to aim at from the start.
        toolkit::enable_accessibility(f.ctx, true);
        frame();
    }
    void frame(double dt = 1.0 / 60.0) {
        // The default dt adds nothing here, while frame(1.0) puts the clock 0.983 s further ahead
        // than usual.
        f.time += dt - 1.0 / 60.0;
        kit_test::draw_frame(f, theme, [&](toolkit::Ui& ui) {
            response = signal_chain(ui, options, nodes);
            // Asked after the strip has run, so it tells whether the strip left the press for
            // others.
            escape_left = quorv_kit::take_escape_press(ui.ctx());
            shapes = kit_test::painted(ui.ctx());
        });
        rows.clear();
        const auto access = toolkit::accessibility_output(f.ctx);
        // The outer loop runs over the nodes, so rows[i] belongs to nodes[i] whatever order the
        // accessibility nodes come in. This needs labels that differ; a repeated one would add
        // extra rows.
        for (const auto& node : nodes) {
            for (const auto& [id, a] : access.nodes) {
                if (a.role == toolkit::Role::Button && a.label == std::string(node.label)) rows.push_back(a.bounds);
            }
        }
    }
    // A point on row i, 30 right of its centre and so well away from the dot near its left end.
    // Rows are 22 high, so a dy of less than 11 either way stays inside.
    Pos2 body(std::size_t i, float dy = 0.0f) const { return {rows.at(i).center().x + 30.0f, rows.at(i).center().y + dy}; }
    // Press on node `from`, drag to `to` and show a frame there.
    void drag(std::size_t from, Pos2 to) {
        // Leaves the button down, so a test can look at the preview before it releases. The press,
        // the long move and the final place each get a frame of their own, so that the strip sees
        // them one after the other.
        f.move(body(from));
        f.press(body(from));
        frame();
        f.move({to.x + 40.0f, to.y});  // far enough to count as a drag
        frame();
        f.move(to);
        frame();
    }
    std::vector<LineSegment> markers() const {
        std::vector<LineSegment> out;
        for (const LineSegment& l : only<LineSegment>(shapes)) {
            if (l.stroke.width == 2.0f && l.stroke.color == INPUT) out.push_back(l);
        }
        return out;
    }
};

TEST(SignalChain, RowsInChainOrderWithPillsAndConnectors) {
    Bench b(3);
    ASSERT_EQ(b.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(b.rows[i].height(), 22.0f);
        EXPECT_FLOAT_EQ(b.rows[i].width(), 780.0f - 8.0f);
        if (i > 0) {
            EXPECT_FLOAT_EQ(b.rows[i].top(), b.rows[i - 1].bottom() + 8.0f) << "a connector between rows";
        }
    }
    // Input and output pills, 18 high, the width of their label.
    std::vector<Rect> pills;
    for (const RectShape& r : only<RectShape>(b.shapes)) {
        if (r.rect.height() == 18.0f) pills.push_back(r.rect);
    }
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_FLOAT_EQ(pills[0].width(), 76.0f);
    EXPECT_LT(pills[0].bottom(), b.rows[0].top());
    EXPECT_GT(pills[1].top(), b.rows[2].bottom());
}

TEST(SignalChain, EmptyChainShowsItsLabelAndNoDrag) {
    Bench b(0);
    bool empty_text = false;
    for (const TextShape& t : only<TextShape>(b.shapes)) empty_text |= t.galley->text == "Empty chain";
    EXPECT_TRUE(empty_text);
    b.options.empty_label = "Nothing here";
    b.frame();
    empty_text = false;
    for (const TextShape& t : only<TextShape>(b.shapes)) empty_text |= t.galley->text == "Nothing here";
    EXPECT_TRUE(empty_text);
    EXPECT_TRUE(b.rows.empty());
}

TEST(SignalChain, ClickSelectsDotAndDoubleClickToggle) {
    Bench b(3);
    b.f.click(b.body(1));
    b.frame();
    EXPECT_EQ(b.response.clicked, 101u);
    EXPECT_FALSE(b.response.toggled);

    // A second's pause, so the next click is not taken for the second half of a double click.
    b.frame(1.0);
    b.f.click({b.rows[2].left() + 10.0f, b.rows[2].center().y});
    b.frame();
    EXPECT_EQ(b.response.toggled, 102u);
    EXPECT_FALSE(b.response.clicked) << "the dot, not the body";

    b.frame(1.0);
    b.f.click(b.body(0));
    b.frame();
    // Only a frame after the first click, so the two form a double click; the response must then
    // be a toggle alone.
    b.f.click(b.body(0));
    b.frame();
    EXPECT_EQ(b.response.toggled, 100u) << "a double click toggles";
    EXPECT_FALSE(b.response.clicked);
}

TEST(SignalChain, DropCases) {
    const struct {
        const char* what;
        std::size_t n, from;
        int onto;    // the row under the pointer; -1 above the first, n below the last
        float dy;    // from that row's middle
        // Index in the chain as it is after the move, or empty if nothing moves. A drop in the
        // lower half of row 2 means the gap before row 3; taking node 1 out shifts that down to 2.
        // The upper half of row 2 means the gap before it, which becomes 1, the node's own place.
        std::optional<std::size_t> target;
        bool marker;
    } cases[] = {
        {"own place", 3, 1, 1, -4.0f, std::nullopt, false},
        {"upper half of the next one", 3, 1, 2, -4.0f, std::nullopt, false},
        {"first below the last", 3, 0, 3, 0.0f, 2u, true},
        {"last above the first", 3, 2, 0, -4.0f, 0u, true},
        {"second above the first's middle", 3, 1, 0, -4.0f, 0u, true},
        {"into the lower half of the next one", 4, 1, 2, 4.0f, 2u, true},
        {"a single node", 1, 0, 1, 0.0f, std::nullopt, false},
        {"a single node dragged up", 1, 0, -1, 0.0f, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Bench b(c.n);
        Pos2 to;
        if (c.onto < 0) to = {b.body(0).x, b.rows.front().top() - 20.0f};
        else if (std::size_t(c.onto) >= c.n) to = {b.body(0).x, b.rows.back().bottom() + 20.0f};
        else to = b.body(std::size_t(c.onto), c.dy);
        b.drag(c.from, to);
        // Checked while the button is still down: the marker previews the drop, so it must be
        // absent where a release would change nothing.
        EXPECT_EQ(b.markers().size(), c.marker ? 1u : 0u) << c.what;
        b.f.release(to);
        b.frame();
        if (c.target) {
            ASSERT_TRUE(b.response.moved) << c.what;
            EXPECT_EQ(b.response.moved->first, 100u + c.from) << c.what;
            EXPECT_EQ(b.response.moved->second, *c.target) << c.what;
        } else {
            EXPECT_FALSE(b.response.moved) << c.what;
        }
        EXPECT_FALSE(b.response.clicked) << c.what;
        // The drag is over: a later frame previews nothing.
        b.frame();
        EXPECT_TRUE(b.markers().empty()) << c.what;
    }
}

TEST(SignalChain, MarkerSitsBetweenRowsAcrossTheFirstRow) {
    Bench b(4);
    b.drag(3, b.body(1, -4.0f));
    const auto m = b.markers();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_FLOAT_EQ(m[0].points[0].y, b.rows[1].top() - 3.5f);
    EXPECT_FLOAT_EQ(m[0].points[0].x, b.rows[0].left());
    EXPECT_FLOAT_EQ(m[0].points[1].x, b.rows[0].right());
    // The floating pill follows the pointer, above everything.
    std::vector<Rect> floating;
    for (const RectShape& r : only<RectShape>(b.shapes)) {
        if (r.rect.width() == 118.0f && r.rect.height() == 22.0f) floating.push_back(r.rect);
    }
    // Rows are 22 high too, but 772 wide, so the size picks out the pill alone. Its corner keeps a
    // fixed distance from the pointer: 54 to the left and 12 above.
    ASSERT_EQ(floating.size(), 1u);
    EXPECT_EQ(floating[0].min, (b.body(1, -4.0f) - toolkit::Vec2{54.0f, 12.0f}));
}

TEST(SignalChain, EscapeIsConsumedAndEndsTheDrag) {
    Bench b(3);
    b.drag(0, b.body(2, 8.0f));
    ASSERT_EQ(b.markers().size(), 1u);
    b.f.key(toolkit::Key::Escape);
    b.frame();
    EXPECT_FALSE(b.escape_left) << "the strip took the press";
    EXPECT_TRUE(b.markers().empty());
    // The button is still down after Escape, and letting it go must not count as a drop.
    b.f.release(b.body(2, 8.0f));
    b.frame();
    EXPECT_FALSE(b.response.moved);

    // Without a drag, Escape is left for others.
    b.f.key(toolkit::Key::Escape);
    b.frame();
    EXPECT_TRUE(b.escape_left);
}

TEST(SignalChain, StaleDragEndsWithoutAMove) {
    Bench b(3);
    b.drag(0, b.body(2, 8.0f));
    b.frame();  // still held: the drag survives
    EXPECT_EQ(b.markers().size(), 1u);
    // The button goes up in a frame without the strip (as if outside the window).
    b.f.release(b.body(2, 8.0f));
    // The release goes by in this frame, so the strip never sees it and later finds the button up
    // in the middle of a drag. It has no drop to act on, so the drag must end without a move.
    b.f.frame(nothing_drawn);
    b.frame();
    EXPECT_TRUE(b.markers().empty());
    EXPECT_FALSE(b.response.moved);
}

TEST(SignalChain, NotReorderableNodesDoNotDrag) {
    Bench b(3);
    b.options.reorderable = false;
    b.drag(0, b.body(2, 8.0f));
    EXPECT_TRUE(b.markers().empty());
    b.f.release(b.body(2, 8.0f));
    b.frame();
    EXPECT_FALSE(b.response.moved);
}

// Travelling dots: the white cores' heights within their connectors.
std::vector<float> dot_offsets(const Bench& b) {
    std::vector<float> out;
    // Radius and colour tell the cores from the other circles. The values are heights on the
    // screen in paint order, with the input's connector first, so callers compare them with a
    // row's edge.
    for (const CircleShape& c : only<CircleShape>(b.shapes)) {
        if (c.radius == 1.5f && c.fill == Color32::WHITE) out.push_back(c.center.y);
    }
    return out;
}

TEST(SignalChain, TravellingDotsStillUnderReducedMotion) {
    Bench b(3);
    b.options.animate = true;
    b.theme.reduced_motion = true;
    b.frame();
    b.frame(0.3);
    const auto dots = dot_offsets(b);
    ASSERT_EQ(dots.size(), 4u) << "input connector and one after each enabled node";
    EXPECT_FLOAT_EQ(dots[0], b.rows[0].top() - 8.0f) << "phase 0";
    for (std::size_t i = 0; i < 3; ++i) {
        // The dot after node i rests at phase 0.08 · i of its 8-point connector: for node 2 that
        // is 1.28 below the row.
        EXPECT_NEAR(dots[i + 1], b.rows[i].bottom() + 0.08f * float(i) * 8.0f, 1e-4f) << i;
    }
    EXPECT_EQ(b.f.last.repaint_delay, std::numeric_limits<double>::infinity()) << "no phase asked for";
}

TEST(SignalChain, DoublePulseAndBypassedNodesStill) {
    Bench b(3);
    b.options.animate = true;
    b.options.double_pulse = true;
    b.nodes[1].enabled = false;
    b.theme.reduced_motion = true;
    b.frame();
    const auto dots = dot_offsets(b);
    // The input's connector and those after nodes 0 and 2 have two dots each, 6 in all. Half a
    // cycle of an 8-point connector is the distance of 4 checked next.
    ASSERT_EQ(dots.size(), 6u) << "two on each animated connector, none after the bypassed node";
    EXPECT_FLOAT_EQ(dots[1] - dots[0], 4.0f) << "half a cycle apart";

    // Running: the pulse clock asks for frames.
    b.theme.reduced_motion = false;
    b.frame();
    b.frame(0.2);
    EXPECT_LT(b.f.last.repaint_delay, 1.0);
}

// While the dots travel, only the connectors' primitives change from frame
// to frame: the rows around them are drawn as they were.
TEST(SignalChain, TravellingDotsAloneChangeBetweenFrames) {
    Bench b(4);
    b.options.animate = true;
    b.options.double_pulse = true;
    b.nodes[2].enabled = false;
    b.frame();
    // A copy, because the next frame replaces the primitives.
    const std::vector<toolkit::ClippedPrimitive> before = b.f.last.primitives;
    b.frame(0.25);
    const auto& after = b.f.last.primitives;
    ASSERT_EQ(before.size(), after.size());
    const auto changed = kit_test::changed_primitives(before, after);
    // Rows are 22 high, so a limit of 20 admits a connector but not a whole row.
    for (const std::size_t i : changed) EXPECT_LT(after.at(i).clip_rect.height(), 20.0f) << i << ": no more than a connector";
    EXPECT_EQ(changed.size(), 4u) << "the input's connector and those after the three enabled nodes";
}

TEST(SignalChain, HoverTextFollowsStateAndReordering) {
    const struct {
        bool reorderable, enabled;
        const char* text;
    } cases[] = {
        {true, true, "summary — Drag to reorder · Click dot to bypass"},
        {true, false, "summary — Drag to reorder · Click dot to enable"},
        {false, true, "summary — Click dot to bypass"},
        {false, false, "summary — Click dot to enable"},
    };
    for (const auto& c : cases) {
        Bench b(2);
        b.options.reorderable = c.reorderable;
        b.nodes[0].enabled = c.enabled;
        b.frame();
        b.f.move(b.body(0));
        b.frame();
        // The pointer rests for two seconds so that the hover text comes up, and one more frame
        // follows before the shapes are searched.
        b.frame(2.0);
        b.frame();
        bool shown = false;
        for (const TextShape& t : only<TextShape>(b.shapes)) shown |= t.galley->text.find(c.text) != std::string::npos;
        EXPECT_TRUE(shown) << c.text;
    }
}

TEST(SignalChain, PillStopsGrowingAt112AndElides) {
    const struct {
        const char* label;
        float width;
    } cases[] = {{"IN", 76.0f}, {"INSTRUMENT", 88.0f}, {"入力信号", 100.8f},
                 {"INSTRUMENT INPUT FROM THE DI", 112.0f}, {"日本語の入力信号です", 112.0f}};
    // Widths run from 76 to 112 and do not simply follow the number of characters: ten Latin
    // letters give 88, while four Japanese characters give 100.8.
    for (const auto& c : cases) {
        Bench b(1);
        b.options.input_label = c.label;
        b.frame();
        std::vector<Rect> pills;
        for (const RectShape& r : only<RectShape>(b.shapes)) {
            if (r.rect.height() == 18.0f) pills.push_back(r.rect);
        }
        ASSERT_EQ(pills.size(), 2u);
        EXPECT_NEAR(pills[0].width(), c.width, 1e-3f) << c.label;
        for (const TextShape& t : only<TextShape>(b.shapes)) {
            // The input pill is at the top, so a text that starts above its bottom edge is its
            // label. It must leave 8 points of the pill's width free, give or take 0.5.
            if (t.pos.y < pills[0].bottom()) {
                EXPECT_LE(t.galley->size().x, pills[0].width() - 8.0f + 0.5f) << c.label;
            }
        }
    }
}

TEST(SignalChain, SelectionDetailsRepeatLabelAndSummary) {
    Bench b(3);
    b.options.show_selection_details = true;
    b.frame();
    std::size_t summaries = 0;
    // The rows do not paint the summary themselves, so such a text can only come from the details.
    for (const TextShape& t : only<TextShape>(b.shapes)) summaries += t.galley->text == "summary";
    EXPECT_EQ(summaries, 0u) << "nothing selected";
    b.nodes[2].selected = true;
    b.nodes[1].selected = false;
    b.frame();
    float below = 0.0f;
    for (const TextShape& t : only<TextShape>(b.shapes)) {
        if (t.galley->text == "summary") below = t.pos.y;
    }
    EXPECT_GT(below, b.rows[2].bottom());
}

TEST(ChainSummary, LongOrShortAt110Points) {
    const struct {
        float width;
        const char* text;
    } cases[] = {{110.0f, "3 of 12 active"}, {109.5f, "3/12"}};
    for (const auto& c : cases) {
        toolkit::test::Frames f;
        toolkit::enable_accessibility(f.ctx, true);
        for (int i = 0; i < 2; ++i) {
            kit_test::draw_frame(f, quorv_kit::light_theme(), [&](toolkit::Ui& ui) {
                ui.set_max_width(c.width);
                chain_summary_text(ui, 3, 12);
            });
        }
        bool found = false;
        for (const auto& [id, a] : toolkit::accessibility_output(f.ctx).nodes) {
            // The text may be exposed as the label or as the value, so either is accepted.
            found |= a.role == toolkit::Role::Label && (a.label == std::string(c.text) || a.value == std::string(c.text));
        }
        EXPECT_TRUE(found) << c.text;
    }
}

}  // namespace

namespace {

TEST(SignalChain, GrabHandsWhenReorderableElsePointingHand) {
    using toolkit::CursorIcon;
    for (const bool reorderable : {true, false}) {
        Bench b(2);
        b.options.reorderable = reorderable;
        b.f.move(b.body(0));
        b.frame();
        EXPECT_EQ(b.f.last.platform_output.cursor_icon, reorderable ? CursorIcon::Grab : CursorIcon::PointingHand);
        // The dot toggles its node, so it keeps the pointing hand in both modes.
        b.f.move({b.rows[1].left() + 10.0f, b.rows[1].center().y});
        b.frame();
        EXPECT_EQ(b.f.last.platform_output.cursor_icon, CursorIcon::PointingHand) << "over the dot";
    }
    Bench b(2);
    // The button is still held here, which is what turns Grab into Grabbing.
    b.drag(0, b.body(1, 8.0f));
    EXPECT_EQ(b.f.last.platform_output.cursor_icon, CursorIcon::Grabbing);
}

}  // namespace

}  // namespace signal_chain_test
