#include "brontavale/views/chrome.hpp"
#include "brontavale/storage/settings.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/status_bar.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/id.hpp"

#include <array>

namespace brontavale {

quorv_kit::StatusBarRow status_bar_row_of(const Context& ctx, const ShellView& view) {
    using quorv_studio_kit::StaticKey;
    using quorv_studio_kit::studio_text;
    quorv_kit::StatusBarRow row;
    row.readout = std::string(view.routing_text);
    row.message = std::string(view.status_text);
    row.tone = quorv_kit::Tone::Neutral;
    row.id_salt = toolkit::Id::from_text("brontavale-statusbar").value;
    if (const auto& warning = view.startup_warning) {
        std::string message(studio_text(ctx, StaticKey::of_static(brontavale::storage::SETTINGS_PROBLEM_HEADLINE)));
        if (!view.status_text.empty()) {
            message += " · ";
            message += view.status_text;
        }
        row.message = std::move(message);
        const std::array<quorv_kit::NamedValue, 1> file{{{"file", brontavale::storage::REJECTED_SETTINGS_FILE}}};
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
    return row;
}

void status_bar(const Context& ctx, const ShellView& view) {
    Ui root = Ui::root(ctx);
    (void)quorv_kit::status_bar_frame(root, status_bar_row_of(ctx, view));
}

}  // namespace brontavale
