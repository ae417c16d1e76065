#include "toolkit/viewport.hpp"

#include "toolkit/context.hpp"

namespace toolkit {

void send_viewport_cmd(const Context& ctx, ViewportCommand command) {
    ctx.write([&](ContextState& s) { s.platform_output.viewport_commands.push_back(std::move(command)); });
}

}  // namespace toolkit
