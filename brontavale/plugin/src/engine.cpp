#include "brontavale/plugin/engine.hpp"

namespace brontavale::plugin {

EngineMutex::Take EngineMutex::lock() noexcept {
    if (broken_.load()) return Take::Broken;
    mutex_.lock();
    if (broken_.load()) {
        mutex_.unlock();
        return Take::Broken;
    }
    return Take::Held;
}

EngineMutex::Take EngineMutex::try_lock() noexcept {
    if (broken_.load()) return Take::Broken;
    if (!mutex_.try_lock()) return Take::Busy;
    if (broken_.load()) {
        mutex_.unlock();
        return Take::Broken;
    }
    return Take::Held;
}

// Stand-in until the prepared chain is available: the rack is kept, the
// audio passes through.
PluginEngine::PluginEngine(std::uint32_t sample_rate, const bv_engine::RackState& rack)
    : rack_(rack), sample_rate_(sample_rate) {}
PluginEngine::~PluginEngine() = default;

bv_engine::RackState PluginEngine::latched_rack() const noexcept {
    bv_engine::RackState rack = rack_;
    rack.sanitize();
    if (latched_guard_mode_ != GUARD_MODE_NONE) rack.guard_mode = latched_guard_mode_;
    return rack;
}

void PluginEngine::reapply_rack() noexcept {
    rack_.sanitize();
    if (latched_guard_mode_ != GUARD_MODE_NONE) rack_.guard_mode = latched_guard_mode_;
}

std::uint32_t PluginEngine::chain_latency() const noexcept { return ParamStore::rack_latency(latched_rack()); }

EngineStatus PluginEngine::meter_status() const noexcept { return EngineStatus{}; }

void PluginEngine::rebuild_at_rate(std::uint32_t rate) {
    if (rate == sample_rate_) return;
    sample_rate_ = rate;
}

void PluginEngine::process(float*, float*, std::size_t) noexcept {}
void PluginEngine::reset() noexcept {}

}  // namespace brontavale::plugin

#include "bv_engine/modules.hpp"

namespace brontavale::plugin {

std::uint32_t drive_latency() {
    static const std::uint32_t latency = [] {
        const auto& spec = bv_engine::module_spec(bv_engine::ModuleKind::Drive);
        auto module = bv_engine::make_bass_module(bv_engine::ModuleKind::Drive, 48000.0f, 1024);
        const auto rack = bv_engine::RackState::default_rack();
        module->apply(rack.modules[bv_engine::kind_index(bv_engine::ModuleKind::Drive)].values, spec);
        return static_cast<std::uint32_t>(module->latency());
    }();
    return latency;
}

}  // namespace brontavale::plugin
