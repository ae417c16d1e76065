#pragma once
// The module screens: the small dark screen of every module card and
// modules-rail row. One frame for all of them (background, glows, border,
// sheen, grid) and one painter per module kind, chosen by kind. Screens are
// pure functions of the module's control values, the frame's meter snapshot
// and one looping phase per kind; they queue no action and keep nothing but
// that phase's start. UI thread only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "brontavale/state/audio_records.hpp"
#include "bv_engine/catalog.hpp"
#include "bv_engine/rack.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_studio_kit/oled_screen.hpp"
#include "toolkit/function_ref.hpp"
#include "toolkit/color.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

using bv_engine::ModuleKind;
using bv_engine::ModuleSlot;
using quorv_studio_kit::ScreenContext;

// --- Frame ----------------------------------------------------------------------

struct ScreenOptions {
    std::optional<float> width;  // absent: the available width, at least 120
    float height = 84.0f;
    float corner_radius = 7.0f;  // rounded, 0..255
    float inset_x = 7.0f;        // screen edge to the drawing rectangle
    float inset_y = 5.0f;
    toolkit::Color32 trace;
    std::optional<toolkit::Color32> secondary;  // absent: the trace colour
    float glow_strength = 0.0f;                 // 0..1
    bool active = false;                        // the module is enabled
    bool grid = true;
    std::uint8_t grid_rows = 4;
    std::uint8_t grid_columns = 6;
    bool glow = true;
    bool sheen = true;
};

// What the painters of the animated screens move with.
struct ScreenLive {
    float phase_angle = 0.85f;  // radians
    float phase = 0.0f;         // 0..1, the looping animation
    float drive = 0.0f;         // 0..1 from the input level
    float reduction = 0.0f;     // 0..1 from the gain reduction
    bool running = false;       // the phase moves from frame to frame
};

using ScreenContent = toolkit::FunctionRef<void(const ScreenContext&)>;

// The grey a disabled screen draws its traces in.
inline constexpr toolkit::Color32 SCREEN_GREY_TRACE = toolkit::Color32::from_rgb(108, 114, 128);
inline constexpr toolkit::Color32 SCREEN_GREY_SECONDARY = toolkit::Color32::from_rgb(90, 96, 110);

// Allocates the screen (hover sensing) and paints its frame and content when visible.
toolkit::Response show_screen(const ScreenOptions& options, toolkit::Ui& ui, ScreenContent content);
// Background, glows, border, sheen, grid, then the content in the inner rectangle.
void paint_screen_frame(const ScreenOptions& options, const toolkit::Painter& painter, toolkit::Rect rect, bool dark,
                        ScreenContent content);

// --- Entries ----------------------------------------------------------------------

// The second colour of a kind's screen (markers, second glow).
toolkit::Color32 screen_secondary_colour(ModuleKind kind);
// The English caption (hover text, accessibility label) of a kind's screen, if it has one.
std::optional<std::string_view> screen_caption(ModuleKind kind, const ModuleSlot& slot);
// The snapshot with every value that is not finite read as 0, as if absent.
MeterSnapshot finite_meters(const MeterSnapshot& meters);

// The screen in a module card's body, allocated in the ui's layout: `height`
// 84 beside the controls, 74 stacked above them. `kind` is the module kind
// byte (one outside the catalog gets an empty frame); `live`: global bypass
// off, audio running, no audio message. Queues nothing.
toolkit::Response module_screen(toolkit::Ui& ui, std::uint8_t kind, const ModuleSlot& slot, toolkit::Color32 trace,
                                const MeterSnapshot& meters, bool live, bool reduced_motion, float height,
                                std::uint32_t sample_rate);
// The small still screen of a modules-rail row, painted into `rect`; a kind
// outside the catalog gets an empty frame.
void module_rail_screen(const toolkit::Painter& painter, toolkit::Rect rect, ModuleKind kind, const ModuleSlot& slot,
                        toolkit::Color32 trace, bool dark, std::uint32_t sample_rate);
// The content painter of one kind, for the animated (generic) path.
void dispatch_screen(ModuleKind kind, const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live,
                     std::uint32_t sample_rate);

// --- Painters -----------------------------------------------------------------------
// Each paints into the canvas's rectangle with its clipped painter; a
// disabled module's canvas carries the grey colours and draws the same picture.

// The points stroked with the glow pair; the canvas's own trace colour on a
// lit canvas runs left to right into the secondary colour.
void paint_screen_trace(const ScreenContext& canvas, std::span<const toolkit::Pos2> points, toolkit::Color32 colour,
                        float width, float strength);

void gate_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void comp_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void limiter_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void expander_screen(const ScreenContext& canvas, float range, const ModuleSlot& slot);
void dynamic_eq_screen(const ScreenContext& canvas, std::uint32_t sample_rate, float frequency, const ModuleSlot& slot);

void drive_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void preamp_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void eq_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void cab_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void octave_classic_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void envelope_classic_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);

void delay_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void chorus_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);
void reverb_screen(const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live);

// The Studio engines' screens and the stereo image; without a catalog they
// draw no texts (the modules rail, compact forms).
void envelope_screen(const ScreenContext& canvas, const ModuleSlot& slot, float cutoff_1, float cutoff_2,
                     std::uint32_t sample_rate, const quorv_kit::Catalog* catalog);
void octave_screen(const ScreenContext& canvas, const ModuleSlot& slot, float pitch, float confidence,
                   const quorv_kit::Catalog* catalog);
void image_screen(const ScreenContext& canvas, const ModuleSlot& slot, std::uint32_t sample_rate,
                  const quorv_kit::Catalog* catalog);

// The stereo image's 81 curve points over the plot rectangle, for a top
// frequency above 25 Hz.
std::array<toolkit::Pos2, 81> screen_curve_points(toolkit::Rect plot, const ModuleSlot& slot, std::uint32_t sample_rate);

}  // namespace brontavale
