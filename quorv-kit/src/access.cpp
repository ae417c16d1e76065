/*
 * Moves, queries and restricts keyboard focus by editing the shared context state, and writes
 * accessibility details for text inputs. The search and segment locks share one helper that checks
 * focus and stores the filter inside a single write.
 */
#include "quorv_kit/access.hpp"

#include "toolkit/accessibility.hpp"
#include "toolkit/focus.hpp"

namespace quorv_kit {
namespace {

using toolkit::ContextState;
using toolkit::FocusFilter;

// Stores the filter only for a non-null id that had focus last frame and still has it. A widget
// focused during this frame therefore keeps the empty filter left by focus_widget_id until a later
// frame.
void lock_when_held_since_last_frame(const Context& ctx, Id id, FocusFilter filter) {
    ctx.write([&](ContextState& s) {
        toolkit::Focus& f = s.memory.focus;
        if (!id.is_null() && f.had_focus_last_frame(id) && f.focused == id) f.filter = filter;
    });
}

}  // namespace

// The filter is reset so that the new holder does not inherit the arrow or Escape flags of the
// previous one.
void focus_widget_id(const Context& ctx, Id id) {
    ctx.write([&](ContextState& s) {
        toolkit::Focus& f = s.memory.focus;
        f.direction = toolkit::FocusDirection::None;
        f.request(id);
        f.filter = {};
    });
}

void set_focus_id(const Context& ctx, Id id) { toolkit::request_focus(ctx, id); }

void release_focus_of(const Context& ctx, Id id) { toolkit::surrender_focus(ctx, id); }

bool input_has_focus(const Context& ctx, Id id) {
    return ctx.read([&](const ContextState& s) {
        const toolkit::Focus& f = s.memory.focus;
        if (!f.focused.is_null()) return f.focused == id;
        // The previous frame's holder counts only while nothing is focused now; a null id yields
        // false on both paths.
        return !id.is_null() && f.id_previous_frame == id;
    });
}

void lock_search_focus(const Context& ctx, Id id) {
    FocusFilter filter;
    filter.horizontal_arrows = true;
    filter.vertical_arrows = true;
    filter.escape = true;
    lock_when_held_since_last_frame(ctx, id, filter);
}

void lock_segment_focus(const Context& ctx, Id id) {
    FocusFilter filter;
    filter.horizontal_arrows = true;
    lock_when_held_since_last_frame(ctx, id, filter);
}

void lock_knob_arrow_keys(const Context& ctx, Id id) {
    FocusFilter filter;
    filter.horizontal_arrows = true;
    filter.vertical_arrows = true;
    toolkit::set_focus_lock_filter(ctx, id, filter);
}

void focus_segment(const Context& ctx, Id control, std::size_t index) { focus_widget_id(ctx, segment_id(control, index)); }

void describe_text_input(const Context& ctx, Id id, std::string_view name, const std::optional<TextInputNote>& note) {
    ctx.write([&](ContextState& s) {
        toolkit::AccessNode* node = toolkit::accessibility_node_locked(s, id);
        if (node == nullptr) return;
        node->label = std::string(name);
        // Description and invalid flag are cleared before the note is looked at, so an earlier
        // error does not outlive its cause.
        node->description.reset();
        node->invalid = false;
        if (!note) return;
        switch (note->kind) {
            case TextInputNote::Kind::Error:
                // An error with empty text still marks the field invalid, only without a
                // description.
                node->invalid = true;
                if (!note->text.empty()) node->description = note->text;
                break;
            case TextInputNote::Kind::Hint:
                if (!note->text.empty()) node->description = note->text;
                break;
            case TextInputNote::Kind::Other: break;
        }
    });
}

}  // namespace quorv_kit
