#pragma once
// The status line's one message. Information expires after 6 s; warnings and
// errors stay until something replaces them.
#include "brontavale/state/history.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brontavale {

enum class NoticeKind : std::int32_t { Info = 0, Warning = 1, Error = 2 };

inline constexpr std::chrono::seconds INFO_NOTICE_LIFETIME{6};

struct StatusNotice {
    std::string text;
    Instant set_at{};
    NoticeKind kind = NoticeKind::Info;
    bool operator==(const StatusNotice&) const = default;
};

// Replaces any previous notice, stamped with `now`.
void set_notice(std::optional<StatusNotice>& slot, std::string text, NoticeKind kind, Instant now);
// The same with a borrowed text, copied.
void set_notice_text(std::optional<StatusNotice>& slot, std::string_view text, NoticeKind kind, Instant now);

// Drops an information notice older than 6 s (exactly 6 s keeps it).
void expire_notice(std::optional<StatusNotice>& slot, Instant now);

// The notice to show after expiry, if any.
const StatusNotice* current_notice(std::optional<StatusNotice>& slot, Instant now);

// How long until a frame drawn then no longer shows the information notice:
// an idle window asks for that frame, or the notice would stay up until
// something else is drawn. None for warnings, errors and no notice.
std::optional<std::chrono::nanoseconds> notice_repaint_delay(const std::optional<StatusNotice>& slot, Instant now);

}  // namespace brontavale
