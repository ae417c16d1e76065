/*
 * Queues a viewport command for the platform, first removing any equal one, so a repeated command
 * moves to the end.
 */
#include "toolkit/viewport.hpp"

#include "toolkit/context.hpp"

namespace toolkit {

void send_viewport_cmd(const Context& ctx, ViewportCommand command) {
    ctx.write([&](ContextState& s) {
        std::vector<ViewportCommand>& queued = s.platform_output.viewport_commands;
        std::erase(queued, command);
        queued.push_back(std::move(command));
    });
}

}  // namespace toolkit
