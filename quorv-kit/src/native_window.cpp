/*
 * Translates between resize directions and native hit-test codes, and sends the viewport the drag
 * or resize command a code stands for. A direction is its position in the code table, so both
 * lookups rely on the table following the enum's order.
 */
#include "quorv_kit/native_window.hpp"

#include <algorithm>

namespace quorv_kit {

std::uint32_t resize_hit_test_code(ResizeDirection direction) {
    // The mask keeps the index between 0 and 7.
    return RESIZE_HIT_TEST_CODES[std::size_t(direction) & 7];
}

std::optional<toolkit::ViewportCommand> native_drag_command(std::uint32_t hit_test_code) {
    if (hit_test_code == HIT_TEST_CAPTION) return toolkit::viewport_command::StartDrag{};
    const auto it = std::find(RESIZE_HIT_TEST_CODES.begin(), RESIZE_HIT_TEST_CODES.end(), hit_test_code);
    if (it == RESIZE_HIT_TEST_CODES.end()) return std::nullopt;
    return toolkit::viewport_command::BeginResize{ResizeDirection(it - RESIZE_HIT_TEST_CODES.begin())};
}

void begin_native_drag(const toolkit::Context& ctx, std::uint32_t hit_test_code) {
    if (auto command = native_drag_command(hit_test_code)) toolkit::send_viewport_cmd(ctx, std::move(*command));
}

void begin_window_resize(const toolkit::Context& ctx, ResizeDirection direction) {
    begin_native_drag(ctx, resize_hit_test_code(direction));
}

}  // namespace quorv_kit
