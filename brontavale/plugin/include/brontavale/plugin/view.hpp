#pragma once
// The plug view: the object a host embeds the editor through. It keeps the
// editor's logical size and content scale, the host's frame, the run-loop
// registrations and the one editor that may be open at a time. Every method
// runs on the host's UI thread.
#include "brontavale/plugin/abi.hpp"
#include "brontavale/plugin/breakable_mutex.hpp"
#include "brontavale/plugin/edit_queue.hpp"
#include "brontavale/plugin/editor.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace brontavale::plugin {

// The platform type of a host-provided frame surface.
inline constexpr std::string_view FRAME_SURFACE_TYPE = "VarnokFrameSurface";
inline constexpr std::uint32_t DEFAULT_EDITOR_WIDTH = 1180;
inline constexpr std::uint32_t DEFAULT_EDITOR_HEIGHT = 760;
inline constexpr std::uint32_t MIN_EDITOR_WIDTH = 940;
inline constexpr std::uint32_t MIN_EDITOR_HEIGHT = 620;
// The largest side and area an editor window takes.
inline constexpr std::int64_t MAX_EDITOR_SIDE = 8192;
inline constexpr std::int64_t MAX_EDITOR_PIXELS = 16'777'216;
inline constexpr std::uint64_t FRAME_TIMER_MS = 16;

// Logical points times the scale, rounded, at least 1 and at most the
// largest side.
EditorSize scale_editor_size(std::uint32_t width, std::uint32_t height, float scale) noexcept;

class RunLoopRegistration;

class EditorView final : public vst::IPlugView, public vst::IPlugViewContentScaleSupport {
public:
    // With a count of 1.
    static EditorView* create(std::shared_ptr<ParamStore> store, std::shared_ptr<HandlerSlot> handlers);

    vst::tresult queryInterface(const char* iid, void** obj) override;
    vst::uint32 addRef() override;
    vst::uint32 release() override;

    vst::tresult isPlatformTypeSupported(const char* type) override;
    vst::tresult attached(void* parent, const char* type) override;
    vst::tresult removed() override;
    vst::tresult onWheel(float distance) override;
    vst::tresult onKeyDown(vst::char16 key, vst::int16 key_code, vst::int16 modifiers) override;
    vst::tresult onKeyUp(vst::char16 key, vst::int16 key_code, vst::int16 modifiers) override;
    vst::tresult getSize(vst::ViewRect* size) override;
    vst::tresult onSize(vst::ViewRect* new_size) override;
    vst::tresult onFocus(vst::TBool state) override;
    vst::tresult setFrame(vst::IPlugFrame* frame) override;
    vst::tresult canResize() override;
    vst::tresult checkSizeConstraint(vst::ViewRect* rect) override;

    vst::tresult setContentScaleFactor(float factor) override;

    const std::shared_ptr<EditQueue>& edit_queue() const noexcept { return queue_; }

private:
    EditorView(std::shared_ptr<ParamStore> store, std::shared_ptr<HandlerSlot> handlers);
    ~EditorView();

    float clamped_scale() const noexcept;
    EditorSize scaled_editor_size(float scale) noexcept;
    // The run-loop work of the open editor, against the current frame: the
    // edit timer of a frame-surface editor, the window timer and event
    // watch of a child window. False when nothing could be registered.
    bool register_frame_timer();
    void stop_frame_timer() noexcept;
    void send_editor_message(const EditorMessage& message);
    // The open editor taken out of its slot, closed and dropped.
    void close_open_editor(std::shared_ptr<OpenEditor> editor) noexcept;

    std::atomic<std::uint64_t> refs_{1};
    std::shared_ptr<EditQueue> queue_;
    // Only the host's UI thread reaches these four slots (its calls, and the
    // view's last release): the editor thread and the run-loop handlers hold
    // the queue or the editor, never the view. So their locks are never
    // contended; what they are for is breaking. An editor that fails while
    // it opens leaves the editor slot broken, and so on for each slot; the
    // view's methods then answer as for a broken slot instead of trusting
    // what the failure left in it.
    BreakableMutex frame_lock_;
    vst::IPlugFrame* frame_ = nullptr;  // one reference held
    BreakableMutex timer_lock_;
    std::unique_ptr<RunLoopRegistration> timer_;
    BreakableMutex editor_lock_;
    std::shared_ptr<OpenEditor> editor_;
    BreakableMutex size_lock_;
    std::uint32_t width_ = DEFAULT_EDITOR_WIDTH;
    std::uint32_t height_ = DEFAULT_EDITOR_HEIGHT;
    std::atomic<float> scale_{1.0f};
    std::atomic<bool> surface_{false};
};

}  // namespace brontavale::plugin
