// bv-vst3-host: the shipped bundle in a host of our own under a virtual X
// server. It loads the bundle with dlopen, gives its editor a top-level
// window, a frame with a run loop and a component handler, clicks a module's
// power switch through XTEST and checks that the click reaches the handler
// as begin, perform and end. Screenshots are written as PNG to look at; the
// same frame drawn by OpenGL (the program's renderer) is written beside them.
#include "brontavale/plugin/abi.hpp"
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/editor/embedded_editor.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "gl_peer.hpp"
#include "host_instance.hpp"
#include "host_objects.hpp"
#include "test_support/command_output.hpp"
#include "test_support/ui_frames.hpp"
#include "quorv_kit/fonts.hpp"
#include "raster_kit/renderer.hpp"
#include "toolkit/accessibility.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#define BV_HOST_WINDOW_XTEST
#include "host_window.hpp"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "test_support/tree_paths.hpp"

namespace {

using namespace brontavale::vst;
namespace plugin = brontavale::plugin;
namespace fs = std::filesystem;

constexpr std::uint16_t W = 1180, H = 760;

// Every edit the plug-in reports, in order.
class EditLog final : public host_side::IComponentHandler {
public:
    std::vector<plugin::HostEdit> edits;
    host_side::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return host_side::kNoInterface;
    }
    host_side::uint32 addRef() override { return 2; }
    host_side::uint32 release() override { return 1; }
    host_side::tresult beginEdit(host_side::ParamID id) override { return add(plugin::HostEditKind::Begin, id, 0); }
    host_side::tresult performEdit(host_side::ParamID id, double v) override {
        return add(plugin::HostEditKind::Perform, id, v);
    }
    host_side::tresult endEdit(host_side::ParamID id) override { return add(plugin::HostEditKind::End, id, 0); }
    host_side::tresult restartComponent(host_side::int32) override { return host_side::kResultOk; }

private:
    host_side::tresult add(plugin::HostEditKind k, std::uint32_t id, double v) {
        edits.push_back({k, id, v});
        return host_side::kResultOk;
    }
};

fs::path shot_dir() {
    const char* dir = std::getenv("BV_VST3_HOST_SHOTS");
    return dir && *dir ? fs::path(dir) : fs::path(test_support::in_tree(BV_VST3_HOST_SHOTS_DEFAULT));
}

void write_png(const std::string& name, const std::vector<std::uint8_t>& rgb) {
    fs::create_directories(shot_dir());
    const std::string path = (shot_dir() / name).string();
    EXPECT_NE(stbi_write_png(path.c_str(), W, H, 3, rgb.data(), W * 3), 0) << path;
}

std::vector<std::uint8_t> rgb_of(const std::vector<std::uint32_t>& rgba) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t p : rgba) {
        out.push_back(std::uint8_t(p));
        out.push_back(std::uint8_t(p >> 8));
        out.push_back(std::uint8_t(p >> 16));
    }
    return out;
}

// The same editor, headless in this program over a rack of the bundle's
// defaults: where the first module's power switch lies, and the frame drawn
// by the CPU renderer and by OpenGL.
struct Reference {
    toolkit::Rect power;
    std::string power_label;
    std::optional<toolkit::Rect> makeup;  // the compressor's Makeup knob
    std::optional<toolkit::Rect> search;  // the voice browser's search field
    std::vector<std::uint32_t> cpu;
    std::vector<std::uint32_t> gl;
};

// `host_language` and `host_dark` are what a frame-surface host would report.
Reference reference_frame(const fs::path& data, std::optional<std::uint32_t> host_language = {},
                          std::optional<bool> host_dark = {}) {
    Reference ref;
    auto store = std::make_shared<plugin::ParamStore>(48000);
    auto queue = std::make_shared<plugin::EditQueue>(store, std::make_shared<plugin::HandlerSlot>());
    plugin::EditorState app(queue, plugin::BankEnvironment{data});
    toolkit::Context ctx;
    if (!quorv_kit::register_kit_fonts(ctx)) return ref;
    toolkit::enable_accessibility(ctx, true);
    if (host_language) plugin::write_host_language(ctx, *host_language);
    if (host_dark) plugin::write_host_dark(ctx, *host_dark);
    raster_kit::RasterRenderer cpu = raster_kit::new_raster_renderer(false);
    auto peer = raster_peer::GlPeer::create();
    ref.cpu.assign(std::size_t(W) * H, 0);
    for (int i = 0; i < 4; ++i) {
        toolkit::RawInput in;
        in.screen_rect = toolkit::Rect::from_min_size({0, 0}, {float(W), float(H)});
        in.pixels_per_point = 1.0f;
        in.time = 0.5 * i;
        app.sync_before_frame(ctx);
        toolkit::FullOutput out = ctx.run(std::move(in), [&](const toolkit::Context& c) { app.editor_frame_ui(c); });
        std::fill(ref.cpu.begin(), ref.cpu.end(), 0xFF000000u);
        const auto target = raster_kit::new_surface_view(ref.cpu.data(), ref.cpu.size(), W, H);
        EXPECT_TRUE(target && raster_kit::render_primitives(cpu, *target, out.primitives, out.textures_delta, 1.0f));
        if (peer) {
            (*peer)->set_textures(out.textures_delta);
            (*peer)->draw(W, H, 1.0f, 0xFF000000u, out.primitives);
            (*peer)->free_textures(out.textures_delta);
        }
    }
    if (peer) ref.gl = (*peer)->read_pixels();
    for (const auto& [id, node] : toolkit::accessibility_output(ctx).nodes) {
        if (node.label && node.label->starts_with("Makeup") && !ref.makeup) ref.makeup = node.bounds;
        // The search field has no rectangle of its own: it spans the
        // browser under its Voices tab.
        if (node.label == "Voices") {
            ref.search = toolkit::Rect::from_min_size({node.bounds.min.x, node.bounds.max.y + 12.0f}, {200.0f, 26.0f});
        }
        if (node.label && node.label->ends_with(" power") && (ref.power_label.empty() || node.bounds.min.y < ref.power.min.y)) {
            ref.power = node.bounds;
            ref.power_label = *node.label;
        }
    }
    return ref;
}

std::size_t far_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) far += std::abs(int(a[i]) - int(b[i])) > 24;
    return far;
}

// A data folder of the test's own for the editor's voices and settings.
fs::path fresh_data_home(const std::string& name) {
    const fs::path data = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(data);
    EXPECT_EQ(::setenv("BRONTAVALE_DATA_HOME", data.c_str(), 1), 0);
    return data;
}

// The shipped bundle's controller with an editor attached to `host`'s
// window, edits going to `log`; `close` lets go of everything again.
struct BundleEditor {
    IPluginFactory* factory = nullptr;
    IEditController* controller = nullptr;
    IPlugView* view = nullptr;

    void open(HostWindow& host, host_side::Frame& frame, EditLog& log) {
        void* bundle = dlopen(test_support::in_tree(BV_BUNDLE_LIBRARY), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(bundle, nullptr) << dlerror();
        const auto get_factory = reinterpret_cast<GetFactoryProc>(dlsym(bundle, "GetPluginFactory"));
        ASSERT_NE(get_factory, nullptr);
        factory = get_factory();
        char cid[16];
        std::memcpy(cid, "BrontavaleEffect", 16);
        void* obj = nullptr;
        ASSERT_EQ(factory->createInstance(cid, IEditController_iid.data(), &obj), kResultOk);
        controller = static_cast<IEditController*>(obj);
        ASSERT_EQ(controller->setComponentHandler(reinterpret_cast<IComponentHandler*>(&log)), kResultOk);
        view = controller->createView(kEditor);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(reinterpret_cast<IPlugFrame*>(&frame)), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(host.window)), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
    }
    void close() {
        EXPECT_EQ(view->setFrame(nullptr), kResultOk);
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->release(), 0u);
        controller->setComponentHandler(nullptr);
        controller->release();
        factory->release();
    }
};

// A host window of the test's size with the bundle's editor in it, the
// frame and run loop the host gives it, and the edits it sends.
struct EditorSession {
    EditLog log;
    HostWindow host{W, H, false};
    host_side::Frame frame{true};
    BundleEditor editor;

    // False, with the failure recorded, where the editor did not open.
    bool open() {
        editor.open(host, frame, log);
        return !::testing::Test::HasFatalFailure();
    }
};

TEST(Vst3Host, TheBundlesEditorOpensDrawsTheRackAndReportsAClick) {
    // The editor's voices and settings in a folder of the test's own.
    const fs::path data = fresh_data_home("bv-vst3-host");

    EditorSession session;
    auto& [log, host, frame, editor] = session;
    if (!session.open()) return;
    frame.run_loop->run_for(600);
    const auto opened = host.rgb(W, H);
    ASSERT_EQ(opened.size(), std::size_t(W) * H * 3);
    write_png("editor-opened.png", opened);
    // The editor drew: the window is no longer the host's black.
    std::size_t lit = 0;
    for (std::size_t i = 0; i < opened.size(); i += 3 * 97) lit += (opened[i] | opened[i + 1] | opened[i + 2]) != 0;
    EXPECT_GT(lit, std::size_t(W) * H / 97 / 2);

    // The same frame in this program: the bundle shows what the views draw.
    const Reference ref = reference_frame(data);
    ASSERT_FALSE(ref.power_label.empty()) << "no power switch on the rack page";
    const auto reference = rgb_of(ref.cpu);
    write_png("editor-reference-cpu.png", reference);
    EXPECT_LT(far_pixels(opened, reference), opened.size() / 50) << "the bundle's frame is not the views' frame";
    // The program's renderer draws the same frame, text included.
    if (!ref.gl.empty()) {
        const auto gl = rgb_of(ref.gl);
        write_png("editor-reference-gl.png", gl);
        EXPECT_LT(far_pixels(gl, reference), gl.size() / 50) << "OpenGL and the CPU renderer disagree";
    }

    // A click on the first card's power switch: begin, perform, end.
    // The topmost card is the chain's first module.
    const std::uint32_t toggle = plugin::module_toggle_param(bv_engine::RackState::default_rack().chain.entries().front());
    log.edits.clear();
    host.click(int(ref.power.center().x), int(ref.power.center().y));
    frame.run_loop->run_for(400);
    ASSERT_EQ(log.edits.size(), 3u) << ref.power_label;
    EXPECT_EQ(log.edits[0].kind, plugin::HostEditKind::Begin);
    EXPECT_EQ(log.edits[1].kind, plugin::HostEditKind::Perform);
    EXPECT_EQ(log.edits[2].kind, plugin::HostEditKind::End);
    EXPECT_EQ(log.edits[1].id, toggle) << ref.power_label;
    write_png("editor-after-click.png", host.rgb(W, H));

    editor.close();
    EXPECT_EQ(frame.refs, 1);

    // What a host in another language and appearance gets, to look at.
    const struct {
        std::uint32_t language;
        bool dark;
        const char* name;
    } looks[] = {{3, false, "editor-ja-light.png"}, {9, true, "editor-ru-dark.png"}, {1, false, "editor-zh-light.png"}};
    for (const auto& look : looks) {
        const Reference shot = reference_frame(data, look.language, look.dark);
        write_png(look.name, rgb_of(shot.cpu));
    }
    fs::remove_all(data);
}

// A knob dragged as a user does (press, a pause, ten small steps, release)
// while the keyboard focus moves away and back, as window managers and host
// toolkits move it around a click: every drag moves the knob. Run with and
// without a window manager on the display.
TEST(Vst3Host, KnobDragsHoldAcrossFocusChanges) {
    const fs::path data = fresh_data_home("bv-vst3-drag");
    const Reference ref = reference_frame(data);
    ASSERT_TRUE(ref.makeup) << "no Makeup knob on the rack page";

    EditorSession session;
    auto& [log, host, frame, editor] = session;
    // Another top-level window of the host's, to take the focus meanwhile.
    HostWindow other(200, 100, true);
    if (!session.open()) return;
    frame.run_loop->run_for(800);
    // Where the window manager put the host's window.
    int origin_x = 0, origin_y = 0;
    if (auto* t = xcb_translate_coordinates_reply(host.c, xcb_translate_coordinates(host.c, host.window, host.screen->root, 0, 0),
                                                  nullptr)) {
        origin_x = t->dst_x;
        origin_y = t->dst_y;
        std::free(t);
    }
    const int x = origin_x + int(ref.makeup->center().x), y = origin_y + int(ref.makeup->center().y);
    const auto fake = [&](std::uint8_t type, std::uint8_t detail, int px = 0, int py = 0) {
        xcb_test_fake_input(host.c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? host.screen->root : XCB_NONE,
                            std::int16_t(px), std::int16_t(py), 0);
        xcb_flush(host.c);
    };
    const auto focus = [&](xcb_window_t w) {
        xcb_set_input_focus(host.c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        host.sync();
    };
    constexpr int TRIALS = 20;
    int moved = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        // Up and down in turn, so the knob never reaches an end.
        const float step = trial % 2 == 0 ? -1.6f : 1.6f;
        fake(XCB_MOTION_NOTIFY, 0, x, y);
        frame.run_loop->run_for(60);
        log.edits.clear();
        fake(XCB_BUTTON_PRESS, 1);
        frame.run_loop->run_for(150);
        focus(other.window);
        frame.run_loop->run_for(100);
        focus(host.window);
        frame.run_loop->run_for(150);
        for (int i = 1; i <= 10; ++i) {
            fake(XCB_MOTION_NOTIFY, 0, x, int(std::lround(float(y) + step * float(i))));
            frame.run_loop->run_for(30);
        }
        fake(XCB_BUTTON_RELEASE, 1);
        frame.run_loop->run_for(150);
        moved += std::any_of(log.edits.begin(), log.edits.end(),
                             [](const plugin::HostEdit& e) { return e.kind == plugin::HostEditKind::Perform; });
    }
    std::printf("knob drags that moved the knob: %d of %d (knob at %d, %d)\n", moved, TRIALS, x, y);
    EXPECT_EQ(moved, TRIALS);
    editor.close();
    fs::remove_all(data);
}

// A shell command's output while the host's run loop runs: xclip asking for
// the editor's selection waits for the editor to answer.
std::string output_while_running(host_side::Frame& frame, const std::string& command) {
    return test_support::command_output_while(command, [&] { frame.run_loop->run_for(16); }, 300);
}

// Copy and paste between the editor's search field and another X client: a
// click into the field takes the keyboard (this host is no XEmbed host),
// Ctrl+C puts the field's text on the clipboard, where xclip reads it, and
// Ctrl+V pastes what xclip put there.
TEST(Vst3Host, TheSearchFieldCopiesAndPastesWithAnotherClient) {
    if (std::system("command -v xclip >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xclip or xdotool is not installed";
    }
    const fs::path data = fresh_data_home("bv-vst3-clip");
    const Reference ref = reference_frame(data);
    ASSERT_TRUE(ref.search) << "no search field in the voice browser";
    EditorSession session;
    auto& [log, host, frame, editor] = session;
    if (!session.open()) return;
    frame.run_loop->run_for(600);
    host.click(int(ref.search->center().x), int(ref.search->center().y));
    frame.run_loop->run_for(300);
    const auto keys = [&](const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0);
        frame.run_loop->run_for(300);
    };
    keys("type --delay 30 Funk");
    keys("key ctrl+a ctrl+c");
    EXPECT_EQ(output_while_running(frame, "xclip -selection clipboard -o"), "Funk");
    write_png("editor-search-copied.png", host.rgb(W, H));

    ASSERT_EQ(std::system("printf 'Slap' | xclip -selection clipboard -i"), 0);
    frame.run_loop->run_for(300);  // xclip's copy takes the selection from the editor
    keys("key ctrl+a ctrl+v");
    write_png("editor-search-pasted.png", host.rgb(W, H));
    // What the field holds now, read back the same way.
    keys("key ctrl+a ctrl+c");
    EXPECT_EQ(output_while_running(frame, "xclip -selection clipboard -o"), "Slap");
    editor.close();
    fs::remove_all(data);
}

// What the editor costs while idle, as a table to read (no figure is
// checked here): the process's CPU time over BV_IDLE_SECONDS (10) per case,
// the plug-in processing silence in real time on a thread of its own as a
// host's engine does, or deactivated. Run by hand:
//   bv-vst3-host --gtest_also_run_disabled_tests --gtest_filter=*IdleCost*
TEST(Vst3Host, DISABLED_IdleCost) {
    const fs::path data = fresh_data_home("bv-vst3-idle");
    const char* seconds_text = std::getenv("BV_IDLE_SECONDS");
    const int seconds = seconds_text ? std::max(1, std::atoi(seconds_text)) : 10;
    EditorSession session;
    auto& [log, host, frame, editor] = session;
    HostWindow cover(W + 40, H + 40, true);  // unmapped until a case covers the editor with it
    xcb_unmap_window(cover.c, cover.window);
    cover.sync();
    if (!session.open()) return;
    void* obj = nullptr;
    ASSERT_EQ(editor.controller->queryInterface(IComponent_iid.data(), &obj), kResultOk);
    auto* component = static_cast<IComponent*>(obj);
    ASSERT_EQ(editor.controller->queryInterface(IAudioProcessor_iid.data(), &obj), kResultOk);
    auto* processor = static_cast<IAudioProcessor*>(obj);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);

    std::atomic<bool> run{false}, quit{false};
    std::thread engine([&] {
        host_side::Block block(256);
        auto next = std::chrono::steady_clock::now();
        while (!quit.load()) {
            next += std::chrono::microseconds(5333);
            if (run.load()) (void)processor->process(&block.data);
            std::this_thread::sleep_until(next);
        }
    });
    const auto cpu_seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const auto measure = [&](const char* name) {
        frame.run_loop->run_for(1000);
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        frame.run_loop->run_for(seconds * 1000);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("idle cost %-34s %5.1f %% of a core\n", name, 100.0 * (cpu_seconds() - c0) / wall);
    };
    const auto activate = [&](bool on) {
        if (on) {
            ASSERT_EQ(component->setActive(1), kResultOk);
            ASSERT_EQ(processor->setProcessing(1), kResultOk);
        } else {
            run.store(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            (void)processor->setProcessing(0);
            (void)component->setActive(0);
        }
        run.store(on);
    };
    activate(true);
    measure("visible, processing");
    xcb_unmap_window(host.c, host.window);
    host.sync();
    measure("hidden (unmapped), processing");
    xcb_map_window(host.c, host.window);
    host.sync();
    xcb_map_window(cover.c, cover.window);
    cover.sync();
    measure("fully covered, processing");
    xcb_unmap_window(cover.c, cover.window);
    cover.sync();
    activate(false);
    measure("visible, deactivated");
    activate(true);
    editor.close();
    measure("no editor, processing");
    activate(false);
    quit.store(true);
    engine.join();
    processor->release();
    component->release();
    fs::remove_all(data);
}

}  // namespace
