#include "toolkit/context.hpp"
#include "toolkit/interaction.hpp"
#include "mesh_buffers.hpp"
#include "pass_texts.hpp"

#include "platform/wake.hpp"

#include <cassert>
#include <cerrno>
#include <system_error>
#include <thread>

namespace toolkit {
namespace {
constexpr double NO_REPAINT = std::numeric_limits<double>::infinity();

// Lowers `target` to `seconds` when that is shorter; returns the value it held before.
double lower_to(std::atomic<double>& target, double seconds) noexcept {
    double current = target.load(std::memory_order_relaxed);
    while (seconds < current && !target.compare_exchange_weak(current, seconds, std::memory_order_acq_rel)) {
    }
    return current;
}

// Shared by all contexts, so that no two stretches of any context's life
// have the same number even where a context takes the address of one gone.
std::uint64_t fresh_pass_serial() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Requests only lower the pending delay and, when none was pending, notify
// the wake descriptor; the wake thread takes the delay and calls the
// callback. The callback and the source are written only while no wake
// thread runs, so the thread reads them without a lock.
struct Context::RepaintWake {
    std::atomic<double> delay{NO_REPAINT};  // shortest delay asked since the wake thread took it
    platform::WakeFd wake;                  // opened with the first callback, closed with the context
    std::atomic<bool> opened{false};
    std::atomic<bool> stop{false};
    std::mutex setter;  // callback and source changes only; no request takes it
    RepaintCallback callback;
    RepaintSource source;
    std::thread thread;

    ~RepaintWake() { stop_thread(); }

    void request(double seconds) noexcept {
        if (lower_to(delay, seconds) != NO_REPAINT) return;  // a wake-up is already on its way
        if (opened.load(std::memory_order_acquire)) wake.notify();
    }

    void set(RepaintCallback next) {
        std::lock_guard lock(setter);
        stop_thread();
        callback = std::move(next);  // the previous one is destroyed here, on this thread
        if (callback) start_thread();
    }

    void set_source(RepaintSource next) {
        std::lock_guard lock(setter);
        stop_thread();
        source = std::move(next);
        if (callback) start_thread();
    }

    void start_thread() {
        if (!opened.load()) {
            auto made = platform::WakeFd::create();
            if (!made) {
                callback = nullptr;
                throw std::system_error(made.error().code, std::generic_category(), "repaint eventfd");
            }
            wake = std::move(*made);
            opened.store(true, std::memory_order_release);
        }
        stop.store(false);
        try {
            thread = std::thread([this] { run(); });
        } catch (...) {
            callback = nullptr;
            throw;
        }
        // Requests made while no callback was set are delivered now.
        wake.notify();
    }

    void stop_thread() {
        if (!thread.joinable()) return;
        stop.store(true);
        wake.notify();
        thread.join();
    }

    void run() {
        const int fds[2] = {wake.fd(), source.take ? source.fd : -1};
        // A source without a descriptor of its own is asked every 50 ms.
        const int timeout = source.take && source.fd < 0 ? 50 : -1;
        for (;;) {
            bool readable[2] = {};
            if (!platform::wait_readable(fds, readable, timeout)) return;
            if (readable[0]) wake.drain();
            if (stop.load()) return;
            if (source.take && (readable[1] || source.fd < 0) && source.take()) lower_to(delay, 0.0);
            const double seconds = delay.exchange(NO_REPAINT, std::memory_order_acq_rel);
            if (seconds != NO_REPAINT) callback(seconds);
        }
    }
};

Context::Impl::Impl() : wake(std::make_unique<RepaintWake>()), pass_serial(fresh_pass_serial()) {}
Context::Impl::~Impl() = default;

Context::Context() : impl_(std::make_shared<Impl>()) {
    // Without faces until fonts are set, but the atlas (and its white texel) exists.
    auto fonts = Fonts::create({}, 1.0f);
    assert(fonts && "FreeType could not be started");
    if (fonts) impl_->state.fonts.emplace(std::move(*fonts));
}

std::expected<void, FontError> Context::set_fonts(FontDefinitions definitions) const {
    // Faces load outside the lock; the scale is set when they go in.
    auto fonts = Fonts::create(std::move(definitions), 1.0f);
    if (!fonts) return std::unexpected(fonts.error());
    write([&](ContextState& s) {
        fonts->set_pixels_per_point(s.input.pixels_per_point);
        s.fonts.emplace(std::move(*fonts));
        s.galley_cache.clear();
    });
    return {};
}

std::shared_ptr<const Galley> Context::layout_text(std::string_view text, const FontId& font, Color32 color,
                                                   float wrap_width) const {
    return write([&](ContextState& s) { return s.galley_cache.layout(*s.fonts, text, font, color, wrap_width); });
}

void Context::request_discard(std::string reason) const {
    write([&](ContextState& s) { s.discard_reasons_this_pass.push_back(std::move(reason)); });
}

bool Context::will_discard() const {
    return read([](const ContextState& s) {
        return !s.discard_reasons_this_pass.empty() && s.current_pass_index + 1 < s.max_passes;
    });
}

std::uint64_t Context::cumulative_pass_nr() const {
    return read([](const ContextState& s) { return s.cumulative_pass_nr; });
}

std::uint64_t Context::frame_nr() const {
    return read([](const ContextState& s) { return s.frame_nr; });
}

int Context::current_pass_index() const {
    return read([](const ContextState& s) { return s.current_pass_index; });
}

void Context::set_max_passes(int passes) const {
    write([&](ContextState& s) { s.max_passes = passes < 2 ? 2 : passes; });
}

void Context::request_repaint_after(double seconds) const noexcept {
    if (!(seconds >= 0.0)) seconds = 0.0;  // negative or NaN: as soon as possible
    lower_to(impl_->repaint_delay, seconds);
    // The frame's own requests would only wake the wake thread (and through
    // it the frame loop) while the loop is busy with this very frame, many
    // times a frame: the frame's output carries them. Only this thread
    // ever stores its own id, so a relaxed load cannot mistake another's.
    if (impl_->frame_thread.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
    impl_->wake->request(seconds);
}

void Context::set_request_repaint_callback(RepaintCallback callback) const { impl_->wake->set(std::move(callback)); }

void Context::set_repaint_source(RepaintSource source) const { impl_->wake->set_source(std::move(source)); }

void Context::begin_frame(RawInput&& raw) {
    // Requests made before this frame are answered by running it.
    impl_->repaint_delay.store(std::numeric_limits<double>::infinity(), std::memory_order_relaxed);
    impl_->frame_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    impl_->pass_serial.store(fresh_pass_serial(), std::memory_order_relaxed);
    write([&](ContextState& s) {
        s.input.begin_frame(std::move(raw));
        if (s.fonts && s.fonts->pixels_per_point() != s.input.pixels_per_point) {
            s.fonts->set_pixels_per_point(s.input.pixels_per_point);
            s.galley_cache.clear();  // laid out for the old scale
        }
        s.current_pass_index = 0;
        s.frame_discard_reasons.clear();
        s.discard_reasons_this_pass.clear();
        s.platform_output = {};
        s.graphics.clear();
        s.discard_unanswered = false;
        ++s.frame_nr;
        ++s.cumulative_pass_nr;
        this_thread_pass_texts().begin_pass();
        detail::rewind_mesh_buffers();
        begin_pass_interaction(s);
    });
}

bool Context::end_pass() {
    const bool again = write([](ContextState& s) {
        end_pass_interaction(s);
        if (s.discard_reasons_this_pass.empty()) return false;
        for (auto& r : s.discard_reasons_this_pass) s.frame_discard_reasons.push_back(std::move(r));
        s.discard_reasons_this_pass.clear();
        if (s.current_pass_index + 1 >= s.max_passes) {
            s.discard_unanswered = true;
            return false;
        }
        ++s.current_pass_index;
        ++s.cumulative_pass_nr;
        s.input.begin_repeat_pass();
        // The redone pass draws afresh, but what the discarded one asked of
        // the window and the desktop still stands: its input is not seen
        // again, so a copy or a link clicked there would be lost.
        PlatformOutput kept;
        kept.viewport_commands = std::move(s.platform_output.viewport_commands);
        kept.copied_text = std::move(s.platform_output.copied_text);
        kept.open_url = std::move(s.platform_output.open_url);
        s.platform_output = std::move(kept);
        s.graphics.clear();
        this_thread_pass_texts().begin_pass();
        detail::rewind_mesh_buffers();
        begin_pass_interaction(s);
        return true;
    });
    if (again) impl_->pass_serial.store(fresh_pass_serial(), std::memory_order_relaxed);
    return again;
}

FullOutput Context::end_frame() {
    FullOutput out;
    GraphicsState graphics;
    TessellationOptions options;
    std::array<std::size_t, 2> font_texture_size{1, 1};
    TessellationCache cache;
    const bool discard_unanswered = write([&](ContextState& s) {
        sort_layers_for_paint(s);
        out.primitives = std::move(s.recycled_primitives);
        s.recycled_primitives.clear();
        graphics = std::move(s.graphics);
        cache = std::move(s.tessellation_cache);
        options = s.tessellation;
        s.galley_cache.end_frame();
        if (s.fonts) {
            font_texture_size = s.fonts->atlas().size();
            if (auto delta = s.fonts->atlas().take_delta()) {
                out.textures_delta.set.emplace_back(TextureId::managed(0), std::move(*delta));
            }
        }
        out.platform_output = std::move(s.platform_output);
        s.platform_output = {};
        out.pixels_per_point = s.input.pixels_per_point;
        out.discard_reasons = s.frame_discard_reasons;
        return s.discard_unanswered;
    });
    // The last allowed pass still asked for a redo: show it, then run another frame.
    if (discard_unanswered) request_repaint();
    // Outside the lock: tessellation touches only the taken shapes.
    tessellate_layers(out.pixels_per_point, options, graphics, font_texture_size, out.primitives, &cache);
    // The shapes' storage and the triangles go back for the next frame (which empties the shapes first).
    write([&](ContextState& s) {
        s.graphics = std::move(graphics);
        s.tessellation_cache = std::move(cache);
    });
    // From here on this thread's requests are for the next frame.
    impl_->frame_thread.store(std::thread::id{}, std::memory_order_relaxed);
    impl_->pass_serial.store(fresh_pass_serial(), std::memory_order_relaxed);
    out.repaint_delay = impl_->repaint_delay.exchange(std::numeric_limits<double>::infinity());
    return out;
}

void Context::recycle_primitives(std::vector<ClippedPrimitive> primitives) const {
    write([&](ContextState& s) { s.recycled_primitives = std::move(primitives); });
}

}  // namespace toolkit
