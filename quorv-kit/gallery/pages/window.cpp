// Page "window", shown in a borderless window: a live title bar (a drag area
// that moves the window, and the window buttons), the window buttons in every
// state and the resize zones on the light and the dark theme, the status bar
// in each tone, nested split panes, and three toasts at each anchor. The
// resize zones along the window's own edges are live.
#include <array>
#include <limits>
#include <memory>
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/native_window.hpp"
#include "quorv_kit/split_pane.hpp"
#include "quorv_kit/status_bar.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/toast_stack.hpp"
#include "quorv_kit/window_controls.hpp"

namespace window_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

// The page's sample content in each interface language.
struct Samples {
    // The views point at string literals in SAMPLES, which live as long as the program, so nothing
    // here owns or frees text. Code that needs a std::string makes its own copy.
    std::string_view saved, saved_message, clipping, clipping_message, lost, lost_message, ready, tuner, drag_hint;
};
// One row per interface language, each filled by position, so the strings must follow the
// declaration order of Samples. A row that is one string short still compiles and leaves the last
// field empty, so a new field needs a value in all ten rows.
constexpr std::array<Samples, 10> SAMPLES{{
    {"Preset saved", "Stored in the user bank.", "Input clipping", "Peaks reach 0 dBFS.", "Audio device lost",
     "Reconnect the interface.", "Ready", "Tuner on", "Drag here to move the window"},
    {"预设已保存", "已存入用户音色库。", "输入削波", "峰值达到 0 dBFS。", "音频设备已断开", "请重新连接音频接口。", "就绪",
     "调音器已开启", "拖动此处移动窗口"},
    {"預設已儲存", "已存入使用者音色庫。", "輸入削波", "峰值達到 0 dBFS。", "音訊裝置已中斷", "請重新連接音訊介面。", "就緒",
     "調音器已開啟", "拖曳此處移動視窗"},
    {"プリセットを保存しました", "ユーザーバンクに保存されました。", "入力がクリップしています",
     "ピークが 0 dBFS に達しています。", "オーディオデバイスが切断されました", "インターフェースを再接続してください。",
     "準備完了", "チューナー オン", "ここをドラッグしてウィンドウを移動"},
    {"프리셋이 저장되었습니다", "사용자 뱅크에 저장되었습니다.", "입력 클리핑", "피크가 0 dBFS에 도달했습니다.",
     "오디오 장치 연결이 끊어졌습니다", "인터페이스를 다시 연결하세요.", "준비됨", "튜너 켜짐",
     "여기를 드래그하여 창 이동"},
    {"Preset gespeichert", "In der Benutzerbank abgelegt.", "Eingang übersteuert", "Spitzen erreichen 0 dBFS.",
     "Audiogerät getrennt", "Schließen Sie das Interface wieder an.", "Bereit", "Stimmgerät an",
     "Hier ziehen, um das Fenster zu verschieben"},
    {"Preset enregistré", "Enregistré dans la banque utilisateur.", "Saturation de l’entrée",
     "Les crêtes atteignent 0 dBFS.", "Périphérique audio perdu", "Reconnectez l’interface.", "Prêt",
     "Accordeur activé", "Faites glisser ici pour déplacer la fenêtre"},
    {"Preset guardado", "Guardado en el banco de usuario.", "Saturación de entrada", "Los picos alcanzan 0 dBFS.",
     "Dispositivo de audio perdido", "Vuelve a conectar la interfaz.", "Listo", "Afinador activado",
     "Arrastra aquí para mover la ventana"},
    {"Preset salvo", "Armazenado no banco do usuário.", "Clipping na entrada", "Os picos atingem 0 dBFS.",
     "Dispositivo de áudio perdido", "Reconecte a interface.", "Pronto", "Afinador ligado",
     "Arraste aqui para mover a janela"},
    {"Пресет сохранён", "Сохранён в пользовательском банке.", "Перегрузка входа", "Пики достигают 0 dBFS.",
     "Аудиоустройство потеряно", "Подключите интерфейс снова.", "Готово", "Тюнер включён",
     "Перетащите здесь, чтобы переместить окно"},
}};

const Samples& samples(const Context& ctx) { return kit_gallery::in_language(ctx, SAMPLES); }

// The outer width of a themed column. Its content is 20 points narrower, 404, because the frame's
// margin takes 10 on each side; the resize picture and the status bars use that inner width.
constexpr float COLUMN_WIDTH = 424.0f;
// Shared by the look names and the strips under them, which keeps each strip below its name. It
// must stay wider than the 55 points a strip takes.
constexpr float LOOK_CELL = 62.0f;
constexpr float TOAST_WIDTH = 240.0f;
constexpr float TITLE_BAR_HEIGHT = 40.0f;

// The width is a minimum: a longer text widens its cell and is not cut. An empty text with a width
// therefore reserves a blank cell, which window_buttons uses above its variant names.
void caption(Ui& ui, std::string_view text, float width = 0.0f) {
    const qk::Theme th = qk::scoped_theme(ui);
    const FontId font{11.0f, FontFamily::proportional()};
    const auto galley = qk::layout_single_line(ui.ctx(), text, font);
    auto [rect, response] = ui.allocate_exact_size({std::max(width, galley->size().x), 16.0f}, Sense::hover());
    qk::paint_text_layout(ui.painter(), rect.min.x, rect.min.y, galley, th.text_muted);
}

// The content on the theme's background with the theme's style and scoped-theme tag.
template <class F>
void themed_column(Ui& ui, const qk::Theme& theme, F&& content) {
    // The copy stays mutable until the theme's visuals are in it, and then the same pointer goes
    // to both the tag and the builder. The surrounding page keeps its own style.
    auto style = std::make_shared<Style>(copy_style(ui.style()));
    qk::apply_theme_visuals(theme, *style);
    UiBuilder builder;
    builder.layout = Layout::top_down();
    qk::tag_scoped_theme(builder, theme, style);
    builder.style = style;
    ui.scope_builder(std::move(builder), [&](Ui& scoped) {
        Frame frame;
        frame.fill = theme.background;
        frame.inner_margin = Margin::same(10.0f);
        frame.corner_radius = CornerRadius::same(8);
        frame.show(scoped, [&](Ui& inner) {
            // Takes off the two 10-point margins, so the framed column is 424 points wide and two
            // of them with an 8-point gap match the title bar.
            inner.set_width(COLUMN_WIDTH - 20.0f);
            inner.set_item_spacing({8.0f, 4.0f});
            content(inner);
        });
    });
}

// --- Window buttons ------------------------------------------------------------

enum class Look { Rest, GroupHovered, Hovered, Pressed, Focused };
// LOOKS and LOOK_NAMES run in parallel: the header row walks the names and each variant row walks
// the looks, so both need the same length and order.
constexpr std::array LOOKS{Look::Rest, Look::GroupHovered, Look::Hovered, Look::Pressed, Look::Focused};
constexpr std::array LOOK_NAMES{"rest", "group hovered", "close hovered", "close pressed", "close focused"};

// A strip painted in one look, laid out as the real strip lays out its buttons.
void painted_strip(Ui& ui, const qk::Theme& theme, Look look, bool maximized, bool colored) {
    // Three 13-point glyph slots at a step of 21 points give 2 * 21 + 13 = 55.
    auto [strip, response] = ui.allocate_exact_size({55.0f, 26.0f}, Sense::hover());
    constexpr std::array kinds{qk::WindowControl::Minimize, qk::WindowControl::Maximize, qk::WindowControl::Close};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Half a slot is 6.5, so the centres lie 6.5, 27.5 and 48.5 points from the strip's left
        // edge.
        const float cx = strip.min.x + 21.0f * float(i) + 6.5f;
        // At 20 points wide and 21 apart, the rectangles leave one point between neighbours. The
        // outer two reach 3.5 points past the strip on each side, which the wider cell and its
        // spacing leave room for.
        const Rect hit = Rect::from_center_size({cx, strip.center().y}, {20.0f, 26.0f});
        // The response is filled in by hand, so a state can be shown without a pointer or focus on
        // the button. Only the close button gets the hovered, pressed and focused flags; in those
        // looks the other two stay at rest.
        Response r;
        r.rect = hit;
        const bool close = kinds[i] == qk::WindowControl::Close;
        r.hovered = close && look == Look::Hovered;
        r.is_pointer_button_down_on = close && look == Look::Pressed;
        r.has_focus_flag = close && look == Look::Focused;
        // Group hover is no property of a single response, so it goes in as a separate argument
        // and reaches all three buttons alike.
        qk::paint_window_control_glyph(ui, theme, hit, kinds[i], maximized, colored, look == Look::GroupHovered, r);
    }
}

void window_buttons(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "Window controls (maximised: the restore glyph)");
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({6.0f, 0.0f});
        caption(row, "", 52.0f);
        for (const char* name : LOOK_NAMES) caption(row, name, LOOK_CELL);
    });
    struct Variant {
        const char* name;
        bool colored, maximized;
    };
    for (const Variant v : {Variant{"coloured", true, false}, Variant{"grey", false, false}, Variant{"maximised", true, true}}) {
        ui.horizontal([&](Ui& row) {
            row.set_item_spacing({6.0f, 0.0f});
            caption(row, v.name, 52.0f);
            for (const Look look : LOOKS) {
                // A cell of fixed width holds each strip. Without it the strips would follow one
                // another at 55 points and drift away from names set 62 points wide.
                row.allocate_ui_with_layout({LOOK_CELL, 26.0f}, Layout::left_to_right(),
                                            [&](Ui& cell) { painted_strip(cell, th, look, v.maximized, v.colored); });
            }
        });
    }
}

// --- Resize zones --------------------------------------------------------------

// A window outline with its eight zones at their real size: corners 12, edges 7.
void resize_zones(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "Resize edges: corners 12 points, edges 7 (none while maximised or full screen)");
    auto [rect, response] = ui.allocate_exact_size({COLUMN_WIDTH - 20.0f, 64.0f}, Sense::hover());
    // Two points on each side are left around the outline, which makes it 400 by 60 points inside
    // the 404 by 64 allocated.
    const Rect w = rect.shrink(2.0f);
    const Painter& p = ui.painter();
    p.rect(w, CornerRadius::same(4), th.surface, {1.0f, th.border}, StrokeKind::Inside);
    const Color32 edge = qk::mix_color(th.surface, th.accent, 0.35f);
    const Color32 corner = qk::mix_color(th.surface, th.warning, 0.55f);
    // Each row of points classified by the real rule, so the picture is the rule: -1 outside every zone.
    const auto zone = [&](float x, float y) {
        // The column at the right edge already counts as outside. It serves as an end mark for the
        // scan below, which visits it to close the last run of a row. Other points are tested at
        // their centre, hence the added 0.5.
        if (x >= w.max.x) return -1;
        const auto d = qk::resize_direction_at(w, {x + 0.5f, y + 0.5f});
        return d ? int(*d) : -1;
    };
    // Each row is painted as runs of equal direction and not point by point. With 12-point corners
    // the top row of the 400-point outline needs three rectangles: corner from 0 to 12, edge from
    // 12 to 388, corner from 388 to 400.
    for (float y = w.min.y; y < w.max.y; y += 1.0f) {
        int run = zone(w.min.x, y);
        float run_start = w.min.x;
        // The loop includes w.max.x, one step past the last point, so that a run touching the
        // right edge still gets painted.
        for (float x = w.min.x + 1.0f; x <= w.max.x; x += 1.0f) {
            const int d = zone(x, y);
            // Continues while the direction stays the same, except at the right edge, where the
            // open run must be closed. A run of -1 is dropped without painting, so the surface
            // shows through there.
            if (d == run && x < w.max.x) continue;
            if (run >= 0) {
                // Values from 4 up are coloured as corners and lower ones as edges, which relies
                // on the direction enumeration listing its four edges first.
                p.rect_filled(Rect::from_min_max({run_start, y}, {x, y + 1.0f}), CornerRadius{}, run >= 4 ? corner : edge);
            }
            run = d;
            run_start = x;
        }
    }
    const FontId font{11.0f, FontFamily::proportional()};
    const auto label = qk::layout_single_line(ui.ctx(), "window", font);
    qk::paint_text_layout(p, w.center().x - label->size().x / 2, w.center().y - label->size().y / 2, label, th.text_muted);
}

// --- Status bar ----------------------------------------------------------------

void status_bars(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    const Samples& s = samples(ui.ctx());
    caption(ui, "Status bar in each tone");
    const std::array<std::pair<qk::Tone, std::string_view>, 5> rows{{
        {qk::Tone::Neutral, s.ready},
        {qk::Tone::Info, s.tuner},
        {qk::Tone::Success, s.saved},
        {qk::Tone::Warning, s.clipping},
        {qk::Tone::Danger, s.lost},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        qk::StatusBarRow row;
        row.message = std::string(rows[i].second);
        row.tone = rows[i].first;
        row.readout_items = {"48 kHz", "256", "CPU 4 %"};
        // The salt differs from row to row and is used again for the child Ui below, so the five
        // bars on one page keep separate ids.
        row.id_salt = 0x5717u + i;
        // Only the danger row, the last of the five, carries a detail text. The index is tied to
        // the order of rows, so inserting a tone before it means changing this test.
        if (i == 4) row.detail = std::string(s.lost_message);
        auto [strip, response] = ui.allocate_exact_size({COLUMN_WIDTH - 20.0f, qk::STATUS_BAR_HEIGHT}, Sense::hover());
        // Only the fill and the side margins are taken from the panel's frame. The frame itself is
        // never shown, so the background and the top line are painted here by hand.
        const Frame frame = qk::status_bar_panel_frame(th);
        ui.painter().rect_filled(strip, CornerRadius{}, frame.fill);
        // A line one point wide is centred on its coordinate, so the offset of 0.5 makes it cover
        // exactly the first point of the strip.
        ui.painter().line_segment({strip.min.x, strip.min.y + 0.5f}, {strip.max.x, strip.min.y + 0.5f}, {1.0f, th.border});
        const Rect inner = Rect::from_min_max({strip.min.x + frame.inner_margin.left, strip.min.y},
                                              {strip.max.x - frame.inner_margin.right, strip.max.y});
        // The strip was already allocated from the parent, and the child is only placed inside it.
        // The themed columns each call this function, so the same five salts occur once under each
        // column.
        Ui content = ui.new_child(UiBuilder{}.id_salt(row.id_salt).with_max_rect(inner).with_layout(Layout::left_to_right()));
        qk::status_bar_row(content, row, th);
    }
}

// --- Split panes ---------------------------------------------------------------

void pane_fill(Ui& ui, const char* name, float tint) {
    // Paints over the whole rectangle the pane was given and allocates nothing, so the fill
    // follows the handle as it is dragged. The label is painted at a fixed offset from the pane's
    // corner.
    const qk::Theme th = qk::scoped_theme(ui);
    const Rect r = ui.max_rect();
    ui.painter().rect_filled(r.shrink(2.0f), CornerRadius::same(4), qk::mix_color(th.surface, th.accent, tint));
    const FontId font{11.0f, FontFamily::proportional()};
    const auto label = qk::layout_single_line(ui.ctx(), name, font);
    qk::paint_text_layout(ui.painter(), r.min.x + 8.0f, r.min.y + 6.0f, label, th.text_muted);
}

// The three sizes are stored as one value under one id, so they are loaded and saved together.
// Infinity is the starting value, used until something has been stored.
struct SplitSizes {
    float outer = std::numeric_limits<float>::infinity();
    float middle = std::numeric_limits<float>::infinity();
    float inner = std::numeric_limits<float>::infinity();
};

void split_panes(Ui& ui) {
    caption(ui, "Nested split panes: drag a handle, double-click it for the default");
    const Id sizes_id = Id::from_text("kit-gallery-window-splits");
    // The sizes are copied out, changed through references while the panes are drawn, and written
    // back at the end. The first pass finds nothing stored and takes the defaults.
    SplitSizes sizes = ui.ctx().data([&](const IdTypeMap& d) { return d.get_temp<SplitSizes>(sizes_id).value_or(SplitSizes{}); });
    ui.allocate_ui_with_layout({COLUMN_WIDTH, 150.0f}, Layout::top_down(), [&](Ui& box) {
        // Height and width are fixed, so dragging a handle moves space between the panes and
        // leaves the size of the whole section alone.
        box.set_height(150.0f);
        box.set_width(COLUMN_WIDTH);
        // Each split puts the next one in its second content, so the result is a left pane, beside
        // it a top pane, and below that a secondary pane with a right one. The first content is
        // the primary pane, whichever side it is on.
        qk::split_pane(
            box, {1, 150.0f, 90.0f, 160.0f, qk::SplitSide::Left}, sizes.outer,
            [&](Ui& left) { pane_fill(left, "Left: primary", 0.18f); },
            [&](Ui& right) {
                qk::split_pane(
                    right, {2, 90.0f, 50.0f, 60.0f, qk::SplitSide::Top}, sizes.middle,
                    [&](Ui& top) { pane_fill(top, "Top: primary", 0.12f); },
                    [&](Ui& rest) {
                        // The side is Right, so the primary content, though passed first, appears
                        // on the right and the secondary one on the left.
                        qk::split_pane(
                            rest, {3, 100.0f, 60.0f, 60.0f, qk::SplitSide::Right}, sizes.inner,
                            [&](Ui& r) { pane_fill(r, "Right: primary", 0.24f); },
                            [&](Ui& l) { pane_fill(l, "secondary", 0.06f); });
                    });
            });
    });
    // Has to come after the panes have been drawn, since a drag handled in this pass has only
    // changed the local copy so far.
    ui.ctx().data_mut([&](IdTypeMap& d) { d.insert_temp(sizes_id, sizes); });
}

// --- Live title bar and toasts -------------------------------------------------

void title_bar(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    const Context& ctx = ui.ctx();
    const qk::Language language = qk::active_language(ctx);
    // Filled by position: close, minimise, maximise, restore. That is not the order in which the
    // buttons are drawn, so swapping two lookups would mislabel buttons without a compile error.
    const qk::WindowControlLabels labels{
        qk::kit_catalog_lookup(language, "window.close"), qk::kit_catalog_lookup(language, "window.minimize"),
        qk::kit_catalog_lookup(language, "window.maximize"), qk::kit_catalog_lookup(language, "window.restore")};
    // Spans both themed columns and the 8-point gap between them: 2 * 424 + 8 = 856.
    auto [bar, response] = ui.allocate_exact_size({COLUMN_WIDTH * 2 + 8.0f, TITLE_BAR_HEIGHT}, Sense::hover());
    ui.painter().rect(bar, CornerRadius::same(8), th.surface, {1.0f, th.border}, StrokeKind::Inside);
    // Laid out from the right, so the row's cursor ends up at the left side of the buttons. The
    // drag area below is measured from that position.
    Ui row = ui.new_child(UiBuilder{}.with_max_rect(bar.shrink(7.0f)).with_layout(Layout::right_to_left(Align::Center)));
    row.add_space(6.0f);
    if (qk::window_control_button(row, labels, qk::window_maximized(ctx), true, th)) {
        // The application would ask first; the gallery simply closes.
        send_viewport_cmd(ctx, viewport_command::Close{});
    }
    // Must come after the buttons, whose width decides where the cursor stands. Stopping 8 points
    // short of them keeps a press on a button from also starting a window drag.
    const Rect drag = Rect::from_min_max(bar.min, {row.cursor().x - 8.0f, bar.max.y});
    const Response area = ui.interact(drag, Id::from_text("kit-gallery-window-drag"), Sense::click_and_drag());
    // The area counts as pressed for as long as the button is held, so the press event is tested
    // too: the native drag begins once, in the pass where the press arrives, and only if the press
    // is over the area.
    if (area.is_pointer_button_down_on && qk::primary_press_event(ctx).pressed) qk::begin_native_drag(ctx, qk::HIT_TEST_CAPTION);
    // Sends the opposite of the current state, so a double click maximises the window and the next
    // one restores it.
    if (area.double_clicked()) send_viewport_cmd(ctx, viewport_command::Maximized{!qk::window_maximized(ctx)});
    const auto hint = qk::layout_single_line(ctx, samples(ctx).drag_hint, FontId{12.0f, FontFamily::proportional()});
    qk::paint_text_layout(ui.painter(), bar.min.x + 14.0f, bar.center().y - hint->size().y / 2, hint, th.text_muted);
}

void toasts(const Context& ctx) {
    const Samples& s = samples(ctx);
    const qk::Language language = qk::active_language(ctx);
    // Built anew on each pass, with its own copies of the texts, so a change of language shows in
    // the next pass. The three differ on purpose in tone, and only the second has an action label.
    std::array<qk::Toast, 3> list{{
        {std::string(s.saved), std::string(s.saved_message), std::nullopt, 1, qk::Tone::Success, true},
        {std::string(s.clipping), std::string(s.clipping_message), std::string(qk::kit_catalog_lookup(language, "action.retry")), 2,
         qk::Tone::Warning, true},
        {std::string(s.lost), std::string(s.lost_message), std::nullopt, 3, qk::Tone::Danger, false},
    }};
    const std::array anchors{qk::ToastAnchor::BottomRight, qk::ToastAnchor::TopRight, qk::ToastAnchor::BottomCenter};
    // The same three toasts are shown at each anchor, through a stack made fresh each time round.
    for (const qk::ToastAnchor anchor : anchors) {
        qk::ToastStack stack;
        stack.dismiss_label = std::string(qk::kit_catalog_lookup(language, "notification.dismiss"));
        // The anchor's value is mixed into the id, because three stacks with one shared id could
        // not be told apart.
        stack.id = Id::from_text("kit-gallery-toasts").with_index(std::uint64_t(anchor));
        stack.width = TOAST_WIDTH;
        stack.anchor = anchor;
        // Below the gallery's tab strip and the page's own title bar, and
        // near the bottom edge so the page's sections stay in view.
        stack.custom_offset = true;
        stack.offset = anchor == qk::ToastAnchor::TopRight ? 104.0f : 12.0f;
        (void)qk::show_toast_stack(stack, ctx, list);
    }
}

// The sections are drawn from top to bottom in the page's layout. The toasts and the resize edges
// take only the context, so they claim no room in it.
void draw(Ui& ui) {
    ui.set_item_spacing({8.0f, 8.0f});
    title_bar(ui);
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({8.0f, 0.0f});
        // The two themes are temporaries in the braced list and live until the loop ends. The
        // column content runs inside the call, so capturing by reference is enough.
        for (const qk::Theme& theme : {qk::light_theme(), qk::dark_theme()}) {
            themed_column(row, theme, [&](Ui& col) {
                window_buttons(col);
                col.add_space(4.0f);
                resize_zones(col);
                col.add_space(4.0f);
                status_bars(col);
            });
        }
    });
    split_panes(ui);
    toasts(ui.ctx());
    // Last: the buttons' rect of this pass is known, so no resize starts over them.
    qk::window_resize_edges(ui.ctx());
}

const kit_gallery::PageRegistration page{{"window", 70, draw, true}};

}  // namespace

}  // namespace window_page
