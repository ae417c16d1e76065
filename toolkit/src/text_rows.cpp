#include "toolkit/text_rows.hpp"

#include <string>
#include <vector>

namespace toolkit {
namespace {

constexpr std::string_view ELLIPSIS = "…";

// Byte offsets of every code point boundary, the text's end included.
std::vector<std::size_t> boundaries(std::string_view text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size();) {
        at.push_back(i);
        decode_utf8(text, i);
    }
    at.push_back(text.size());
    return at;
}

std::string with_ellipsis(std::string_view prefix) {
    while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\n' || prefix.back() == '\t')) {
        prefix.remove_suffix(1);
    }
    std::string s(prefix);
    s += ELLIPSIS;
    return s;
}

}  // namespace

RowLimitedText layout_text_max_rows(const Context& ctx, std::string_view text, const FontId& font, Color32 color,
                                    float wrap_width, std::size_t max_rows) {
    if (max_rows == 0) return {ctx.layout_text(std::string(), font, color, wrap_width), !text.empty()};
    auto whole = ctx.layout_text(text, font, color, wrap_width);
    if (whole->rows.size() <= max_rows) return {std::move(whole), false};

    // Every glyph of a row is one code point; a row ended by a newline also
    // consumed it, and marked breaks (zero-width spaces) take no glyph. The
    // prefix that fills the allowed rows is the upper bound.
    const std::vector<std::size_t> at = boundaries(text);
    std::size_t points = 0;
    for (std::size_t i = text.find("\u200b"); i != std::string_view::npos; i = text.find("\u200b", i + 1)) ++points;
    for (std::size_t r = 0; r < max_rows; ++r) {
        points += whole->rows[r].glyphs.size() + (whole->rows[r].ends_with_newline ? 1 : 0);
    }
    std::size_t lo = 0, hi = std::min(points, at.size() - 1);
    // Largest count whose cut text still fits: fewer code points never need more rows.
    std::shared_ptr<const Galley> best = ctx.layout_text(ELLIPSIS, font, color, wrap_width);
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        auto candidate = ctx.layout_text(with_ellipsis(text.substr(0, at[mid])), font, color, wrap_width);
        if (candidate->rows.size() <= max_rows) {
            lo = mid;
            best = std::move(candidate);
        } else {
            hi = mid - 1;
        }
    }
    if (lo > 0 && best->text == ELLIPSIS) best = ctx.layout_text(with_ellipsis(text.substr(0, at[lo])), font, color, wrap_width);
    return {std::move(best), true};
}

}  // namespace toolkit
