/*
 * Turns resource text and environment strings into one factor. All of them pass through the same
 * strict number parser, which gives none for bad text, so a malformed variable falls through to
 * the next source instead of becoming zero. Nothing is kept between calls.
 */
#include "desktop_scale.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace toolkit::shell {
namespace {

constexpr float REFERENCE_DPI = 96.0f;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::optional<float> positive_number(std::string_view text) {
    text = trimmed(text);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be the text's end:
    // "96" parses, "96dpi" gives none.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || value <= 0.0f) return std::nullopt;
    return value;
}

std::optional<float> variable(const char* text) {
    if (text == nullptr) return std::nullopt;
    return positive_number(text);
}

}  // namespace

std::optional<float> xft_dpi(std::string_view resources) {
    std::optional<float> found;
    while (!resources.empty()) {
        const auto end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const auto colon = line.find(':');
        // The whole trimmed name must match, so a longer name that merely contains it is passed
        // over.
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
        // The last one counts, as in the resource database.
        found = positive_number(line.substr(colon + 1));
    }
    return found;
}

float desktop_scale(std::optional<float> dpi, const char* gdk_scale, const char* qt_scale_factor) {
    std::optional<float> scale = variable(gdk_scale);
    if (!scale) scale = variable(qt_scale_factor);
    // A dpi of 144 gives 1.5; 9600 gives 100, which the clamp cuts to 4.
    if (!scale && dpi) scale = *dpi / REFERENCE_DPI;
    return std::clamp(scale.value_or(1.0f), MIN_DESKTOP_SCALE, MAX_DESKTOP_SCALE);
}

}  // namespace toolkit::shell
