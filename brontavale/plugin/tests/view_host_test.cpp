// The plug view through our own host: a test copy of the bundle whose editor
// paths are a stub, loaded with dlopen and driven through the interfaces.
#include "brontavale/plugin/abi.hpp"
#include "host_objects.hpp"
#include "stub_editor.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_window.hpp"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "test_support/tree_paths.hpp"

namespace view_host_test {

namespace {

using namespace brontavale::vst;
using brontavale::plugin::EditorMessage;
using brontavale::plugin::EditorMessageKind;

// The members are initialised in order, so the handle is set before the two lookups use it. A
// failed load leaves all three null. The library is not unloaded here, so pointers into it stay
// good for the whole run.
struct StubBundle {
    void* handle = dlopen(test_support::in_tree(BV_STUB_BUNDLE_LIBRARY), RTLD_NOW | RTLD_LOCAL);
    GetFactoryProc get_factory =
        handle ? reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory")) : nullptr;
    StubEditorProc stub = handle ? reinterpret_cast<StubEditorProc>(dlsym(handle, "BrontavaleStubEditor")) : nullptr;
};

// Loaded on the first call and shared by the tests in this process. The stub record therefore
// outlives a test, which is why the fixture resets it.
StubBundle& bundle() {
    static StubBundle b;
    return b;
}

StubEditorLog& stub() { return *bundle().stub(); }

// The host side declares its own version of the interface. The cast works only while both
// declarations have the same virtual table layout.
IPlugFrame* abi(host_side::Frame& frame) { return reinterpret_cast<IPlugFrame*>(&frame); }

// One plug-in instance and a view of it, with a fresh stub record.
struct ViewFixture {
    IPluginFactory* factory = nullptr;
    IEditController* controller = nullptr;
    IPlugView* view = nullptr;
    IPlugViewContentScaleSupport* scale = nullptr;

    // Clears what the previous test left in the record, keeping only real_window, which a test
    // sets before it builds the fixture. The other switches, such as refuse_open or edit_on_open,
    // must be set after construction or they are lost here.
    ViewFixture() {
        EXPECT_TRUE(bundle().handle) << dlerror();
        const bool real = stub().real_window;
        stub() = StubEditorLog{};
        stub().real_window = real;
        factory = bundle().get_factory();
        char cid[16];
        // The name is exactly 16 characters, so it fills the class id and the terminating zero is
        // not copied.
        std::memcpy(cid, "BrontavaleEffect", 16);
        void* obj = nullptr;
        EXPECT_EQ(factory->createInstance(cid, IEditController_iid.data(), &obj), kResultOk);
        controller = static_cast<IEditController*>(obj);
        view = controller->createView(kEditor);
        EXPECT_NE(view, nullptr);
        obj = nullptr;
        // The scale interface comes with a reference of its own, which the destructor must give
        // back before it checks the view's last release.
        EXPECT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid.data(), &obj), kResultOk);
        scale = static_cast<IPlugViewContentScaleSupport*>(obj);
    }
    ~ViewFixture() {
        if (scale) scale->release();
        if (view) {
            // Zero means nobody else still holds the view. A test may get here with an editor
            // open, and this release then has to close it.
            EXPECT_EQ(view->release(), 0u);
        }
        controller->release();
        factory->release();
    }
    // Starts from −1 on each side, so a getSize that reports success without writing the rectangle
    // shows up in the comparisons.
    ViewRect size() {
        ViewRect r{-1, -1, -1, -1};
        EXPECT_EQ(view->getSize(&r), kResultOk);
        return r;
    }
};

// The window id travels as the pointer's value. It is a number, not an address to read from.
void* x11_parent(std::uintptr_t id) { return reinterpret_cast<void*>(id); }

// Copies only the filled part of the array, so that a whole sequence can be compared at once.
std::vector<EditorMessage> messages() {
    return {stub().messages, stub().messages + stub().message_count};
}

TEST(PlugView, InterfaceTablesHaveTheirSlots) {
    // A virtual member's pointer is its table offset plus one on this ABI.
    const auto slot = [](auto member) {
        // Only the first word of the member pointer is copied; the second is an adjustment of the
        // object pointer. With 8-byte pointers a raw value of 25 gives (25 − 1) / 8 = slot 3, the
        // first after the three base methods queryInterface, addRef and release.
        std::uintptr_t raw = 0;
        std::memcpy(&raw, &member, sizeof raw);
        return (raw - 1) / sizeof(void*);
    };
    EXPECT_EQ(slot(&IPlugView::isPlatformTypeSupported), 3u);
    EXPECT_EQ(slot(&IPlugView::attached), 4u);
    EXPECT_EQ(slot(&IPlugView::getSize), 9u);
    EXPECT_EQ(slot(&IPlugView::setFrame), 12u);
    EXPECT_EQ(slot(&IPlugView::checkSizeConstraint), 14u);
    EXPECT_EQ(slot(&IPlugViewContentScaleSupport::setContentScaleFactor), 3u);
    EXPECT_EQ(slot(&IPlugFrame::resizeView), 3u);
    EXPECT_EQ(slot(&IRunLoop::registerEventHandler), 3u);
    EXPECT_EQ(slot(&IRunLoop::unregisterTimer), 6u);
    EXPECT_EQ(slot(&IEventHandler::onFDIsSet), 3u);
    EXPECT_EQ(slot(&ITimerHandler::onTimer), 3u);
    EXPECT_EQ(std::memcmp(IRunLoop_iid.data(), "\x18\xC3\x53\x66\x97\x76\x4F\x1A\x9C\x5B\x83\x85\x7A\x87\x13\x89", 16), 0);
    EXPECT_EQ(std::memcmp(IPlugView_iid.data(), "\x5B\xC3\x25\x07\xD0\x60\x49\xEA\xA6\x15\x1B\x52\x2B\x75\x5B\x29", 16), 0);
}

TEST(PlugView, PlatformTypesAndArgumentChecks) {
    ViewFixture f;
    EXPECT_EQ(f.view->isPlatformTypeSupported(nullptr), kInvalidArgument);
    EXPECT_EQ(f.view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(f.view->isPlatformTypeSupported("VarnokFrameSurface"), kResultTrue);
    EXPECT_EQ(f.view->isPlatformTypeSupported("HWND"), kResultFalse);
    // The type names are compared with their case: the same letters in lower case are not
    // accepted, here or in attached below.
    EXPECT_EQ(f.view->isPlatformTypeSupported("x11embedwindowid"), kResultFalse);
    host_side::Frame frame(true);
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    EXPECT_EQ(f.view->attached(nullptr, "X11EmbedWindowID"), kInvalidArgument);
    EXPECT_EQ(f.view->attached(x11_parent(0x400001), "x11embedwindowid"), kInvalidArgument);
    EXPECT_EQ(f.view->attached(x11_parent(0x400001), nullptr), kInvalidArgument);
    // A frame-surface descriptor of the wrong version.
    std::uint32_t bad[12] = {2, 48};
    // The first two words are version and size. Twelve words of 4 bytes make the stated 48, so a
    // reader that trusts the size stays inside the array.
    EXPECT_EQ(f.view->attached(bad, "VarnokFrameSurface"), kInvalidArgument);
    EXPECT_EQ(stub().opened, 0);
    EXPECT_EQ(f.view->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(f.view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(f.view->canResize(), kResultTrue);
    EXPECT_EQ(f.view->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(f.view->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(f.view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(f.view->setFrame(nullptr), kResultOk);
    // The count starts at 1, the test's own reference. Back at 1 means the view has dropped the
    // one it took in setFrame.
    EXPECT_EQ(frame.refs, 1);
    // Removed without an editor still gives the frame back.
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    EXPECT_EQ(frame.refs, 2);
    EXPECT_EQ(f.view->removed(), kResultOk);
    EXPECT_EQ(frame.refs, 1);
}

TEST(PlugView, OneEditorAtATimeAndEveryReferenceReturned) {
    host_side::Frame frame(true);
    {
        ViewFixture f;
        EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
        ASSERT_EQ(f.view->attached(x11_parent(0x400001), "X11EmbedWindowID"), kResultOk);
        EXPECT_EQ(stub().opened, 1);
        EXPECT_EQ(stub().parent, 0x400001u);
        EXPECT_EQ(stub().open_width, 1180u);
        EXPECT_EQ(stub().open_height, 760u);
        EXPECT_EQ(stub().attach_count, 1u);
        // The window's timer and its connection's descriptor, on the host's loop.
        ASSERT_EQ(frame.run_loop->timers.size(), 1u);
        EXPECT_EQ(frame.run_loop->timers[0].second, 16u);
        EXPECT_EQ(frame.run_loop->watches.size(), 1u);
        frame.run_loop->run_for(40);
        // At a period of 16 ms, ticks fall due at 16 and 32 ms, so 40 ms holds two.
        EXPECT_GE(stub().ticks, 2);

        // The second attach must leave the first editor alone: nothing new is opened and nothing
        // is closed.
        EXPECT_EQ(f.view->attached(x11_parent(0x400002), "X11EmbedWindowID"), kResultFalse);
        EXPECT_EQ(stub().opened, 1);
        EXPECT_EQ(stub().closed, 0);

        // The registrations follow the frame.
        host_side::Frame other(true);
        // Changing the frame under an open editor must take both registrations off the old loop
        // before the timer appears on the new one, or the old host would go on calling the view.
        EXPECT_EQ(f.view->setFrame(abi(other)), kResultOk);
        EXPECT_TRUE(frame.run_loop->timers.empty() && frame.run_loop->watches.empty());
        EXPECT_EQ(other.run_loop->timers.size(), 1u);
        EXPECT_EQ(f.view->setFrame(nullptr), kResultOk);
        EXPECT_TRUE(other.run_loop->timers.empty() && other.run_loop->watches.empty());
        EXPECT_EQ(other.refs, 1);
        EXPECT_EQ(other.run_loop->refs, 1);
        // One query for the whole stay on this frame: setting the frame to null does not ask for
        // the run loop again.
        EXPECT_EQ(other.run_loop->queried, 1);

        EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
        EXPECT_EQ(f.view->removed(), kResultOk);
        EXPECT_EQ(stub().closed, 1);
        EXPECT_EQ(stub().destroyed, 1);
        EXPECT_TRUE(frame.run_loop->timers.empty() && frame.run_loop->watches.empty());
        // Removed gives the frame back too.
        EXPECT_EQ(frame.refs, 1);

        // The refused attach did not count: this is the second editor.
        EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
        ASSERT_EQ(f.view->attached(x11_parent(0x400001), "X11EmbedWindowID"), kResultOk);
        EXPECT_EQ(stub().attach_count, 2u);
        // The last release closes the open editor and lets everything go.
    }
    EXPECT_EQ(stub().closed, 2);
    EXPECT_EQ(stub().destroyed, 2);
    EXPECT_EQ(frame.refs, 1);
    EXPECT_EQ(frame.run_loop->refs, 1);
    // Three queries: the first attach, the return from the other frame with the editor open, and
    // the second attach. Setting a frame while no editor is open asks for nothing.
    EXPECT_EQ(frame.run_loop->queried, 3);
    EXPECT_TRUE(frame.run_loop->timers.empty() && frame.run_loop->watches.empty());
}

TEST(PlugView, TheHostMayCloseTheEditorFromInsideItsTick) {
    ViewFixture f;
    host_side::Frame frame(true);
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    ASSERT_EQ(f.view->attached(x11_parent(0x400001), "X11EmbedWindowID"), kResultOk);
    stub().on_tick_context = f.view;
    // Runs inside the editor's on_timer, called from the run loop. Clearing the frame takes away
    // the timer that is just firing, and removed closes the editor whose method is still on the
    // stack, so both the loop and the view must cope with re-entry.
    stub().on_tick = [](void* view) {
        auto* v = static_cast<IPlugView*>(view);
        v->setFrame(nullptr);
        v->removed();
    };
    // Long enough for the first tick at 16 ms, which is the one that closes the editor.
    frame.run_loop->run_for(20);
    // The record outlives this test and the view does not, so the hook and its context must not
    // stay behind.
    stub().on_tick = nullptr;
    EXPECT_EQ(stub().ticks, 1);
    EXPECT_EQ(stub().closed, 1);
    EXPECT_EQ(stub().destroyed, 1);
    EXPECT_TRUE(frame.run_loop->timers.empty() && frame.run_loop->watches.empty());
    EXPECT_EQ(frame.refs, 1);
    EXPECT_EQ(frame.run_loop->refs, 1);
}

TEST(PlugView, WithoutARunLoopTheChildEditorDoesNotStayOpen) {
    struct Case {
        const char* name;
        bool frame;
        bool run_loop;
        bool refuse_timers;
    };
    // Each case breaks the chain one step later: no frame to ask, a frame without a run loop, and
    // a run loop that turns the timer down.
    for (const Case c : {Case{"no frame", false, false, false}, Case{"no run loop", true, false, false},
                         Case{"timer refused", true, true, true}}) {
        ViewFixture f;
        host_side::Frame frame(c.run_loop);
        // The frame has no run loop in the first two cases, so the pointer must be tested before
        // use.
        if (frame.run_loop) frame.run_loop->refuse_timers = c.refuse_timers;
        if (c.frame) {
            EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
        }
        EXPECT_EQ(f.view->attached(x11_parent(0x400001), "X11EmbedWindowID"), kResultFalse) << c.name;
        // The editor is opened before the timer is registered, so a failure there must undo the
        // open. One open, one close and one destruction show that nothing is left half attached.
        EXPECT_EQ(stub().opened, 1) << c.name;
        EXPECT_EQ(stub().closed, 1) << c.name;
        EXPECT_EQ(stub().destroyed, 1) << c.name;
        if (frame.run_loop) {
            // Also holds after the refused timer: the reference taken to try the registration is
            // returned.
            EXPECT_EQ(frame.run_loop->refs, 1) << c.name;
        }
        EXPECT_EQ(f.view->removed(), kResultOk);
        EXPECT_EQ(frame.refs, 1) << c.name;
    }
    // A path that opens nothing.
    ViewFixture f;
    host_side::Frame frame(true);
    // Set after the fixture, whose constructor clears it.
    stub().refuse_open = true;
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    EXPECT_EQ(f.view->attached(x11_parent(0x400001), "X11EmbedWindowID"), kResultFalse);
    EXPECT_TRUE(frame.run_loop->timers.empty());
    // With no editor to drive, the view does not even ask for the run loop.
    EXPECT_EQ(frame.run_loop->queried, 0);
    // The frame was declared after the fixture and so is destroyed first. The view has to let go
    // of it here, while it still exists.
    EXPECT_EQ(f.view->setFrame(nullptr), kResultOk);
}

TEST(PlugView, ScaleSizesAndOneResizeRequest) {
    ViewFixture f;
    host_side::Frame frame(true);
    // The host answers at once with onSize, from inside resizeView (a size
    // past the pixel limit is refused there).
    frame.on_resize = [](host_side::IPlugView* view, host_side::ViewRect* rect) {
        (void)reinterpret_cast<IPlugView*>(view)->onSize(reinterpret_cast<ViewRect*>(rect));
    };
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    // 0.49 and 4.01 lie just outside the accepted range; 4.0 is accepted further down. NaN needs
    // care, since it compares false with both bounds and slips through a check written as below or
    // above.
    for (const float refused : {0.49f, 4.01f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(f.scale->setContentScaleFactor(refused), kInvalidArgument) << refused;
    }
    EXPECT_EQ(f.size().right, 1180);
    // A refused scale leaves the size alone and sends the host no request.
    EXPECT_TRUE(frame.resizes.empty());
    // 1180 × 760 doubles to 2360 × 1520. The host's onSize arrives while resizeView is still
    // running, and the single entry in resizes shows that this answer does not set off another
    // request.
    EXPECT_EQ(f.scale->setContentScaleFactor(2.0f), kResultOk);
    const ViewRect r = f.size();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 2360);
    EXPECT_EQ(r.bottom, 1520);
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0].right, 2360);
    EXPECT_EQ(frame.resizes[0].bottom, 1520);
    // The same scale again asks nothing of the host.
    EXPECT_EQ(f.scale->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(f.scale->setContentScaleFactor(1.5f), kResultOk);
    // 1180 × 1.5 = 1770 and 760 × 1.5 = 1140. The scale applies to the logical size, not to the
    // 2360 × 1520 pixels of the scale before.
    EXPECT_EQ(f.size().right, 1770);
    EXPECT_EQ(f.size().bottom, 1140);
    // A logical size whose scaled pixels pass the limit opens no editor.
    ViewRect tall{0, 0, 4096, 4096};
    EXPECT_EQ(f.view->onSize(&tall), kResultOk);
    EXPECT_EQ(f.scale->setContentScaleFactor(4.0f), kResultOk);
    // At scale 1.5 the 4096 pixels stand for about 2731 points. Times 4 that is about 10923
    // pixels, cut to the largest side of 8192. Both sides at 8192 are too many pixels, though each
    // is allowed alone.
    EXPECT_EQ(f.size().right, 8192);
    EXPECT_EQ(f.view->attached(x11_parent(0x400001), "X11EmbedWindowID"), kResultFalse);
    // The size is checked before the editor path is called, so the stub sees no open at all.
    EXPECT_EQ(stub().opened, 0);
    EXPECT_EQ(f.view->setFrame(nullptr), kResultOk);
    EXPECT_EQ(frame.refs, 1);
}

TEST(PlugView, SizeConstraintsInSixtyFourBits) {
    ViewFixture f;
    struct Case {
        ViewRect in, out;
    };
    // The first case shows the smallest size at scale 1, which is 940 × 620: 10 + 940 = 950 and 20
    // + 620 = 640.
    const Case cases[] = {
        {{10, 20, 100, 100}, {10, 20, 950, 640}},
        {{0, 0, 1000, 700}, {0, 0, 1000, 700}},
        // Never shrunk, left and top kept; past the window's largest side
        // the side is 8192.
        {{-50, -60, 2000, 900}, {-50, -60, 2000, 900}},
        {{0, 0, 10000, 700}, {0, 0, 8192, 700}},
        // Extreme host coordinates neither overflow nor wrap.
        {{INT32_MAX - 10, 0, INT32_MAX, 700}, {INT32_MAX - 10, 0, INT32_MAX, 700}},
        {{INT32_MIN, 0, INT32_MAX, 700}, {INT32_MIN, 0, INT32_MIN + 8192, 700}},
    };
    for (const Case& c : cases) {
        // The rectangle is corrected in place, so each case works on a copy. In the last case the
        // width is 2^32 − 1, which in 32 bits would wrap to −1 and be taken for too small. In the
        // case before it, a left edge of INT32_MAX − 10 has no room for 940 more, so the right
        // edge stays at INT32_MAX.
        ViewRect r = c.in;
        EXPECT_EQ(f.view->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right) << c.in.left << "," << c.in.right;
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
    EXPECT_EQ(f.scale->setContentScaleFactor(2.0f), kResultOk);
    ViewRect r{0, 0, 100, 100};
    EXPECT_EQ(f.view->checkSizeConstraint(&r), kResultTrue);
    // The smallest size grows with the scale: 940 × 2 = 1880 and 620 × 2 = 1240.
    EXPECT_EQ(r.right, 1880);
    EXPECT_EQ(r.bottom, 1240);
}

TEST(PlugView, OnSizeReachesTheOpenEditorBounded) {
    ViewFixture f;
    host_side::Frame frame(true);
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    ASSERT_EQ(f.view->attached(x11_parent(0x400001), "X11EmbedWindowID"), kResultOk);
    ViewRect zero{0, 0, 0, 0};
    // An empty rectangle is raised to 1 × 1, so the editor is never told of a side of zero.
    EXPECT_EQ(f.view->onSize(&zero), kResultOk);
    ViewRect wide{INT32_MIN, 5, INT32_MAX, 105};
    // The width of 2^32 − 1 is cut to 8192; the height is 105 − 5 = 100.
    EXPECT_EQ(f.view->onSize(&wide), kResultOk);
    // Past the pixel limit a size is refused and nothing changes.
    ViewRect huge{0, 0, 8192, 4097};
    // 8192 is an allowed side, so it is the product with 4097 that is refused here.
    EXPECT_EQ(f.view->onSize(&huge), kResultFalse);
    EXPECT_EQ(f.view->onFocus(0), kResultOk);
    EXPECT_EQ(f.scale->setContentScaleFactor(1.25f), kResultOk);
    // The order counts as well as the content. The refused size has no entry between the second
    // resize and the focus message, and the scale change sends its own message rather than a
    // resize.
    const std::vector<EditorMessage> expected = {EditorMessage::resize(1, 1), EditorMessage::resize(8192, 100),
                                                 EditorMessage::focus(false), EditorMessage::scale_to(1.25f)};
    EXPECT_EQ(messages(), expected);
    // The logical size follows: 8192 × 100 points at scale 1, and 1.25 times that.
    const ViewRect r = f.size();
    EXPECT_EQ(r.right, 8192);
    // 100 × 1.25 = 125. The width would be 8192 × 1.25 = 10240 and is cut to 8192.
    EXPECT_EQ(r.bottom, 125);
    EXPECT_EQ(f.view->removed(), kResultOk);
    EXPECT_EQ(f.view->onSize(&zero), kResultOk);
    EXPECT_EQ(stub().message_count, 4);  // no editor, no message
    // The view still takes a new size with no editor open, again with at least one pixel a side,
    // ready for the next attach.
    EXPECT_EQ(f.size().right, 1);
}

// These four do nothing. They only give the descriptor non-null callbacks; the stub's surface path
// ignores the descriptor, so it calls none of them.
void present(void*, const std::uint32_t*, std::uint32_t, std::uint32_t) {}
std::uint32_t read_input(void*, void*, std::uint32_t) { return 0; }
std::uint8_t wait(void*, std::uint32_t) { return 0; }
void set_cursor(void*, std::uint32_t) {}

TEST(PlugView, FrameSurfaceDescriptorsAreCheckedBeforeAnythingStarts) {
    using brontavale::plugin::FrameSurfaceDescriptor;
    // The 48 bytes are two 4-byte words, version and size, followed by five 8-byte pointers: the
    // context and the four callbacks.
    const FrameSurfaceDescriptor good{1, 48, nullptr, present, read_input, wait, set_cursor};
    struct Case {
        const char* name;
        FrameSurfaceDescriptor d;
        tresult result;
    };
    FrameSurfaceDescriptor v2 = good, short_size = good, no_wait = good, larger = good;
    v2.version = 2;
    // 40 bytes end just before the last pointer, so a full set of callbacks could not be read from
    // a struct of that size.
    short_size.size = 40;
    no_wait.wait = nullptr;
    // A larger size with version 1 is accepted, which leaves room for fields added at the end.
    // Only 48 bytes exist here, so the view must not read as far as the stated 64. The null
    // context is allowed too, unlike a null wait.
    larger.size = 64;
    for (const Case& c : {Case{"version 2", v2, kInvalidArgument}, Case{"size 40", short_size, kInvalidArgument},
                          Case{"no wait", no_wait, kInvalidArgument}, Case{"size 64, no context", larger, kResultOk}}) {
        ViewFixture f;
        host_side::Frame frame(true);
        EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
        // attached takes a plain void pointer, so the const of the case has to be cast away.
        EXPECT_EQ(f.view->attached(const_cast<FrameSurfaceDescriptor*>(&c.d), "VarnokFrameSurface"), c.result)
            << c.name;
        // A bad descriptor is turned down before the surface path is called, so the count tells a
        // refusal by the view from one by the editor.
        EXPECT_EQ(stub().surface_opened, c.result == kResultOk ? 1 : 0) << c.name;
        EXPECT_EQ(f.view->removed(), kResultOk);
    }
}

TEST(PlugView, AFrameSurfaceEditorsEditsWaitForTheUiThread) {
    using brontavale::plugin::FrameSurfaceDescriptor;
    FrameSurfaceDescriptor d{1, 48, nullptr, present, read_input, wait, set_cursor};
    ViewFixture f;
    host_side::Handler handler;
    host_side::Frame frame(true);
    EXPECT_EQ(f.controller->setComponentHandler(reinterpret_cast<IComponentHandler*>(&handler)), kResultOk);
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    // From here on each surface open pushes one edit of parameter 3 to 0.25 into the queue, before
    // attached returns.
    stub().edit_on_open = true;
    stub().edit_id = 3;
    stub().edit_value = 0.25;

    // Queued while the host does not pump its run loop, sent by the next
    // view call that delivers.
    ASSERT_EQ(f.view->attached(&d, "VarnokFrameSurface"), kResultOk);
    ASSERT_EQ(frame.run_loop->timers.size(), 1u);
    EXPECT_EQ(frame.run_loop->timers[0].second, 16u);
    EXPECT_TRUE(frame.run_loop->watches.empty());
    // The stub has already pushed its edit, yet the handler has heard nothing: attaching alone
    // does not deliver it.
    EXPECT_TRUE(handler.performed.empty());
    // The focus call itself is beside the point; it stands for a view call from the host that
    // empties the queue on its way.
    EXPECT_EQ(f.view->onFocus(1), kResultOk);
    ASSERT_EQ(handler.performed.size(), 1u);
    EXPECT_EQ(handler.performed[0], (std::pair<std::uint32_t, double>{3, 0.25}));
    EXPECT_EQ(f.view->removed(), kResultOk);
    EXPECT_TRUE(frame.run_loop->timers.empty());

    // And by the run-loop timer.
    EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
    ASSERT_EQ(f.view->attached(&d, "VarnokFrameSurface"), kResultOk);
    EXPECT_EQ(stub().attach_count, 2u);
    // The second open has queued another edit, still waiting, so the count is the one from the
    // first half.
    EXPECT_EQ(handler.performed.size(), 1u);
    // 20 ms covers one tick at 16 ms, and that tick delivers the waiting edit without a further
    // view call.
    frame.run_loop->run_for(20);
    EXPECT_EQ(handler.performed.size(), 2u);
    // Removed stops the timer first; the frame and the run loop get every
    // reference back.
    EXPECT_EQ(f.view->removed(), kResultOk);
    EXPECT_EQ(frame.refs, 1);
    EXPECT_EQ(frame.run_loop->refs, 1);
    // The handler is declared after the fixture and so destroyed before it. The controller must
    // drop it now, or its own later release would meet a dead object.
    EXPECT_EQ(f.controller->setComponentHandler(nullptr), kResultOk);
    stub().edit_on_open = false;
}

// Under Xvfb: the stub opens a real child window in a host window, and the
// host's run loop makes it post its test pattern.
TEST(HostWindow, TheChildWindowShowsThePostedFrame) {
    // Must come before the fixture, which carries this switch over when it clears the record.
    stub().real_window = true;
    HostWindow host(1180, 760);
    {
        ViewFixture f;
        host_side::Frame frame(true);
        EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
        ASSERT_EQ(f.view->attached(x11_parent(host.window), "X11EmbedWindowID"), kResultOk);
        ASSERT_NE(stub().window_id, 0u);
        frame.run_loop->run_for(120);
        EXPECT_GE(stub().frames_posted, 1);
        const auto rgb = host.rgb(1180, 760);
        // Three bytes a pixel, rows without padding. The index below depends on this, so the test
        // stops here if the size is wrong.
        ASSERT_EQ(rgb.size(), 1180u * 760 * 3);
        for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{1179u, 0u}, std::pair{600u, 400u}, std::pair{1179u, 759u}}) {
            const std::uint32_t want = stub_pattern(x, y, 1180, 760);
            // For pixel (1179, 0) the index is 1179 × 3 = 3537. The pattern keeps red in bits 16
            // to 23, green in 8 to 15 and blue in the lowest byte, and each cast cuts the shifted
            // value to that one byte.
            const std::size_t i = (std::size_t(y) * 1180 + x) * 3;
            EXPECT_EQ(rgb[i], std::uint8_t(want >> 16)) << x << "," << y;
            EXPECT_EQ(rgb[i + 1], std::uint8_t(want >> 8)) << x << "," << y;
            EXPECT_EQ(rgb[i + 2], std::uint8_t(want)) << x << "," << y;
        }
        const char* shots = std::getenv("BV_VIEW_SHOT");
        // An empty variable counts as unset, so the picture then goes to the default path.
        const std::string png = shots && *shots ? shots : std::string(test_support::in_tree(BV_VIEW_SHOT_DEFAULT));
        EXPECT_NE(stbi_write_png(png.c_str(), 1180, 760, 3, rgb.data(), 1180 * 3), 0) << png;

        // A host resize reaches the window.
        ViewRect smaller{0, 0, 1000, 700};
        // The size passes from the view to the stub as a Resize message, and the stub resizes its
        // window. The frames posted during the next 60 ms are drawn for the new size.
        EXPECT_EQ(f.view->onSize(&smaller), kResultOk);
        frame.run_loop->run_for(60);
        const auto after = host.rgb(1180, 760);
        // Column 999 is the last of the new width, where red is 999 × 255 / 999 = 255. A frame
        // still drawn for 1180 columns would have 999 × 255 / 1179 = 216 there, so this one byte
        // tells the two apart.
        const std::size_t right = (std::size_t(10) * 1180 + 999) * 3;
        EXPECT_EQ(after[right], std::uint8_t(stub_pattern(999, 10, 1000, 700) >> 16));
        EXPECT_EQ(f.view->setFrame(nullptr), kResultOk);
        EXPECT_EQ(f.view->removed(), kResultOk);
        EXPECT_EQ(frame.refs, 1);
        EXPECT_EQ(frame.run_loop->refs, 1);
    }
    // A window id that is no window: refused, and the host goes on.
    {
        ViewFixture f;
        host_side::Frame frame(true);
        EXPECT_EQ(f.view->setFrame(abi(frame)), kResultOk);
        EXPECT_EQ(f.view->attached(x11_parent(host.window + 0x1000), "X11EmbedWindowID"), kResultFalse);
        // The record holds the error kind plus one, so 2 stands for kind 1.
        EXPECT_EQ(stub().window_error, 2);  // InvalidParent
        EXPECT_EQ(f.view->setFrame(nullptr), kResultOk);
    }
    // The fixture would carry the switch into later tests, which would then try to open real
    // windows under made-up parent ids.
    stub().real_window = false;
}

}  // namespace

}  // namespace view_host_test
