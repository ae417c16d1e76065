/*
 * Owns one prepared audio chain together with its rack settings and sample rate. A rate change
 * builds a second chain and swaps it in, while a settings change is applied to the existing one;
 * both go through latched_rack, so a latched guard mode wins over the stored one. Nothing here
 * locks, so callers must keep processing, resets and rebuilds from overlapping.
 */
#include "brontavale/plugin/engine.hpp"

#include "bv_engine/chain.hpp"

#include <span>

namespace brontavale::plugin {

PluginEngine::PluginEngine(std::uint32_t sample_rate, const bv_engine::RackState& rack)
    : chain_(std::make_unique<bv_engine::PreparedChain>(sample_rate, rack)), rack_(rack), sample_rate_(sample_rate) {}

PluginEngine::~PluginEngine() = default;

bv_engine::RackState PluginEngine::latched_rack() const noexcept {
    bv_engine::RackState rack = rack_;
    rack.sanitize();
    // Set after sanitize, so the latched mode is what comes out; GUARD_MODE_NONE means nothing is
    // latched and the rack's own mode stands.
    if (latched_guard_mode_ != GUARD_MODE_NONE) rack.guard_mode = latched_guard_mode_;
    return rack;
}

void PluginEngine::reapply_rack() noexcept {
    rack_ = latched_rack();
    chain_->apply_config(rack_);
}

std::uint32_t PluginEngine::chain_latency() const noexcept { return static_cast<std::uint32_t>(chain_->latency()); }

EngineStatus PluginEngine::meter_status() const noexcept {
    const bv_engine::ChainMeterValues m = chain_->meters()->load();
    EngineStatus s;
    s.input_db = m.input_db;
    s.output_db = m.output_db;
    s.guard_db = m.peak_db;
    s.reduction_db = m.reduction_db;
    s.octave = {m.octave.first, m.octave.second};
    s.envelope = {m.envelope.first, m.envelope.second};
    s.hold = m.clip;
    return s;
}

bool PluginEngine::rebuild_at_rate(std::uint32_t rate) noexcept {
    if (rate == sample_rate_) return true;
    std::unique_ptr<bv_engine::PreparedChain> chain;
    try {
        // Built aside first: if construction throws, chain_ and sample_rate_ still match and the
        // old chain stays in use.
        chain = std::make_unique<bv_engine::PreparedChain>(rate, latched_rack());
    } catch (...) {
        return false;
    }
    chain_ = std::move(chain);
    sample_rate_ = rate;
    return true;
}

void PluginEngine::process(float* left, float* right, std::size_t frames) noexcept {
    chain_->process(std::span<float>(left, frames), std::span<float>(right, frames));
}

void PluginEngine::reset() noexcept { chain_->reset(); }

std::uint32_t drive_latency() {
    // Measured once on a throwaway chain holding just the Drive module, then reused by later
    // calls.
    static const std::uint32_t latency = [] {
        bv_engine::RackState rack = bv_engine::RackState::default_rack();
        rack.chain = bv_engine::chain_order_from_kinds(std::array{bv_engine::ModuleKind::Drive});
        rack.modules[bv_engine::kind_index(bv_engine::ModuleKind::Drive)].enabled = true;
        rack.guard_mode = bv_engine::GUARD_MODE_LIVE;
        return static_cast<std::uint32_t>(bv_engine::PreparedChain(48000, rack).latency());
    }();
    return latency;
}

}  // namespace brontavale::plugin
