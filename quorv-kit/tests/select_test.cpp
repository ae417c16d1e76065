// The select widget and its popup, headless: the field's width, the popup's
// width, filtering, the keys, clicks on rows and reopening.
#include "quorv_kit/select.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/popup.hpp"

namespace select_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Key;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// The tests below refer to these by index. Beta (1) is the one with a description, and Delta (3)
// is disabled, so keys step from 2 to 4 and four rows can be clicked.
const std::array<SelectOption, 5> OPTIONS{
    SelectOption{std::nullopt, "Alpha"},
    SelectOption{"Second choice", "Beta"},
    SelectOption{std::nullopt, "Gamma"},
    SelectOption{std::nullopt, "Delta", NO_ICON, false},
    SelectOption{std::nullopt, "Epsilon"},
};

// A select with its popup, drawn frame by frame. frame() stores the response, the ui's id and what
// was painted and laid out; open(), popup_rect() and rows() read from that, so they describe the
// last frame drawn. Keys and clicks queued on `f` act in the next one.
struct Harness {
    Frames f;
    Select select;
    std::string query;
    std::optional<std::size_t> selection;
    std::span<const SelectOption> options = OPTIONS;
    Response response;
    float room = 400.0f;
    bool enabled = true;

    // The select points at this object's own `query`, so a copied Harness would still edit the
    // first one's text. Tests that want no search box set the pointer to null.
    Harness() { select.query = &query; }
    // Has to match the id the widget builds for its popup, and needs a frame first because `ui_id`
    // is set there.
    toolkit::Id popup_id() const { return ui_id.with_index(select.id_salt).with("popup"); }
    bool open() const { return toolkit::is_popup_open(f.ctx, popup_id()); }
    void frame() {
        kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) {
            ui.set_max_width(room);
            ui.add_enabled_ui(enabled, [&](Ui& scope) {
                ui_id = scope.id();
                response = select_widget(scope, select, selection, options);
            });
            // Taken after the scope has closed, at the end of the frame, so the popup's shapes are
            // among them.
            shapes = painted(ui.ctx());
            widgets = ui.ctx().read([](const toolkit::ContextState& s) { return s.interaction.widgets_this_pass; });
        });
    }
    // Aims at the field's rect from the previous frame, so one must have been drawn. On an open
    // popup the same click closes it.
    void click_field() {
        f.click(response.rect.center());
        frame();
    }
    // The popup's frame: its surface_raised plate with radius 10.
    Rect popup_rect() const {
        // The plate is recognised by radius and fill together. Rect::nothing() means that no popup
        // was painted.
        for (const auto& r : only<shape::RectShape>(shapes)) {
            if (r.corner_radius == toolkit::CornerRadius::same(10) && r.fill == light_theme().surface_raised) return r.rect;
        }
        return Rect::nothing();
    }
    // The clickable rows of the popup, top to bottom.
    std::vector<Rect> rows() const {
        std::vector<Rect> out;
        for (const auto& w : widgets) {
            // Rows span the list; the search box's input is narrower.
            const bool row = w.rect.height() == 28.0f || w.rect.height() == 40.0f;
            // The popup is at least 220 wide on a roomy screen, which leaves 206 for its content,
            // so full rows pass the limit of 190. Disabled rows do not sense clicks and are left
            // out.
            if (w.layer.id == popup_id() && w.sense.click && row && w.rect.width() > 190.0f) out.push_back(w.rect);
        }
        return out;
    }
    toolkit::Id ui_id;
    std::vector<toolkit::Shape> shapes;  // of the last frame
    std::vector<toolkit::WidgetRect> widgets;
};

}  // namespace

TEST(SelectFilter, TrimsLowerCasesAndSearchesDescriptions) {
    const std::array<SelectOption, 4> options{
        SelectOption{std::nullopt, "Ärger"}, SelectOption{std::nullopt, "bär"},
        SelectOption{"Микрофон на входе", "USB"}, SelectOption{std::nullopt, "Line In"}};
    struct Case {
        const char* query;
        std::vector<std::size_t> expected;
    };
    // Spaces and tabs alone count as no query and keep every option. "Ä" finds "bär" and the
    // Cyrillic capitals find a lower-case word, so case folding must reach beyond ASCII. That last
    // match is in a description, not a label.
    const Case cases[] = {
        {"", {0, 1, 2, 3}},   {"   \t ", {0, 1, 2, 3}}, {"ä", {0, 1}},     {"Ä", {0, 1}},
        {"МИКРОФОН", {2}},    {"  line ", {3}},         {"usb", {2}},      {"zzz", {}},
    };
    for (const Case& c : cases) {
        // The list starts with a stale 99, which shows that the filter replaces the old content
        // instead of adding to it.
        std::vector<std::size_t> out{99};
        filter_select_options(c.query, options, out);
        EXPECT_EQ(out, c.expected) << c.query;
    }
}

TEST(SelectWidget, FieldIsAtLeast72WideAndThePopupAtLeast220UnlessTheScreenIsNarrow) {
    struct Case {
        float screen;
        float popup;
    };
    // The popup wants 220. A screen of 200 leaves 176, which is 24 less than the screen, while at
    // 120 the width stops at 140 instead of shrinking further.
    for (const Case c : {Case{800.0f, 220.0f}, Case{200.0f, 176.0f}, Case{120.0f, 140.0f}}) {
        Harness h;
        h.f.screen = Rect::from_min_size({0, 0}, {c.screen, 600});
        // The room of 50 is below the field's minimum, so the field comes out at 72 and sticks out
        // of its room.
        h.room = 50.0f;
        h.frame();
        EXPECT_FLOAT_EQ(h.response.rect.width(), 72.0f);
        h.click_field();
        ASSERT_TRUE(h.open()) << c.screen;
        h.frame();
        // Its content is the popup width - 14, inside margins of 5.
        EXPECT_NEAR(h.popup_rect().width(), c.popup - 4.0f, 0.01f) << c.screen;
    }
}

TEST(SelectWidget, EnterWithTheSelectionFilteredOutTakesTheFirstShownAndCloses) {
    Harness h;
    // Alpha is chosen but does not match "mm", so the highlight cannot stay on the chosen row and
    // has to fall to the first one shown.
    h.selection = 0;
    h.frame();
    h.click_field();
    // Writing to the shared query stands in for typing into the search box. The frame after it
    // filters the list before Enter arrives.
    h.query = "mm";  // Gamma only
    h.frame();
    h.f.key(Key::Enter);
    h.frame();
    EXPECT_EQ(h.selection, 2u);
    EXPECT_TRUE(h.response.changed());
    EXPECT_FALSE(h.open());
}

TEST(SelectWidget, ArrowsMoveTheHighlightOverTheEnabledShownOptionsAndOnlyEnterChooses) {
    Harness h;
    h.selection = 2;
    h.frame();
    h.click_field();
    struct Step {
        Key key;
        std::optional<std::size_t> selection;
        bool open;
    };
    // From Gamma: Delta is disabled, Epsilon is last, the walk wraps; Enter takes Alpha.
    const Step steps[] = {{Key::ArrowDown, 2u, true}, {Key::ArrowDown, 2u, true}, {Key::ArrowUp, 2u, true},
                          {Key::ArrowDown, 2u, true}, {Key::Enter, 0u, false}};
    for (const Step& s : steps) {
        h.f.key(s.key);
        h.frame();
        EXPECT_EQ(h.selection, s.selection) << int(s.key);
        EXPECT_EQ(h.response.changed(), s.key == Key::Enter);
        EXPECT_EQ(h.open(), s.open);
    }
    // Reopened, the highlight starts on the chosen row again: Enter keeps it.
    h.click_field();
    h.f.key(Key::Enter);
    h.frame();
    EXPECT_EQ(h.selection, 0u);
    EXPECT_FALSE(h.response.changed());
}

TEST(SelectWidget, EscapeLeavesTheValueWhereverTheHighlightWent) {
    Harness h;
    // Without a query there is no search box, so this also covers the keys of a plain list.
    h.select.query = nullptr;
    h.selection = 1;
    h.frame();
    h.click_field();
    h.f.key(Key::ArrowDown);
    h.frame();
    h.f.key(Key::Escape);
    h.frame();
    EXPECT_FALSE(h.open());
    EXPECT_EQ(h.selection, 1u);
}

TEST(SelectWidget, TheListOpensAboveWhenOnlyThereItFitsAndNeverRunsPastTheWindow) {
    struct Case {
        float field_top;  // where the field sits in a window 600 high
        bool above;
    };
    // In a window 600 high, a field at 40 leaves plenty of room beneath it. One at 520 leaves less
    // than 80 points, too little for the list, while the space above is ample.
    for (const Case c : {Case{40.0f, false}, Case{520.0f, true}}) {
        Harness h;
        h.f.screen = Rect::from_min_size({0, 0}, {800, 600});
        h.select.query = nullptr;
        // Replaces Harness::frame() because the field has to be pushed down first. It fills in
        // `ui_id`, `response` and `shapes` but not `widgets`, so rows() cannot be used in this
        // test.
        const auto frame = [&] {
            kit_test::draw_frame(h.f, kit_test::still(light_theme()), [&](Ui& ui) {
                ui.add_space(c.field_top);
                h.ui_id = ui.id();
                h.response = select_widget(ui, h.select, h.selection, h.options);
                h.shapes = painted(ui.ctx());
            });
        };
        frame();
        h.f.click(h.response.rect.center());
        frame();
        frame();
        const Rect popup = h.popup_rect();
        // A popup that was not found has no real rect, and the comparisons below would then mean
        // nothing, so the test stops here.
        ASSERT_TRUE(popup.is_positive()) << c.field_top;
        // The popup counts as above when its bottom edge does not reach past the field's top.
        EXPECT_EQ(popup.bottom() <= h.response.rect.top(), c.above) << c.field_top;
        EXPECT_GE(popup.top(), 0.0f);
        EXPECT_LE(popup.bottom(), 600.0f);
    }
    // A window too short for the list either way: it takes the larger room and scrolls.
    const toolkit::PopupPlace squeezed =
        toolkit::popup_place(Rect::from_min_size({0, 0}, {800, 200}), Rect::from_min_size({0, 120}, {100, 24}), 4.0f, 260.0f);
    EXPECT_TRUE(squeezed.above);
    // The field spans 120 to 144 in a window of 200, with a gap of 4. Above it 120 - 4 = 116
    // points are free, below it 200 - 144 - 4 = 52. Neither holds the 260 wanted, so the larger
    // one is taken and becomes the room.
    EXPECT_FLOAT_EQ(squeezed.room, 116.0f);
    EXPECT_GE(squeezed.pos.y, 0.0f);
}

TEST(SelectWidget, AQueryMatchingNothingLeavesTheKeysAlone) {
    Harness h;
    h.selection = 1;
    h.frame();
    h.click_field();
    h.query = "nothing like it";
    h.frame();
    // With no row shown there is nothing to highlight or choose, so neither key may change the
    // value or close the popup.
    h.f.key(Key::Enter);
    h.f.key(Key::ArrowDown);
    h.frame();
    EXPECT_EQ(h.selection, 1u);
    EXPECT_FALSE(h.response.changed());
    EXPECT_TRUE(h.open());
    EXPECT_TRUE(h.rows().empty());
}

TEST(SelectWidget, ReopeningClearsTheQuery) {
    Harness h;
    h.frame();
    h.click_field();
    h.query = "beta";
    h.frame();
    EXPECT_EQ(h.rows().size(), 1u);
    // This click closes the open popup; the next one opens it, and by the end of that frame the
    // query is already empty.
    h.click_field();
    EXPECT_FALSE(h.open());
    h.click_field();
    EXPECT_TRUE(h.open());
    EXPECT_EQ(h.query, "");
    h.frame();
    EXPECT_EQ(h.rows().size(), 4u);  // every enabled row is clickable again
}

TEST(SelectWidget, ClickingRowsChoosesAndClosesAndTheChosenOneChangesNothing) {
    Harness h;
    h.selection = 0;
    h.frame();
    h.click_field();
    h.frame();
    auto rows = h.rows();
    ASSERT_EQ(rows.size(), 4u);
    // Rows follow the order of the options, so rows[0] is Alpha, the chosen one. Clicking it
    // closes the popup as usual but reports no change.
    h.f.click(rows[0].center());
    h.frame();
    EXPECT_FALSE(h.open());
    EXPECT_FALSE(h.response.changed());
    h.click_field();
    h.frame();
    rows = h.rows();
    // rows[1] is Beta, index 1. Beyond Gamma the two counts part, as the disabled Delta is not in
    // the list: rows[3] would be index 4.
    h.f.click(rows[1].center());
    h.frame();
    EXPECT_EQ(h.selection, 1u);
    EXPECT_TRUE(h.response.changed());
    EXPECT_FALSE(h.open());
}

TEST(SelectWidget, TheEnterThatOpensThePopupDoesNotAlsoChoose) {
    Harness h;
    h.frame();
    // The popup is to be opened from the keyboard, so the field gets focus by its response's id
    // and a frame to settle before the key.
    toolkit::request_focus(h.f.ctx, h.response.id);
    h.frame();
    h.f.key(Key::Enter);
    h.frame();
    EXPECT_TRUE(h.open());
    // The same press must not be read twice in one frame, once by the field to open and once by
    // the list to choose.
    EXPECT_EQ(h.selection, std::nullopt);
    // With nothing chosen, a single step down leads to Alpha, which the next Enter takes.
    h.f.key(Key::ArrowDown);
    h.frame();
    h.f.key(Key::Enter);
    h.frame();
    EXPECT_EQ(h.selection, 0u);
    EXPECT_FALSE(h.open());
}

TEST(SelectWidget, DisablingTheUiClosesThePopup) {
    Harness h;
    h.frame();
    h.click_field();
    ASSERT_TRUE(h.open());
    // Disabling happens with the popup already open, so the select has to close it itself in the
    // next frame, without a key or a click.
    h.enabled = false;
    h.frame();
    EXPECT_FALSE(h.open());
}

TEST(SelectField, PassesTheIndexClampedAndWritesBackAChange) {
    Frames f;
    // Past the end of the five options on purpose. The widget treats it as 4, the last one, but
    // the caller's 9 must stay until a choice is made.
    std::size_t index = 9;
    Select select;
    Response response;
    const auto frame = [&] {
        kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) { response = select_field(ui, select, index, OPTIONS); });
    };
    frame();
    EXPECT_EQ(index, 9u);
    f.click(response.rect.center());
    frame();
    f.key(Key::ArrowUp);  // from Epsilon (the clamped index) back to Gamma
    frame();
    EXPECT_EQ(index, 9u);
    // From 4 the step up passed the disabled Delta to Gamma, so Enter writes 2 over the 9.
    f.key(Key::Enter);
    frame();
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(response.changed());

    // With no options there is no last index to clamp to, and the caller's value must come through
    // unchanged.
    std::size_t untouched = 3;
    kit_test::draw_frame(f, kit_test::still(light_theme()),
                         [&](Ui& ui) { response = select_field(ui, select, untouched, std::span<const SelectOption>()); });
    EXPECT_EQ(untouched, 3u);
}

TEST(SelectOptionRows, ADisabledOptionFadesOnceWhateverItsRegion) {
    // The chosen option's selection bar (radius 2, in accent) shows the fade.
    struct Case {
        bool region_enabled;
        bool option_enabled;
        float opacity;
    };
    const Case cases[] = {
        {true, true, 1.0f},
        {true, false, DISABLED_OPACITY},
        {false, true, DISABLED_OPACITY},
        {false, false, DISABLED_OPACITY},  // the region's fade alone
    };
    const Theme th = kit_test::still(light_theme());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.region_enabled) + " " + std::to_string(c.option_enabled));
        const std::array<SelectOption, 1> options{SelectOption{std::nullopt, "Only", NO_ICON, c.option_enabled}};
        // The rows are given as indices into `options`, so this one entry shows the single option.
        const std::array<std::size_t, 1> filtered{0};
        std::optional<std::size_t> selection = 0;
        Frames f;
        std::vector<toolkit::Shape> shapes;
        kit_test::draw_frame(f, th, [&](Ui& ui) {
            ui.add_enabled_ui(c.region_enabled, [&](Ui& scope) { select_option_rows(scope, filtered, options, selection, false); });
            shapes = painted(ui.ctx());
        });
        std::vector<toolkit::Color32> bars;
        for (const auto& r : only<shape::RectShape>(shapes)) {
            if (r.corner_radius == toolkit::CornerRadius::same(2)) bars.push_back(r.fill);
        }
        // Exactly one bar must be found before its colour is compared; none or several would mean
        // that the radius no longer singles it out.
        ASSERT_EQ(bars.size(), 1u);
        // In the last case both the region and the option are disabled, yet the accent is
        // multiplied by DISABLED_OPACITY once. Fading in both places would make the bar fainter
        // than in the other disabled cases.
        EXPECT_EQ(bars[0], th.accent.gamma_multiply(c.opacity));
    }
}

// A popup row clips its label to its text area, 24 points before its right
// edge (the check mark's room); resting on a row whose label or description
// is cut shows the whole of both in the tooltip, and a row that fits shows none.
TEST(SelectOptionRows, ARowThatCutsItsLabelShowsItWholeInItsTooltip) {
    struct Case {
        SelectOption option;
        bool cut;
    };
    const std::string_view long_label = "Monitor Speakers (Studio Interface Channels 3 and 4)";
    // Two labels are too long, with and without an icon. In the third case the label fits and only
    // the description is cut, which must still bring up both.
    const Case cases[] = {
        {SelectOption{std::nullopt, long_label, icons::Speaker}, true},
        {SelectOption{std::nullopt, long_label}, true},
        {SelectOption{"Studio Interface Channels 3 and 4 on the rear panel", "Monitors"}, true},
        {SelectOption{std::nullopt, "Line In", icons::Waveform}, false},
    };
    constexpr float ROOM = 240.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option.label));
        const std::array<SelectOption, 1> options{c.option};
        const std::array<std::size_t, 1> filtered{0};
        std::optional<std::size_t> selection;
        Frames f;
        std::vector<std::pair<toolkit::LayerId, toolkit::ClippedShape>> texts;
        const auto draw = [&](Ui& ui) {
            ui.set_max_width(ROOM);
            select_option_rows(ui, filtered, options, selection, false);
            // Cleared on each draw, so after the last frame the list describes that frame alone.
            // The layer is kept with each text because it tells the tooltip from the row.
            texts.clear();
            ui.ctx().read([&](const toolkit::ContextState& s) {
                for (const auto& layer : s.graphics.layers) {
                    for (const auto& clipped : layer.list.shapes) {
                        if (std::holds_alternative<shape::TextShape>(clipped.shape)) texts.emplace_back(layer.id, clipped);
                    }
                }
            });
        };
        const toolkit::Pos2 on_row{20.0f, 20.0f};
        f.move(on_row);
        kit_test::draw_frame(f, kit_test::still(light_theme()), draw);
        kit_test::draw_frame(f, kit_test::still(light_theme()), draw);
        // The pointer has rested on the row for two frames, and only the clock moves on, so time
        // alone brings up the tooltip.
        f.time += 1.0;  // rested past the tooltip delay
        kit_test::draw_frame(f, kit_test::still(light_theme()), draw);

        std::string tooltip;
        bool label_clipped_at_text_area = false;
        for (const auto& [layer, clipped] : texts) {
            const auto& text = std::get<shape::TextShape>(clipped.shape);
            if (layer.order == toolkit::Order::Tooltip) {
                tooltip += text.galley->text;
            } else if (text.galley->text == c.option.label) {
                // The row's right edge is at 10 + 240 = 250, so the clip must end at 226. Text
                // that merely happens to be short would not show this, so the clip itself is
                // compared.
                label_clipped_at_text_area = clipped.clip_rect.right() == 10.0f + ROOM - 24.0f;
            }
        }
        EXPECT_TRUE(label_clipped_at_text_area);
        if (c.cut) {
            std::string whole(c.option.label);
            // The tooltip puts the description on a new line under the label; without a
            // description there is no trailing line break.
            if (c.option.description) whole.append("\n").append(*c.option.description);
            EXPECT_EQ(tooltip, whole);
        } else {
            EXPECT_EQ(tooltip, "");
        }
    }
}

}  // namespace select_test
