#pragma once
// The runnable rack at one sample rate: one adapter of every module kind, the
// running order and enabled flags, the alignment lines that keep bypass in
// time with the chain, the master output stage and the meter record. A
// configuration change never rebuilds an adapter; a rate change builds a new
// chain. apply_config, reset and process allocate nothing, take no lock and
// never fail, so the audio thread owns one.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "bv_engine/catalog.hpp"
#include "bv_engine/modules.hpp"
#include "bv_engine/rack.hpp"
#include "fx_core/loudness.hpp"

namespace bv_engine {

// Largest block any adapter is built for; longer blocks run in pieces.
inline constexpr std::size_t CHAIN_MAX_BLOCK = 1024;

// Level shown for silence and for anything that has no level.
inline constexpr float METER_FLOOR_DB = -60.0f;

// 20·log10(x) for a positive finite x, else the floor.
float meter_db(float linear) noexcept;

// A plain copy of the meter record, for readers.
struct ChainMeterValues {
    Readout octave{0.0f, 0.0f};    // tracked pitch, confidence
    Readout envelope{0.0f, 0.0f};  // cutoff, level
    float input_db = METER_FLOOR_DB;
    float output_db = METER_FLOOR_DB;
    float peak_db = METER_FLOOR_DB;
    float reduction_db = 0.0f;
    bool clip = false;
};

// Written by the chain while it processes and read by the user interface at
// any time. Every field is one atomic word with relaxed ordering: a reader
// may see fields from different blocks, never a torn value.
struct ChainMeters {
    std::array<std::atomic<float>, 2> octave_readout{};
    std::array<std::atomic<float>, 2> envelope_readout{};
    std::atomic<float> input_db{METER_FLOOR_DB};
    std::atomic<float> output_db{METER_FLOOR_DB};
    std::atomic<float> peak_db{METER_FLOOR_DB};
    std::atomic<float> reduction_db{0.0f};
    std::atomic<bool> clip{false};

    ChainMeterValues load() const noexcept;
    void store(const ChainMeterValues& values) noexcept;
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

class PreparedChain {
public:
    // Rates below 8000 are raised to 8000.
    PreparedChain(std::uint32_t sample_rate, const RackState& config);
    PreparedChain(const PreparedChain&) = delete;
    PreparedChain& operator=(const PreparedChain&) = delete;

    // Takes a sanitised rack. Every adapter receives its slot's controls,
    // enabled or not, so a module switched on later starts from them.
    void apply_config(const RackState& config) noexcept;
    void reset() noexcept;
    // min(left, right) frames in place, any length.
    void process(std::span<float> left, std::span<float> right) noexcept;

    // Latency of the enabled modules in the running order.
    std::uint64_t chain_latency() const noexcept;
    // chain_latency plus the output stage's delay (384 in true-peak mode).
    std::uint64_t latency() const noexcept { return chain_latency() + output_.latency(); }

    // Set by the block render before each process call.
    void set_bypass(bool bypass) noexcept { bypass_ = bypass; }
    bool bypass() const noexcept { return bypass_; }

    const std::shared_ptr<ChainMeters>& meters() const noexcept { return meters_; }
    const RackState& config() const noexcept { return config_; }
    float sample_rate() const noexcept { return sample_rate_; }
    std::size_t alignment_length() const noexcept { return line_left_.size(); }
    // The adapter of a kind, or null for a byte that names no kind.
    const BassModule* module(ModuleKind kind) const noexcept {
        return is_valid_kind(kind) ? modules_[kind_index(kind)].get() : nullptr;
    }

private:
    void process_block(std::span<float> left, std::span<float> right) noexcept;
    void process_bypass(std::span<float> left, std::span<float> right, float input_level) noexcept;
    void hold_clip_if(float peak_db) noexcept;

    std::array<std::unique_ptr<BassModule>, MODULE_KIND_COUNT> modules_;
    std::array<ChannelMode, MODULE_KIND_COUNT> modes_{};
    std::vector<float> work_;
    std::vector<float> line_left_;
    std::vector<float> line_right_;
    std::size_t line_position_ = 0;
    std::array<bool, MODULE_KIND_COUNT> enabled_{};
    fx_core::OutputRack output_;
    RackState config_;
    std::array<ModuleKind, MAX_CHAIN> order_{};
    std::size_t order_length_ = 0;
    std::shared_ptr<ChainMeters> meters_;
    std::uint64_t sample_counter_ = 0;
    std::uint64_t clip_hold_end_ = 0;
    std::uint64_t clip_hold_samples_ = 0;
    float sample_rate_;
    bool stereo_start_ = false;
    bool bypass_ = false;
};

}  // namespace bv_engine
