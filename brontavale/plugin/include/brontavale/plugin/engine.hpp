#pragma once
// The engine of one instance: the prepared chain, the rack last applied to
// it, its sample rate and the latched guard mode. It lives under the
// instance's engine lock, a breakable mutex: the host's threads wait on it,
// the audio thread only tries it.
#include "brontavale/plugin/breakable_mutex.hpp"
#include "brontavale/plugin/param_store.hpp"
#include "bv_engine/rack.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>


namespace bv_engine {
class PreparedChain;
}

namespace brontavale::plugin {

class PluginEngine final : public EngineAccess {
public:
    PluginEngine(std::uint32_t sample_rate, const bv_engine::RackState& rack);
    ~PluginEngine();
    PluginEngine(const PluginEngine&) = delete;
    PluginEngine& operator=(const PluginEngine&) = delete;

    bv_engine::RackState& applied_rack() noexcept override { return rack_; }
    void reapply_rack() noexcept override;
    std::uint32_t chain_latency() const noexcept override;
    std::uint8_t latched_guard_mode() const noexcept override { return latched_guard_mode_; }
    EngineStatus meter_status() const noexcept override;

    void latch_guard_mode(std::uint8_t mode) noexcept { latched_guard_mode_ = mode; }
    // A new chain when the rate differs from the current one. The chain is
    // built before anything changes, so when that fails (out of memory) the
    // rate and chain stay as they were and the answer is false.
    bool rebuild_at_rate(std::uint32_t rate) noexcept;
    void process(float* left, float* right, std::size_t frames) noexcept;
    void reset() noexcept;
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }

private:
    bv_engine::RackState latched_rack() const noexcept;

    std::unique_ptr<bv_engine::PreparedChain> chain_;
    bv_engine::RackState rack_;
    std::uint32_t sample_rate_;
    std::uint8_t latched_guard_mode_ = GUARD_MODE_NONE;
};

}  // namespace brontavale::plugin
