/*
 * Keeps the single status notice and its timing. Info notices expire by age, while other kinds
 * stay until replaced or reset by a caller.
 */
#include "brontavale/state/notice.hpp"

#include <algorithm>
#include <utility>

namespace brontavale {

void set_notice(std::optional<StatusNotice>& slot, std::string text, NoticeKind kind, Instant now) {
    slot = StatusNotice{std::move(text), now, kind};
}

void set_notice_text(std::optional<StatusNotice>& slot, std::string_view text, NoticeKind kind, Instant now) {
    set_notice(slot, std::string(text), kind, now);
}

void expire_notice(std::optional<StatusNotice>& slot, Instant now) {
    if (slot && slot->kind == NoticeKind::Info && now - slot->set_at > INFO_NOTICE_LIFETIME) slot.reset();
}

std::optional<std::chrono::nanoseconds> notice_repaint_delay(const std::optional<StatusNotice>& slot, Instant now) {
    // No repaint is needed for a notice that does not expire by itself.
    if (!slot || slot->kind != NoticeKind::Info) return std::nullopt;
    // The notice goes only once it is older than its lifetime, so one
    // nanosecond past it; never a negative wait.
    const Instant gone = slot->set_at + INFO_NOTICE_LIFETIME + std::chrono::nanoseconds(1);
    // Asked at the moment the notice was set, this gives the lifetime plus one nanosecond; asked
    // long after, zero.
    return std::max<std::chrono::nanoseconds>(gone - now, std::chrono::nanoseconds(0));
}

// The pointer refers into the slot, so it is good only until the slot is next changed.
const StatusNotice* current_notice(std::optional<StatusNotice>& slot, Instant now) {
    expire_notice(slot, now);
    return slot ? &*slot : nullptr;
}

}  // namespace brontavale
