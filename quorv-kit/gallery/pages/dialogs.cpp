// Page "dialogs": the modal window settled and 0.08 s into its entrance, a
// titled sheet with a footer and an untitled closable sheet, each on a stage
// of its own that stands in for the screen, on the light and the dark theme.
// Every text in the active language. Below, buttons open the real floating modal and sheet.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "kit_gallery.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_content.hpp"
#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/theme.hpp"

namespace dialogs_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

// Stages stand in for a screen a little larger than the dialog, so each dialog
// is drawn at the width the program gives it (the modal 360, the sheets 472 and 420).
constexpr float STAGE_HEIGHT = 318.0f;
// Added to a dialog's width to get its stage's width: 360 + 48 = 408 for the modal, 520 and 468
// for the sheets. A centred dialog at full width thus keeps 24 free on either side.
constexpr float STAGE_MARGIN = 48.0f;
// A fixed moment of the modal's entrance, so that its picture is the same every time.
constexpr double ENTRANCE_MOMENT = 0.08;

// Keys of the two open flags that live_dialogs keeps in the context's temporary data. They are not
// the ids of the dialogs themselves, which come from tuner and delete_sheet.
const Id OPEN_MODAL = Id::from_text("dialogs-page-open-modal");
const Id OPEN_SHEET = Id::from_text("dialogs-page-open-sheet");

// The page's own sample texts in each interface language, in the languages'
// order; the buttons, the close label and the delete title come from the kit's
// dialog texts.
struct Samples {
    // The first three belong to the modal, the next three to the delete sheet, the last two to the
    // untitled sheet. Rows are filled by position and all members have one type, so two swapped
    // texts still compile.
    std::string_view tuner, tuner_subtitle, tuner_body, voice_detail, removed, cannot_undo, restarted, restarted_body;
};
// A row too many fails to compile, but a missing row would leave its language with empty texts.
// The row order must match the one in_language picks by.
constexpr std::array<Samples, 10> SAMPLES{{
    {"Tuner", "Instrument pitch tracking & standard 5-string bass reference",
     "Pluck an open string and hold it. The needle settles once the pitch is steady.",
     "User voice · 3 snapshots", "The voice and its snapshots are removed from this computer. This cannot be undone.",
     "Cannot be undone", "Audio engine restarted", "The interface came back after 2 s. Nothing was lost."},
    {"调音器", "乐器音高追踪与标准 5 弦贝斯参考定弦", "拨响一根空弦并保持。音高稳定后指针即会停稳。",
     "用户音色 · 3 个快照", "该音色及其快照将从这台电脑中移除。此操作无法撤销。", "无法撤销", "音频引擎已重启",
     "音频接口已在 2 秒后恢复，没有丢失任何内容。"},
    {"調音器", "樂器音高追蹤與標準 5 弦貝斯參考定弦", "撥響一條空弦並保持。音高穩定後指針即會停穩。",
     "使用者音色 · 3 個快照", "此音色及其快照將從這台電腦中移除。此操作無法復原。", "無法復原", "音訊引擎已重新啟動",
     "音訊介面已在 2 秒後恢復，沒有遺失任何內容。"},
    {"チューナー", "楽器のピッチ検出と 5 弦ベースの標準チューニング", "開放弦を弾いて鳴らし続けてください。ピッチが安定すると針が止まります。",
     "ユーザーボイス · スナップショット 3 件",
     "このボイスとスナップショットはこのコンピューターから削除されます。元に戻すことはできません。", "元に戻せません",
     "オーディオエンジンを再起動しました", "インターフェースは 2 秒後に復帰しました。失われたものはありません。"},
    {"튜너", "악기 음정 추적 및 5현 베이스 표준 튜닝", "개방현을 튕기고 유지하세요. 음정이 안정되면 바늘이 멈춥니다.",
     "사용자 보이스 · 스냅샷 3개", "이 보이스와 스냅샷이 이 컴퓨터에서 삭제됩니다. 이 작업은 되돌릴 수 없습니다.", "되돌릴 수 없음",
     "오디오 엔진이 다시 시작되었습니다", "인터페이스가 2초 후 복구되었습니다. 잃어버린 것은 없습니다."},
    {"Stimmgerät", "Tonhöhenerkennung und Standardstimmung für 5-saitigen Bass",
     "Schlagen Sie eine leere Saite an und lassen Sie sie klingen. Die Nadel kommt zur Ruhe, sobald die Tonhöhe stabil ist.",
     "Benutzer-Voice · 3 Snapshots",
     "Die Voice und ihre Snapshots werden von diesem Computer entfernt. Dies kann nicht rückgängig gemacht werden.",
     "Nicht rückgängig zu machen", "Audio-Engine neu gestartet", "Das Interface war nach 2 s wieder da. Nichts ging verloren."},
    {"Accordeur", "Détection de hauteur et accordage standard pour basse 5 cordes",
     "Pincez une corde à vide et laissez-la sonner. L’aiguille se stabilise dès que la hauteur est stable.",
     "Voix utilisateur · 3 instantanés", "La voix et ses instantanés seront supprimés de cet ordinateur. Cette action est irréversible.",
     "Action irréversible", "Moteur audio redémarré", "L’interface est revenue après 2 s. Rien n’a été perdu."},
    {"Afinador", "Detección de tono y afinación estándar para bajo de 5 cuerdas",
     "Pulsa una cuerda al aire y déjala sonar. La aguja se estabiliza cuando el tono es estable.",
     "Voz de usuario · 3 instantáneas", "La voz y sus instantáneas se eliminarán de este equipo. Esta acción no se puede deshacer.",
     "No se puede deshacer", "Motor de audio reiniciado", "La interfaz volvió tras 2 s. No se perdió nada."},
    {"Afinador", "Detecção de altura e afinação padrão para baixo de 5 cordas",
     "Toque uma corda solta e deixe soar. A agulha se estabiliza quando a altura fica estável.",
     "Voz do usuário · 3 instantâneos", "A voz e seus instantâneos serão removidos deste computador. Isso não pode ser desfeito.",
     "Não pode ser desfeito", "Motor de áudio reiniciado", "A interface voltou após 2 s. Nada foi perdido."},
    {"Тюнер", "Определение высоты тона и стандартный строй 5-струнного баса",
     "Защипните открытую струну и дайте ей звучать. Стрелка успокоится, когда высота тона стабилизируется.",
     "Пользовательский голос · 3 снимка", "Голос и его снимки будут удалены с этого компьютера. Это действие нельзя отменить.",
     "Нельзя отменить", "Аудиодвижок перезапущен", "Интерфейс вернулся через 2 с. Ничего не потеряно."},
}};

// Callers look their row up while drawing and keep nothing between frames, so the page holds no
// text that a change of language would have to refresh.
const Samples& samples(const Context& ctx) { return kit_gallery::in_language(ctx, SAMPLES); }

// Wrapping is on because translations differ much in length; the text breaks at the width its ui
// offers instead of widening the dialog.
void text(Ui& ui, std::string_view s, float size, Color32 color) {
    label(ui, RichText(std::string(s)).with_size(size).with_color(color).with_wrap(true));
}

// Shared by the staged modals and the live one, so both show the same content. The theme is passed
// in because the staged bodies use their scope's theme and the live one uses the context's.
void modal_body(Ui& ui, const qk::Theme& th) {
    text(ui, samples(ui.ctx()).tuner_body, 12.5f, th.text);
    ui.add_space(6.0f);
    // Pitch names and frequencies read the same in each language, so they stand here and not in
    // Samples.
    for (const char* note : {"B0 · 30.87 Hz", "E1 · 41.20 Hz", "A1 · 55.00 Hz"}) {
        text(ui, note, 12.0f, th.text_muted);
    }
}

void sheet_body(Ui& ui, const qk::Theme& th) { text(ui, samples(ui.ctx()).removed, 12.5f, th.text); }

// The sheet around it has no title row, so the body draws its own icon and heading.
void untitled_body(Ui& ui, const qk::Theme& th) {
    ui.horizontal([&](Ui& row) {
        qk::icon_tile(row, th, qk::icons::Info, 42.0f, qk::Tone::Info);
        row.vertical([&](Ui& col) {
            // The column takes what the 42-wide tile leaves, but at least 60: with 20 left it is
            // still set to 60, so the text wraps at a usable width rather than letter by letter.
            col.set_width(std::max(col.available_width(), 60.0f));
            const Samples& t = samples(col.ctx());
            label(col, RichText(std::string(t.restarted)).with_size(15.5f).make_strong().with_color(th.text).with_wrap(true));
            text(col, t.restarted_body, 12.0f, th.text_muted);
        });
    });
}

// Builds the same modal for the stages and the live dialog; just the id differs. Two modals drawn
// in one frame need different ids, as the stage stores a height under each.
qk::ModalOptions tuner(const Context& ctx, std::string_view id) {
    const Samples& t = samples(ctx);
    qk::ModalOptions o;
    // The modal's id goes through modal_id, while the sheets use Id::from_text directly. Code that
    // needs the id afterwards reads o.id instead of deriving it again.
    o.id = qk::modal_id(id);
    o.title = t.tuner;
    o.subtitle = t.tuner_subtitle;
    o.close_label = qk::dialog_texts(ctx)[qk::DialogText::Close];
    o.width = 360.0f;
    o.icon = qk::icons::TuningFork;
    o.tone = qk::Tone::Info;
    return o;
}

// Used by the staged sheet and the live one. The footer is no part of the options: each caller
// passes its own, since the live one has to report the choice.
qk::SheetOptions delete_sheet(const Context& ctx, std::string_view id) {
    const qk::DialogTexts texts = qk::dialog_texts(ctx);
    qk::SheetOptions o;
    o.id = Id::from_text(id);
    o.has_title_row = true;
    o.title = texts[qk::DialogText::DeleteTitle];
    o.subtitle = samples(ctx).voice_detail;
    o.icon = qk::icons::Trash;
    o.tone = qk::Tone::Danger;
    o.close_label = texts[qk::DialogText::Close];
    o.width = 472.0f;
    return o;
}

// Sets neither a title nor has_title_row; untitled_body supplies the heading, and the close label
// is the one text given here.
qk::SheetOptions notice_sheet(const Context& ctx, std::string_view id) {
    qk::SheetOptions o;
    o.id = Id::from_text(id);
    o.close_label = qk::dialog_texts(ctx)[qk::DialogText::Close];
    o.width = 420.0f;
    return o;
}

// Footer of the staged sheet, with a status text beside the buttons. The live sheet builds its own
// without that status.
void delete_footer(Ui& ui, const qk::Theme& th) {
    qk::DialogFooter footer;
    footer.status = samples(ui.ctx()).cannot_undo;
    footer.status_color = th.text_muted;
    const qk::DialogTexts texts = qk::dialog_texts(ui.ctx());
    footer.confirm_label = texts[qk::DialogText::Delete];
    footer.confirm_variant = qk::ButtonVariant::Danger;
    footer.cancel_label = texts[qk::DialogText::Cancel];
    // The row needs somewhere to write the choice. Here it is dropped on return, so a click on a
    // staged button changes nothing.
    qk::FooterChoice choice = qk::FooterChoice::None;
    qk::dialog_footer_row(ui, ui.available_width(), footer, choice);
}

// A stand-in window behind the dialog, so the veil has something to dim.
void paint_backdrop(const Painter& p, Rect stage, const qk::Theme& th) {
    p.rect_filled(stage, CornerRadius::same(8), th.background);
    // Just the top corners are rounded, to follow the backdrop's own radius of 8; the lower edge
    // stays square against the cards.
    p.rect_filled(Rect::from_min_size(stage.min, {stage.width(), 26.0f}), CornerRadius{8, 8, 0, 0}, th.surface);
    for (int i = 0; i < 4; ++i) {
        // Cards are 52 high in steps of 64, which leaves gaps of 12. The fourth starts at 38 + 192
        // = 230 and ends at 282, clear of the strip that begins at 308 on a stage 318 high.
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
    // Read from the ui, so caption and backdrop follow the themed scope that the stage is drawn
    // in.
    const qk::Theme th = qk::scoped_theme(ui);
    ui.vertical([&](Ui& col) {
        label(col, RichText(caption).with_size(11.0f).with_color(th.text_muted));
        const auto [rect, response] = col.allocate_exact_size({width + STAGE_MARGIN, STAGE_HEIGHT}, Sense::hover());
        // The clip applies to this copy of the painter, not to col. It keeps the backdrop inside
        // the stage.
        const Painter clipped = col.painter().with_clip_rect(rect);
        paint_backdrop(clipped, rect, th);
        // The height is known only after the surface has been laid out, so the position relies on
        // the recorded one. With no record yet, 200 is assumed, which puts the top at 159 - 100 =
        // 59 below the stage's top; a recorded 240 gives 39.
        const float height = id_rect(ui.ctx(), id).value_or(Rect::from_min_size({}, {width, 200.0f})).height();
        // The motion's offset is added after centring and moves the dialog vertically, so it has
        // no part in the recorded height.
        const Pos2 at{rect.center().x - 0.5f * width, rect.center().y - 0.5f * height + offset};
        // The component-wise max keeps the lower right corner from falling above or left of the
        // start point, so a large offset cannot turn the rectangle inside out.
        Ui layer = col.new_child(UiBuilder{}.with_max_rect(Rect::from_min_max(at, rect.max.max(at))).with_layout(Layout::top_down()));
        // The layer is a child of col, which is not clipped to the stage, so the stage's clip is
        // set here too. Without it a tall dialog could paint over its neighbours.
        layer.set_clip_rect(clipped.clip_rect());
        const Rect shown = surface(layer, rect);
        // Must run before the new rectangle is recorded, or old and new would always match. A
        // first frame or a changed height asks for another frame, which centres the dialog with
        // the right height; once the height repeats, the requests stop.
        if (const auto old = id_rect(ui.ctx(), id); !old || old->height() != shown.height()) ui.ctx().request_repaint();
        record_id_rect(ui.ctx(), id, shown);
    });
}

// The suffix goes into each dialog id. Light and dark stages are drawn in the same frame and store
// their heights in one context, so equal ids would overwrite each other's height.
void stages(Ui& ui, const char* suffix) {
    const qk::Theme th = qk::scoped_theme(ui);
    const std::string s(suffix);
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({14.0f, 0.0f});
        for (const bool entering : {false, true}) {
            // The two modals get separate ids as well, such as gallery-modal-light and
            // gallery-modal-light-entering.
            const qk::ModalOptions o = tuner(ui.ctx(), "gallery-modal-" + s + (entering ? "-entering" : ""));
            // A default ModalMotion stands for the settled state. The other is computed from the
            // constant moment and not from a clock, so the picture holds still.
            const qk::ModalMotion motion = entering ? qk::modal_motion_at(ENTRANCE_MOMENT) : qk::ModalMotion{};
            const char* caption = entering ? "Modal, 0.08 s into its entrance" : "Modal, settled";
            // The stage needs the width before its place on the page is known, so the size is
            // computed from a rectangle of the stage's dimensions at the origin, 408 by 318 for
            // the modal.
            stage(row, caption, o.id, qk::modal_size(qk::modal_safe_rect(Rect::from_min_size({}, {o.width + STAGE_MARGIN, STAGE_HEIGHT})), o).width, motion.offset,
                  [&](Ui& layer, Rect screen) {
                      // Computed again from the real stage rectangle, which takes the place of the
                      // screen; the inputs must match those used for the width above, or the
                      // dialog would sit off centre.
                      const qk::DialogSize size = qk::modal_size(qk::modal_safe_rect(screen), o);
                      auto body = [&](Ui& b) { modal_body(b, th); };
                      return qk::modal_surface(layer, o, th, motion, screen, size, body, nullptr).rect;
                  });
        }
    });
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({14.0f, 0.0f});
        const qk::SheetOptions titled = delete_sheet(ui.ctx(), "gallery-sheet-" + s);
        // Sheets are measured against the whole stage, without the modal_safe_rect step that the
        // modal takes.
        stage(row, "Sheet with a title row and a footer", titled.id, qk::sheet_size(Rect::from_min_size({}, {titled.width + STAGE_MARGIN, STAGE_HEIGHT}), titled).width, 0.0f,
              [&](Ui& layer, Rect screen) {
                  auto body = [&](Ui& b) { sheet_body(b, th); };
                  auto footer = [&](Ui& f) { delete_footer(f, th); };
                  // foot and the lambda behind it are locals of this callback, so the pointer
                  // handed to sheet_surface is good just for that call.
                  const qk::DialogContent foot(footer);
                  return qk::sheet_surface(layer, titled, th, qk::EntranceMotion{}, screen, qk::sheet_size(screen, titled), body, &foot).rect;
              });
        const qk::SheetOptions plain = notice_sheet(ui.ctx(), "gallery-plain-sheet-" + s);
        stage(row, "Sheet without a title, closable", plain.id, qk::sheet_size(Rect::from_min_size({}, {plain.width + STAGE_MARGIN, STAGE_HEIGHT}), plain).width, 0.0f,
              [&](Ui& layer, Rect screen) {
                  auto body = [&](Ui& b) { untitled_body(b, th); };
                  return qk::sheet_surface(layer, plain, th, qk::EntranceMotion{}, screen, qk::sheet_size(screen, plain), body, nullptr).rect;
              });
    });
}

// A flag that was never stored reads as false, so both live dialogs start closed.
bool flag(const Context& ctx, Id id) { return ctx.data([&](const IdTypeMap& d) { return d.get_temp<bool>(id).value_or(false); }); }
void set_flag(const Context& ctx, Id id, bool on) { ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<bool>(id, on); }); }

// The real dialogs, floating over the whole window in the installed theme.
void live_dialogs(Ui& ui) {
    const Context& ctx = ui.ctx();
    ui.horizontal([&](Ui& row) {
        qk::KitButton b;
        b.label = "Open the modal";
        // The flags are set before they are read below, so a dialog is shown in the same frame as
        // the click.
        if (qk::kit_button(row, b).clicked()) set_flag(ctx, OPEN_MODAL, true);
        b.label = "Open the sheet";
        if (qk::kit_button(row, b).clicked()) set_flag(ctx, OPEN_SHEET, true);
    });
    const qk::Theme th = qk::context_theme(ctx);
    if (flag(ctx, OPEN_MODAL)) {
        // Called in each frame while the flag is set; the modal reports its closing through the
        // outcome, and clearing the flag stops the calls.
        const qk::ModalOutcome out = qk::show_modal(tuner(ctx, "gallery-live-modal"), ctx, [&](Ui& b) { modal_body(b, th); });
        if (out.closed) set_flag(ctx, OPEN_MODAL, false);
    }
    if (flag(ctx, OPEN_SHEET)) {
        // Starts at None in each frame and is captured by reference, so the footer's click is
        // still readable after show_sheet returns.
        qk::FooterChoice choice = qk::FooterChoice::None;
        const auto out = qk::show_sheet(
            delete_sheet(ctx, "gallery-live-sheet"), ctx, [&](Ui& b) { sheet_body(b, th); },
            [&](Ui& f) {
                qk::DialogFooter footer;
                const qk::DialogTexts texts = qk::dialog_texts(ctx);
                footer.confirm_label = texts[qk::DialogText::Delete];
                footer.confirm_variant = qk::ButtonVariant::Danger;
                footer.cancel_label = texts[qk::DialogText::Cancel];
                qk::dialog_footer_row(f, f.available_width(), footer, choice);
            });
        // Either footer button closes the sheet, as does the sheet's own closing. Delete removes
        // nothing here.
        if (out.closed || choice != qk::FooterChoice::None) set_flag(ctx, OPEN_SHEET, false);
    }
}

void draw(Ui& ui) {
    ui.set_item_spacing({8.0f, 10.0f});
    // Both sets of stages use the blue accent explicitly. The lambdas capture nothing; the suffix
    // tells the two sets apart.
    kit_gallery::themed_scope(ui, qk::theme_with_accent(qk::light_theme(), qk::Accent::Blue), [](Ui& scoped) { stages(scoped, "light"); });
    kit_gallery::themed_scope(ui, qk::theme_with_accent(qk::dark_theme(), qk::Accent::Blue), [](Ui& scoped) { stages(scoped, "dark"); });
    live_dialogs(ui);
}

}  // namespace

// Hands draw to the gallery under the page's name. draw sits in an unnamed namespace, so this
// object is what makes it reachable; being const, it has internal linkage and the name page can
// recur in other files.
const kit_gallery::PageRegistration page{{"dialogs", 80, draw}};

}  // namespace dialogs_page
