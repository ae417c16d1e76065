// The gallery's whole window: title bar, page tabs, the page and a status
// row; shared by the program and by the headless frames of tests and
// benchmarks.
#include "gallery.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "pages.hpp"

using namespace toolkit;

namespace gallery {
namespace {

namespace vc = viewport_command;

constexpr Color32 BG = Color32::from_rgb(24, 26, 31);
constexpr Color32 PANEL = Color32::from_rgb(36, 39, 46);
constexpr Color32 PANEL_STROKE = Color32::from_rgb(58, 62, 72);
constexpr Color32 TEXT = Color32::from_rgb(220, 223, 228);
constexpr Color32 WEAK_TEXT = Color32::from_rgb(140, 146, 156);
constexpr Color32 ACCENT = Color32::from_rgb(80, 150, 255);
constexpr float TITLE_BAR_HEIGHT = 32.0f;
constexpr float TAB_STRIP_HEIGHT = 32.0f;
constexpr float STATUS_HEIGHT = 32.0f;
// The key under which the current page's index is kept in the context's temporary data. tabs and
// select_page write it and draw_gallery reads it, each as std::size_t; the type must stay the same
// in all three.
const Id PAGE_ID = Id::from_text("gallery-page");

FontId proportional(float size) { return FontId{size, FontFamily::proportional()}; }

void set_cursor(const Context& ctx, CursorIcon icon) {
    // This sets the pass's one cursor, so when several widgets ask, the last to run decides.
    ctx.write([&](ContextState& s) { s.platform_output.cursor_icon = icon; });
}

// Text placed at a point; returns the rect it covers.
Rect text_at(const Painter& p, Pos2 pos, const std::string& text, float size, Color32 color,
             float wrap = std::numeric_limits<float>::infinity()) {
    // The text is laid out before it is painted, so its size is known and callers can stack the
    // next item under the returned rect. With the default infinite wrap it breaks no line for
    // width.
    const auto galley = p.ctx().layout_text(text, proportional(size), color, wrap);
    p.galley(pos, galley);
    return Rect::from_min_size(pos, galley->size());
}

void section(const Painter& p, Rect rect, const std::string& title) {
    // The shadow goes first so that the panel covers its middle. The title takes the top of the
    // panel, and callers start their content 32 to 44 points down to clear it.
    p.shadow(rect, CornerRadius::same(8), Shadow{{0, 2}, 10, 0, Color32::from_black_alpha(90)});
    p.rect(rect, CornerRadius::same(8), PANEL, {1.0f, PANEL_STROKE}, StrokeKind::Inside);
    text_at(p, rect.min + Vec2{12, 8}, title, 13.0f, WEAK_TEXT);
}

// A button made of a response: background by interaction state, label centred.
Response button(Ui& ui, const std::string& label) {
    // Layout comes before allocation because the label decides the button's size: its own size
    // plus 12 points at each side and 5 above and below. The response then has to exist before
    // painting, since it picks the colours.
    const auto galley = ui.ctx().layout_text(label, proportional(14.0f), TEXT);
    const Vec2 size = galley->size() + Vec2{24, 10};
    auto [rect, response] = ui.allocate_exact_size(size, Sense::click_only());
    // Pressed is tested before hovered, as a held button is normally under the pointer too and
    // would otherwise show the hover colour.
    const Color32 fill = response.is_pointer_button_down_on ? Color32::from_rgb(40, 90, 170)
                         : response.hovered                 ? Color32::from_rgb(62, 68, 80)
                                                            : Color32::from_rgb(48, 52, 62);
    const Painter& p = ui.painter();
    p.rect(rect, CornerRadius::same(5), fill, {1.0f, response.hovered ? ACCENT : PANEL_STROKE}, StrokeKind::Inside);
    p.galley(rect.center() - galley->size() * 0.5f, galley);
    if (response.hovered) set_cursor(ui.ctx(), CursorIcon::PointingHand);
    return response;
}

void tooltip(const Context& ctx, Id id, Pos2 at, const std::string& text) {
    // The layer's id is derived from the owner's id, so tips of different widgets get layers of
    // their own.
    const Painter p = layer_painter(ctx, LayerId{Order::Tooltip, id.with("tooltip")});
    const auto galley = ctx.layout_text(text, proportional(13.0f), TEXT, 220.0f);
    // The 16 by 12 added here is twice the (8, 6) offset of the text below, which keeps the
    // margins even; change both together.
    const Rect rect = Rect::from_min_size(at, galley->size() + Vec2{16, 12});
    p.shadow(rect, CornerRadius::same(4), Shadow{{0, 3}, 8, 0, Color32::from_black_alpha(120)});
    p.rect(rect, CornerRadius::same(4), Color32::from_rgb(52, 56, 66), {1.0f, PANEL_STROKE}, StrokeKind::Inside);
    p.galley(rect.min + Vec2{8, 6}, galley);
}

void shapes(const Painter& p, Rect area) {
    section(p, area, "Shapes and strokes");
    // Every shape below is placed from this origin, 16 points in and under the section's title.
    const Pos2 o = area.min + Vec2{16, 34};
    // Corner radii, each corner its own.
    p.rect_filled(Rect::from_min_size(o, {70, 50}), CornerRadius{0, 10, 20, 4}, ACCENT);
    p.rect_filled(Rect::from_min_size(o + Vec2{84, 0}, {70, 50}), CornerRadius::same(25),
                  Color32::from_rgb(240, 120, 80));
    // Strokes inside, centred and outside the same rect (thin guide = the rect's edge).
    const StrokeKind kinds[3] = {StrokeKind::Inside, StrokeKind::Middle, StrokeKind::Outside};
    // The three rects start 64 points apart at 176, 240 and 304. They are 44 wide, so even the
    // outside stroke of 6 leaves a gap to the next one.
    for (int i = 0; i < 3; ++i) {
        const Rect r = Rect::from_min_size(o + Vec2{176.0f + 64.0f * float(i), 6}, {44, 40});
        p.rect_stroke(r, CornerRadius::same(6), {6.0f, Color32::from_rgb(90, 200, 140)}, kinds[i]);
        p.rect_stroke(r, CornerRadius::same(6), {1.0f, Color32::WHITE}, StrokeKind::Middle);
    }
    const float row2 = 74.0f;
    p.circle_filled(o + Vec2{25, row2 + 25}, 24.0f, Color32::from_rgb(250, 200, 70));
    p.circle_stroke(o + Vec2{85, row2 + 25}, 22.0f, {3.0f, Color32::from_rgb(200, 120, 255)});
    // Four slanted lines with widths 0.5, 1.5, 2.5 and 3.5, to compare thin and thick strokes.
    for (int i = 0; i < 4; ++i) {
        const float x = 130.0f + 12.0f * float(i);
        p.line_segment(o + Vec2{x, row2}, o + Vec2{x + 8, row2 + 50}, {0.5f + float(i), TEXT});
    }
    std::vector<Pos2> zigzag;
    // Nine points, 14 apart from x 200 to 312; even ones sit high at 5 and odd ones low at 45.
    for (int i = 0; i <= 8; ++i) zigzag.push_back(o + Vec2{200.0f + 14.0f * float(i), row2 + (i % 2 ? 45.0f : 5.0f)});
    p.add(line(std::move(zigzag), {2.5f, Color32::from_rgb(255, 110, 150)}));
    std::vector<Pos2> hexagon;
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 3.14159265f / 3.0f;
        // Corners lie 60 degrees apart on a circle of radius 26 round (348, 99) from the origin;
        // the first, at angle 0, is the rightmost at x 374.
        hexagon.push_back(o + Vec2{348.0f + 26.0f * std::cos(a), row2 + 25.0f + 26.0f * std::sin(a)});
    }
    p.add(convex_polygon(std::move(hexagon), Color32::from_rgb(60, 180, 200), {2.0f, Color32::WHITE}));
    // A coloured mesh: one quad with a colour per corner.
    auto mesh = std::make_shared<Mesh>();
    // Kept inside the frame: the quad ends 16 points before its right edge, as the content starts 16 in.
    const Rect q = Rect::from_min_size(o + Vec2{std::min(392.0f, area.width() - 32.0f - 56.0f), 10}, {56, 110});
    mesh->colored_vertex(q.left_top(), Color32::from_rgb(255, 60, 60));
    mesh->colored_vertex(q.right_top(), Color32::from_rgb(60, 255, 60));
    mesh->colored_vertex(q.right_bottom(), Color32::from_rgb(60, 60, 255));
    mesh->colored_vertex(q.left_bottom(), Color32::from_rgb(255, 255, 60));
    // The indices follow the order in which the corners were added to the empty mesh: 0 top left,
    // 1 top right, 2 bottom right, 3 bottom left. The two triangles share the diagonal from 0 to
    // 2.
    mesh->add_triangle(0, 1, 2);
    mesh->add_triangle(0, 2, 3);
    p.add(shape::MeshShape{std::move(mesh)});
}

void shadows(const Painter& p, Rect area) {
    section(p, area, "Shadows");
    const Shadow kinds[4] = {
        {{0, 2}, 4, 0, Color32::from_black_alpha(140)},
        {{0, 6}, 16, 0, Color32::from_black_alpha(160)},
        {{6, 6}, 0, 0, Color32::from_black_alpha(200)},
        {{0, 0}, 12, 6, Color32::from_srgba_unmultiplied(80, 150, 255, 160)},
    };
    for (int i = 0; i < 4; ++i) {
        // Boxes start at 24, 136, 248 and 360, which leaves 32 points between them for the shadows
        // to show. Each shadow is painted before its box, so the box covers the middle.
        const Rect r = Rect::from_min_size(area.min + Vec2{24.0f + 112.0f * float(i), 44}, {80, 56});
        p.shadow(r, CornerRadius::same(8), kinds[i]);
        p.rect_filled(r, CornerRadius::same(8), Color32::from_rgb(70, 76, 90));
    }
}

void text(const Painter& p, Rect area) {
    section(p, area, "Text");
    float y = area.min.y + 32.0f;
    for (const float size : {10.0f, 13.0f, 17.0f, 24.0f, 34.0f}) {
        // Each line starts at the bottom of the one before, so y carries the running height out of
        // the loop, and the monospace line and the frame follow from it.
        y = text_at(p, {area.min.x + 16, y}, "Brontavale " + std::to_string(int(size)) + " pt: AV Wa To", size, TEXT)
                .max.y;
    }
    const auto mono = p.ctx().layout_text("monospace: 0123456789 {}[]()", FontId{13.0f, FontFamily::monospace()},
                                          Color32::from_rgb(150, 220, 160));
    p.galley({area.min.x + 16, y + 4}, mono);
    // A wrapped paragraph inside a frame whose background is a shape slot,
    // filled once the text's height is known.
    const Rect frame_at = Rect::from_min_size({area.min.x + 16, y + 30}, {area.width() - 32, 0});
    // What is painted later lies on top, so the background needs its place in the paint order
    // before the text is added, although its height is not known yet.
    const ShapeIdx slot = p.add_noop();
    // The text starts 10 points in and wraps 20 short of the frame's width, leaving 10 at each
    // side.
    const Rect t = text_at(p, frame_at.min + Vec2{10, 8},
                           "A wrapped paragraph: words move to the next row when the row is full, and the frame "
                           "behind them was reserved before the text and filled after it, so it keeps its place "
                           "underneath.",
                           14.0f, TEXT, frame_at.width() - 20.0f);
    // The bottom edge is the text's end plus 8, the same margin as at the top.
    p.set(slot, shape::RectShape{Rect{frame_at.min, {frame_at.max.x, t.max.y + 8}}, CornerRadius::same(6),
                                 Color32::from_rgb(30, 33, 40), {1.0f, PANEL_STROKE}, StrokeKind::Inside, 0.0f});
}

struct GalleryState {
    int clicks = 0;
};

void widgets(const Context& ctx, Rect area) {
    const Painter bg = layer_painter(ctx, LayerId::background());
    section(bg, area, "Buttons, tooltip and popup");
    const Id popup_id = Id::from_text("gallery-popup");
    // With nothing stored yet the popup counts as open, so it shows on the first frame. The value
    // is read once here; clicks below store a new one, which the next call picks up.
    const bool popup_open = ctx.data([&](const IdTypeMap& d) { return d.get_temp<bool>(popup_id).value_or(true); });
    const int clicks = ctx.data([](const IdTypeMap& d) { return d.get_temp<int>(Id::from_text("clicks")).value_or(0); });

    Ui ui(ctx, Id::from_text("widgets"), LayerId::background(), Rect{area.min + Vec2{16, 34}, area.max - Vec2{16, 8}},
          Layout::left_to_right());
    Rect popup_button;
    ui.horizontal([&](Ui& row) {
        if (button(row, "Click me").clicked()) {
            // The stored number is one more than the copy read above. The label under the buttons
            // still shows that copy, so the new count appears on the next pass.
            ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(Id::from_text("clicks"), clicks + 1); });
        }
        const Response hover = button(row, "Hover me");
        if (hover.hovered) {
            const Pos2 at = ctx.input([](const InputState& i) { return i.pointer.latest_pos.value_or(Pos2{}); });
            tooltip(ctx, hover.id, at + Vec2{12, 18}, "A tooltip on its own layer, above everything else.");
        }
        const Response toggle = button(row, popup_open ? "Close popup" : "Open popup");
        // Kept outside the row because the popup is placed by this rect, and the test for outside
        // clicks needs it too.
        popup_button = toggle.rect;
        if (toggle.clicked()) ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(popup_id, !popup_open); });
    });
    text_at(bg, {area.min.x + 16, area.min.y + 74}, "clicked " + std::to_string(clicks) + " times", 13.0f, WEAK_TEXT);

    // Leaving here also protects the click that opens the popup: in that pass popup_open is still
    // false, so the click is not tested as one outside it.
    if (!popup_open) return;
    // The popup lives on a foreground layer: it paints over the page and wins its clicks.
    const LayerId layer{Order::Foreground, popup_id};
    // The popup hangs 6 points under its button, so the row of buttons has to be laid out first.
    const Rect rect = Rect::from_min_size(popup_button.left_bottom() + Vec2{0, 6}, {170, 104});
    const Painter p = layer_painter(ctx, layer);
    p.shadow(rect, CornerRadius::same(6), Shadow{{0, 4}, 12, 0, Color32::from_black_alpha(140)});
    p.rect(rect, CornerRadius::same(6), Color32::from_rgb(44, 48, 58), {1.0f, PANEL_STROKE}, StrokeKind::Inside);
    Ui menu(ctx, popup_id, layer, rect.shrink(8), Layout::top_down());
    for (const char* item : {"First item", "Second item", "Third item"}) {
        if (button(menu, item).clicked()) ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(popup_id, false); });
    }
    // A click anywhere else closes it.
    const auto click = ctx.input([](const InputState& i) -> std::optional<Pos2> {
        // The first event that carries a click gives the place; without one there is nothing to
        // test and the popup stays.
        for (const PointerEvent& e : i.pointer.pointer_events) {
            if (e.click) return e.pos;
        }
        return std::nullopt;
    });
    // Clicks inside the popup belong to its items, and those on the toggle button were dealt with
    // by its own handler above.
    if (click && !rect.contains(*click) && !popup_button.contains(*click)) {
        ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(popup_id, false); });
    }
}

void window_bar(const Context& ctx, Rect screen, bool borderless) {
    const Painter p = layer_painter(ctx, LayerId::background());
    const Rect bar = Rect::from_min_size(screen.min, {screen.width(), TITLE_BAR_HEIGHT});
    p.rect_filled(bar, {}, Color32::from_rgb(32, 35, 42));
    p.line_segment(bar.left_bottom(), bar.right_bottom(), {1.0f, PANEL_STROKE});
    text_at(p, bar.min + Vec2{12, 8}, "toolkit gallery", 14.0f, TEXT);
    // A shell that does not report the flag counts as not maximized, so the middle button then
    // offers to maximize.
    const bool maximized = ctx.input([](const InputState& i) { return i.viewport.maximized.value_or(false); });

    // Window buttons: minimise, maximise/restore, close, as round dots.
    const Color32 colours[3] = {Color32::from_rgb(240, 190, 60), Color32::from_rgb(90, 200, 100),
                                Color32::from_rgb(240, 90, 80)};
    const char* tips[3] = {"Minimize", maximized ? "Restore" : "Maximize", "Close"};
    // Starts as the empty rect, so the union grows to exactly the three hit areas; its left edge
    // later bounds the drag area.
    Rect buttons = Rect::nothing();
    for (int i = 0; i < 3; ++i) {
        // Centres lie 70, 49 and 28 points from the right edge. The hit areas are 20 wide at a
        // step of 21, so neighbours stay a point apart and a click meets one button.
        const Pos2 c{bar.max.x - 70.0f + 21.0f * float(i), bar.center().y};
        const Rect hit = Rect::from_center_size(c, {20, 26});
        buttons = buttons.union_with(hit);
        // The index makes the id of each button distinct; with a shared id their hover and click
        // states could not be told apart.
        const Id id = Id::from_text("gallery-window-control").with_index(std::uint64_t(i));
        const Response r = ctx.interact(LayerId::background(), screen, hit, id, Sense::click_only());
        p.circle_filled(c, 6.5f, r.hovered ? colours[i] : colours[i].gamma_multiply(0.7f));
        if (r.hovered) tooltip(ctx, id, c + Vec2{-60, 18}, tips[i]);
        if (r.clicked()) {
            if (i == 0) send_viewport_cmd(ctx, vc::Minimized{true});
            if (i == 1) send_viewport_cmd(ctx, vc::Maximized{!maximized});
            if (i == 2) send_viewport_cmd(ctx, vc::Close{});
        }
    }
    // The rest of the bar moves the window (a borderless one has no other handle).
    const Rect drag_area{bar.min, {buttons.min.x - 4.0f, bar.max.y}};
    // The area ends 4 points left of the buttons, so a press on a button does not start a window
    // move. It senses clicks as well as drags because a double click has its own meaning here.
    const Response drag = ctx.interact(LayerId::background(), screen, drag_area, Id::from_text("gallery-title-drag"),
                                       Sense::click_and_drag());
    if (drag.drag_started()) send_viewport_cmd(ctx, vc::StartDrag{});
    // The same toggle as the middle button's, built from the flag the shell reported for this
    // frame.
    if (drag.double_clicked()) send_viewport_cmd(ctx, vc::Maximized{!maximized});
    if (borderless) text_at(p, bar.min + Vec2{150, 9}, "(borderless: edges resize)", 12.0f, WEAK_TEXT);
}

// The page tabs under the title bar, always in the dark preset like the bar.
void tabs(const Context& ctx, Rect screen, std::size_t page) {
    // The y range counts from 0, not from screen.min.y, so the screen rect is expected to start at
    // the top.
    const Rect strip{{screen.min.x, TITLE_BAR_HEIGHT}, {screen.max.x, TITLE_BAR_HEIGHT + TAB_STRIP_HEIGHT}};
    const Painter p = layer_painter(ctx, LayerId::background());
    p.rect_filled(strip, {}, Color32::from_rgb(32, 35, 42));
    p.line_segment(strip.left_bottom(), strip.right_bottom(), {1.0f, PANEL_STROKE});
    Ui ui(ctx, Id::from_text("gallery-tabs"), LayerId::background(), strip.shrink(5), Layout::left_to_right(Align::Center));
    // Set on this row's Ui, so the tabs stay dark while the page below follows the current style.
    ui.set_style(style_of(ctx, Theme::Dark));
    ui.set_item_spacing({4, 0});
    const auto names = gallery::page_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (gallery::push_button(ui, names[i], i == page).clicked()) {
            ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<std::size_t>(PAGE_ID, i); });
            // The page was already read before the tabs were drawn, so this pass still shows the
            // old one; the repaint brings the new page up without waiting for more input.
            ctx.request_repaint();
        }
    }
}

void shapes_page(const Context& ctx, Rect room) {
    const Painter bg = layer_painter(ctx, LayerId::background());
    const float top = room.min.y + 14.0f;
    // The 42 is three gaps of 14: left, middle and right. A room 1180 wide gives columns of 569,
    // from 14 to 583 and from 597 to 1166.
    const float col = (room.width() - 42.0f) * 0.5f;
    const Rect left{{14, top}, {14 + col, top + 180}};
    shapes(bg, left);
    // The left column stacks with gaps of 14 under the 180 points of shapes: shadows take 14 to
    // 144 below them and the widgets 158 to 258.
    shadows(bg, Rect{{14, left.max.y + 14}, {14 + col, left.max.y + 144}});
    const Rect right{{28 + col, top}, {28 + 2 * col, room.max.y}};
    text(bg, Rect{right.min, {right.max.x, right.min.y + 360}});
    widgets(ctx, Rect{{14, left.max.y + 158}, {14 + col, left.max.y + 258}});
}

}  // namespace

void draw_gallery(const Context& ctx, bool borderless) {
    const Rect screen = ctx.input([](const InputState& i) { return i.screen_rect; });
    // Read once, before the tabs, so that the fill, the marked tab, the page and the status colour
    // agree within a pass even if a tab is clicked. Without a stored choice it is page 0.
    const std::size_t page = ctx.data([](const IdTypeMap& d) { return d.get_temp<std::size_t>(PAGE_ID).value_or(0); });
    const Painter bg = layer_painter(ctx, LayerId::background());
    // Page 0 is painted by hand in fixed dark colours; the others take their fill from the current
    // style and follow its theme.
    const Color32 page_fill = page == 0 ? BG : current_style(ctx)->visuals.panel_fill;
    // This covers the whole screen on the background layer, so it has to come before the bar, the
    // tabs and the page.
    bg.rect_filled(screen, {}, page_fill);
    window_bar(ctx, screen, borderless);
    tabs(ctx, screen, page);
    // The bar, the tabs and the status row are painted by hand; panels keep the pages off them.
    Panel::top(Id::from_text("gallery-chrome")).exact_height(TITLE_BAR_HEIGHT + TAB_STRIP_HEIGHT).frame(Frame::none()).show(ctx, [](Ui&) {});
    // Both empty panels must be shown before available_panel_rect is asked, since the room they
    // take is what keeps page 0 between the tabs and the status row.
    Panel::bottom(Id::from_text("gallery-status")).exact_height(STATUS_HEIGHT).frame(Frame::none()).show(ctx, [](Ui&) {});
    if (page == 0) shapes_page(ctx, available_panel_rect(ctx));
    else gallery::show_page(ctx, page);

    const auto status = ctx.input([](const InputState& i) {
        char buf[96];
        // Without a known pointer position the row shows -1, -1.
        const Pos2 p = i.pointer.latest_pos.value_or(Pos2{-1, -1});
        std::snprintf(buf, sizeof buf, "pointer %.0f, %.0f   time %.2f s", double(p.x), double(p.y), i.time);
        return std::string(buf);
    });
    // Starts 26 points above the bottom edge, inside the 32 kept free by the status panel.
    text_at(bg, {16, screen.max.y - 26}, status + "   passes " + std::to_string(ctx.cumulative_pass_nr()), 12.0f,
            page == 0 ? WEAK_TEXT : current_style(ctx)->visuals.weak_text());
}


// Stores the index as given, without checking it against the number of pages; the next
// draw_gallery shows it. page_index turns a name into a fitting index.
void select_page(const Context& ctx, std::size_t page) {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<std::size_t>(PAGE_ID, page); });
}

// The index is the name's position in page_names, the same numbering the tabs use. The name must
// match exactly; an unknown one gives nullopt.
std::optional<std::size_t> page_index(std::string_view name) {
    const auto names = page_names();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return std::size_t(it - names.begin());
}

std::expected<void, std::string> load_fonts(const Context& ctx) {
    if (auto fonts = ctx.set_fonts(FontDefinitions::system_default()); !fonts) {
        // Qualified because plain text would find this namespace's own function that paints the
        // text section.
        return std::unexpected(std::string(toolkit::text(fonts.error())));
    }
    return {};
}

FullOutput headless_frame(Context& ctx, Vec2 size, float pixels_per_point, double time,
                          std::optional<Pos2> pointer) {
    // Draws with borderless off, so the hint about resizing at the edges is left out. The lambda
    // captures nothing, which lets it pass as a plain function pointer.
    return headless_frame_of(ctx, size, pixels_per_point, time, pointer,
                             [](const Context& c) { draw_gallery(c, false); });
}

FullOutput headless_frame_of(Context& ctx, Vec2 size, float pixels_per_point, double time, std::optional<Pos2> pointer,
                             void (*draw)(const Context&)) {
    RawInput raw;
    raw.screen_rect = Rect::from_min_size({0, 0}, size);
    raw.pixels_per_point = pixels_per_point;
    // The caller supplies the time instead of a clock, so a test can repeat a frame with the same
    // time in its status row.
    raw.time = time;
    // The pointer is just moved, with no press, so this frame can show hover effects but adds no
    // click.
    if (pointer) raw.events.push_back(event::PointerMoved{*pointer});
    return ctx.run(std::move(raw), draw);
}

}  // namespace gallery
