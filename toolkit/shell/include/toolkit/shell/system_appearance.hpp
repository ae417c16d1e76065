#pragma once
// The desktop's light/dark preference: the XDG desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting over the session bus,
// read once at start and again whenever the portal signals a change. Without
// a bus or a portal there is no report.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "toolkit/style.hpp"

namespace toolkit::shell {

// The portal's value: 1 prefers dark, 2 prefers light; 0 (no preference) and
// anything else give no report.
std::optional<Theme> theme_from_color_scheme(std::uint32_t value);

class SystemAppearance {
public:
    // Connects to the bus at `bus_address` (empty: no bus) on a thread of its
    // own. `on_change` runs on that thread after each new report, the first
    // answer included; it must not block.
    SystemAppearance(std::string bus_address, std::function<void()> on_change);
    ~SystemAppearance();  // stops the thread, promptly
    SystemAppearance(const SystemAppearance&) = delete;
    SystemAppearance& operator=(const SystemAppearance&) = delete;

    // The latest report.
    std::optional<Theme> current() const;
    // Waits until the first read was answered (or failed), at most `seconds`;
    // true when it was.
    bool wait_for_first_answer(double seconds) const;

private:
    struct Bus;
    void run(std::string address);
    void report(std::optional<Theme> theme, bool answer);

    std::function<void()> on_change_;
    mutable std::mutex mutex_;
    mutable std::condition_variable answered_cv_;
    std::optional<Theme> current_;
    bool answered_ = false;
    int stop_fd_ = -1;  // an eventfd the thread polls beside the bus
    std::thread thread_;
};

}  // namespace toolkit::shell
