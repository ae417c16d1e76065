#pragma once
// The kit's single-line fields and the pieces they are built from: the field
// frame with its focus glow and status colours, the eye button of a secret
// field, the status line under a field, the key cap of a shortcut and the
// shortcut's text, the field width rule and the text field itself. The
// editing (caret, selection, clipboard, input methods) is the toolkit's
// single-line editor; the field keeps only its reveal flag and the focus
// glow's transition in the state store.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "quorv_kit/control_size.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/layers.hpp"
#include "toolkit/response.hpp"
#include "toolkit/shortcut.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

using toolkit::Id;
using toolkit::Painter;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;

// --- Status ---------------------------------------------------------------------

// Warning and Error are the status variants: they colour the frame and show
// their message under the field; Success shows a check mark inside it.
enum class FieldVariant : std::uint8_t { Normal = 0, Success = 1, Warning = 2, Error = 3 };

struct FieldStatus {
    FieldVariant kind = FieldVariant::Normal;
    std::string_view message{};
};

// --- Sizes ----------------------------------------------------------------------

struct FieldSizeMetrics {
    float height = 28.0f;
    float font_size = 13.0f;
    std::uint8_t radius = 5;
};
// Small 24 / 12, Medium 28 / 13, Large 34 / 13.5 with radius 6; Auto by density.
FieldSizeMetrics field_size_metrics(const Theme& theme, ControlSize size);

// The width a field takes for a wanted width (not a number: none wanted) and a
// minimum in room `available` wide (infinite: unbounded). A bounded room counts
// as at least 24 and a field never leaves it; an unbounded one gives the
// wanted width, at least the minimum, or max(minimum, 240) when none is wanted.
float field_width(float available, float wanted, float minimum);
float field_width(const Ui& ui, float wanted, float minimum);

// --- Field frame ----------------------------------------------------------------

// Where a frame's texts and trailing mark go, in points.
struct FieldMetrics {
    float text_inset = 10.0f;          // the main text's left edge from the frame's left
    float right_inset = 0.0f;          // kept clear at the right (a reveal button)
    float trailing_icon_width = 0.0f;  // above 0: the success mark is drawn
    float trailing_min_x = 0.0f;       // a trailing text starts here at the earliest
};

// The frame's shapes go beneath the field's contents: reserve their slots
// before the contents are drawn.
struct FieldFrameSlot {
    std::array<toolkit::ShapeIdx, 4> shapes{};  // glow, body, bottom line, border
};
FieldFrameSlot reserve_field_frame(const Painter& painter);

struct FieldFrame {
    FieldVariant variant = FieldVariant::Normal;
    FieldMetrics metrics{};
    const Response* response = nullptr;  // its focus lights the frame; none: unfocused
    Id id{};                               // the focus transition lives under id + "focus"
    Rect rect{};
    FieldFrameSlot slot{};
    Galley text{};           // a prefix, or a placeholder; painted in text_muted
    Galley trailing_text{};  // a suffix
    Theme theme{};
    Icon icon = NO_ICON;  // leading icon
    std::uint8_t corner_radius = 5;
};

// Fills the slot with glow, body, dark-theme bottom line and border, then adds
// the leading icon, the texts and the success mark.
void paint_field_frame(const Ui& ui, const FieldFrame& frame);

// --- Secret fields ----------------------------------------------------------------

// The eye button at the right end of a secret field: a 22-point square centred
// 14 points inside the field's right edge. Flips `revealed` when clicked in an
// enabled ui and mirrors it under field id + "reveal-secret"; the show or the
// hide text is its tooltip and accessible name.
Response secret_reveal_toggle(Ui& ui, Rect field, const Theme& theme, Id field_id, std::string_view show_text,
                              std::string_view hide_text, bool& revealed);
// The flag a secret field last stored (false when none).
bool read_revealed(const toolkit::Context& ctx, Id field_id);

// The message under a field: a warning or error icon and the text in the
// status colour, wrapping within `max_width` (infinite: the room); nothing for
// the other variants or an empty message.
void field_message_line(Ui& ui, float font_size, const Theme& theme, FieldVariant variant, std::string_view message,
                        float max_width = std::numeric_limits<float>::infinity());

// --- Shortcuts ----------------------------------------------------------------------

// A key cap 19 points high whose right edge is at `right_x`, the label in the
// monospace face at 10.5 points; returns its width (at least 22).
float paint_shortcut_keycap(const Painter& painter, const Theme& theme, float right_x, float center_y,
                            std::string_view label);
// The width paint_shortcut_keycap takes for the label.
float shortcut_keycap_width(const toolkit::Context& ctx, std::string_view label);

// The shortcut as the toolkit writes it, with arrows as "↓", "←", "→", "↑" and
// other keys by their symbol where they have one: Ctrl+ArrowLeft is "Ctrl+←".
std::string shortcut_text(const toolkit::Context& ctx, const toolkit::KeyboardShortcut& shortcut);

// --- Text field -----------------------------------------------------------------------

struct TextField {
    FieldStatus status{};
    std::optional<float> width{};      // 260 when absent
    std::optional<float> height{};     // the size's when absent
    std::optional<float> font_size{};  // the size's when absent
    std::optional<float> padding{};    // 10 when absent
    std::uint64_t id_salt = 0;
    std::string& text;
    std::string_view placeholder{};  // also the accessible name without a label
    std::string_view reveal_label{};
    std::string_view hide_label{};
    std::optional<std::string_view> label{};
    std::optional<std::string_view> prefix{};
    std::optional<std::string_view> suffix{};
    bool secret = false;
    bool monospace = false;
    ControlSize size = ControlSize::Auto;
    Icon leading_icon = NO_ICON;
};

struct TextFieldOutput {
    Response response{};  // the editor's: changed, focus, lost focus
    bool submitted = false;
    Rect text_rect{};  // where the editor sits inside the frame
};

// The field id is the ui's id with the salt; the editor answers to field id + "text".
Id text_field_id(const Ui& ui, std::uint64_t id_salt);
TextFieldOutput text_field(Ui& ui, const TextField& field);

// The text area inside a field rect: after the left inset (and a prefix and 3
// points), before the right reserve, never narrower than 24 points.
Rect field_text_rect(Rect field, float left_inset, float prefix_width, float right_reserve, float padding);

// The editor's vertical margin in a field `height` high: at least `minimum`,
// more when that centres the font's row in the field.
float centred_editor_margin(const toolkit::Context& ctx, const toolkit::FontId& font, float height, float minimum);

// --- Search field frame -----------------------------------------------------------------

struct SearchFrame {
    Rect rect{};
    std::uint8_t corner_radius = 5;
    Theme theme{};
    bool has_text = false;
    bool focused = false;
    float focus = 0.0f;  // the glow, 0..1
    FieldFrameSlot slot{};
    bool show_icon = true;
    bool composing = false;
    std::optional<std::string_view> hint{};  // a shortcut, as a key cap
};

// The search field's frame: fill, halo and border by the focus amount, the
// magnifier, and the hint's key cap while the field is empty, unfocused, not
// composing and at least 96 points wide.
void paint_search_frame(const Ui& ui, const SearchFrame& frame);

}  // namespace quorv_kit
