#pragma once
// Where the host's controller calls, the editor and the audio thread meet:
// one lock-free slot per parameter, the base rack with a whole-rack
// replacement waiting for the audio side, the engine's meter values and
// the current latency. The audio side only loads, swaps, compare-and-swaps
// and try-locks; the UI side holds its two mutexes for copies only (rack
// lock first, then pending lock).
#include "brontavale/plugin/abi.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "brontavale/plugin/units.hpp"
#include "bv_engine/rack.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace brontavale::plugin {

inline constexpr std::uint8_t GUARD_MODE_NONE = 2;
inline constexpr std::uint32_t TRUE_PEAK_GUARD_LATENCY = 384;

struct EngineStatus {
    float input_db = -60.0f;
    float output_db = -60.0f;
    float guard_db = -60.0f;
    float reduction_db = 0.0f;
    std::array<float, 2> octave{};
    std::array<float, 2> envelope{};
    bool hold = false;
};

struct ControlsSnapshot {
    std::uint32_t sample_rate = 48000;
    bv_engine::RackState rack{};
    EngineStatus status{};
};

// What the audio-side operations need of the engine; called with the
// engine lock held.
class EngineAccess {
public:
    virtual bv_engine::RackState& applied_rack() noexcept = 0;
    // Sanitises the applied rack, substitutes the latched guard mode and
    // applies it to the chain.
    virtual void reapply_rack() noexcept = 0;
    virtual std::uint32_t chain_latency() const noexcept = 0;
    // GUARD_MODE_NONE before the first activation.
    virtual std::uint8_t latched_guard_mode() const noexcept = 0;
    virtual EngineStatus meter_status() const noexcept = 0;

protected:
    ~EngineAccess() = default;
};

// Latency of a 48 kHz chain holding only the drive module, enabled, with
// the guard live; computed once.
std::uint32_t drive_latency();

class ParamStore {
public:
    explicit ParamStore(std::uint32_t sample_rate);
    ParamStore(const ParamStore&) = delete;
    ParamStore& operator=(const ParamStore&) = delete;

    // UI side (and process while the engine is busy). True when the drive
    // toggle crossed 0.5 while the chain holds drive.
    bool store_param_from_host(std::uint32_t id, float value) noexcept;
    float read_param_normalized(std::uint32_t id) const noexcept;
    bv_engine::RackState rack_snapshot() const noexcept;
    ControlsSnapshot controls_snapshot() const noexcept;
    // True when the latency the rack implies changed.
    bool replace_rack_state(bv_engine::RackState rack) noexcept;
    static std::uint32_t rack_latency(const bv_engine::RackState& rack) noexcept;
    // The part of rack_latency that the modules add, without the guard's.
    static std::uint32_t module_latency(const bv_engine::RackState& rack) noexcept;
    // The voice last loaded (the value of the program parameter): shared by
    // the controller and the editor, like the rack itself.
    ProgramSelection& program_selection() noexcept { return program_selection_; }

    // Audio side, with the engine held. Each returns whether the latency
    // changed.
    void store_param_from_process(std::uint32_t id, float value) noexcept;
    bool pull_param_changes(EngineAccess& engine) noexcept;
    bool apply_param_changes(EngineAccess& engine, vst::IParameterChanges* changes) noexcept;
    void store_param_changes(vst::IParameterChanges* changes) noexcept;
    void publish_engine_status(const EngineAccess& engine) noexcept;

    std::uint32_t sample_rate() const noexcept { return sample_rate_.load(); }
    void set_sample_rate(std::uint32_t rate) noexcept { sample_rate_.store(rate < 8000 ? 8000 : rate); }
    std::uint32_t latency() const noexcept { return latency_.load(); }
    void set_latency(std::uint32_t samples) noexcept { latency_.store(samples); }
    std::uint32_t guard_latency() const noexcept { return guard_latency_.load(); }
    void set_guard_latency(std::uint32_t samples) noexcept { guard_latency_.store(samples); }
    EngineStatus engine_status() const noexcept;
    // How often the engine's status was published: it grows while the
    // plug-in processes and stands while the host has it deactivated.
    std::uint64_t published_count() const noexcept { return published_count_.load(std::memory_order_relaxed); }

    // The sequence word of a slot (its high half), for tests.
    std::uint32_t slot_sequence_word(std::uint32_t id) const noexcept;
    // Moves the sequence counter so that the next number handed out follows
    // `last`, for tests of the 32-bit wrap.
    void set_sequence_for_test(std::uint64_t last) noexcept { sequence_.store(last); }
    std::uint64_t take_sequence_for_test() noexcept { return new_sequence(); }
    // Holds the pending lock the way a UI-side replacement does, for tests.
    std::unique_lock<std::mutex> hold_pending_lock_for_test() const { return std::unique_lock(pending_mutex_); }

private:
    std::uint64_t new_sequence() noexcept;
    // The full sequence of a slot word's 32-bit stamp, given the base.
    std::uint64_t full_sequence(std::uint32_t stamp, std::uint64_t base) const noexcept;
    void conditional_write(std::uint32_t id, float value, std::uint64_t sequence) noexcept;
    void overlay_param_values(std::uint64_t base_sequence, bv_engine::RackState& rack) const noexcept;
    void store_latencies_after_change(EngineAccess& engine) noexcept;
    template <class F>
    void for_each_last_point(vst::IParameterChanges* changes, F&& f) noexcept;

    std::array<std::atomic<std::uint64_t>, PARAM_COUNT> slots_{};
    std::array<std::atomic<std::uint8_t>, PARAM_COUNT> dirty_{};

    mutable std::mutex pending_mutex_;
    std::uint64_t pending_sequence_ = 1;
    std::optional<bv_engine::RackState> pending_rack_;

    mutable std::mutex rack_mutex_;
    std::uint64_t base_sequence_ = 1;
    bv_engine::RackState base_rack_;

    struct StatusCells {
        std::atomic<float> input_db{-60.0f}, output_db{-60.0f}, guard_db{-60.0f}, reduction_db{0.0f};
        std::array<std::atomic<float>, 2> octave{}, envelope{};
        std::atomic<bool> hold{false};
    } status_;
    std::atomic<std::uint64_t> published_count_{0};

    // 64 bits wide so the order of writes survives the wrap of the 32-bit
    // stamps the slots keep.
    std::atomic<std::uint64_t> sequence_{1};
    std::atomic<std::uint64_t> base_sequence_shared_{1};
    std::atomic<std::uint32_t> sample_rate_{48000};
    std::atomic<std::uint32_t> latency_{0};
    std::atomic<std::uint32_t> guard_latency_{0};
    std::atomic<std::uint64_t> applied_sequence_{1};
    std::atomic<std::uint8_t> any_dirty_{0};
    std::atomic<bool> pending_{false};
    std::atomic<bool> drive_latency_flag_{true};
    ProgramSelection program_selection_;
};

}  // namespace brontavale::plugin
