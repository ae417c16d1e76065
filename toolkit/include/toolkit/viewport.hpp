#pragma once
// The window as the application describes it, and the commands a frame sends
// to it (carried out by the shell after the frame).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "toolkit/geometry.hpp"
#include "toolkit/mesh.hpp"

namespace toolkit {

class Context;

// Window edges and corners, in this fixed order (callers index tables by it).
enum class ResizeDirection : std::uint8_t { North, South, East, West, NorthEast, SouthEast, NorthWest, SouthWest };

namespace viewport_command {
struct Close {  // close the window (after this frame)
    friend bool operator==(const Close&, const Close&) = default;
};
struct CancelClose {  // keep the window open although its close was requested
    friend bool operator==(const CancelClose&, const CancelClose&) = default;
};
struct Title {
    std::string title;
    friend bool operator==(const Title&, const Title&) = default;
};
struct Minimized {
    bool minimized = true;
    friend bool operator==(const Minimized&, const Minimized&) = default;
};
struct Maximized {
    bool maximized = true;
    friend bool operator==(const Maximized&, const Maximized&) = default;
};
// Hand the current primary press to the window manager as a move or an edge resize.
struct StartDrag {
    friend bool operator==(const StartDrag&, const StartDrag&) = default;
};
struct BeginResize {
    ResizeDirection direction = ResizeDirection::SouthEast;
    friend bool operator==(const BeginResize&, const BeginResize&) = default;
};
}  // namespace viewport_command

using ViewportCommand =
    std::variant<viewport_command::Close, viewport_command::CancelClose, viewport_command::Title,
                 viewport_command::Minimized, viewport_command::Maximized, viewport_command::StartDrag,
                 viewport_command::BeginResize>;

// Queues a command for the end of the frame. Commands of a pass that is
// discarded stay queued (a close veto or a title sent then must not be lost),
// and an equal command sent again replaces the earlier copy, so a redone pass
// that repeats a command still has it carried out once.
void send_viewport_cmd(const Context& ctx, ViewportCommand command);

// How the window is made; unset fields take the shell's defaults.
struct ViewportBuilder {
    std::optional<std::string> title;
    std::optional<std::string> app_id;
    std::optional<bool> decorations;  // false: borderless, the application draws its own title bar
    std::optional<bool> transparent;
    std::optional<bool> resizable;
    std::optional<bool> maximized;
    std::optional<Pos2> position;  // points
    std::optional<Vec2> inner_size;
    std::optional<Vec2> min_inner_size;
    std::optional<Vec2> max_inner_size;
    std::shared_ptr<const ColorImage> icon;  // premultiplied, like every toolkit image

    ViewportBuilder&& with_title(std::string t) && { title = std::move(t); return std::move(*this); }
    ViewportBuilder&& with_app_id(std::string id) && { app_id = std::move(id); return std::move(*this); }
    ViewportBuilder&& with_decorations(bool d) && { decorations = d; return std::move(*this); }
    ViewportBuilder&& with_transparent(bool t) && { transparent = t; return std::move(*this); }
    ViewportBuilder&& with_resizable(bool r) && { resizable = r; return std::move(*this); }
    ViewportBuilder&& with_maximized(bool m) && { maximized = m; return std::move(*this); }
    ViewportBuilder&& with_position(Pos2 p) && { position = p; return std::move(*this); }
    ViewportBuilder&& with_inner_size(Vec2 s) && { inner_size = s; return std::move(*this); }
    ViewportBuilder&& with_min_inner_size(Vec2 s) && { min_inner_size = s; return std::move(*this); }
    ViewportBuilder&& with_max_inner_size(Vec2 s) && { max_inner_size = s; return std::move(*this); }
    ViewportBuilder&& with_icon(std::shared_ptr<const ColorImage> i) && { icon = std::move(i); return std::move(*this); }
};

}  // namespace toolkit
