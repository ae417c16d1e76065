// Page "update": the update dialog in each of its ten states, settled, in the
// installed theme and the active language, two to a row. Each stands on a
// stage of its own as its modal layer would on the screen.
#include <array>
#include <string>

#include "kit_gallery.hpp"
#include "toolkit/area.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/theme.hpp"
#include "update_kit/update_dialog.hpp"
#include "update_kit/update_texts.hpp"

using namespace toolkit;
namespace qk = quorv_kit;
namespace uk = update_kit;
namespace us = update_kit::update_state;

namespace {

constexpr std::string_view APP_VERSION = "0.1.5";
constexpr float MARGIN = 8.0f;  // of the stage around the card
constexpr float MAX_HEIGHT = 640.0f;

uk::Download release() {
    uk::Download d;
    d.version = "0.2.0";
    d.file_name = "brontavale-0.2.0-linux-x64.AppImage";
    d.size = 48'315'904;
    d.platform = "linux";
    d.arch = "x64";
    d.kind = "appimage";
    return d;
}

std::array<uk::UpdateState, 10> states() {
    const uk::Download d = release();
    return {us::Idle{},
            us::Checking{},
            us::UpToDate{},
            us::Available{d},
            us::Downloading{20'106'240, d.size},
            us::Downloaded{d, "/home/user/.cache/varnok-software/brontavale/updates/" + d.file_name,
                           std::string("The saved installer failed verification.")},
            us::Installing{},
            us::AwaitingRestart{},
            us::Failed{"error sending request for url (https://updates.varnok-software.com/api/products/brontavale/"
                       "updates/latest)"},
            us::Incomplete{}};
}

// The dialog's surface on a stage just larger than its card; the stage is
// as high as the card was last frame.
void stage(Ui& ui, const qk::Theme& theme, std::size_t index, const uk::UpdateState& state) {
    const Id id = Id::from_text("update-page").with_index(index);
    const uk::UpdateTexts texts = uk::update_texts(ui.ctx());
    const std::string subtitle = uk::version_text(APP_VERSION);
    const std::string_view close = qk::kit_catalog_lookup(qk::active_language(ui.ctx()), "window.close");
    const qk::ModalOptions options = uk::update_modal_options(id, subtitle, close, state, texts);
    const float height = toolkit::id_rect(ui.ctx(), id).value_or(Rect::from_min_size({}, {uk::UPDATE_DIALOG_WIDTH, 180.0f})).height();
    const Vec2 size{uk::UPDATE_DIALOG_WIDTH + 2.0f * MARGIN, height + 2.0f * MARGIN};
    const auto [rect, response] = ui.allocate_exact_size(size, Sense::hover());
    ui.painter().rect_filled(rect, CornerRadius::same(8), theme.background);
    // The card lays itself out in room of its own height limit, never in last
    // frame's height, so one frame measures it.
    const Rect room = Rect::from_min_size(rect.min + Vec2{MARGIN, MARGIN}, {uk::UPDATE_DIALOG_WIDTH, MAX_HEIGHT});
    Ui layer = ui.new_child(UiBuilder{}.with_max_rect(room).with_layout(Layout::top_down()));
    layer.set_clip_rect(room.expand(MARGIN));
    std::vector<uk::UpdateAction> actions;
    auto body = [&](Ui& b) { uk::update_dialog_body(b, APP_VERSION, true, state, texts, actions); };
    auto footer = [&](Ui& f) { (void)uk::update_dialog_footer(f, close, state, texts, actions); };
    const qk::DialogContent foot(footer);
    const qk::DialogSize dialog{uk::UPDATE_DIALOG_WIDTH, MAX_HEIGHT};
    const Rect shown = qk::modal_surface(layer, options, theme, qk::ModalMotion{}, rect, dialog, body, &foot).rect;
    if (const auto old = toolkit::id_rect(ui.ctx(), id); !old || old->height() != shown.height()) ui.ctx().request_repaint();
    toolkit::record_id_rect(ui.ctx(), id, shown);
}

void draw(Ui& ui) {
    const qk::Theme theme = qk::scoped_theme(ui);
    const auto all = states();
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({16.0f, 12.0f});
        for (int column = 0; column < 2; ++column) {
            row.vertical([&](Ui& col) {
                col.set_item_spacing({0.0f, 12.0f});
                for (std::size_t i = std::size_t(column); i < all.size(); i += 2) stage(col, theme, i, all[i]);
            });
        }
    });
}

}  // namespace

const kit_gallery::PageRegistration page{{"update", 10, draw}};
