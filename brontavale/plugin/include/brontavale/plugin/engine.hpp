#pragma once
// The engine of one instance under its lock: the prepared chain, the rack
// last applied to it, its sample rate and the latched guard mode; and the
// lock itself, which stays broken once a body failed while holding it.
#include "brontavale/plugin/param_store.hpp"
#include "bv_engine/rack.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>


namespace bv_engine {
class PreparedChain;
}

namespace brontavale::plugin {

class EngineMutex {
public:
    enum class Take : std::uint8_t { Held, Busy, Broken };

    // Waits. A broken lock is reported without being held.
    Take lock() noexcept;
    // Never waits.
    Take try_lock() noexcept;
    void unlock() noexcept { mutex_.unlock(); }
    void mark_broken() noexcept { broken_.store(true); }
    bool broken() const noexcept { return broken_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
};

// Holds the engine lock for one scope; a failure escaping the scope marks
// the lock broken.
class EngineLock {
public:
    EngineLock(EngineMutex& mutex, bool wait) noexcept
        : mutex_(mutex), take_(wait ? mutex.lock() : mutex.try_lock()), exceptions_(std::uncaught_exceptions()) {}
    ~EngineLock() {
        if (take_ != EngineMutex::Take::Held) return;
        if (std::uncaught_exceptions() > exceptions_) mutex_.mark_broken();
        mutex_.unlock();
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;
    bool held() const noexcept { return take_ == EngineMutex::Take::Held; }

private:
    EngineMutex& mutex_;
    EngineMutex::Take take_;
    int exceptions_;
};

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
