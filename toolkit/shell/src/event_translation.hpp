#pragma once
// SDL events -> the toolkit's raw input events. Pure translation: no window or
// video subsystem is needed, so it is tested headless.

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/input.hpp"

namespace toolkit::shell {

std::optional<Key> key_from_sdl(SDL_Keycode key);
Modifiers modifiers_from_sdl(Uint16 mod);
std::optional<PointerButton> button_from_sdl(Uint8 button);

class EventTranslator {
public:
    // The clipboard's text, read when a paste shortcut arrives.
    using ClipboardReader = std::function<std::string()>;
    explicit EventTranslator(ClipboardReader clipboard) : clipboard_(std::move(clipboard)) {}

    // Points per SDL window coordinate (1 unless the drawable is scaled).
    void set_points_per_coordinate(float s) { scale_ = s > 0.0f ? s : 1.0f; }

    // Appends what `e` means to the toolkit; true when it is input that should
    // run a frame (window changes included).
    bool translate(const SDL_Event& e, std::vector<Event>& out);

    bool close_requested() const { return close_requested_; }
    void clear_close_request() { close_requested_ = false; }
    std::optional<Pos2> last_pointer() const { return last_pointer_; }

private:
    ClipboardReader clipboard_;
    float scale_ = 1.0f;
    bool composing_ = false;
    bool close_requested_ = false;
    std::optional<Pos2> last_pointer_;
};

}  // namespace toolkit::shell
