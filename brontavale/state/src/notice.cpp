#include "brontavale/state/notice.hpp"

#include <utility>

namespace brontavale {

void set_notice(std::optional<StatusNotice>& slot, std::string text, NoticeKind kind, Instant now) {
    slot = StatusNotice{std::move(text), now, kind};
}

void expire_notice(std::optional<StatusNotice>& slot, Instant now) {
    if (slot && slot->kind == NoticeKind::Info && now - slot->set_at > INFO_NOTICE_LIFETIME) slot.reset();
}

const StatusNotice* current_notice(std::optional<StatusNotice>& slot, Instant now) {
    expire_notice(slot, now);
    return slot ? &*slot : nullptr;
}

}  // namespace brontavale
