#pragma once
// The status line's notice as a frame shows it.

#include <optional>

#include "brontavale/state/notice.hpp"
#include "toolkit/context.hpp"

namespace brontavale {

// The notice to show this frame (after expiry). While an information notice
// is up the window is asked for a frame at the moment it expires, so that an
// idle window does not keep showing it.
const StatusNotice* shown_notice(const toolkit::Context& ctx, std::optional<StatusNotice>& slot, Instant now);

}  // namespace brontavale
