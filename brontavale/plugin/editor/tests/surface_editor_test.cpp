// The frame-surface editor through the plug view: a host's surface of four
// callbacks, the editor thread behind it, and what the host sees.
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/editor/embedded_editor.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "brontavale/plugin/view.hpp"
#include "edit_recorder.hpp"
#include "silent_engine.hpp"
#include "test_support/no_hang.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace surface_editor_test {

namespace {

using namespace brontavale;
using namespace brontavale::plugin;
namespace vst = brontavale::vst;
namespace fs = std::filesystem;

// The first frame of an editor opens a host gesture on the master level
// when this is set, so that closing has one to end.
std::atomic<bool> open_gesture{false};

// Draws the real views and adds to their actions, so the gesture travels the same way as one begun
// by a user's hand.
ActionList views_with_gesture(const toolkit::Context& ctx, const ShellView& view, ViewState& state) {
    ActionList actions = draw_editor_views(ctx, view, state);
    // The exchange reads and clears the flag in one step, so one request opens one gesture however
    // many frames follow.
    if (open_gesture.exchange(false)) push_action(actions, UiAction::begin_gesture(GestureTarget::master_level()));
    return actions;
}

// The path is worked out once and stays the same for the process; creating a folder that already
// exists does no harm, so each call may repeat it.
fs::path test_data() {
    static const fs::path dir = fs::path(::testing::TempDir()) / ("surface-editor-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Has the shape install_editor_factory takes, and is also called directly by the path tests to
// make cores without a plug view.
std::unique_ptr<EditorApp> test_editor(std::shared_ptr<EditQueue> bridge) {
    return std::make_unique<EditorState>(std::move(bridge), BankEnvironment{test_data()}, views_with_gesture);
}

// Both hooks are set while the file's statics are initialised. The second is tried only if the
// first succeeded, and the fixture checks the combined result.
const bool installed = install_editor_factory(test_editor) &&
                       install_editor_paths(EditorPaths{open_child_editor, open_surface_editor});

using Recorder = test::EditRecorder;

// The host's side of the surface: what it was shown, and a wait it can hold.
struct SurfaceHost {
    // Guards all the fields below: the callbacks run on the editor's thread while the test reads
    // and sets the same fields from its own.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> presents;
    // Stays false once a sampled pixel was not opaque, so a later good frame cannot hide an
    // earlier bad one.
    bool opaque = true;
    std::vector<std::uint32_t> cursors;
    std::vector<std::uint32_t> waits;
    std::vector<SurfaceInputRecord> input;
    // Goes up in each of the four callbacks, so an unchanged count means that the host was not
    // called at all.
    int callbacks = 0;
    // Set by a test to make the next wait block until release_wait, whatever time the editor asked
    // for.
    bool hold_wait = false;
    bool waiting = false;
    bool held = false;  // inside a wait that hold_wait holds

    // The context pointer in the descriptor is the host object itself; each callback gets back to
    // it here.
    static SurfaceHost& of(void* c) { return *static_cast<SurfaceHost*>(c); }
    static void present(void* c, const std::uint32_t* px, std::uint32_t w, std::uint32_t h) {
        SurfaceHost& s = of(c);
        std::lock_guard lock(s.mutex);
        ++s.callbacks;
        // Looks at every 97th pixel to stay cheap. At a width of 1180 the step leaves 16 over per
        // row, so the samples drift across the columns; a frame of 1180 by 760 gives 9246 of them.
        for (std::size_t i = 0; i < std::size_t(w) * h; i += 97) s.opaque = s.opaque && (px[i] >> 24) == 0xFF;
        s.presents.emplace_back(w, h);
        s.changed.notify_all();
    }
    static std::uint32_t read_input(void* c, void* records, std::uint32_t capacity) {
        SurfaceHost& s = of(c);
        std::lock_guard lock(s.mutex);
        ++s.callbacks;
        // Hands over no more than the caller has room for. What does not fit stays at the front of
        // the queue for the next call.
        const std::uint32_t n = std::min<std::uint32_t>(capacity, std::uint32_t(s.input.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0) std::memcpy(records, s.input.data(), n * sizeof(SurfaceInputRecord));
        s.input.erase(s.input.begin(), s.input.begin() + n);
        return n;
    }
    // Normally sleeps up to the time asked for, and any notification ends it early. While
    // hold_wait is set the time is ignored and the editor's thread stays here until the test lets
    // go.
    static std::uint8_t wait(void* c, std::uint32_t ms) {
        SurfaceHost& s = of(c);
        std::unique_lock lock(s.mutex);
        ++s.callbacks;
        s.waits.push_back(ms);
        s.waiting = true;
        s.changed.notify_all();
        if (s.hold_wait) {
            // Set under the lock, which is given up only inside the wait below. A test that sees
            // held therefore knows that the editor's thread is parked and cannot take in anything
            // new.
            s.held = true;
            s.changed.notify_all();
            s.changed.wait(lock, [&] { return !s.hold_wait; });
            s.held = false;
        } else {
            s.changed.wait_for(lock, std::chrono::milliseconds(ms));
        }
        s.waiting = false;
        return 0;
    }
    static void set_cursor(void* c, std::uint32_t code) {
        SurfaceHost& s = of(c);
        std::lock_guard lock(s.mutex);
        ++s.callbacks;
        s.cursors.push_back(code);
    }

    // The 48 is the descriptor's size in bytes: 8 for the version and size, then five pointers of
    // 8 each for the context and the four callbacks.
    FrameSurfaceDescriptor descriptor() {
        return {1, 48, this, present, read_input, wait, set_cursor};
    }
    template <class Pred>
    bool wait_for(Pred pred) {
        // The condition is checked with the lock held, so it can read the fields directly but must
        // not lock the mutex itself. A false result means that the time limit ran out.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test_support::no_hang_limit(), [&] { return pred(); });
    }
    // Does nothing harmful when no wait is held, so the fixture can call it at the end of every
    // test.
    void release_wait() {
        std::lock_guard lock(mutex);
        hold_wait = false;
        changed.notify_all();
    }
};

struct SurfaceFixture : ::testing::Test {
    std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>(48000);
    std::shared_ptr<HandlerSlot> slot = std::make_shared<HandlerSlot>();
    Recorder handler;
    EditorView* view = nullptr;
    SurfaceHost host;
    // Declared after the host because it takes the host's address; tests may alter this copy
    // before they attach.
    FrameSurfaceDescriptor d = host.descriptor();

    SurfaceFixture() {
        EXPECT_TRUE(installed);
        slot->replace(&handler);
        view = EditorView::create(store, slot);
    }
    ~SurfaceFixture() override {
        // Must come before removed, which does not return while the editor's thread sits in a held
        // wait. A test that stopped halfway through would otherwise hang here.
        host.release_wait();
        // Runs for each test, including those that never attached and the one that has already
        // called it.
        view->removed();
        // Gives back the reference that came with create.
        view->release();
        // The recorder is a member of the fixture and is destroyed after this body, so the shared
        // slot must stop pointing at it.
        slot->replace(nullptr);
    }
    // The parent pointer carries the address of the descriptor here; the type name tells the view
    // to read it that way.
    vst::tresult attach() { return view->attached(&d, "VarnokFrameSurface"); }
    std::pair<std::uint32_t, std::uint32_t> last_present() {
        std::lock_guard lock(host.mutex);
        return host.presents.empty() ? std::pair{0u, 0u} : host.presents.back();
    }
};

using SurfaceEditor = SurfaceFixture;

TEST_F(SurfaceEditor, UnusableDescriptorsStartNoThread) {
    // One fault at a time: a version other than 1, a size 8 bytes short of the 48 needed, and a
    // missing callback in an otherwise good descriptor.
    const struct {
        std::uint32_t version, size;
        bool null_wait;
    } cases[] = {{2, 48, false}, {1, 40, false}, {1, 48, true}};
    for (const auto& c : cases) {
        d = host.descriptor();
        d.version = c.version;
        d.size = c.size;
        if (c.null_wait) d.wait = nullptr;
        EXPECT_EQ(attach(), vst::kInvalidArgument) << c.version << " " << c.size;
    }
    // There is no event to wait for when nothing should happen, so a thread started by mistake is
    // given time to make its first call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(host.callbacks, 0);
    // Larger, with no host context: accepted (only the first 48 bytes are read).
    unsigned char larger[64] = {};
    d = host.descriptor();
    d.size = 64;
    d.context = nullptr;
    std::memcpy(larger, &d, sizeof d);
    // Only checked, not attached: the callbacks of this host turn the context into a reference and
    // could not run with a null one.
    EXPECT_TRUE(check_surface_descriptor(larger).has_value());
}

TEST_F(SurfaceEditor, TheFirstFramePresentsTheWholeSizeAndACursor) {
    ASSERT_EQ(attach(), vst::kResultOk);
    // The picture and the cursor arrive in separate callbacks, so seeing one does not mean that
    // the other has come.
    ASSERT_TRUE(host.wait_for([&] { return !host.presents.empty() && !host.cursors.empty(); }));
    std::lock_guard lock(host.mutex);
    // The front entry is the very first picture, so a first frame that covered only part of the
    // view or had another size would fail here.
    EXPECT_EQ(host.presents.front(), (std::pair{1180u, 760u}));
    EXPECT_TRUE(host.opaque);
    EXPECT_EQ(host.cursors.size(), 1u);
}

TEST_F(SurfaceEditor, OfNineQuickResizesTheLastIsApplied) {
    ASSERT_EQ(attach(), vst::kResultOk);
    ASSERT_TRUE(host.wait_for([&] { return !host.presents.empty(); }));
    {
        std::lock_guard lock(host.mutex);
        host.hold_wait = true;
    }
    // Asking for the hold is not enough: the thread may be drawing or in a wait begun earlier.
    // Only once it is held are all nine sizes sure to arrive before it can take one.
    ASSERT_TRUE(host.wait_for([&] { return host.held; }));
    for (int i = 1; i <= 9; ++i) {
        // Runs from 950 by 625 up to 1030 by 665, the size expected once the wait is released.
        vst::ViewRect r{0, 0, 940 + 10 * i, 620 + 5 * i};
        EXPECT_EQ(view->onSize(&r), vst::kResultOk);
    }
    host.release_wait();
    EXPECT_TRUE(host.wait_for([&] { return !host.presents.empty() && host.presents.back() == std::pair{1030u, 665u}; }));

    // After a scale change, a size past the pixel limit is refused and the
    // editor keeps presenting its size.
    EXPECT_EQ(view->setContentScaleFactor(2.0f), vst::kResultOk);
    // The product is 2 to the power of 32, which is 0 in 32-bit arithmetic, so a limit checked on
    // a 32-bit product would let this size through.
    vst::ViewRect huge{0, 0, 65536, 65536};
    EXPECT_EQ(view->onSize(&huge), vst::kResultFalse);
    const std::size_t seen = [&] {
        std::lock_guard lock(host.mutex);
        return host.presents.size();
    }();
    EXPECT_TRUE(host.wait_for([&] { return host.presents.size() > seen; }));  // the scale change draws
    // The presented size did not follow the scale factor, while getSize below reports twice the
    // width: 1030 times 2 is 2060.
    EXPECT_EQ(last_present(), (std::pair{1030u, 665u}));
    vst::ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.right, 2060);
}

TEST_F(SurfaceEditor, RemovedDuringAWaitReturnsAfterTheGestureEnds) {
    // Must be set before attaching, because the first frame to be drawn is the one that picks it
    // up.
    open_gesture = true;
    ASSERT_EQ(attach(), vst::kResultOk);
    ASSERT_TRUE(host.wait_for([&] { return !host.presents.empty(); }));
    {
        std::lock_guard lock(host.mutex);
        host.hold_wait = true;
    }
    ASSERT_TRUE(host.wait_for([&] { return host.held; }));
    std::atomic<bool> returned{false};
    // The call blocks while the wait is held, so it needs a thread of its own; on this one nobody
    // would be left to release the wait.
    std::thread closer([&] {
        view->removed();
        returned = true;
    });
    // Gives the closing thread time to get into removed, so that the check below is not passed
    // merely because the thread had not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);  // still inside the host's wait
    host.release_wait();
    closer.join();
    int callbacks = 0;
    {
        std::lock_guard lock(host.mutex);
        // Taken once removed has returned, as the mark that the last check compares with after a
        // further pause.
        callbacks = host.callbacks;
    }
    std::lock_guard lock(handler.mutex);
    ASSERT_GE(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls.front(), (HostEdit{HostEditKind::Begin, PARAM_MASTER_LEVEL, 0.0}));
    // The end has to be the last thing the handler hears; an edit sent after it would take its
    // place at the back.
    EXPECT_EQ(handler.calls.back(), (HostEdit{HostEditKind::End, PARAM_MASTER_LEVEL, 0.0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard again(host.mutex);
    EXPECT_EQ(host.callbacks, callbacks);  // nothing after removed returned
}

TEST(SurfaceInput, RecordsTheEditorCannotUseAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Coordinates that are not finite, a key and a button out of range, and a kind that is not
    // used. For text, 0xD800 is half of a surrogate pair and 0x110000 lies past the last Unicode
    // code point, 0x10FFFF.
    const SurfaceInputRecord dropped[] = {
        {1, 0, 0, 0, nan, 10.0f},  {2, 0, 0, 0, 5.0f, inf},   {5, 0, 0, 0, 0.0f, nan},
        {6, 0, 0, 36, 0.0f, 0.0f}, {2, 3, 0, 0, 1.0f, 1.0f},  {8, 0, 0, 0xD800, 0.0f, 0.0f},
        {8, 0, 0, 0x110000, 0, 0}, {9, 0, 0, 0, 0.0f, 0.0f},
    };
    SurfaceHostFacts facts;
    EXPECT_TRUE(translate_surface_input(dropped, facts).empty());
    EXPECT_FALSE(facts.dark);

    // Five records give four events: one for the wheel, two for Ctrl+C and one for the text. The
    // last two records give none.
    const SurfaceInputRecord kept[] = {
        {5, 0, 1, 0, 0.0f, 1e9f},  {6, 0, 2, 31, 0, 0}, {8, 0, 0, 0x1F3B8, 0, 0},
        {10, 0, 0, 0, 0.75f, 0},   {12, 12, 0, 0, 0, 0},
    };
    const auto events = translate_surface_input(kept, facts);
    ASSERT_EQ(events.size(), 4u);
    const auto& wheel = std::get<toolkit::event::MouseWheel>(events[0]);
    // A scroll of a thousand million is finite, so it is kept but cut down to the limit.
    EXPECT_EQ(wheel.delta.y, SURFACE_WHEEL_LIMIT);
    EXPECT_TRUE(wheel.modifiers.shift);
    // Ctrl+C: a copy, and the key.
    EXPECT_TRUE(std::holds_alternative<toolkit::event::Copy>(events[1]));
    const auto& key = std::get<toolkit::event::KeyEvent>(events[2]);
    EXPECT_EQ(key.key, toolkit::Key::C);
    EXPECT_TRUE(key.modifiers.ctrl);
    // A code point above 0xFFFF has to arrive as one character, four bytes long in UTF-8, and not
    // as two halves.
    EXPECT_EQ(std::get<toolkit::event::Text>(events[3]).text, "\U0001F3B8");
    EXPECT_EQ(facts.dark, true);
    EXPECT_EQ(facts.language, 0u);

    // Ctrl+X cuts; Ctrl+V asks for the clipboard (its text comes later);
    // with Shift, or released, neither.
    const SurfaceInputRecord shortcuts[] = {
        {6, 0, 2, 33, 0, 0}, {6, 0, 3, 32, 0, 0}, {7, 0, 2, 32, 0, 0},
    };
    const auto more = translate_surface_input(shortcuts, facts);
    // Ctrl+X gives the cut and its key, Ctrl+Shift+V only its key, and the release of V only its
    // key: 2 + 1 + 1.
    ASSERT_EQ(more.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<toolkit::event::Cut>(more[0]));
    EXPECT_FALSE(facts.paste_wanted);
    const SurfaceInputRecord paste[] = {{6, 0, 8, 32, 0, 0}};  // command+V
    // Only the key comes back as an event. The wish to paste is left in the facts, which were
    // still without it after the three shortcuts above.
    EXPECT_EQ(translate_surface_input(paste, facts).size(), 1u);
    EXPECT_TRUE(facts.paste_wanted);
}

TEST(SurfaceCursor, CodesByKind) {
    using C = toolkit::CursorIcon;
    // The last pair is a cursor with no code of its own, which falls back to the default's 0.
    const std::pair<C, std::uint32_t> cases[] = {{C::Default, 0}, {C::PointingHand, 1}, {C::Text, 2},
                                                 {C::ResizeSouth, 3}, {C::ResizeWest, 4}, {C::Grab, 5},
                                                 {C::Grabbing, 6}, {C::ResizeNwSe, 0}};
    for (const auto& [icon, code] : cases) EXPECT_EQ(std::to_underlying(surface_cursor_code(icon)), code) << int(icon);
}

// The two paths draw the same frame; only the byte order differs.
TEST(EditorPaths, SurfaceFramesAreTheChildWindowsWithRedAndBlueSwapped) {
    auto store = std::make_shared<ParamStore>(48000);
    auto slot = std::make_shared<HandlerSlot>();
    // Both cores share the store and the handler slot but have an editor each, so they show the
    // same values without sharing view state.
    const auto core_of = [&](bool swap) {
        return new_editor_core(test_editor(std::make_shared<EditQueue>(store, slot)), 1180, 760, 1.0f, swap);
    };
    auto child = core_of(true);
    auto surface = core_of(false);
    ASSERT_TRUE(child && surface);
    // Over the same clock, so that every animation stands at the same point.
    surface->start = child->start;
    // Ticks at 0, 400 and 800 milliseconds on the shared clock. Both cores must go through the
    // same steps, since what a frame shows can depend on those before it.
    for (int i = 0; i < 3; ++i) {
        const auto at = child->start + std::chrono::milliseconds(400 * i);
        ASSERT_TRUE(run_editor_tick(*child, {}, true, at).drawn);
        ASSERT_TRUE(run_editor_tick(*surface, {}, true, at).drawn);
    }
    ASSERT_EQ(child->pixels.size(), surface->pixels.size());
    std::size_t differing = 0, coloured = 0;
    for (std::size_t i = 0; i < child->pixels.size(); ++i) {
        const std::uint32_t p = surface->pixels[i];
        // Alpha and green stay where they are while the lowest byte and the third trade places:
        // 0xFF102030 becomes 0xFF302010.
        const std::uint32_t swapped = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
        // Counted rather than asserted per pixel, so a mismatch gives one failure with its extent
        // instead of one for each pixel.
        differing += child->pixels[i] != swapped ? 1 : 0;
        coloured += (p & 0xFFu) != (p >> 16 & 0xFFu) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);

    // In a picture of greys alone the swap would change nothing, and the comparison above would
    // pass even if neither core swapped.
    EXPECT_GT(coloured, 1000u);  // red and blue really differ somewhere
}


// The rack animating while the plug-in processes, and now and then a knob
// moved by the host: each kept frame equals the same frame drawn whole from
// nothing by a second editor on the same clock, and nothing changed outside
// the rectangles the frame names (a copy that takes only those stays equal).
TEST(EditorPaths, AnimationFramesEqualWholeRedrawsAndChangeOnlyWhereTheySay) {
    auto store = std::make_shared<ParamStore>(48000);
    auto slot = std::make_shared<HandlerSlot>();
    const auto core = [&] { return new_editor_core(test_editor(std::make_shared<EditQueue>(store, slot)), 1180, 760, 1.0f, true); };
    auto kept = core();
    auto whole = core();
    ASSERT_TRUE(kept && whole);
    whole->start = kept->start;
    test::SilentEngine engine;
    const std::uint32_t knob = *param_index_of({ParamKind::ModuleControl, 3, 0});
    // Starts as zeros and is only ever filled through the named rectangles, so it matches after
    // frame 0 only if that frame named everything it drew.
    std::vector<std::uint32_t> copy(kept->pixels.size(), 0);
    std::size_t changed_pixels = 0;
    for (int i = 0; i < 24; ++i) {
        store->publish_engine_status(engine);
        // Happens at frames 4, 9, 14 and 19 with 0.4, 0.9, 0.4 and 0.9, so each store really moves
        // the knob from the value stored before.
        if (i % 5 == 4) store->store_param_from_host(knob, 0.1f * float(i % 10));
        // Frames lie 33 milliseconds apart, from 200 to 959. Both editors are given this same time
        // point, without which their animations could not be compared.
        const auto at = kept->start + std::chrono::milliseconds(200 + 33 * i);
        const EditorFrame frame = run_editor_tick(*kept, {}, true, at);
        ASSERT_TRUE(frame.drawn);
        for (const PixelRect& r : frame.changed) {
            for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
                const std::size_t row = std::size_t(y) * kept->width + r.x;
                // Copies one row of the rectangle; rows lie width pixels apart in both buffers, so
                // the same offset serves for each.
                std::copy_n(kept->pixels.begin() + std::ptrdiff_t(row), r.width, copy.begin() + std::ptrdiff_t(row));
                // Frame 0 is left out because it covers everything and would use up the whole
                // allowance checked at the end.
                if (i > 0) changed_pixels += r.width;
            }
        }
        // A renderer of no size starts over: every layer drawn whole, the
        // textures it holds kept.
        whole->renderer.width = 0;
        ASSERT_TRUE(run_editor_tick(*whole, {}, true, at).drawn);
        ASSERT_EQ(kept->pixels, whole->pixels) << "frame " << i;
        ASSERT_EQ(copy, kept->pixels) << "frame " << i;
    }
    EXPECT_GT(changed_pixels, 0u);
    // A full frame is 1180 by 760, or 896800 pixels; an editor that named the whole view each time
    // would reach 23 times that.
    EXPECT_LT(changed_pixels, kept->pixels.size()) << "23 frames changed less than one whole frame";
}

// A hidden editor draws nothing however much is due, and draws at once
// when shown; a frame tells where it changed: all of it first, then only
// the tiles that moved (none when nothing did).
TEST(EditorPaths, HiddenDrawsNothingAndFramesTellWhereTheyChanged) {
    auto store = std::make_shared<ParamStore>(48000);
    auto slot = std::make_shared<HandlerSlot>();
    auto core = new_editor_core(test_editor(std::make_shared<EditQueue>(store, slot)), 640, 480, 1.0f, true);
    ASSERT_TRUE(core);
    set_editor_hidden(*core, true);
    EXPECT_FALSE(run_editor_tick(*core, {}, true).drawn);
    // The hidden tick must leave no trace of a first painting, as the next visible frame still has
    // to cover the whole view.
    EXPECT_FALSE(core->painted_once);
    set_editor_hidden(*core, false);
    // Ticks without the extra argument used above: the frame is due simply because nothing has
    // been painted yet.
    const EditorFrame first = run_editor_tick(*core, {});
    ASSERT_TRUE(first.drawn);
    ASSERT_EQ(first.changed.size(), 1u);
    EXPECT_EQ(first.changed[0].width, 640u);
    EXPECT_EQ(first.changed[0].height, 480u);
    const auto at = core->start + std::chrono::seconds(1);
    (void)run_editor_tick(*core, {}, true, at);
    const std::vector<std::uint32_t> before = core->pixels;
    // The tick before already brought the picture to this moment. Repeating it for the same moment
    // still draws, but must find no pixel to change.
    const EditorFrame same = run_editor_tick(*core, {}, true, at);
    ASSERT_TRUE(same.drawn);
    EXPECT_TRUE(same.changed.empty());
    EXPECT_EQ(core->pixels, before);
    // A host that gives the editor no size hides it too, until it gives one.
    apply_editor_message(*core, EditorMessage::resize(0, 480));
    EXPECT_FALSE(run_editor_tick(*core, {}, true).drawn);
    apply_editor_message(*core, EditorMessage::resize(320, 200));
    // The new size alone makes a frame due, as being shown did earlier.
    EXPECT_TRUE(run_editor_tick(*core, {}).drawn);
}

}  // namespace

}  // namespace surface_editor_test
