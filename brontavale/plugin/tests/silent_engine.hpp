#pragma once
// The engine of a plug-in that processes silence, as far as the parameter
// store sees it: publishing its status tells an editor the plug-in runs.
// Header-only, for the plug-in's tests and benchmarks.
#include "brontavale/plugin/param_store.hpp"

namespace brontavale::plugin::test {

struct SilentEngine final : EngineAccess {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    bv_engine::RackState& applied_rack() noexcept override { return rack; }
    void reapply_rack() noexcept override {}
    std::uint32_t chain_latency() const noexcept override { return 0; }
    std::uint8_t latched_guard_mode() const noexcept override { return 0; }
    EngineStatus meter_status() const noexcept override { return {}; }
};

}  // namespace brontavale::plugin::test
