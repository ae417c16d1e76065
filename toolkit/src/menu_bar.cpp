/*
 * Tells whether a widget is hovered before it registers again, going by its previous rect; an id
 * absent from that pass gives false.
 */
#include "toolkit/menu_bar.hpp"

#include <algorithm>

#include "toolkit/interaction.hpp"

namespace toolkit {

bool hovered_in_previous_pass(const Context& ctx, Id id) {
    return ctx.read([&](const ContextState& s) {
        const auto& widgets = s.interaction.widgets_prev_pass;
        const auto it = std::find_if(widgets.begin(), widgets.end(), [&](const WidgetRect& w) { return w.id == id; });
        return it != widgets.end() && hovered_locked(s, *it);
    });
}

}  // namespace toolkit
