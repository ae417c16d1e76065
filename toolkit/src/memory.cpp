#include "toolkit/focus.hpp"
#include "toolkit/interaction.hpp"

namespace toolkit {

void begin_pass_memory(ContextState& s) {
    begin_pass_focus(s);
}

void end_pass_memory(ContextState& s) { end_pass_focus(s); }

}  // namespace toolkit
