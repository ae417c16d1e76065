#pragma once
// The two editor paths: a child window of the host's window, ticked by the
// host's run loop on its UI thread, and a host-provided frame surface, drawn
// on an editor thread of its own. Both run the same frame step over the
// editor's content and render it on the CPU; they differ in where input
// comes from and where the pixels go.
#include "brontavale/plugin/edit_queue.hpp"
#include "brontavale/plugin/window/child_window.hpp"
#include "brontavale/plugin/editor.hpp"
#include "raster_kit/renderer.hpp"
#include "toolkit/context.hpp"
#include "toolkit/input.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brontavale::plugin {

using EditorClock = std::chrono::steady_clock;

// What both paths keep between frames.
struct EditorCore {
    toolkit::Context ctx;
    raster_kit::RasterRenderer renderer;
    std::vector<std::uint32_t> pixels;  // width × height, kept between frames
    EditorClock::time_point start = EditorClock::now();
    std::optional<EditorClock::time_point> repaint_deadline = EditorClock::now();
    std::unique_ptr<EditorApp> app;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    float scale = 1.0f;
    bool focused = true;
    bool painted_once = false;
    // No one can see the editor (the host hid or covered it), or the host
    // gave it no size (a minimised frame): no frame runs until it shows
    // again, and then one at once.
    bool hidden = false;
    bool sizeless = false;
};

// The context with the kit's fonts and a renderer; none when either cannot
// be made (the host is then told the editor did not open).
std::unique_ptr<EditorCore> new_editor_core(std::unique_ptr<EditorApp> app, std::uint32_t width,
                                            std::uint32_t height, float scale, bool swap_red_blue);

// Applies a size, scale or focus change; a size past the editor's pixel
// limit is refused and the old one kept.
void apply_editor_message(EditorCore& core, const EditorMessage& message);

struct EditorFrame {
    bool drawn = false;
    toolkit::CursorIcon cursor = toolkit::CursorIcon::Default;
    // Of a frame that ran: whether a text field takes typing, and the text
    // it copied for the clipboard (empty: none).
    std::optional<bool> text_entry;
    std::string copied_text;
    // Of a drawn frame: where its pixels differ from the frame before (the
    // whole frame when the renderer painted everything).
    std::vector<PixelRect> changed;
};

// Shows or hides the editor; shown again, the next tick draws.
void set_editor_hidden(EditorCore& core, bool hidden);

// One tick: runs, renders and returns a frame when input, a due repaint, a
// change outside the editor, `force` or the first tick asks for one. A frame
// the renderer refuses is dropped (not drawn). `at` stands for the clock's
// now, for frames that must match.
EditorFrame run_editor_tick(EditorCore& core, toolkit::RawInput input, bool force = false,
                            std::optional<EditorClock::time_point> at = std::nullopt);

// --- Child window -----------------------------------------------------------------

std::unique_ptr<OpenEditor> open_child_editor(std::shared_ptr<EditQueue> bridge, std::uint64_t parent,
                                              EditorSize size, float scale);

// --- Frame surface ----------------------------------------------------------------

// The record kinds a host writes.
enum class SurfaceInputKind : std::uint32_t {
    PointerMoved = 1,    // to (first, second)
    ButtonPressed = 2,   // argument: 0 primary, 1 secondary, 2 middle
    ButtonReleased = 3,
    PointerGone = 4,
    Wheel = 5,           // (first, second) in lines
    KeyPressed = 6,      // code: 1..35, one of the editor's keys
    KeyReleased = 7,
    Text = 8,            // code: one Unicode scalar value
    HostDark = 10,       // argument not 0, or first above 0.5
    HostLanguage = 12,   // argument: 1..9, anything else English
};

// The bits of a record's modifiers.
enum class SurfaceModifier : std::uint32_t { Shift = 1, Control = 2, Alt = 4, Command = 8 };

// Written by the host, so the kind is any number: those that are no
// `SurfaceInputKind` are dropped.
struct SurfaceInputRecord {
    std::uint32_t kind;
    std::uint32_t argument;
    std::uint32_t modifiers;  // `SurfaceModifier` bits
    std::uint32_t code;
    float first;
    float second;
};
static_assert(sizeof(SurfaceInputRecord) == 24);

inline constexpr std::uint32_t SURFACE_INPUT_CAPACITY = 64;
inline constexpr float SURFACE_WHEEL_LIMIT = 100.0f;

// What the host told the editor besides input.
struct SurfaceHostFacts {
    std::optional<bool> dark;
    std::optional<std::uint32_t> language;
    toolkit::Modifiers modifiers;
    bool paste_wanted = false;  // Ctrl+V came: the editor asks the clipboard
};

// The host's records as toolkit events; unknown kinds, codes out of range
// and records with a float that is not finite are dropped. Ctrl+C and
// Ctrl+X come as Copy and Cut too; Ctrl+V sets paste_wanted.
std::vector<toolkit::Event> translate_surface_input(std::span<const SurfaceInputRecord> records,
                                                    SurfaceHostFacts& facts);
// The cursors a host's surface shows.
enum class SurfaceCursor : std::uint32_t {
    Default = 0,
    PointingHand = 1,
    Text = 2,
    ResizeVertical = 3,
    ResizeHorizontal = 4,
    Grab = 5,
    Grabbing = 6,
};

SurfaceCursor surface_cursor_code(toolkit::CursorIcon icon);

std::unique_ptr<OpenEditor> open_surface_editor(std::shared_ptr<EditQueue> bridge,
                                                const FrameSurfaceDescriptor& descriptor, EditorSize size,
                                                float scale);

// Fills the editor factory and both paths, and reads the stored appearance
// once; the bundle calls it when the host first asks for the factory.
void install_embedded_editor();

}  // namespace brontavale::plugin
