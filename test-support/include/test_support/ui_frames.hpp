#pragma once
// Scripted frames for headless UI tests: queue input, then run one frame at
// an injected time. Header-only: only programs that link the toolkit include it.

#include "toolkit/ui.hpp"

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

namespace toolkit::test {

inline Modifiers shift_mod() {
    Modifiers m;
    m.shift = true;
    return m;
}
inline Modifiers ctrl_mod() {
    Modifiers m;
    m.ctrl = true;
    m.command = true;
    return m;
}

struct Frames {
    Context ctx;
    double time = 0.0;
    Rect screen = Rect::from_min_size({0, 0}, {800, 600});
    std::vector<Event> pending;
    Modifiers held;
    ViewportInfo viewport;  // the window's flags as the shell reports them
    FullOutput last;

    void key(Key k, Modifiers m = {}) {
        pending.push_back(event::KeyEvent{k, true, false, m});
        pending.push_back(event::KeyEvent{k, false, false, m});
    }
    void text(std::string t) { pending.push_back(event::Text{std::move(t)}); }
    void move(Pos2 p) { pending.push_back(event::PointerMoved{p}); }
    void press(Pos2 p) { pending.push_back(event::PointerButtonEvent{p, PointerButton::Primary, true, {}}); }
    void release(Pos2 p) { pending.push_back(event::PointerButtonEvent{p, PointerButton::Primary, false, {}}); }
    void click(Pos2 p) {
        move(p);
        press(p);
        release(p);
    }

    template <class F>
    const FullOutput& frame(F&& ui_fn, double dt = 1.0 / 60.0) {
        return frame_at(time + dt, std::forward<F>(ui_fn));
    }
    // A frame whose input time is exactly `t`.
    template <class F>
    const FullOutput& frame_at(double t, F&& ui_fn) {
        time = t;
        RawInput raw;
        raw.time = time;
        raw.screen_rect = screen;
        raw.modifiers = held;
        raw.viewport = viewport;
        raw.events = std::move(pending);
        pending.clear();
        last = ctx.run(std::move(raw), std::forward<F>(ui_fn));
        return last;
    }

    // A frame as the shells run theirs: no input, and the painted primitives
    // handed back for the next frame to reuse. The vertices of its meshes.
    template <class F>
    std::size_t recycled_frame(F&& ui_fn, double dt = 1.0 / 60.0) {
        time += dt;
        RawInput raw;
        raw.time = time;
        raw.screen_rect = screen;
        FullOutput out = ctx.run(std::move(raw), std::forward<F>(ui_fn));
        std::size_t vertices = 0;
        for (const ClippedPrimitive& p : out.primitives) {
            if (const auto* m = std::get_if<Mesh>(&p.primitive)) vertices += m->vertices.size();
        }
        ctx.recycle_primitives(std::move(out.primitives));
        return vertices;
    }
};

}  // namespace toolkit::test
