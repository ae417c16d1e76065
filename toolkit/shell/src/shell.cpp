#include "toolkit/shell/shell.hpp"

#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <utility>

#include "desktop_scale.hpp"
#include "event_translation.hpp"
#include "frame_pacing.hpp"
#include "platform/file_manager.hpp"
#include "platform/process.hpp"
#include "platform/system_info.hpp"
#include "platform/wake.hpp"
#include "platform/web_address.hpp"
#include "toolkit/pixel_buffer.hpp"
#include "toolkit/shell/gl_renderer.hpp"
#include "toolkit/shell/system_appearance.hpp"
#include "render_thread.hpp"
#include "screenshot.hpp"
#include "window_system.hpp"

namespace toolkit::shell {
namespace {

constexpr Nanoseconds PUMP_AT_LEAST = 1'000'000'000;

// The loop's clock: frames are paced to a fraction of a millisecond.
Nanoseconds now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reached from other threads (the context's wake thread, the appearance
// watcher) through request, and from the loop itself after each frame
// through lower: the loop reads the deadline before it waits, so only a
// sooner deadline set while it may be waiting needs an event to wake it.
struct Wake {
    Uint32 event_type = 0;
    // Where the loop waits on the window system itself (through_fd), it
    // wakes through this descriptor; else through an SDL event of event_type.
    platform::WakeFd fd;  // made before any other thread can reach the wake
    std::atomic<bool> through_fd{false};
    std::atomic<Nanoseconds> deadline{0};  // first frame at once
    std::atomic<bool> pending{false};     // a wake event is queued
    // Set before the loop reads the deadline it waits for, cleared once it
    // woke. Sequentially consistent with the deadline on both sides: either
    // the loop reads a sooner deadline, or its requester sees it waiting.
    std::atomic<bool> waiting{false};

    // True when the deadline came closer.
    bool lower(double delay_seconds, Nanoseconds from) {
        const double seconds = delay_seconds > 0.0 ? std::min(delay_seconds, 1e9) : 0.0;  // NaN: at once
        const Nanoseconds target = from + Nanoseconds(std::ceil(seconds * 1e9));
        Nanoseconds current = deadline.load(std::memory_order_seq_cst);
        while (target < current && !deadline.compare_exchange_weak(current, target, std::memory_order_seq_cst)) {
        }
        return target < current;
    }

    void request(double delay_seconds) {
        if (!lower(delay_seconds, now_ns()) || !waiting.load(std::memory_order_seq_cst)) return;
        // One queued wake is enough: the loop reads the deadline when it wakes.
        if (pending.exchange(true, std::memory_order_acq_rel)) return;
        if (through_fd.load(std::memory_order_acquire)) {
            fd.notify();
        } else {
            SDL_Event e{};
            e.type = event_type;
            SDL_PushEvent(&e);
        }
    }
};

struct HitTestData {
    HitTestFn fn;
    float points_per_coordinate = 1.0f;
};

bool next_queued_event(SDL_Event& e) { return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1; }

bool has_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

SDL_HitTestResult hit_test_trampoline(SDL_Window* window, const SDL_Point* area, void* data) {
    const auto* d = static_cast<const HitTestData*>(data);
    if (area == nullptr || !d->fn) return SDL_HITTEST_NORMAL;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const float s = d->points_per_coordinate;
    return sdl_hit_test_result(d->fn(Pos2{float(area->x) * s, float(area->y) * s}, Vec2{float(w) * s, float(h) * s}));
}

SDL_Surface* icon_surface(const ColorImage& image, std::vector<std::uint8_t>& storage) {
    const auto [w, h] = image.size;
    if (w == 0 || h == 0 || image.pixels.size() != w * h) return nullptr;
    // The window system wants straight alpha.
    storage.resize(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        const auto c = image.pixels[i].to_srgba_unmultiplied();
        std::copy(c.begin(), c.end(), storage.begin() + std::ptrdiff_t(i * 4));
    }
    return SDL_CreateRGBSurfaceWithFormatFrom(storage.data(), int(w), int(h), 32, int(w * 4), SDL_PIXELFORMAT_RGBA32);
}

#if defined(__SANITIZE_ADDRESS__)
// The GL drivers are unloaded on exit, and a leak checker cannot name frames of
// unloaded code, so its suppressions for driver leaks would not match: keep
// every library loaded so far resident.
void pin_loaded_libraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}
#else
void pin_loaded_libraries() {}
#endif

class Shell {
public:
    Shell(Options options, Context ctx, UiFn ui, SaveFn save)
        : options_(std::move(options)), ctx_(std::move(ctx)), ui_(std::move(ui)), save_(std::move(save)),
          translator_([] {
              char* text = SDL_GetClipboardText();
              std::string s = text != nullptr ? text : "";
              SDL_free(text);
              return s;
          }) {}

    ~Shell() {
        appearance_.reset();  // its thread wakes the loop through SDL
        ctx_.set_request_repaint_callback(nullptr);
        cursors_.reset();
        if (render_) {
            render_.reset();
            SDL_GL_MakeCurrent(window_, gl_);  // the renderer's GL objects go with the context current
        }
        put_.reset();
        renderer_.reset();
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (sdl_started_) SDL_Quit();
    }

    std::expected<void, ShellError> run();

private:
    std::expected<void, ShellError> open();
    float read_desktop_scale() const;
    void apply_desktop_scale(float scale);
    int to_coordinate(float points) const { return int(std::lround(points * coordinates_per_point_)); }
    void update_scale();
    void read_refresh_period();
    RawInput gather_input(std::vector<Event> events);
    void carry_out(const PlatformOutput& out, bool& close_now, bool& cancel_close);
    void paint_in_software(const FullOutput& out);
    void report_system_theme();

    // A frame's drawing, filled in by the loop and drawn on the render
    // thread between its start and its end.
    struct Frame {
        std::vector<ClippedPrimitive> primitives;
        TexturesDelta textures;
        float pixels_per_point = 1.0f;
        std::array<int, 2> size{1, 1};
        bool whole = false;  // the window lost what it showed
        bool read = false;   // read back for the screenshot, so shown even where no pixel changed
        bool held = false;   // `primitives` is a frame the context has not had back
        // What the drawing left:
        bool shown = false;  // the frame reached the window
        std::optional<std::vector<std::uint8_t>> pixels;
    };
    void draw_frame(Frame& frame);

    Options options_;
    Context ctx_;
    UiFn ui_;
    SaveFn save_;
    EventTranslator translator_;
    bool sdl_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    std::unique_ptr<GlRenderer> renderer_;
    // Software GL shows a frame by copying it to the window: only the
    // changed rectangles are, where the window system can, read back and
    // put by the shell itself or copied by GL, whichever costs less.
    std::unique_ptr<BackBufferPut> put_;
    SubBufferCopy sub_copy_;
    std::vector<std::array<int, 4>> copies_;
    std::vector<std::array<int, 4>> joined_;
    std::array<int, 2> drawn_size_{0, 0};  // the last frame's, which the back buffer took
    static constexpr int RESIZE_SETTLING_FRAMES = 3;
    int frames_since_resize_ = RESIZE_SETTLING_FRAMES;
    std::unique_ptr<Cursors> cursors_;
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();  // outlives a callback another thread still holds
    InputWait input_wait_;
    // Frames a repaint deadline starts wait for the display's refresh where
    // nothing else does (pace_period_ 0: they do not).
    Nanoseconds pace_period_ = 0;
    Nanoseconds pace_base_ = 0;
    bool paced_ = false;
    std::unique_ptr<SystemAppearance> appearance_;
    std::optional<std::optional<Theme>> reported_theme_;  // what the context was last told
    HitTestData hit_test_;
    Uint64 start_counter_ = 0;
    std::array<int, 2> drawable_{1, 1};
    std::array<int, 2> window_size_{1, 1};
    float pixels_per_point_ = 1.0f;
    // Window coordinates per point: the desktop's scale where coordinates
    // are pixels (X11), else 1 (the drawable then carries the scale).
    float coordinates_per_point_ = 1.0f;
    bool pixel_coordinates_ = false;
    bool rescale_ = false;  // the desktop's scale may have changed: read it again
    bool release_primary_ = false;  // a press handed to the window manager never comes back released
    std::optional<ImeOutput> ime_;  // last candidate-window place given to SDL
    PixelBuffer software_pixels_;  // the software renderer's target
    std::array<int, 2> software_size_{0, 0};
    // Only the render thread reads and writes these from its start to its
    // end: the frame, the renderer, the put and what it copies.
    Frame frame_;
    std::unique_ptr<RenderThread> render_;
};

std::expected<void, ShellError> Shell::open() {
    const auto fail = [](ShellErrorKind kind, std::string message) {
        return std::unexpected(ShellError{kind, std::move(message)});
    };
    // Only window systems the environment names a display of: without one
    // SDL would fall back to its offscreen driver and run a window nobody can
    // see until it is killed (and a Wayland client library asked anyway
    // prints its own complaint). SDL_VIDEODRIVER in the environment still
    // overrides this.
    if (!has_env("SDL_VIDEODRIVER")) {
        std::string drivers;
        if (has_env("DISPLAY")) drivers = "x11";
        if (has_env("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty()) {
            return fail(ShellErrorKind::WindowSystem, "cannot open a window: no display (DISPLAY is not set)");
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (options_.viewport.app_id) SDL_SetHint(SDL_HINT_APP_NAME, options_.viewport.app_id->c_str());
    if (!options_.signals_request_close) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return fail(ShellErrorKind::WindowSystem, std::string("cannot open a window: ") + SDL_GetError());
    }
    sdl_started_ = true;
    wake_->event_type = SDL_RegisterEvents(1);
    if (wake_->event_type == Uint32(-1)) return fail(ShellErrorKind::Window, "no SDL user event is left for waking the loop");
    if (auto made = platform::WakeFd::create()) wake_->fd = std::move(*made);
    ctx_.set_request_repaint_callback([w = wake_](double delay) { w->request(delay); });
    // Asked now, so that the portal answers while the window and its GL
    // context are made.
    appearance_ = std::make_unique<SystemAppearance>(platform::session_bus_address(), [w = wake_] { w->request(0.0); });
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    if (options_.viewport.transparent.value_or(false)) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    const ViewportBuilder& vp = options_.viewport;
    // Hidden until its class is named: window managers read it when the
    // window is first mapped.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (vp.resizable.value_or(true)) flags |= SDL_WINDOW_RESIZABLE;
    if (!vp.decorations.value_or(true)) flags |= SDL_WINDOW_BORDERLESS;
    if (vp.maximized.value_or(false) && !options_.screenshot_path) flags |= SDL_WINDOW_MAXIMIZED;
    const Vec2 size = vp.inner_size.value_or(Vec2{1024, 768});
    const int x = vp.position ? int(std::lround(vp.position->x)) : int(SDL_WINDOWPOS_CENTERED);
    const int y = vp.position ? int(std::lround(vp.position->y)) : int(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(vp.title.value_or("").c_str(), x, y, std::max(1, int(std::lround(size.x))),
                               std::max(1, int(std::lround(size.y))), flags);
    if (window_ == nullptr) return fail(ShellErrorKind::Window, std::string("the window could not be made: ") + SDL_GetError());
    if (options_.window_opened) std::exchange(options_.window_opened, {})();
    if (vp.app_id) set_window_class(window_, *vp.app_id);
    if (InputWait input(window_); input.available() && wake_->fd.valid()) {
        input_wait_ = input;
        wake_->through_fd.store(true, std::memory_order_release);
    }
    if (vp.title) set_window_title(window_, *vp.title);
    if (vp.min_inner_size) {
        SDL_SetWindowMinimumSize(window_, int(std::lround(vp.min_inner_size->x)), int(std::lround(vp.min_inner_size->y)));
    }
    if (vp.max_inner_size) {
        SDL_SetWindowMaximumSize(window_, int(std::lround(vp.max_inner_size->x)), int(std::lround(vp.max_inner_size->y)));
    }
    // Sizes are points: scaled before the window is first shown, so it
    // opens at its size and never flashes at the unscaled one.
    pixel_coordinates_ = coordinates_are_pixels(window_);
    if (pixel_coordinates_) {
        apply_desktop_scale(read_desktop_scale());
        if (!vp.position) SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        watch_root_resources(window_);
    }
    if (vp.icon) {
        std::vector<std::uint8_t> storage;
        if (SDL_Surface* s = icon_surface(*vp.icon, storage)) {
            SDL_SetWindowIcon(window_, s);
            SDL_FreeSurface(s);
        }
    }
    SDL_ShowWindow(window_);
    gl_ = SDL_GL_CreateContext(window_);
    if (gl_ == nullptr) return fail(ShellErrorKind::Graphics, std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, gl_);
    pin_loaded_libraries();
    // Screenshots render frames back to back; waiting for vertical blank would only slow them.
    SDL_GL_SetSwapInterval(options_.vsync && !options_.screenshot_path ? 1 : 0);
    std::string error;
    renderer_ = GlRenderer::create([](const char* name) { return SDL_GL_GetProcAddress(name); }, error);
    if (!renderer_) return fail(ShellErrorKind::Graphics, error);
    if (renderer_->software() && !options_.software_renderer) {
        put_ = BackBufferPut::create(window_);
        sub_copy_ = sub_buffer_copy(window_);
    }
    // A swap that waits for the display paces the frames itself; a copy to
    // the window waits for nothing.
    paced_ = put_ || sub_copy_ || SDL_GL_GetSwapInterval() == 0;
    read_refresh_period();
    cursors_ = std::make_unique<Cursors>();

    if (options_.hit_test) {
        hit_test_.fn = options_.hit_test;
        SDL_SetWindowHitTest(window_, hit_test_trampoline, &hit_test_);
    }
    // A portal that answers by now decides the first frame; a slow one
    // restyles a later one.
    appearance_->wait_for_first_answer(0.25);
    SDL_StartTextInput();
    start_counter_ = SDL_GetPerformanceCounter();
    update_scale();
    if (!options_.software_renderer) {
        // From here on the context is current on the render thread only.
        SDL_GL_MakeCurrent(window_, nullptr);
        render_ = std::make_unique<RenderThread>(
            [this] { SDL_GL_MakeCurrent(window_, gl_); },
            [this] {
                draw_frame(frame_);
                // Sent now, while the loop may be asleep; events a reply
                // read in on this thread no longer wake the loop's wait, so
                // it is woken to look.
                if (input_wait_.send_buffered()) wake_->fd.notify();
            },
            [this] { SDL_GL_MakeCurrent(window_, nullptr); });
    }
    return {};
}

float Shell::read_desktop_scale() const {
    const std::optional<std::string> resources = root_resources(window_);
    return desktop_scale(resources ? xft_dpi(*resources) : std::nullopt, std::getenv("GDK_SCALE"),
                         std::getenv("QT_SCALE_FACTOR"));
}

// The window keeps its size in points: its pixel size and its limits follow
// the new scale. Text is laid out and rasterised again at the new pixel size
// from the next frame on (the frame's pixels per point change with it).
void Shell::apply_desktop_scale(float scale) {
    if (!pixel_coordinates_ || scale == coordinates_per_point_) return;
    const float old_scale = coordinates_per_point_;
    coordinates_per_point_ = scale;
    const ViewportBuilder& vp = options_.viewport;
    const auto at_least_one = [](int v) { return std::max(v, 1); };
    // Read first: a new minimum grows the window at once.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (vp.min_inner_size) {
        SDL_SetWindowMinimumSize(window_, at_least_one(to_coordinate(vp.min_inner_size->x)),
                                 at_least_one(to_coordinate(vp.min_inner_size->y)));
    }
    if (vp.max_inner_size) {
        SDL_SetWindowMaximumSize(window_, at_least_one(to_coordinate(vp.max_inner_size->x)),
                                 at_least_one(to_coordinate(vp.max_inner_size->y)));
    }
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) == 0) {
        SDL_SetWindowSize(window_, at_least_one(to_coordinate(float(w) / old_scale)),
                          at_least_one(to_coordinate(float(h) / old_scale)));
    }
}

void Shell::update_scale() {
    if (rescale_) {
        rescale_ = false;
        apply_desktop_scale(read_desktop_scale());
    }
    SDL_GL_GetDrawableSize(window_, &drawable_[0], &drawable_[1]);
    SDL_GetWindowSize(window_, &window_size_[0], &window_size_[1]);
    drawable_ = {std::max(drawable_[0], 1), std::max(drawable_[1], 1)};
    window_size_ = {std::max(window_size_[0], 1), std::max(window_size_[1], 1)};
    // A high-density drawable has more pixels per window coordinate, and
    // where coordinates are pixels the desktop's scale sets how many make a point.
    pixels_per_point_ = float(drawable_[0]) / float(window_size_[0]) * coordinates_per_point_;
    translator_.set_points_per_coordinate(1.0f / coordinates_per_point_);
    hit_test_.points_per_coordinate = 1.0f / coordinates_per_point_;
}

void Shell::read_refresh_period() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    const bool known = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0;
    pace_period_ = paced_ ? refresh_period(known ? mode.refresh_rate : 0) : 0;
}

RawInput Shell::gather_input(std::vector<Event> events) {
    update_scale();
    RawInput raw;
    raw.screen_rect = Rect::from_min_size(
        {0, 0}, {float(drawable_[0]) / pixels_per_point_, float(drawable_[1]) / pixels_per_point_});
    raw.pixels_per_point = pixels_per_point_;
    raw.time = double(SDL_GetPerformanceCounter() - start_counter_) / double(SDL_GetPerformanceFrequency());
    raw.modifiers = modifiers_from_sdl(Uint16(SDL_GetModState()));
    if (release_primary_) {
        release_primary_ = false;
        const Pos2 at = translator_.last_pointer().value_or(Pos2{});
        events.insert(events.begin(), event::PointerButtonEvent{at, PointerButton::Primary, false, raw.modifiers});
    }
    raw.events = std::move(events);
    const Uint32 flags = SDL_GetWindowFlags(window_);
    raw.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    raw.viewport.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    raw.viewport.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    raw.viewport.focused = raw.focused;
    raw.viewport.close_requested = translator_.close_requested();
    return raw;
}

void Shell::carry_out(const PlatformOutput& out, bool& close_now, bool& cancel_close) {
    cursors_->set(out.cursor_icon);
    if (!out.copied_text.empty()) SDL_SetClipboardText(out.copied_text.c_str());
    if (out.ime && out.ime != ime_) {
        // The candidate window opens under the cursor.
        const Rect c = out.ime->cursor_rect;
        SDL_Rect r{to_coordinate(c.min.x), to_coordinate(c.min.y), std::max(1, to_coordinate(c.width())),
                   std::max(1, to_coordinate(c.height()))};
        SDL_SetTextInputRect(&r);
    }
    ime_ = out.ime;
    if (out.open_url && !platform::open_url(*out.open_url)) {
        std::fprintf(stderr, "could not start xdg-open for %s\n", out.open_url->c_str());
    }
    for (const ViewportCommand& cmd : out.viewport_commands) {
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, viewport_command::Close>) {
                    close_now = true;
                } else if constexpr (std::is_same_v<T, viewport_command::CancelClose>) {
                    cancel_close = true;
                } else if constexpr (std::is_same_v<T, viewport_command::Title>) {
                    set_window_title(window_, c.title);
                } else if constexpr (std::is_same_v<T, viewport_command::Minimized>) {
                    if (c.minimized) SDL_MinimizeWindow(window_);
                    else SDL_RestoreWindow(window_);
                } else if constexpr (std::is_same_v<T, viewport_command::Maximized>) {
                    if (c.maximized) SDL_MaximizeWindow(window_);
                    else SDL_RestoreWindow(window_);
                } else if constexpr (std::is_same_v<T, viewport_command::StartDrag> ||
                                     std::is_same_v<T, viewport_command::BeginResize>) {
                    // Focus as it is now, not as the frame saw it: the request runs after the frame.
                    const bool focused = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
                    if (const auto request = move_resize_request(cmd, focused)) {
                        // The window manager takes the press over only once we let go of the pointer.
                        SDL_CaptureMouse(SDL_FALSE);
                        if (begin_move_resize(window_, request->direction)) release_primary_ = true;
                    }
                }
            },
            cmd);
    }
}

void Shell::report_system_theme() {
    const std::optional<Theme> theme = appearance_ ? appearance_->current() : std::nullopt;
    if (reported_theme_ && *reported_theme_ == theme) return;
    set_system_theme(ctx_, theme);
    reported_theme_ = theme;
}

void Shell::paint_in_software(const FullOutput& out) {
    const auto w = std::size_t(drawable_[0]), h = std::size_t(drawable_[1]);
    if (drawable_ != software_size_) {
        software_pixels_.assign(w * h, 0);
        software_size_ = drawable_;
    }
    std::fill(software_pixels_.begin(), software_pixels_.end(), options_.clear_color.to_u32());
    options_.software_renderer(out, software_pixels_, w, h);

    // Shown through OpenGL as one texel per pixel, nearest, over the same clear.
    static constexpr TextureId FRAME = TextureId::user(~std::uint64_t{0});
    TexturesDelta delta;
    ImageDelta image;
    image.image.size = {w, h};
    image.image.pixels.reserve(w * h);
    for (const std::uint32_t p : software_pixels_) image.image.pixels.push_back(Color32::from_u32(p));
    image.options.magnification = image.options.minification = TextureFilter::Nearest;
    delta.set.emplace_back(FRAME, std::move(image));
    renderer_->set_textures(delta);
    Mesh quad;
    quad.texture_id = FRAME;
    const float ppp = out.pixels_per_point > 0.0f ? out.pixels_per_point : 1.0f;
    const Rect all = Rect::from_min_size({0, 0}, {float(w) / ppp, float(h) / ppp});
    for (const Pos2 corner : {all.left_top(), all.right_top(), all.left_bottom(), all.right_bottom()}) {
        quad.vertices.push_back({corner, {corner.x / all.width(), corner.y / all.height()}, Color32::WHITE});
    }
    quad.add_triangle(0, 1, 2);
    quad.add_triangle(2, 1, 3);
    std::vector<ClippedPrimitive> frame;
    frame.push_back({all, std::move(quad)});
    renderer_->paint(drawable_, ppp, options_.clear_color, frame);
}

void Shell::draw_frame(Frame& f) {
    if (f.size != drawn_size_) {
        // A software GL's back buffer takes the window's new size only after
        // a swap, which a kept frame never makes: drawn into at the old
        // size, a frame showed shifted by the change in height, and GL's own
        // copies of rectangles past its old edge were refused by the X
        // server, which ended the program. The swap shows what the window
        // already holds.
        if ((put_ || sub_copy_) && drawn_size_ != std::array<int, 2>{0, 0}) SDL_GL_SwapWindow(window_);
        drawn_size_ = f.size;
        // The window system may still be resizing: GL may have read a newer
        // size than this frame's, so only reads of our own show the next few.
        frames_since_resize_ = 0;
    } else if (frames_since_resize_ < RESIZE_SETTLING_FRAMES) {
        ++frames_since_resize_;
    }
    renderer_->set_textures(f.textures);
    // The back buffer is never swapped where the changed rectangles are
    // copied out of it, so it still holds the last frame: that frame is
    // drawn on in place.
    const bool changed = renderer_->paint_kept(f.size, f.pixels_per_point, options_.clear_color, f.primitives,
                                               put_ || sub_copy_ ? GlRenderer::KeptIn::Target : GlRenderer::KeptIn::Own);
    renderer_->free_textures(f.textures);
    // A frame that changes no pixel is not shown again: the window still shows the last one.
    bool swap = changed || f.whole || f.read;
    f.shown = false;
    if (swap && (put_ || sub_copy_)) {
        // Only what changed is copied on to the window.
        if (f.whole || frames_since_resize_ == 0) {
            copies_.assign(1, {0, 0, f.size[0], f.size[1]});
        } else {
            const auto kept = renderer_->kept_dirty();
            copies_.assign(kept.begin(), kept.end());
        }
        ShowBy way = put_ ? ShowBy::ReadBack : ShowBy::SubBufferCopy;
        if (put_ && sub_copy_ && frames_since_resize_ >= RESIZE_SETTLING_FRAMES) way = cheaper_way(copies_, joined_);
        else join_close_rects(copies_, way == ShowBy::ReadBack ? READ_BACK_SLACK : SUB_COPY_SLACK);
        if (way == ShowBy::ReadBack) {
            put_->show(copies_, f.size);
        } else {
            for (const auto& a : copies_) sub_copy_(a[0], f.size[1] - a[3], a[2] - a[0], a[3] - a[1]);
        }
        swap = false;
        f.shown = true;
    } else if (swap) {
        renderer_->present_kept();
    }
    // Read before the swap, which leaves the back buffer undefined.
    if (f.read) f.pixels = renderer_->read_pixels(f.size);
    if (swap) {
        SDL_GL_SwapWindow(window_);
        f.shown = true;
    }
}

std::expected<void, ShellError> Shell::run() {
    if (auto opened = open(); !opened) return opened;
    const bool screenshot = options_.screenshot_path.has_value();
    const auto autosave_interval = Nanoseconds(std::min(std::max(options_.autosave_interval_seconds, 1.0), 1e9) * 1e9);
    Nanoseconds next_autosave = save_ ? now_ns() + autosave_interval : NO_DEADLINE;
    std::vector<Event> events;
    if (options_.initial_pointer) {
        // Moved for real, so the window system's own pointer events agree with it.
        const Pos2 p = *options_.initial_pointer;
        SDL_WarpMouseInWindow(window_, to_coordinate(p.x), to_coordinate(p.y));
        events.push_back(event::PointerMoved{p});
    }
    int frames = 0;
    Nanoseconds next_pump = 0;
    bool running = true;
    bool input_arrived = true;
    bool present_again = true;

    while (running) {
        // Sleep until input, the paced frame a repaint deadline asks for or
        // the autosave, whichever is first.
        wake_->waiting.store(true, std::memory_order_seq_cst);
        const Nanoseconds now = now_ns();
        const Nanoseconds paced =
            next_frame_start(now, false, wake_->deadline.load(std::memory_order_seq_cst), pace_base_, pace_period_).at;
        SDL_Event e;
        bool have_event = false;
        if (!screenshot && !input_arrived && paced > now) {
            const Nanoseconds wait = std::max<Nanoseconds>(std::min(paced, next_autosave) - now, 0);
            if (input_wait_.available()) {
                // The wait itself tells when the window system sent something;
                // SDL's queue holds only what its own calls added. A pump now
                // and then still lets SDL do its periodic work (holding the
                // screen saver off).
                if (now >= next_pump) {
                    SDL_PumpEvents();
                    next_pump = now + PUMP_AT_LEAST;
                }
                have_event = next_queued_event(e);
                if (!have_event) {
                    switch (input_wait_.wait(wake_->fd.fd(), wait)) {
                        case InputWait::Woken::Timeout: break;
                        case InputWait::Woken::Wake:
                            wake_->fd.drain();
                            wake_->pending.store(false, std::memory_order_release);
                            break;
                        case InputWait::Woken::Input:
                            SDL_PumpEvents();
                            next_pump = now + PUMP_AT_LEAST;
                            have_event = next_queued_event(e);
                            break;
                    }
                }
            } else {
                // Whole milliseconds, rounded up so as not to wake early:
                // the pacing keeps its phase all the same.
                const Nanoseconds ms = std::min<Nanoseconds>((wait + 999'999) / 1'000'000, 1000 * 60 * 60);
                have_event = SDL_WaitEventTimeout(&e, int(ms)) == 1;
            }
        } else {
            SDL_PumpEvents();
            have_event = next_queued_event(e);
        }
        wake_->waiting.store(false, std::memory_order_relaxed);
        while (have_event) {
            if (e.type == SDL_WINDOWEVENT &&
                (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                 e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                // The window system lost what was shown: show the kept frame again.
                present_again = true;
                input_arrived = true;
            }
            if (e.type == wake_->event_type) {
                wake_->pending.store(false, std::memory_order_release);
            } else {
                // One display's resources serve all its screens; a move to
                // another output may still change the scale elsewhere.
                const bool display_changed = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED;
                if (is_root_resources_change(e) || display_changed) {
                    rescale_ = true;
                    input_arrived = true;
                }
                if (display_changed) read_refresh_period();
                if (translator_.translate(e, events)) input_arrived = true;
            }
            // What the wait or the pump above read is all queued by now: another
            // pump per event would only ask the window system again.
            have_event = next_queued_event(e);
        }

        const Nanoseconds after = now_ns();
        if (save_ && after >= next_autosave) {
            save_(ctx_);
            next_autosave = after + autosave_interval;
        }
        const FrameStart start = next_frame_start(after, input_arrived, wake_->deadline.load(std::memory_order_acquire),
                                                  pace_base_, pace_period_);
        if (!screenshot && start.at > after) continue;
        pace_base_ = start.base;
        input_arrived = false;
        wake_->deadline.store(NO_DEADLINE, std::memory_order_release);

        if (screenshot && options_.initial_pointer) {
            // A pointer that entered before the warp must not move the pinned one.
            events.push_back(event::PointerMoved{*options_.initial_pointer});
        }
        if (options_.initial_click && options_.initial_pointer && frames == 1) {
            const Pos2 p = *options_.initial_pointer;
            events.push_back(event::PointerButtonEvent{p, PointerButton::Primary, true, {}});
            events.push_back(event::PointerButtonEvent{p, PointerButton::Primary, false, {}});
        }
        if (options_.initial_text && frames == 2) events.push_back(event::Text{*options_.initial_text});
        report_system_theme();
        if (render_) {
            // The frame is built in the storage of the one before, which
            // must be back first: a mesh left where it was is known
            // unchanged by the views' cache, the damage and the renderer.
            render_->wait();
            if (frame_.held) ctx_.recycle_primitives(std::move(frame_.primitives));
            frame_.held = false;
        }
        FullOutput out = ctx_.run(gather_input(std::move(events)), ui_);
        events.clear();
        bool close_now = false;
        bool cancel_close = false;
        carry_out(out.platform_output, close_now, cancel_close);

        bool shown = false;  // the frame reached the window
        std::optional<std::vector<std::uint8_t>> shot;
        const bool shoot_now = screenshot && frames + 1 >= options_.screenshot_frames;
        if (options_.software_renderer) {
            paint_in_software(out);
            ctx_.recycle_primitives(std::move(out.primitives));
            if (shoot_now) shot = renderer_->read_pixels(drawable_);
            SDL_GL_SwapWindow(window_);
            shown = true;
        } else {
            frame_.primitives = std::move(out.primitives);
            frame_.textures = std::move(out.textures_delta);
            frame_.pixels_per_point = out.pixels_per_point;
            frame_.size = drawable_;
            frame_.whole = present_again;
            frame_.read = shoot_now;
            frame_.held = true;
            render_->start();
            // What depends on the frame being shown waits for it.
            if (screenshot || options_.first_frame_shown) {
                render_->wait();
                shown = frame_.shown;
                shot = std::move(frame_.pixels);
                frame_.pixels.reset();
            }
        }
        present_again = false;
        ++frames;
        if (shown && options_.first_frame_shown) {
            wait_for_window_system(window_);
            std::exchange(options_.first_frame_shown, {})();
        }
        if (shot) {
            if (const auto written = write_png(*options_.screenshot_path, drawable_, *shot); !written) {
                if (save_) save_(ctx_);
                return std::unexpected(ShellError{ShellErrorKind::Screenshot,
                                                  "could not write " + *options_.screenshot_path + ": " + written.error()});
            }
            running = false;
        }

        // From the frame's start, as a request made during it would have
        // counted; a paced frame woken late starts at its target, so that
        // the views' next frame keeps the pacing's phase.
        if (std::isfinite(out.repaint_delay)) wake_->lower(out.repaint_delay, screenshot ? after : start.base);
        if (translator_.close_requested()) {
            // The frame saw the request; it keeps the window only by cancelling.
            if (cancel_close) translator_.clear_close_request();
            else close_now = true;
        }
        if (close_now) running = false;
    }
    if (save_) save_(ctx_);
    return {};
}

}  // namespace

void prepare_software_renderer() {
    // On one or two processors llvmpipe's own choice is already at most two.
    if (platform::usable_cpu_count() > 2) platform::set_environment_default("LP_NUM_THREADS", "2");
}

std::expected<void, ShellError> run(Options options, Context ctx, UiFn ui, SaveFn save) {
    Shell shell(std::move(options), std::move(ctx), std::move(ui), std::move(save));
    return shell.run();
}

}  // namespace toolkit::shell
