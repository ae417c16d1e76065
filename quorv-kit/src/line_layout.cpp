/*
 * Lays out, measures and paints single lines of text, and shortens one that is too wide by cutting
 * it between characters and ending it with an ellipsis.
 */
#include "quorv_kit/line_layout.hpp"

#include <string>
#include <vector>

namespace quorv_kit {
namespace {

constexpr std::string_view ELLIPSIS = "…";
// Half a point of slack: a text measured a hair wider than its room because
// of rounding is not cut.
constexpr float SLACK = 0.5f;

bool fits(const Galley& galley, float max_width) { return galley->rect.width() <= max_width + SLACK; }

}  // namespace

Galley layout_single_line(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font) {
    return ctx.layout_text(text, font, toolkit::Color32::WHITE);
}

float text_width(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font) {
    return layout_single_line(ctx, text, font)->rect.width();
}

void paint_text_layout(const toolkit::Painter& painter, float x, float y, Galley galley, toolkit::Color32 colour) {
    painter.galley({x, y}, std::move(galley), colour);
}

ElidedText elide_text(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font, float max_width) {
    Galley whole = layout_single_line(ctx, text, font);
    if (fits(whole, max_width)) return {std::move(whole), false};
    Galley ellipsis = layout_single_line(ctx, ELLIPSIS, font);
    // No slack is allowed here. An ellipsis wider than the room is still returned alone, so the
    // result can exceed max_width.
    if (ellipsis->rect.width() > max_width) return {std::move(ellipsis), true};

    // Byte offset where each scalar value starts, and the end.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        toolkit::decode_utf8(text, i);
    }
    starts.push_back(text.size());

    // Searches over the number of scalar values kept: lo is known to fit, with 0 meaning the bare
    // ellipsis, and hi is the most that may still fit. This relies on longer prefixes not being
    // narrower.
    std::size_t lo = 0;
    std::size_t hi = starts.size() - 1;
    Galley best = std::move(ellipsis);
    std::string candidate;
    while (lo < hi) {
        // With lo 3 and hi 4 this gives 7 - 3 = 4. The lower middle would give 3, and a fitting
        // cut would then set lo to 3 again without end.
        const std::size_t mid = lo + hi - (lo + hi) / 2;  // the upper middle
        candidate.assign(text.substr(0, starts[mid]));
        candidate += ELLIPSIS;
        Galley cut = layout_single_line(ctx, candidate, font);
        if (fits(cut, max_width)) {
            best = std::move(cut);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return {std::move(best), true};
}

}  // namespace quorv_kit
