#pragma once
// The tone every status-bearing piece of the kit carries, its colours and
// default icons, and three small components on it: the badge, the icon tile
// and the tone glyph. None keeps state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

// One byte; where a tone is optional, std::optional stands for the byte 5.
enum class Tone : std::uint8_t { Neutral = 0, Info = 1, Success = 2, Warning = 3, Danger = 4 };

// Neutral text_muted, info accent_strong, then success, warning and danger;
// a byte above 4 counts as neutral.
Color32 tone_color(const Theme& theme, Tone tone);
// The colour of a status dot: as tone_color, but info takes `accent`.
Color32 tone_dot_color(const Theme& theme, Tone tone);
// Info for neutral and info, Check, Warning, AlertCircle.
Icon tone_icon(Tone tone);

// --- Badge ------------------------------------------------------------------------

struct Badge {
    std::string_view text;
    Tone tone = Tone::Neutral;
};
// A pill of 11-point text with 7 points of padding at the sides and 3 above
// and below, tinted with the tone at alpha 20.
toolkit::Response badge(toolkit::Ui& ui, const Badge& badge);

// --- Icon tile --------------------------------------------------------------------

// An icon, or the caller's own drawing into the tile shrunk by 6 points.
using TilePainter = std::function<void(const Painter& painter, Rect rect)>;
using IconTileContent = std::variant<Icon, TilePainter>;

// The corner radius of a tile of this side: 0.24 of it, whole points, 8..16.
std::uint8_t icon_tile_radius(float size);
// A size x size rounded square tinted by the tone, with a top highlight and
// the content; with a busy phase in 0..1 a turning arc around it.
toolkit::Response icon_tile(toolkit::Ui& ui, const Theme& theme, const IconTileContent& content, float size, Tone tone,
                            std::optional<float> busy_phase = std::nullopt);

// --- Tone glyph -------------------------------------------------------------------

// A 34-point square with the icon, tinted by the tone.
void tone_glyph(toolkit::Ui& ui, const Theme& theme, Icon icon, Tone tone);

}  // namespace quorv_kit
