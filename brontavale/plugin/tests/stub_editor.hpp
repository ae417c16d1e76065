#pragma once
// A stub in place of the editor paths, built into a test copy of the bundle:
// it records how the view opens, feeds and closes an editor. The host finds
// the record through the copy's one extra export, "BrontavaleStubEditor".
// With `real_window` set the child path opens a real child window and posts
// a test pattern on every tick.
#include "brontavale/plugin/editor.hpp"

#include <cstdint>

struct StubEditorLog {
    int opened = 0;
    int closed = 0;     // first close_editor calls
    int destroyed = 0;
    std::uint64_t parent = 0;
    std::uint32_t open_width = 0;
    std::uint32_t open_height = 0;
    float open_scale = 0.0f;
    std::uint64_t attach_count = 0;  // the edit queue's, at the last open
    int message_count = 0;
    brontavale::plugin::EditorMessage messages[64];
    int ticks = 0;
    int event_calls = 0;
    int frames_posted = 0;
    // Set by the host.
    bool real_window = false;
    bool refuse_open = false;
    // A host edit the editor makes as it opens (parameter id, value).
    bool edit_on_open = false;
    std::uint32_t edit_id = 0;
    double edit_value = 0.0;
    int surface_opened = 0;
    // Called from inside each tick of the window timer.
    void (*on_tick)(void* context) = nullptr;
    void* on_tick_context = nullptr;
    // The last open's child-window error kind plus one; 0: none.
    int window_error = 0;
    std::uint32_t window_id = 0;
};

using StubEditorProc = StubEditorLog* (*)();

// The test pattern: blue, green, red, alpha bytes of the pixel at (x, y).
inline std::uint32_t stub_pattern(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    const std::uint32_t red = x * 255 / (w > 1 ? w - 1 : 1);
    const std::uint32_t green = y * 255 / (h > 1 ? h - 1 : 1);
    const std::uint32_t blue = ((x / 32 + y / 32) % 2) ? 0xC0 : 0x30;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}
