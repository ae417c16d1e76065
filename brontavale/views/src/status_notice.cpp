/*
 * Looks up the slot's current notice and, when a repaint delay is reported, schedules a frame so
 * an idle window still updates.
 */
#include "brontavale/views/status_notice.hpp"

namespace brontavale {

const StatusNotice* shown_notice(const toolkit::Context& ctx, std::optional<StatusNotice>& slot, Instant now) {
    const StatusNotice* shown = current_notice(slot, now);
    if (const auto delay = notice_repaint_delay(slot, now)) {
        ctx.request_repaint_after(std::chrono::duration<double>(*delay).count());
    }
    return shown;
}

}  // namespace brontavale
