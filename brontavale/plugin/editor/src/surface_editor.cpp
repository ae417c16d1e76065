/*
 * Runs an editor on a thread of its own and shows it through callbacks the host supplies.
 * open_surface_editor builds the core and starts the thread; surface_editor_loop then repeats one
 * round: take messages, read and translate input, run a tick, present the pixels if it drew, wait.
 * SurfaceEditor is the caller's handle and reaches the loop through SurfaceMailbox. Closing sets
 * the stop flag and joins the thread, so the descriptor's context and callbacks must stay usable
 * until close_editor returns.
 */
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/editor/embedded_editor.hpp"
#include "toolkit/text.hpp"
#include "platform/thread.hpp"
#include "brontavale/plugin/window/x11_clipboard.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

namespace brontavale::plugin {
namespace {

// Least time from the start of a drawn round to the next: a round that took 5 ms waits 11 ms more.
constexpr auto FRAME_PERIOD = std::chrono::milliseconds(16);
// Also the cap on every wait. Posting to the mailbox wakes nobody, so a longer wait would leave
// messages and stop unread for longer.
constexpr auto IDLE_WAIT = std::chrono::milliseconds(25);

// The order is the key code the host sends, counted from 1: code 1 is ArrowDown, code 35 is Z.
// Moving or inserting an entry changes the meaning of every code after it.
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
// Catches an added or lost entry, but not two that changed places.
static_assert(std::size(SURFACE_KEYS) == 35);

// What the UI thread hands the editor thread. Size, scale and focus are
// latest-value slots: a burst of resizes ends at the host's last size.
struct SurfaceMailbox {
    // Guards the three slots. The loop reads stop without it, which is why stop is atomic.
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
    // Empties the slots in a fixed order, scale before resize before focus, whatever order they
    // were posted in. Three resizes and then a scale come out as the scale and the last resize.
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

// Borrows the mailbox; the thread's lambda holds the shared pointer that keeps it alive during the
// call.
void surface_editor_loop(const FrameSurfaceDescriptor d, std::unique_ptr<EditorCore> core, SurfaceMailbox& mailbox) {
    // Empty at first, so the first drawn frame sends its cursor even if it is the default one.
    std::optional<SurfaceCursor> last_cursor;
    // Lives across rounds, so a round without records still passes on the modifiers last reported.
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
        // The host's count is cut to the capacity, so the span cannot run past the buffer.
        const std::span<const SurfaceInputRecord> got(records.data(), std::min(answered, SURFACE_INPUT_CAPACITY));
        toolkit::RawInput input;
        input.events = translate_surface_input(got, facts);
        // Must follow the translation, which updates facts.modifiers from the records just read.
        input.modifiers = facts.modifiers;
        if (clipboard) {
            clipboard->pump();
            // A paste's text joins the first frame after it came.
            if (auto pasted = clipboard->take(); pasted && *pasted) input.events.push_back(toolkit::event::Paste{**pasted});
            // Asked after take, so the answer is picked up in a later round. The exchange clears
            // the wish, so one shortcut does not ask again every round.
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
        // Left set, a single report would be written again and count as a change in every round.
        facts.dark.reset();
        facts.language.reset();

        const EditorFrame frame = run_editor_tick(*core, std::move(input), facts_changed);
        if (clipboard && !frame.copied_text.empty()) clipboard->copy(frame.copied_text);
        if (frame.drawn) {
            d.present(d.context, core->pixels.data(), core->width, core->height);
            const SurfaceCursor code = surface_cursor_code(frame.cursor);
            if (code != last_cursor) {
                d.set_cursor(d.context, std::to_underlying(code));
                last_cursor = code;
            }
        }
        // A stop that came during the tick ends the loop here instead of after another wait.
        if (mailbox.stop.load()) break;

        const auto now = EditorClock::now();
        EditorClock::duration wait{};
        if (frame.drawn) {
            wait = std::max(EditorClock::duration::zero(), FRAME_PERIOD - (now - t0));
            // A deadline can only lengthen the wait here: with 11 ms left of the frame, one 3 ms
            // away still waits 11 and one 20 ms away waits 20.
            if (core->repaint_deadline && *core->repaint_deadline - now > wait) wait = *core->repaint_deadline - now;
        } else {
            // Nothing was drawn, so there is no frame to pace: a deadline 10 ms away waits 10, a
            // passed one waits 0, and none waits IDLE_WAIT.
            wait = core->repaint_deadline ? std::max(EditorClock::duration::zero(), *core->repaint_deadline - now)
                                          : EditorClock::duration(IDLE_WAIT);
        }
        if (core->sizeless) wait = IDLE_WAIT;  // nothing to draw until the host shows it again
        wait = std::min<EditorClock::duration>(wait, IDLE_WAIT);
        if (wait <= EditorClock::duration::zero()) continue;
        // The cast drops fractions, so 0.4 ms becomes 0 and the clamp raises it to 1.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
        (void)d.wait(d.context, std::uint32_t(std::clamp<std::int64_t>(ms, 1, 100)));
    }
    // On this thread: the host never sees a gesture left open.
    core->app->end_open_gesture();
}

class SurfaceEditor final : public OpenEditor {
public:
    SurfaceEditor(std::shared_ptr<SurfaceMailbox> mailbox, platform::NamedThread thread)
        : mailbox_(std::move(mailbox)), thread_(std::move(thread)) {}
    // Closing here keeps the thread from outliving its handle.
    ~SurfaceEditor() override { close_editor(); }

    void send_editor_message(const EditorMessage& message) override { mailbox_->post(message); }
    // Blocks until the loop has finished its round and ended any open gesture. Called on the
    // editor thread, it would wait for itself.
    void close_editor() override {
        mailbox_->stop.store(true);
        thread_.join();
    }

private:
    std::shared_ptr<SurfaceMailbox> mailbox_;
    platform::NamedThread thread_;
};

}  // namespace

// Turns records into toolkit events in their order. One record may give no event, one, or two, as
// Ctrl+C gives Copy and then the key. Modifiers, dark mode, language and the paste wish go to
// facts instead, where the last record of a batch wins.
std::vector<toolkit::Event> translate_surface_input(std::span<const SurfaceInputRecord> records,
                                                    SurfaceHostFacts& facts) {
    using K = SurfaceInputKind;
    std::vector<toolkit::Event> events;
    for (const SurfaceInputRecord& r : records) {
        // A NaN position or scroll would stay in the toolkit's state.
        if (!std::isfinite(r.first) || !std::isfinite(r.second)) continue;
        const auto has = [&](SurfaceModifier bit) { return (r.modifiers & std::to_underlying(bit)) != 0; };
        // Every finite record renews the modifiers, even one whose kind or code is dropped below.
        toolkit::Modifiers& m = facts.modifiers;
        m.shift = has(SurfaceModifier::Shift);
        m.ctrl = has(SurfaceModifier::Control);
        m.alt = has(SurfaceModifier::Alt);
        m.command = has(SurfaceModifier::Command);
        m.mac_cmd = false;
        const toolkit::Pos2 pos{r.first, r.second};
        // A kind outside the enumeration matches no case and is dropped.
        const auto kind = static_cast<K>(r.kind);
        switch (kind) {
            case K::PointerMoved: events.push_back(toolkit::event::PointerMoved{pos}); break;
            case K::ButtonPressed:
            case K::ButtonReleased:
                // Checked before the cast, so only 0 to 2 become a PointerButton.
                if (r.argument > 2) break;
                events.push_back(toolkit::event::PointerButtonEvent{pos, toolkit::PointerButton(r.argument),
                                                                    kind == K::ButtonPressed, m});
                break;
            case K::PointerGone: events.push_back(toolkit::event::PointerGone{}); break;
            case K::Wheel: {
                const auto clamp_lines = [](float v) { return std::clamp(v, -SURFACE_WHEEL_LIMIT, SURFACE_WHEEL_LIMIT); };
                events.push_back(toolkit::event::MouseWheel{{clamp_lines(r.first), clamp_lines(r.second)},
                                                           toolkit::MouseWheelUnit::Line, m});
                break;
            }
            case K::KeyPressed:
            case K::KeyReleased: {
                // Code 0 would index before the table and 36 past its end; both are dropped.
                if (r.code < 1 || r.code > std::size(SURFACE_KEYS)) break;
                const toolkit::Key key = SURFACE_KEYS[r.code - 1];
                const bool pressed = kind == K::KeyPressed;
                // The clipboard's shortcuts come as their own events too.
                if (pressed && (m.ctrl || m.command) && !m.shift && !m.alt) {
                    if (key == toolkit::Key::C) events.push_back(toolkit::event::Copy{});
                    if (key == toolkit::Key::X) events.push_back(toolkit::event::Cut{});
                    // No event yet: the loop asks the clipboard, and the text follows as a Paste
                    // event once it arrives.
                    if (key == toolkit::Key::V) facts.paste_wanted = true;
                }
                events.push_back(toolkit::event::KeyEvent{key, pressed, false, m});
                break;
            }
            case K::Text: {
                const char32_t c = r.code;
                // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8
                // form.
                if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) break;
                std::string text;
                toolkit::append_utf8(text, c);
                events.push_back(toolkit::event::Text{std::move(text)});
                break;
            }
            // Either field can say dark: argument 0 with first at 1.0 is dark, both at 0 is light.
            case K::HostDark: facts.dark = r.argument != 0 || r.first > 0.5f; break;
            // Codes outside 1 to 9 become 0 and are still reported, so 12 replaces an earlier
            // language with 0.
            case K::HostLanguage: facts.language = r.argument >= 1 && r.argument <= 9 ? r.argument : 0; break;
        }
    }
    return events;
}

// Both directions of a vertical or horizontal resize share one shape. The switch has no default
// label, so a compiler can warn when a new icon is not listed.
SurfaceCursor surface_cursor_code(toolkit::CursorIcon icon) {
    using C = toolkit::CursorIcon;
    switch (icon) {
        case C::PointingHand: return SurfaceCursor::PointingHand;
        case C::Text: return SurfaceCursor::Text;
        case C::ResizeVertical:
        case C::ResizeNorth:
        case C::ResizeSouth: return SurfaceCursor::ResizeVertical;
        case C::ResizeHorizontal:
        case C::ResizeEast:
        case C::ResizeWest: return SurfaceCursor::ResizeHorizontal;
        case C::Grab: return SurfaceCursor::Grab;
        case C::Grabbing: return SurfaceCursor::Grabbing;
        // A surface has no shape for these.
        case C::Default:
        case C::None:
        case C::Crosshair:
        case C::Move:
        case C::NotAllowed:
        case C::Wait:
        case C::ResizeNeSw:
        case C::ResizeNwSe:
        case C::ResizeSouthEast:
        case C::ResizeSouthWest:
        case C::ResizeNorthWest:
        case C::ResizeNorthEast:
        case C::ResizeColumn:
        case C::ResizeRow: return SurfaceCursor::Default;
    }
    // Reached only by a value outside the enumeration.
    return SurfaceCursor::Default;
}

// Returns null if there is no factory or bridge, the core cannot be made, or the thread does not
// start. The descriptor is copied into the thread, so the caller's own need not outlive this call.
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
    // Shared only because the thread's body must be copyable; the core
    // still ends with the loop, on the editor thread.
    auto owned = std::make_shared<std::unique_ptr<EditorCore>>(std::move(core));
    auto thread = platform::NamedThread::spawn("bv-editor-" + std::to_string(bridge->attach_count()),
                                               [d = descriptor, owned, mailbox] {
                                                   // Moves the core out of the shared holder, so it
                                                   // belongs to the loop from here on.
                                                   surface_editor_loop(d, std::move(*owned), *mailbox);
                                               });
    // The loop never ran, so the core is still in owned and ends here, on the calling thread.
    if (!thread) return nullptr;
    return std::make_unique<SurfaceEditor>(std::move(mailbox), std::move(*thread));
}

}  // namespace brontavale::plugin
