#pragma once
// The kit's two dialog containers and what they paint with.
//
// The modal window (`show_modal`): a card centred over a dimmed window with a
// header (tone glyph, title, subtitle, close button), a scrolling body and an
// optional measured footer. The dialog sheet (`show_sheet`): a panel over the
// veil with an optional title row, a scrolling body, an optional measured
// footer (the dialog frame), a sideways shake, and a content value. Both
// animate in, close on Escape, on their close button and on a click outside,
// and report each frame whether the user asked to close; the caller owns the
// open state and simply stops showing the dialog.
//
// Memory between frames lives in the state store under ids derived from the
// dialog's id: the entrance clock, the measured footer height, the scrim's
// armed flag (modal), the floating layer's state (id + "dialog") and the
// body's scroll state (modal + "modal-body", sheet + "dk-body-scroll").
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/shape.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::Rect;
using toolkit::Ui;

// A dialog's content, borrowed for one call: no copy, no allocation.
template <class R>
class ContentRef {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, ContentRef>)
    ContentRef(F& f)  // NOLINT: converts from any callable taking a Ui&
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_(+[](void* o, Ui& ui) -> R { return (*static_cast<F*>(o))(ui); }) {}
    R operator()(Ui& ui) const { return call_(object_, ui); }

private:
    void* object_;
    R (*call_)(void*, Ui&);
};
using DialogContent = ContentRef<void>;

// --- Painters and rules shared by the dialogs -----------------------------------

// The dimming: dark rgb(8, 10, 14) at alpha 128 or light rgb(15, 20, 30) at
// 52, times the strength (clamped to 0..1); nothing at 0.002 or less or for a
// rect at most 2 points wide or high. Clipped to the rect.
void paint_veil(const toolkit::Painter& painter, Rect rect, std::uint8_t radius, bool dark, float strength);
// The veil over the whole screen, on the ui's layer.
void dialog_veil(const Ui& ui, bool dark, float strength);
// The dialog's drop shadow, or an empty shape at a strength of 0.01 or less.
toolkit::Shape dialog_shadow(Rect rect, std::uint8_t radius, bool dark, float strength);
// The 1-point outline (dark themes add a faint highlight along the top edge);
// nothing at an alpha of 0.01 or less.
void dialog_outline(const toolkit::Painter& painter, Rect rect, std::uint8_t radius, const Theme& theme, float alpha);

// The screen inset by 10 % of its size, at most 12 points at the sides and 8
// at the top and bottom, and never smaller than 32 x 32.
Rect modal_safe_rect(const Context& ctx);
Rect modal_safe_rect(Rect screen);

// The modal's scrim rule under modal + "scrim-armed": a press and a release
// both on the dimmed area (no other layer over it) dismiss; a drag out of the
// card does not. `layer` is the response of the modal's layer.
bool scrim_dismiss(const Context& ctx, Id modal, const toolkit::Response& layer, Rect card);
// A primary (or keyboard) click reported by `response` that lies outside the
// rect (edges are inside); a click whose position is not known is outside.
bool click_outside(const Context& ctx, const toolkit::Response& response, Rect rect);

// --- Modal window ---------------------------------------------------------------

struct ModalOptions {
    std::optional<float> max_height;  // points
    Id id;                            // see modal_id
    std::string_view title;
    std::string_view close_label;  // hover text of the close button
    std::optional<std::string_view> subtitle;
    float width = 360.0f;  // requested, points
    Icon icon = NO_ICON;
    std::optional<Tone> tone;  // none: no glyph
    bool show_close = true;
    bool close_on_scrim = true;
    bool close_on_escape = true;
    bool startup = false;  // no entrance; the first, sizing pass is discarded
};
// The id of a modal from its id text.
inline Id modal_id(std::string_view text) { return Id::from_text(text); }

struct ModalOutcome {
    Rect rect;  // the card
    bool closed = false;  // only on the frame the user asked; never latched
};

// The card's width and height limit for a safe rect (S): the request within
// S, and at least 180 wide and 120 high where S allows; a request that is not
// a number counts as S.
struct DialogSize {
    float width = 0.0f;
    float max_height = 0.0f;
    friend bool operator==(const DialogSize&, const DialogSize&) = default;
};
DialogSize modal_size(Rect safe, const ModalOptions& options);

// What show_modal draws inside its layer, for a layer (or any region) and a
// screen of the caller's: veil, card with header, body and footer, shadow and
// outline. The footer height is the one measured before (54 until measured).
struct SurfaceShown {
    Rect rect;
    bool closed = false;  // the close button was clicked
};
SurfaceShown modal_surface(Ui& ui, const ModalOptions& options, const Theme& theme, const ModalMotion& motion,
                           Rect screen, DialogSize size, DialogContent content, const DialogContent* footer);

ModalOutcome show_modal_content(const ModalOptions& options, const Context& ctx, DialogContent content,
                                const DialogContent* footer);

// Shows the modal this frame; `content` (and `footer`) run each frame it is shown.
template <class F>
ModalOutcome show_modal(const ModalOptions& options, const Context& ctx, F&& content) {
    return show_modal_content(options, ctx, DialogContent(content), nullptr);
}
template <class F, class G>
ModalOutcome show_modal(const ModalOptions& options, const Context& ctx, F&& content, G&& footer) {
    const DialogContent foot(footer);
    return show_modal_content(options, ctx, DialogContent(content), &foot);
}

// --- Dialog sheet ---------------------------------------------------------------

struct SheetOptions {
    std::optional<float> max_height;  // points
    bool has_title_row = false;
    Tone tone = Tone::Info;  // of the title row's tile
    bool show_close = true;  // in the title row, else in the panel's top-right corner
    Icon icon = NO_ICON;     // of the title row's tile
    std::string_view title;
    std::optional<std::string_view> subtitle;
    Id id;
    std::string_view close_label;
    Id shake_id;  // null: no shake
    float width = 472.0f;
    bool close_on_outside_click = true;
    bool close_on_escape = true;
    bool startup = false;  // no entrance; the first, sizing pass is discarded
};

template <class R>
struct SheetOutcome {
    Rect rect;  // the panel
    R value{};  // what the content returned
    bool closed = false;
};
template <>
struct SheetOutcome<void> {
    Rect rect;
    bool closed = false;
};

// The panel's width and height limit on a screen: inset by 4 % (at most 24
// points) each side; the request within that, and at least 200 wide and 140
// high where the room allows.
DialogSize sheet_size(Rect screen, const SheetOptions& options);

// What show_sheet draws inside its layer, for a region and a screen of the
// caller's: veil, panel (title row, body, footer), shadow, outline and the
// corner close button. The footer height is the one measured before (58 until
// measured); the footer is re-measured and stored.
SurfaceShown sheet_surface(Ui& ui, const SheetOptions& options, const Theme& theme, const EntranceMotion& motion,
                           Rect screen, DialogSize size, DialogContent content, const DialogContent* footer);

SheetOutcome<void> show_sheet_content(const SheetOptions& options, const Context& ctx, DialogContent content,
                                      const DialogContent* footer);

namespace detail {
template <class F>
auto show_sheet_with(const SheetOptions& options, const Context& ctx, F& content, const DialogContent* footer) {
    using R = std::invoke_result_t<F&, Ui&>;
    if constexpr (std::is_void_v<R>) {
        return show_sheet_content(options, ctx, DialogContent(content), footer);
    } else {
        SheetOutcome<R> out;
        auto run = [&](Ui& ui) { out.value = content(ui); };
        const SheetOutcome<void> shown = show_sheet_content(options, ctx, DialogContent(run), footer);
        out.rect = shown.rect;
        out.closed = shown.closed;
        return out;
    }
}
}  // namespace detail

// Shows the sheet this frame; `content` runs each frame in the body's scroll
// region and its result becomes the outcome's value; `footer` runs in the
// footer's row (as wide as the body, at least 28 points high).
template <class F>
auto show_sheet(const SheetOptions& options, const Context& ctx, F&& content) {
    return detail::show_sheet_with(options, ctx, content, nullptr);
}
template <class F, class G>
auto show_sheet(const SheetOptions& options, const Context& ctx, F&& content, G&& footer) {
    const DialogContent foot(footer);
    return detail::show_sheet_with(options, ctx, content, &foot);
}

// --- Decisions made in a discarded pass -------------------------------------------

// The decision a dialog acts on in this pass, given the one its buttons and
// keys produced (0 = none): kept, and 0 returned, in a pass the toolkit will
// discard; delivered in the pass right after it, once. One per decision kind,
// each under the dialog's id + "decision" (the typed confirmation's + "dk-confirm-decision").
std::uint8_t decision_state(const Context& ctx, Id id, std::uint8_t decision);
std::uint8_t typed_confirm_state(const Context& ctx, Id id, std::uint8_t decision);
std::uint8_t decision_state_app(const Context& ctx, Id id, std::uint8_t decision);

}  // namespace quorv_kit
