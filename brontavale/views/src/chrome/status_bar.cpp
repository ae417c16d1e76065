/*
 * Fills and shows the status bar: the routing text as the readout and the status text as the
 * message. A startup warning about the settings file takes over the message and adds a detail.
 * Both the drawn bar and the row returned to callers go through the same fill function, so they
 * cannot differ for the same view.
 */
#include "brontavale/views/chrome.hpp"
#include "brontavale/storage/settings.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/status_bar.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/id.hpp"

#include <array>

namespace brontavale {

namespace {

// Fills the row in place: a frame whose texts are those of the frame before
// copies them into the strings the row already holds.
void fill_status_bar_row(quorv_kit::StatusBarRow& row, const Context& ctx, const ShellView& view) {
    using quorv_studio_kit::StaticKey;
    using quorv_studio_kit::studio_text;
    // Created only when absent, so a reused row keeps its string and the capacity that goes with
    // it.
    if (!row.readout) row.readout.emplace();
    row.readout->assign(view.routing_text);
    row.message.assign(view.status_text);
    // The row may still hold the last frame's values, so whatever is not assigned on every path
    // has to be cleared here, or an old warning's detail would stay.
    row.readout_items.clear();
    row.detail.reset();
    row.tone = quorv_kit::Tone::Neutral;
    row.id_salt = toolkit::Id::from_text("brontavale-statusbar").value;
    if (const auto& warning = view.startup_warning) {
        std::string message(studio_text(ctx, StaticKey::of_static(brontavale::storage::SETTINGS_PROBLEM_HEADLINE)));
        // The warning leads and the normal status follows after a dot. With an empty status the
        // headline stands alone, without a trailing separator.
        if (!view.status_text.empty()) {
            message += " · ";
            message += view.status_text;
        }
        row.message = std::move(message);
        const std::array<quorv_kit::NamedValue, 1> file{{{"file", brontavale::storage::REJECTED_SETTINGS_FILE}}};
        // The text depends on whether the rejected file was set aside under another name, and only
        // that text gets the file name filled in. A known reason follows in brackets.
        std::string detail = warning->kept_aside
                                 ? quorv_kit::format_catalog_text(
                                       studio_text(ctx, StaticKey::of_static(brontavale::storage::SETTINGS_KEPT_ASIDE)), file)
                                 : std::string(studio_text(ctx, StaticKey::of_static(brontavale::storage::SETTINGS_LEFT_IN_PLACE)));
        if (!warning->reason.empty()) {
            detail += " (";
            detail += warning->reason;
            detail += ")";
        }
        row.detail = std::move(detail);
    }
}

}  // namespace

// Builds a fresh row, independent of the one that status_bar keeps between frames.
quorv_kit::StatusBarRow status_bar_row_of(const Context& ctx, const ShellView& view) {
    quorv_kit::StatusBarRow row;
    fill_status_bar_row(row, ctx, view);
    return row;
}

void status_bar(const Context& ctx, const ShellView& view) {
    thread_local quorv_kit::StatusBarRow row;  // this thread's frames' row, kept
    fill_status_bar_row(row, ctx, view);
    Ui root = Ui::root(ctx);
    (void)quorv_kit::status_bar_frame(root, row);
}

}  // namespace brontavale
