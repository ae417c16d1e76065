// Page "dialogs": the modal window settled and 0.08 s into its entrance, a
// titled sheet with a footer and an untitled closable sheet, each on a stage
// of its own that stands in for the screen, on the light and the dark theme.
// One header is in Chinese. Below, buttons open the real floating modal and sheet.
#include <array>
#include <memory>
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_content.hpp"
#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/theme.hpp"

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

constexpr Vec2 STAGE{272.0f, 318.0f};
// A fixed moment of the modal's entrance, so that its picture is the same every time.
constexpr double ENTRANCE_MOMENT = 0.08;

const Id OPEN_MODAL = Id::from_text("dialogs-page-open-modal");
const Id OPEN_SHEET = Id::from_text("dialogs-page-open-sheet");

void text(Ui& ui, const std::string& s, float size, Color32 color) {
    label(ui, RichText(s).with_size(size).with_color(color).with_wrap(true));
}

void modal_body(Ui& ui, const qk::Theme& th) {
    text(ui, "Pluck an open string and hold it. The needle settles once the pitch is steady.", 12.5f, th.text);
    ui.add_space(6.0f);
    for (const char* note : {"B0 · 30.87 Hz", "E1 · 41.20 Hz", "A1 · 55.00 Hz"}) {
        text(ui, note, 12.0f, th.text_muted);
    }
}

void sheet_body(Ui& ui, const qk::Theme& th) {
    text(ui, "The voice and its snapshots are removed from this computer. This cannot be undone.", 12.5f, th.text);
}

void untitled_body(Ui& ui, const qk::Theme& th) {
    ui.horizontal([&](Ui& row) {
        qk::icon_tile(row, th, qk::icons::Info, 42.0f, qk::Tone::Info);
        row.vertical([&](Ui& col) {
            col.set_width(std::max(col.available_width(), 60.0f));
            label(col, RichText("Audio engine restarted").with_size(15.5f).make_strong().with_color(th.text).with_wrap(true));
            text(col, "The interface came back after 2 s. Nothing was lost.", 12.0f, th.text_muted);
        });
    });
}

qk::ModalOptions tuner(std::string_view id, bool chinese = false) {
    qk::ModalOptions o;
    o.id = qk::modal_id(id);
    o.title = chinese ? "调音器" : "Tuner";
    o.subtitle = chinese ? "乐器音高追踪与标准 5 弦贝斯参考定弦" : "Instrument pitch tracking & standard 5-string bass reference";
    o.close_label = chinese ? "关闭" : "Close";
    o.width = 360.0f;
    o.icon = qk::icons::TuningFork;
    o.tone = qk::Tone::Info;
    return o;
}

qk::SheetOptions delete_sheet(std::string_view id) {
    qk::SheetOptions o;
    o.id = Id::from_text(id);
    o.has_title_row = true;
    o.title = "Delete “Warm Fingerstyle”?";
    o.subtitle = "User voice · 3 snapshots";
    o.icon = qk::icons::Trash;
    o.tone = qk::Tone::Danger;
    o.close_label = "Close";
    o.width = 472.0f;
    return o;
}

qk::SheetOptions notice_sheet(std::string_view id) {
    qk::SheetOptions o;
    o.id = Id::from_text(id);
    o.close_label = "Close";
    o.width = 420.0f;
    return o;
}

void delete_footer(Ui& ui, const qk::Theme& th) {
    qk::DialogFooter footer;
    footer.status = "Cannot be undone";
    footer.status_color = th.text_muted;
    const qk::DialogTexts texts = qk::dialog_texts(ui.ctx());
    footer.confirm_label = texts[qk::DialogText::Delete];
    footer.confirm_variant = qk::ButtonVariant::Danger;
    footer.cancel_label = texts[qk::DialogText::Cancel];
    qk::FooterChoice choice = qk::FooterChoice::None;
    qk::dialog_footer_row(ui, ui.available_width(), footer, choice);
}

// A stand-in window behind the dialog, so the veil has something to dim.
void paint_backdrop(const Painter& p, Rect stage, const qk::Theme& th) {
    p.rect_filled(stage, CornerRadius::same(8), th.background);
    p.rect_filled(Rect::from_min_size(stage.min, {stage.width(), 26.0f}), CornerRadius{8, 8, 0, 0}, th.surface);
    for (int i = 0; i < 4; ++i) {
        const Rect card = Rect::from_min_size(stage.min + Vec2{12.0f, 38.0f + 64.0f * float(i)}, {stage.width() - 24.0f, 52.0f});
        p.rect_filled(card, CornerRadius::same(6), th.surface);
        p.rect_filled(Rect::from_min_size(card.min + Vec2{10, 10}, {card.width() * 0.4f, 8}), CornerRadius::same(4), th.accent);
    }
    // A status strip the dialogs leave uncovered: it shows the veil's strength.
    p.rect_filled(Rect::from_min_max({stage.min.x, stage.max.y - 10.0f}, stage.max), CornerRadius{0, 0, 8, 8}, th.accent);
}

// Runs a dialog's surface centred on the stage, as its floating layer would
// be on the screen: the dialog's height is the one it had last frame.
template <class F>
void stage(Ui& ui, const char* caption, Id id, float width, float offset, F&& surface) {
    const qk::Theme th = qk::scoped_theme(ui);
    ui.vertical([&](Ui& col) {
        label(col, RichText(caption).with_size(11.0f).with_color(th.text_muted));
        const auto [rect, response] = col.allocate_exact_size(STAGE, Sense::hover());
        const Painter clipped = col.painter().with_clip_rect(rect);
        paint_backdrop(clipped, rect, th);
        const float height = id_rect(ui.ctx(), id).value_or(Rect::from_min_size({}, {width, 200.0f})).height();
        const Pos2 at{rect.center().x - 0.5f * width, rect.center().y - 0.5f * height + offset};
        Ui layer = col.new_child(UiBuilder{}.with_max_rect(Rect::from_min_max(at, rect.max.max(at))).with_layout(Layout::top_down()));
        layer.set_clip_rect(clipped.clip_rect());
        const Rect shown = surface(layer, rect);
        if (const auto old = id_rect(ui.ctx(), id); !old || old->height() != shown.height()) ui.ctx().request_repaint();
        record_id_rect(ui.ctx(), id, shown);
    });
}

void stages(Ui& ui, const char* suffix) {
    const qk::Theme th = qk::scoped_theme(ui);
    const std::string s(suffix);
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({14.0f, 0.0f});
        for (const bool entering : {false, true}) {
            // The dark theme's entering modal has a Chinese header, to see CJK titles wrap.
            const qk::ModalOptions o = tuner("gallery-modal-" + s + (entering ? "-entering" : ""), entering && th.dark);
            const qk::ModalMotion motion = entering ? qk::modal_motion_at(ENTRANCE_MOMENT) : qk::ModalMotion{};
            const char* caption = entering ? "Modal, 0.08 s into its entrance" : "Modal, settled";
            stage(row, caption, o.id, qk::modal_size(qk::modal_safe_rect(Rect::from_min_size({}, STAGE)), o).width, motion.offset,
                  [&](Ui& layer, Rect screen) {
                      const qk::DialogSize size = qk::modal_size(qk::modal_safe_rect(screen), o);
                      auto body = [&](Ui& b) { modal_body(b, th); };
                      return qk::modal_surface(layer, o, th, motion, screen, size, body, nullptr).rect;
                  });
        }
        const qk::SheetOptions titled = delete_sheet("gallery-sheet-" + s);
        stage(row, "Sheet with a title row and a footer", titled.id, qk::sheet_size(Rect::from_min_size({}, STAGE), titled).width, 0.0f,
              [&](Ui& layer, Rect screen) {
                  auto body = [&](Ui& b) { sheet_body(b, th); };
                  auto footer = [&](Ui& f) { delete_footer(f, th); };
                  const qk::DialogContent foot(footer);
                  return qk::sheet_surface(layer, titled, th, qk::EntranceMotion{}, screen, qk::sheet_size(screen, titled), body, &foot).rect;
              });
        const qk::SheetOptions plain = notice_sheet("gallery-plain-sheet-" + s);
        stage(row, "Sheet without a title, closable", plain.id, qk::sheet_size(Rect::from_min_size({}, STAGE), plain).width, 0.0f,
              [&](Ui& layer, Rect screen) {
                  auto body = [&](Ui& b) { untitled_body(b, th); };
                  return qk::sheet_surface(layer, plain, th, qk::EntranceMotion{}, screen, qk::sheet_size(screen, plain), body, nullptr).rect;
              });
    });
}

bool flag(const Context& ctx, Id id) { return ctx.data([&](const IdTypeMap& d) { return d.get_temp<bool>(id).value_or(false); }); }
void set_flag(const Context& ctx, Id id, bool on) { ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<bool>(id, on); }); }

// The real dialogs, floating over the whole window in the installed theme.
void live_dialogs(Ui& ui) {
    const Context& ctx = ui.ctx();
    ui.horizontal([&](Ui& row) {
        qk::KitButton b;
        b.label = "Open the modal";
        if (qk::kit_button(row, b).clicked()) set_flag(ctx, OPEN_MODAL, true);
        b.label = "Open the sheet";
        if (qk::kit_button(row, b).clicked()) set_flag(ctx, OPEN_SHEET, true);
    });
    const qk::Theme th = qk::context_theme(ctx);
    if (flag(ctx, OPEN_MODAL)) {
        const qk::ModalOutcome out = qk::show_modal(tuner("gallery-live-modal"), ctx, [&](Ui& b) { modal_body(b, th); });
        if (out.closed) set_flag(ctx, OPEN_MODAL, false);
    }
    if (flag(ctx, OPEN_SHEET)) {
        qk::FooterChoice choice = qk::FooterChoice::None;
        const auto out = qk::show_sheet(
            delete_sheet("gallery-live-sheet"), ctx, [&](Ui& b) { sheet_body(b, th); },
            [&](Ui& f) {
                qk::DialogFooter footer;
                const qk::DialogTexts texts = qk::dialog_texts(ctx);
                footer.confirm_label = texts[qk::DialogText::Delete];
                footer.confirm_variant = qk::ButtonVariant::Danger;
                footer.cancel_label = texts[qk::DialogText::Cancel];
                qk::dialog_footer_row(f, f.available_width(), footer, choice);
            });
        if (out.closed || choice != qk::FooterChoice::None) set_flag(ctx, OPEN_SHEET, false);
    }
}

void draw(Ui& ui) {
    ui.set_item_spacing({8.0f, 10.0f});
    kit_gallery::themed_scope(ui, qk::theme_with_accent(qk::light_theme(), qk::Accent::Blue), [](Ui& scoped) { stages(scoped, "light"); });
    kit_gallery::themed_scope(ui, qk::theme_with_accent(qk::dark_theme(), qk::Accent::Blue), [](Ui& scoped) { stages(scoped, "dark"); });
    live_dialogs(ui);
}

}  // namespace

const kit_gallery::PageRegistration page{{"dialogs", 80, draw}};
