#pragma once
// The kit's fonts: Inter at three weights, the named families "quorv-emphasis"
// and "quorv-button" that buttons and headings use, the toolkit's own faces
// (DejaVu Sans for "♯" and the like, DejaVu Sans Mono) as fallbacks, and the
// CJK face appended to every family so Chinese, Japanese and Korean labels
// draw in any style.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "quorv_kit/cjk_font.hpp"
#include "toolkit/context.hpp"
#include "toolkit/fonts.hpp"
#include "toolkit/style.hpp"

namespace quorv_kit {

// --- Font-axis tags ---------------------------------------------------------------

// Four printable ASCII characters, spaces only as trailing padding.
constexpr bool is_valid_axis_tag(std::string_view tag) {
    if (tag.size() != 4 || tag[0] == ' ') return false;
    bool padding = false;
    for (const char c : tag) {
        if (c < 0x20 || c > 0x7E) return false;
        if (c == ' ') padding = true;
        else if (padding) return false;
    }
    return true;
}

// A variation-axis tag, checked while compiling: an invalid literal does not
// build, so no running program can meet one.
class AxisTag {
public:
    consteval AxisTag(const char (&tag)[5]) : value_(toolkit::VariationAxis::make_tag(tag)) {
        if (tag[4] != '\0' || !is_valid_axis_tag(std::string_view(tag, 4))) throw "invalid font-axis tag";
    }
    constexpr std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_;
};

struct AxisSetting {
    AxisTag tag;
    float value = 0.0f;
};

// The variation axes of a face, in the given order.
std::vector<toolkit::VariationAxis> build_font_axes(AxisSetting first, AxisSetting second);

// --- Faces and families -------------------------------------------------------------

inline constexpr std::string_view FACE_REGULAR = "quorv-inter-regular";
inline constexpr std::string_view FACE_EMPHASIS = "quorv-inter-emphasis";
inline constexpr std::string_view FACE_BUTTON = "quorv-inter-button";
inline constexpr std::string_view FACE_CJK = "quorv-cjk";
// Followed by the name of each face of the toolkit's default proportional family.
inline constexpr std::string_view FALLBACK_FACE_PREFIX = "quorv-ui-fallback-";
inline constexpr std::string_view FAMILY_EMPHASIS = "quorv-emphasis";
inline constexpr std::string_view FAMILY_BUTTON = "quorv-button";

inline constexpr float WEIGHT_REGULAR = 400.0f;
inline constexpr float WEIGHT_BUTTON = 500.0f;
inline constexpr float WEIGHT_EMPHASIS = 600.0f;

// Inter as linked into the program, at `weight` ("wght") and optical size 14
// ("opsz"; Debian's Inter has no such axis, so it is ignored).
toolkit::FontData font_with_axes(float weight);

// The toolkit's defaults with the kit's faces and families added, in the
// order of registration: regular first in the proportional family, emphasis
// and button first in their own, copies of the default proportional faces
// last in those two, then the CJK face (when not empty) last in the
// proportional, monospace, button and emphasis families.
toolkit::FontDefinitions kit_font_definitions(toolkit::FontDefinitions defaults, const CjkFont& cjk);

// The button text style's family becomes "quorv-button" and the heading's
// "quorv-emphasis"; sizes stay; a missing style is not added.
void register_button_font(toolkit::Style& style);
// register_button_font on private copies of the dark and the light preset,
// under one exclusive lock.
void install_kit_fonts(const toolkit::Context& ctx);

// Installs the kit's fonts over the toolkit's defaults and the kit's text
// styles, at start before the first frame, with this process's CJK face (its
// search runs on the first call). A CJK face the font library cannot open is
// left out rather than losing every font; the error is the toolkit's when
// even the faces without it fail.
std::expected<void, toolkit::FontError> register_kit_fonts(const toolkit::Context& ctx);
std::expected<void, toolkit::FontError> register_kit_fonts(const toolkit::Context& ctx, const CjkFont& cjk);

// The same for a program's start, where the CJK face is needed only for CJK
// text: the face goes in when its search (started on a worker at start) has
// already ended, or at once, waiting for it, when the active language is
// Chinese, Japanese or Korean; else the fonts go in without it, and
// complete_kit_fonts adds it later.
std::expected<void, toolkit::FontError> register_kit_fonts_at_start(const toolkit::Context& ctx);
// Adds the CJK face to fonts installed without it, once its search has ended
// (waiting for it when the active language has become a CJK one). Call at
// the start of a frame, before anything is laid out: the frame then draws
// with the new fonts. True when the fonts were installed again.
bool complete_kit_fonts(const toolkit::Context& ctx);

}  // namespace quorv_kit
