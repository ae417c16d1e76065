#pragma once
// The plug-in side of the editor's host bridge: every change goes into the
// parameter store at once (so the audio thread has it) and, as a host
// edit, to the host's component handler on the host's UI thread.
#include "brontavale/plugin/handler_slot.hpp"
#include "brontavale/plugin/param_store.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace brontavale::plugin {

// ProgramChange: the editor loaded the voice of the list at `id`; the host's
// program selection follows it (its program list changed, it reads the
// program parameter again).
enum class HostEditKind : std::uint32_t { Begin = 0, Perform = 1, End = 2, LatencyRestart = 3, ProgramChange = 4 };

struct HostEdit {
    HostEditKind kind = HostEditKind::Perform;
    std::uint32_t id = 0;
    double value = 0.0;
    friend bool operator==(const HostEdit&, const HostEdit&) = default;
};

inline constexpr std::size_t HOST_EDIT_BOUND = 4096;

class EditQueue {
public:
    EditQueue(std::shared_ptr<ParamStore> store, std::shared_ptr<HandlerSlot> handlers);

    void push_host_edit(const HostEdit& edit);
    void drain_host_edits();

    ParamStore& store() noexcept { return *store_; }
    std::uint64_t attach_count() const noexcept { return attach_count_.load(); }
    void note_attached() noexcept { attach_count_.fetch_add(1); }
    // Set while the editor runs on a thread of its own: pushes then only
    // queue and the view's timer delivers.
    void set_deferred(bool deferred) noexcept { deferred_.store(deferred); }
    bool deferred() const noexcept { return deferred_.load(); }
    // Set by a child window's tick while it holds the editor's locks: a
    // host that calls back into the view from performEdit would otherwise
    // meet them held. The tick drains once it has let go.
    void set_tick_deferred(bool deferred) noexcept { tick_deferred_.store(deferred); }
    // A copy of the queued edits, for tests.
    std::vector<HostEdit> queued() const;

private:
    std::shared_ptr<ParamStore> store_;
    std::shared_ptr<HandlerSlot> handlers_;
    std::atomic<std::uint64_t> attach_count_{0};
    mutable std::mutex mutex_;
    std::deque<HostEdit> edits_;
    std::atomic<bool> deferred_{false};
    std::atomic<bool> tick_deferred_{false};
};

// The operations through which the shared views reach the host.
struct HostBridge {
    ControlsSnapshot (*bridge_snapshot)(EditQueue& queue);
    std::optional<std::uint32_t> (*bridge_guard_latency)(EditQueue& queue);
    void (*bridge_perform_edit)(EditQueue& queue, std::uint32_t id, float value);
    void (*bridge_begin_edit)(EditQueue& queue, std::uint32_t id);
    void (*bridge_end_edit)(EditQueue& queue, std::uint32_t id);
    std::uint64_t (*bridge_attach_count)(EditQueue& queue);
    void (*bridge_replace_rack)(EditQueue& queue, const bv_engine::RackState& rack);
    std::string_view (*host_kind)();
};

extern const HostBridge VST3_HOST_BRIDGE;

}  // namespace brontavale::plugin
