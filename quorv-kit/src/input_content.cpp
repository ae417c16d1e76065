/*
 * Reserves the clickable area of a menu row, and formats and shows how much of a required length
 * has been typed.
 */
#include "quorv_kit/input_content.hpp"

#include <charconv>

#include "toolkit/ui.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {

std::pair<toolkit::Rect, toolkit::Response> menu_row_hit_area(toolkit::Ui& region, bool enabled, float width, float height) {
    // Disabling has to come before the allocation so that the response is created in a disabled
    // ui. It acts on the whole region, so widgets added to it later are disabled too.
    if (!enabled) region.disable();
    return region.allocate_exact_size({width, height}, toolkit::Sense::click_only());
}

// Typed 3 of 12 gives "3 / 12".
std::string typed_count(std::size_t typed, std::size_t required) {
    char buf[48];
    // A 64-bit count has at most 20 digits, so two of them and the three separators need 43 of the
    // 48 bytes.
    char* end = std::to_chars(buf, buf + 20, typed).ptr;
    *end++ = ' ';
    *end++ = '/';
    *end++ = ' ';
    end = std::to_chars(end, buf + sizeof buf, required).ptr;
    // The buffer has no terminating zero; the end pointer sets the length.
    return std::string(buf, end);
}

// Digits of equal width keep the text from jittering while the count changes.
toolkit::Response typed_count_text(toolkit::Ui& region, std::size_t typed, std::size_t required, Color32 color) {
    return toolkit::label(region, toolkit::RichText(typed_count(typed, required))
                                      .with_size(11.0f)
                                      .with_family(toolkit::FontFamily::monospace())
                                      .with_color(color)
                                      .with_wrap(false));
}

}  // namespace quorv_kit
