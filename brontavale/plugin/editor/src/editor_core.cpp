/*
 * Decides whether an editor needs a frame, runs its UI and paints the result into a pixel buffer
 * kept between ticks. Messages and becoming visible set repaint_deadline to now; run_editor_tick
 * uses up a due deadline, runs the app inside the toolkit context, repaints the tiles that changed
 * and sets the next deadline from what the UI asked for. Nothing here locks, so calls on one core
 * must not overlap.
 */
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/editor/embedded_editor.hpp"
#include "brontavale/plugin/view.hpp"
#include "platform/web_address.hpp"
#include "quorv_kit/fonts.hpp"
#include "raster_kit/layers.hpp"

#include <algorithm>
#include <cmath>

namespace brontavale::plugin {
namespace {

// Opaque black under everything: the renderer blends its frame over the
// buffer, so a translucent pixel there would build up frame after frame.
constexpr std::uint32_t OPAQUE_BLACK = 0xFF000000u;

constexpr int ANIMATION_RATE = 30;
constexpr auto ANIMATION_FRAME = std::chrono::duration_cast<EditorClock::duration>(std::chrono::seconds(1)) / ANIMATION_RATE;

// The product is taken in 64 bits because in 32 bits it can wrap: 65536 × 65536 would come out as
// 0.
bool size_allowed(std::uint32_t w, std::uint32_t h) {
    return w <= MAX_EDITOR_SIDE && h <= MAX_EDITOR_SIDE && std::int64_t(w) * std::int64_t(h) <= MAX_EDITOR_PIXELS;
}

}  // namespace

std::unique_ptr<EditorCore> new_editor_core(std::unique_ptr<EditorApp> app, std::uint32_t width,
                                            std::uint32_t height, float scale, bool swap_red_blue) {
    if (!app) return nullptr;
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    if (!size_allowed(width, height)) return nullptr;
    auto core = std::make_unique<EditorCore>();
    if (!quorv_kit::register_kit_fonts(core->ctx)) return nullptr;
    core->renderer = raster_kit::new_raster_renderer(swap_red_blue);
    core->pixels.assign(std::size_t(width) * height, 0);
    core->app = std::move(app);
    core->width = width;
    core->height = height;
    // The finite test comes first because clamp lets NaN through. A scale of 0.1 becomes 0.5, and
    // 8 becomes 4.
    core->scale = std::clamp(std::isfinite(scale) ? scale : 1.0f, 0.5f, 4.0f);
    return core;
}

void apply_editor_message(EditorCore& core, const EditorMessage& message) {
    switch (message.kind) {
        case EditorMessageKind::Resize: {
            // Each side is clamped before the pixel count is checked. A message of 0 × 600 gives 1
            // × 600, so the buffer is never empty, and sizeless then stops the frames.
            const auto side = [](std::int32_t v) { return std::uint32_t(std::clamp<std::int64_t>(v, 1, MAX_EDITOR_SIDE)); };
            const std::uint32_t w = side(message.width), h = side(message.height);
            if (!size_allowed(w, h)) return;
            core.width = w;
            core.height = h;
            // A host that gives the editor no size (a minimised frame) hides it.
            core.sizeless = message.width <= 0 || message.height <= 0;
            break;
        }
        case EditorMessageKind::Scale:
            core.scale = std::clamp(std::isfinite(message.scale) ? message.scale : core.scale, 0.5f, 4.0f);
            break;
        case EditorMessageKind::Focus: core.focused = message.focused != 0; break;
        case EditorMessageKind::Stop: return;
    }
    core.repaint_deadline = EditorClock::now();
}

void set_editor_hidden(EditorCore& core, bool hidden) {
    // Only the step from hidden to shown asks for a frame. The child window calls this on its
    // ticks, so setting the deadline each time would draw without pause.
    if (core.hidden && !hidden) core.repaint_deadline = EditorClock::now();
    core.hidden = hidden;
}

namespace {

// Where the renderer painted again: along each band of tiles, a rectangle
// around the dirty parts of each run of dirty tiles.
std::vector<PixelRect> dirty_rects(const raster_kit::RasterRenderer& r) {
    std::vector<PixelRect> rects;
    for (std::uint64_t band = 0; band < r.tiles_down; ++band) {
        // The loop has no step of its own: a clean tile advances t here, and a dirty run advances
        // it in the inner loop.
        for (std::uint64_t t = 0; t < r.tiles_across;) {
            if (!(r.tile_flags[band * r.tiles_across + t] & raster_kit::TILE_DIRTY)) {
                ++t;
                continue;
            }
            raster_kit::PixelRect run = r.tile_boxes[band * r.tiles_across + t];
            for (++t; t < r.tiles_across && (r.tile_flags[band * r.tiles_across + t] & raster_kit::TILE_DIRTY); ++t) {
                const raster_kit::PixelRect& box = r.tile_boxes[band * r.tiles_across + t];
                // Tiles go left to right, so the right edge comes from the newest box while the
                // heights are joined: boxes (0,10)-(64,64) and (64,0)-(100,50) give
                // (0,0)-(100,64).
                run = {run.x0, std::min(run.y0, box.y0), box.x1, std::max(run.y1, box.y1)};
            }
            rects.push_back({std::uint32_t(run.x0), std::uint32_t(run.y0), std::uint32_t(run.x1 - run.x0),
                             std::uint32_t(run.y1 - run.y0)});
        }
    }
    return rects;
}

}  // namespace

EditorFrame run_editor_tick(EditorCore& core, toolkit::RawInput input, bool force,
                            std::optional<EditorClock::time_point> at) {
    EditorFrame result;
    // Returns before the deadline is used up, so a repaint asked for while hidden is still due
    // when the editor shows again.
    if (core.hidden || core.sizeless) return result;
    const auto now = at.value_or(EditorClock::now());
    bool due = false;
    if (core.repaint_deadline && now >= *core.repaint_deadline) {
        core.repaint_deadline.reset();
        due = true;
    }
    const bool changed = core.app->needs_repaint();
    if (input.events.empty() && !due && !changed && !force && core.painted_once) return result;

    core.app->sync_before_frame(core.ctx);
    core.painted_once = true;
    const float scale = core.scale;
    // The UI is laid out in points, not pixels: 1200 × 800 pixels at scale 2 is a screen of 600 ×
    // 400.
    const toolkit::Rect screen =
        toolkit::Rect::from_min_size({0, 0}, {float(core.width) / scale, float(core.height) / scale});
    input.time = std::chrono::duration<double>(now - core.start).count();
    input.focused = core.focused;
    if (!input.screen_rect) input.screen_rect = screen;
    input.pixels_per_point = scale;
    input.viewport.focused = core.focused;
    EditorApp& app = *core.app;
    toolkit::FullOutput out = core.ctx.run(std::move(input), [&](const toolkit::Context& ctx) { app.editor_frame_ui(ctx); });
    if (out.platform_output.open_url) (void)platform::open_url(*out.platform_output.open_url);

    const std::size_t count = std::size_t(core.width) * core.height;
    if (core.pixels.size() != count || core.renderer.width != core.width || core.renderer.height != core.height) {
        core.pixels.assign(count, 0);
        // The refilled vector can keep its old address, so without this reset the renderer could
        // take the blank buffer for its last frame and paint only part of it.
        core.renderer.kept_pixels = nullptr;  // what the renderer left there is gone
    }
    const auto view = raster_kit::new_surface_view(core.pixels.data(), core.pixels.size(), core.width, core.height);
    const raster_kit::RasterRenderer& r = core.renderer;
    // Read before rendering, since the render call works on the same renderer and may change these
    // fields.
    const bool kept = r.kept_pixels == core.pixels.data() && r.kept_background == OPAQUE_BLACK &&
                      r.width == core.width && r.height == core.height;
    bool rendered = false;
    if (view) {
        // The pixels stay between ticks, so only the tiles that changed are painted again.
        rendered = raster_kit::render_primitives_kept(core.renderer, *view, OPAQUE_BLACK, out.primitives,
                                                      out.textures_delta, out.pixels_per_point)
                       .has_value();
    }
    core.ctx.recycle_primitives(std::move(out.primitives));
    if (std::isfinite(out.repaint_delay) && out.repaint_delay >= 0.0) {
        // Animations that ask for the next frame at once get it at most
        // ANIMATION_RATE times a second: a looping animation is all an idle
        // editor draws, and input still draws at once.
        const auto asked = EditorClock::now() + std::chrono::duration_cast<EditorClock::duration>(
                                                    std::chrono::duration<double>(std::min(out.repaint_delay, 3600.0)));
        // The cap counts from the start of the tick. With a 16 ms timer, ticks 16 and 32 ms later
        // are too early, and the one at 48 ms draws.
        core.repaint_deadline = std::max(asked, now + ANIMATION_FRAME);
    } else {
        core.repaint_deadline.reset();
    }
    result.drawn = rendered;
    if (rendered) result.changed = kept ? dirty_rects(core.renderer) : std::vector<PixelRect>{{0, 0, core.width, core.height}};
    result.cursor = out.platform_output.cursor_icon;
    // Set even when rendering failed: the UI has already run, so text it copied would otherwise be
    // lost.
    result.text_entry = out.platform_output.ime.has_value();
    result.copied_text = std::move(out.platform_output.copied_text);
    return result;
}

}  // namespace brontavale::plugin
