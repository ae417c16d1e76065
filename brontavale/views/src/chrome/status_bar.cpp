#include "brontavale/views/chrome.hpp"
#include "quorv_kit/status_bar.hpp"
#include "toolkit/id.hpp"

namespace brontavale {

void status_bar(const Context& ctx, const ShellView& view) {
    quorv_kit::StatusBarRow row;
    row.readout = std::string(view.routing_text);
    row.message = std::string(view.status_text);
    row.tone = quorv_kit::Tone::Neutral;
    row.id_salt = toolkit::Id::from_text("brontavale-statusbar").value;
    Ui root = Ui::root(ctx);
    (void)quorv_kit::status_bar_frame(root, row);
}

}  // namespace brontavale
