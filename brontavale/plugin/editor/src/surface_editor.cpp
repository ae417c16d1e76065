#include "brontavale/plugin/editor_state.hpp"
#include "brontavale/plugin/embedded_editor.hpp"
#include "toolkit/text.hpp"
#include "platform/thread.hpp"
#include "brontavale/plugin/x11_clipboard.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace brontavale::plugin {
namespace {

constexpr auto FRAME_PERIOD = std::chrono::milliseconds(16);
constexpr auto IDLE_WAIT = std::chrono::milliseconds(25);

constexpr toolkit::Key SURFACE_KEYS[] = {
    toolkit::Key::ArrowDown, toolkit::Key::ArrowLeft, toolkit::Key::ArrowRight, toolkit::Key::ArrowUp,
    toolkit::Key::Escape,    toolkit::Key::Tab,       toolkit::Key::Backspace,  toolkit::Key::Enter,
    toolkit::Key::Space,     toolkit::Key::Insert,    toolkit::Key::Delete,     toolkit::Key::Home,
    toolkit::Key::End,       toolkit::Key::PageUp,    toolkit::Key::PageDown,   toolkit::Key::Minus,
    toolkit::Key::Equals,    toolkit::Key::Period,    toolkit::Key::Comma,      toolkit::Key::Num0,
    toolkit::Key::Num1,      toolkit::Key::Num2,      toolkit::Key::Num3,       toolkit::Key::Num4,
    toolkit::Key::Num5,      toolkit::Key::Num6,      toolkit::Key::Num7,       toolkit::Key::Num8,
    toolkit::Key::Num9,      toolkit::Key::A,         toolkit::Key::C,          toolkit::Key::V,
    toolkit::Key::X,         toolkit::Key::Y,         toolkit::Key::Z,
};
static_assert(std::size(SURFACE_KEYS) == 35);

// What the UI thread hands the editor thread. Size, scale and focus are
// latest-value slots: a burst of resizes ends at the host's last size.
struct SurfaceMailbox {
    std::mutex mutex;
    std::optional<EditorMessage> resize;
    std::optional<EditorMessage> scale;
    std::optional<EditorMessage> focus;
    std::atomic<bool> stop{false};

    void post(const EditorMessage& m) {
        std::lock_guard lock(mutex);
        switch (m.kind) {
            case EditorMessageKind::Resize: resize = m; break;
            case EditorMessageKind::Scale: scale = m; break;
            case EditorMessageKind::Focus: focus = m; break;
            case EditorMessageKind::Stop: stop.store(true); break;
        }
    }
    std::vector<EditorMessage> take() {
        std::lock_guard lock(mutex);
        std::vector<EditorMessage> out;
        for (auto* slot : {&scale, &resize, &focus}) {
            if (*slot) out.push_back(**slot);
            slot->reset();
        }
        return out;
    }
};

void surface_editor_loop(const FrameSurfaceDescriptor d, std::unique_ptr<EditorCore> core, SurfaceMailbox& mailbox) {
    std::optional<std::uint32_t> last_cursor;
    SurfaceHostFacts facts;
    // The host gives no clipboard: the display's, on a connection of this
    // thread's own; none without a display.
    std::unique_ptr<ClipboardWindow> clipboard = ClipboardWindow::open();
    std::vector<SurfaceInputRecord> records(SURFACE_INPUT_CAPACITY);
    while (!mailbox.stop.load()) {
        const auto t0 = EditorClock::now();
        for (const EditorMessage& m : mailbox.take()) apply_editor_message(*core, m);
        if (mailbox.stop.load()) break;

        const std::uint32_t answered = d.read_input(d.context, records.data(), SURFACE_INPUT_CAPACITY);
        const std::span<const SurfaceInputRecord> got(records.data(), std::min(answered, SURFACE_INPUT_CAPACITY));
        toolkit::RawInput input;
        input.events = translate_surface_input(got, facts);
        input.modifiers = facts.modifiers;
        if (clipboard) {
            clipboard->pump();
            // A paste's text joins the first frame after it came.
            if (auto pasted = clipboard->take(); pasted && *pasted) input.events.push_back(toolkit::event::Paste{**pasted});
            if (std::exchange(facts.paste_wanted, false)) clipboard->request();
        }
        bool facts_changed = false;
        if (facts.dark) {
            write_host_dark(core->ctx, *facts.dark);
            facts_changed = true;
        }
        if (facts.language) {
            write_host_language(core->ctx, *facts.language);
            facts_changed = true;
        }
        facts.dark.reset();
        facts.language.reset();

        const EditorFrame frame = run_editor_tick(*core, std::move(input), facts_changed);
        if (clipboard && !frame.copied_text.empty()) clipboard->copy(frame.copied_text);
        if (frame.drawn) {
            d.present(d.context, core->pixels.data(), core->width, core->height);
            const std::uint32_t code = surface_cursor_code(frame.cursor);
            if (code != last_cursor) {
                d.set_cursor(d.context, code);
                last_cursor = code;
            }
        }
        if (mailbox.stop.load()) break;

        const auto now = EditorClock::now();
        EditorClock::duration wait{};
        if (frame.drawn) {
            wait = std::max(EditorClock::duration::zero(), FRAME_PERIOD - (now - t0));
            if (core->repaint_deadline && *core->repaint_deadline - now > wait) wait = *core->repaint_deadline - now;
        } else {
            wait = core->repaint_deadline ? std::max(EditorClock::duration::zero(), *core->repaint_deadline - now)
                                          : EditorClock::duration(IDLE_WAIT);
        }
        if (core->sizeless) wait = IDLE_WAIT;  // nothing to draw until the host shows it again
        wait = std::min<EditorClock::duration>(wait, IDLE_WAIT);
        if (wait <= EditorClock::duration::zero()) continue;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
        (void)d.wait(d.context, std::uint32_t(std::clamp<std::int64_t>(ms, 1, 100)));
    }
    // On this thread: the host never sees a gesture left open.
    core->app->end_open_gesture();
}

class SurfaceEditor final : public OpenEditor {
public:
    SurfaceEditor(std::shared_ptr<SurfaceMailbox> mailbox, std::thread thread)
        : mailbox_(std::move(mailbox)), thread_(std::move(thread)) {}
    ~SurfaceEditor() override { close_editor(); }

    void send_editor_message(const EditorMessage& message) override { mailbox_->post(message); }
    void close_editor() override {
        mailbox_->stop.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::shared_ptr<SurfaceMailbox> mailbox_;
    std::thread thread_;
};

}  // namespace

std::vector<toolkit::Event> translate_surface_input(std::span<const SurfaceInputRecord> records,
                                                    SurfaceHostFacts& facts) {
    std::vector<toolkit::Event> events;
    for (const SurfaceInputRecord& r : records) {
        // A NaN position or scroll would stay in the toolkit's state.
        if (!std::isfinite(r.first) || !std::isfinite(r.second)) continue;
        toolkit::Modifiers& m = facts.modifiers;
        m.shift = (r.modifiers & 1u) != 0;
        m.ctrl = (r.modifiers & 2u) != 0;
        m.alt = (r.modifiers & 4u) != 0;
        m.command = (r.modifiers & 8u) != 0;
        m.mac_cmd = false;
        const toolkit::Pos2 pos{r.first, r.second};
        switch (r.kind) {
            case 1: events.push_back(toolkit::event::PointerMoved{pos}); break;
            case 2:
            case 3:
                if (r.argument > 2) break;
                events.push_back(toolkit::event::PointerButtonEvent{pos, toolkit::PointerButton(r.argument), r.kind == 2, m});
                break;
            case 4: events.push_back(toolkit::event::PointerGone{}); break;
            case 5: {
                const auto clamp_lines = [](float v) { return std::clamp(v, -SURFACE_WHEEL_LIMIT, SURFACE_WHEEL_LIMIT); };
                events.push_back(toolkit::event::MouseWheel{{clamp_lines(r.first), clamp_lines(r.second)},
                                                           toolkit::MouseWheelUnit::Line, m});
                break;
            }
            case 6:
            case 7: {
                if (r.code < 1 || r.code > std::size(SURFACE_KEYS)) break;
                const toolkit::Key key = SURFACE_KEYS[r.code - 1];
                // The clipboard's shortcuts come as their own events too.
                if (r.kind == 6 && (m.ctrl || m.command) && !m.shift && !m.alt) {
                    if (key == toolkit::Key::C) events.push_back(toolkit::event::Copy{});
                    if (key == toolkit::Key::X) events.push_back(toolkit::event::Cut{});
                    if (key == toolkit::Key::V) facts.paste_wanted = true;
                }
                events.push_back(toolkit::event::KeyEvent{key, r.kind == 6, false, m});
                break;
            }
            case 8: {
                const char32_t c = r.code;
                if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) break;
                std::string text;
                toolkit::append_utf8(text, c);
                events.push_back(toolkit::event::Text{std::move(text)});
                break;
            }
            case 10: facts.dark = r.argument != 0 || r.first > 0.5f; break;
            case 12: facts.language = r.argument >= 1 && r.argument <= 9 ? r.argument : 0; break;
            default: break;
        }
    }
    return events;
}

std::uint32_t surface_cursor_code(toolkit::CursorIcon icon) {
    using C = toolkit::CursorIcon;
    switch (icon) {
        case C::PointingHand: return 1;
        case C::Text: return 2;
        case C::ResizeVertical:
        case C::ResizeNorth:
        case C::ResizeSouth: return 3;
        case C::ResizeHorizontal:
        case C::ResizeEast:
        case C::ResizeWest: return 4;
        case C::Grab: return 5;
        case C::Grabbing: return 6;
        default: return 0;
    }
}

std::unique_ptr<OpenEditor> open_surface_editor(std::shared_ptr<EditQueue> bridge,
                                                const FrameSurfaceDescriptor& descriptor, EditorSize size,
                                                float scale) {
    const EditorFactory factory = editor_factory();
    if (!factory || !bridge) return nullptr;
    // Made here, before the thread starts, so that an editor that cannot
    // draw is refused at attach instead of staying blank.
    auto core = new_editor_core(factory(bridge), size.width, size.height, scale, false);
    if (!core) return nullptr;
    auto mailbox = std::make_shared<SurfaceMailbox>();
    const std::string name = "bv-editor-" + std::to_string(bridge->attach_count());
    std::thread thread;
    try {
        thread = std::thread([d = descriptor, core = std::move(core), mailbox, name]() mutable {
            platform::set_current_thread_name(name);
            surface_editor_loop(d, std::move(core), *mailbox);
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::make_unique<SurfaceEditor>(std::move(mailbox), std::move(thread));
}

}  // namespace brontavale::plugin
