/*
 * Holds the plugin's parameter values where host calls, the audio side and readers can share them,
 * and carries changes into the engine's rack. The state is a base rack under a mutex plus one
 * atomic word per parameter that packs a value with the stamp of its write, so the current rack is
 * the base with newer slots laid over it. Host edits and whole-rack replacements wait behind flags
 * until pull_param_changes moves them into the engine, while apply_param_changes alters the
 * engine's rack at once and records the values as it goes. Sequence numbers decide which write
 * wins.
 */
#include "brontavale/plugin/param_store.hpp"

#include <bit>
#include <cmath>

namespace brontavale::plugin {
namespace {

using bv_engine::ModuleKind;
using bv_engine::RackState;

// The low half of the sequence goes on top and the float's bits below, so one atomic load yields a
// value together with its own stamp. Sequence 0x100000005 with 1.0f packs to 0x000000053F800000.
std::uint64_t slot_word(std::uint64_t sequence, float value) noexcept {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(sequence)) << 32) | std::bit_cast<std::uint32_t>(value);
}
std::uint32_t word_stamp(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word >> 32); }
float word_value(std::uint64_t word) noexcept { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); }

bool chain_has_enabled_drive(const RackState& rack) noexcept {
    return rack.chain.contains(ModuleKind::Drive) && rack.modules[bv_engine::kind_index(ModuleKind::Drive)].enabled;
}

}  // namespace

// Slots start with stamp 1 and the default rack's positions. The sample rate has a floor, so 0
// becomes 8000.
ParamStore::ParamStore(std::uint32_t sample_rate) : base_rack_(RackState::default_rack()) {
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        slots_[id].store(slot_word(1, param_normalized_from_rack(id, base_rack_)));
    }
    sample_rate_.store(sample_rate < 8000 ? 8000 : sample_rate);
    drive_latency_flag_.store(base_rack_.chain.contains(ModuleKind::Drive));
    (void)drive_latency();
}

std::uint64_t ParamStore::new_sequence() noexcept {
    for (;;) {
        // fetch_add gives concurrent callers different numbers; one whose stamp is refused is
        // simply left unused.
        const std::uint64_t sequence = sequence_.fetch_add(1) + 1;
        const auto stamp = static_cast<std::uint32_t>(sequence);
        // Stamp 0 is never handed out, and neither is the base's stamp, so a
        // slot carrying it was stamped by the base replacement itself.
        if (stamp != 0 && stamp != static_cast<std::uint32_t>(base_sequence_shared_.load())) return sequence;
    }
}

// Rebuilds the 64-bit sequence a stamp was cut from. The base is tested first, because a slot
// untouched since the base keeps that stamp however far the counter has moved on. Callers load the
// slot before calling, so the counter read here is no older than the stamp.
std::uint64_t ParamStore::full_sequence(std::uint32_t stamp, std::uint64_t base) const noexcept {
    if (stamp == static_cast<std::uint32_t>(base)) return base;
    // Every slot was written at or after the base and no later than now: the
    // newest sequence up to now with this stamp is the one.
    const std::uint64_t now = sequence_.load();
    // The distance back is taken modulo 2^32: with now at 0x100000002 and stamp 0xFFFFFFFF it is
    // 3, which gives 0xFFFFFFFF.
    return now - static_cast<std::uint32_t>(static_cast<std::uint32_t>(now) - stamp);
}

// A failed exchange reloads word, so the age test runs again on what another thread just wrote.
// Write 7 arriving after write 8 returns and leaves the slot alone.
void ParamStore::conditional_write(std::uint32_t id, float value, std::uint64_t sequence) noexcept {
    std::uint64_t word = slots_[id].load();
    for (;;) {
        if (full_sequence(word_stamp(word), base_sequence_shared_.load()) > sequence) return;
        if (slots_[id].compare_exchange_weak(word, slot_word(sequence, value))) return;
    }
}

bool ParamStore::store_param_from_host(std::uint32_t id, float value) noexcept {
    if (id >= PARAM_COUNT) return false;
    const float v = normalize_param_value(id, value);
    const float old = word_value(slots_[id].load());
    conditional_write(id, v, new_sequence());
    dirty_[id].store(1);
    any_dirty_.store(1);
    return id == PARAM_DRIVE_TOGGLE && drive_latency_flag_.load() && ((old >= 0.5f) != (v >= 0.5f));
}

// Sets no dirty flag, because apply_param_changes has already put the value into the engine's
// rack.
void ParamStore::store_param_from_process(std::uint32_t id, float value) noexcept {
    if (id >= PARAM_COUNT) return;
    conditional_write(id, normalize_param_value(id, value), new_sequence());
}

float ParamStore::read_param_normalized(std::uint32_t id) const noexcept {
    if (id >= PARAM_COUNT) return 0.0f;
    // A toggle is read from the overlaid and sanitized rack, not from its slot, so this path takes
    // rack_mutex_.
    if (resolve_param_address(id).kind == ParamKind::ModuleToggle) return param_normalized_from_rack(id, rack_snapshot());
    return word_value(slots_[id].load());
}

// Slots stamped with the base itself are skipped: the base rack already holds those values without
// a trip through normalized positions.
void ParamStore::overlay_param_values(std::uint64_t base_sequence, RackState& rack) const noexcept {
    bool applied = false;
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        const std::uint64_t word = slots_[id].load();
        if (full_sequence(word_stamp(word), base_sequence) > base_sequence) {
            set_param_in_rack(id, rack, word_value(word));
            applied = true;
        }
    }
    if (applied) rack.sanitize();
}

RackState ParamStore::rack_snapshot() const noexcept {
    std::uint64_t base_sequence = 0;
    RackState rack;
    {
        // The sequence and the rack must be copied as a pair, since the overlay judges slot age
        // against that very base.
        std::lock_guard lock(rack_mutex_);
        base_sequence = base_sequence_;
        rack = base_rack_;
    }
    overlay_param_values(base_sequence, rack);
    return rack;
}

EngineStatus ParamStore::engine_status() const noexcept {
    EngineStatus s;
    s.input_db = status_.input_db.load();
    s.output_db = status_.output_db.load();
    s.guard_db = status_.guard_db.load();
    s.reduction_db = status_.reduction_db.load();
    s.octave = {status_.octave[0].load(), status_.octave[1].load()};
    s.envelope = {status_.envelope[0].load(), status_.envelope[1].load()};
    s.hold = status_.hold.load();
    return s;
}

ControlsSnapshot ParamStore::controls_snapshot() const noexcept {
    return ControlsSnapshot{sample_rate(), rack_snapshot(), engine_status()};
}

std::uint32_t ParamStore::module_latency(const RackState& rack) noexcept {
    return chain_has_enabled_drive(rack) ? drive_latency() : 0;
}

std::uint32_t ParamStore::rack_latency(const RackState& rack) noexcept {
    return module_latency(rack) + (rack.guard_mode == bv_engine::GUARD_MODE_TRUE_PEAK ? TRUE_PEAK_GUARD_LATENCY : 0);
}

// Slots are restamped first and the new base is published after them, so a reader still using the
// old base sees the new values as newer. A host edit with a later sequence survives the loop,
// because conditional_write refuses to overwrite it. The result says whether the latency differs
// from that of the old rack with its edits.
bool ParamStore::replace_rack_state(RackState rack) noexcept {
    rack.sanitize();
    std::lock_guard rack_lock(rack_mutex_);
    RackState old = base_rack_;
    overlay_param_values(base_sequence_, old);
    const std::uint32_t old_latency = rack_latency(old);

    const std::uint64_t sequence = new_sequence();
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        conditional_write(id, param_normalized_from_rack(id, rack), sequence);
    }
    drive_latency_flag_.store(rack.chain.contains(ModuleKind::Drive));
    const std::uint32_t new_latency = rack_latency(rack);
    base_sequence_ = sequence;
    base_sequence_shared_.store(sequence);
    base_rack_ = rack;
    {
        // Taken inside rack_mutex_, so replacements queue in sequence order; one still waiting is
        // overwritten by the newer.
        std::lock_guard pending_lock(pending_mutex_);
        pending_sequence_ = sequence;
        pending_rack_ = rack;
        pending_.store(true);
    }
    return new_latency != old_latency;
}

// Passes on the last point of each queue and drops its offset, so a block's automation collapses
// to its final value. Null or empty queues, unknown ids and failed reads are skipped.
template <class F>
void ParamStore::for_each_last_point(vst::IParameterChanges* changes, F&& f) noexcept {
    if (!changes) return;
    const vst::int32 count = changes->getParameterCount();
    for (vst::int32 i = 0; i < count; ++i) {
        vst::IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const vst::ParamID id = queue->getParameterId();
        if (id >= PARAM_COUNT) continue;
        const vst::int32 points = queue->getPointCount();
        if (points <= 0) continue;
        vst::int32 offset = 0;
        double value = 0.0;
        if (queue->getPoint(points - 1, offset, value) != vst::kResultOk) continue;
        f(id, host_value_to_f32(value));
    }
}

// The latched guard mode takes precedence; the rack's own mode counts when nothing is latched.
void ParamStore::store_latencies_after_change(EngineAccess& engine) noexcept {
    std::uint8_t mode = engine.latched_guard_mode();
    if (mode == GUARD_MODE_NONE) mode = engine.applied_rack().guard_mode;
    guard_latency_.store(mode == bv_engine::GUARD_MODE_TRUE_PEAK ? TRUE_PEAK_GUARD_LATENCY : 0);
}

bool ParamStore::pull_param_changes(EngineAccess& engine) noexcept {
    bool changed = false;
    if (pending_.load()) {
        // try_to_lock keeps this call from waiting on a replacement being queued. When it fails,
        // pending_ stays true, so single edits wait for a later call as well.
        std::unique_lock lock(pending_mutex_, std::try_to_lock);
        if (lock.owns_lock() && pending_rack_) {
            engine.applied_rack() = *pending_rack_;
            pending_rack_.reset();
            pending_.store(false);
            applied_sequence_.store(pending_sequence_);
            // Host automation applied while the replacement waited is newer
            // than the replacement but carries no dirty flag (the audio side
            // wrote it): every slot newer than the replacement goes back on.
            overlay_param_values(pending_sequence_, engine.applied_rack());
            changed = true;
        }
    }
    // Individual edits never land on a rack that a waiting replacement is
    // about to supersede.
    if (!pending_.load() && any_dirty_.exchange(0) != 0) {
        const std::uint64_t applied = applied_sequence_.load();
        const std::uint64_t base = base_sequence_shared_.load();
        for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
            if (dirty_[id].exchange(0) == 0) continue;
            const std::uint64_t word = slots_[id].load();
            // An edit older than the applied replacement is dropped: after replacement 40, a dirty
            // slot stamped 40 is skipped and one stamped 41 is set.
            if (full_sequence(word_stamp(word), base) > applied) {
                set_param_in_rack(id, engine.applied_rack(), word_value(word));
                changed = true;
            }
        }
    }
    if (!changed) return false;
    engine.reapply_rack();
    const std::uint32_t latency = engine.chain_latency();
    const std::uint32_t old = latency_.exchange(latency);
    store_latencies_after_change(engine);
    return old != latency;
}

// If a replacement is still waiting, the values stored here carry later sequences, so the overlay
// in pull_param_changes restores them.
bool ParamStore::apply_param_changes(EngineAccess& engine, vst::IParameterChanges* changes) noexcept {
    if (!changes) return false;
    bool changed = false;
    for_each_last_point(changes, [&](std::uint32_t id, float value) {
        set_param_in_rack(id, engine.applied_rack(), value);
        store_param_from_process(id, value);
        changed = true;
    });
    if (!changed) return false;
    engine.reapply_rack();
    const std::uint32_t latency = engine.chain_latency();
    const std::uint32_t old = latency_.load();
    latency_.store(latency);
    store_latencies_after_change(engine);
    return old != latency;
}

void ParamStore::store_param_changes(vst::IParameterChanges* changes) noexcept {
    // Goes through the host path, so the values reach the engine at a later pull; the latency hint
    // is dropped.
    for_each_last_point(changes, [&](std::uint32_t id, float value) { (void)store_param_from_host(id, value); });
}

void ParamStore::publish_engine_status(const EngineAccess& engine) noexcept {
    const EngineStatus s = engine.meter_status();
    status_.input_db.store(s.input_db);
    status_.output_db.store(s.output_db);
    status_.guard_db.store(s.guard_db);
    status_.reduction_db.store(s.reduction_db);
    status_.octave[0].store(s.octave[0]);
    status_.octave[1].store(s.octave[1]);
    status_.envelope[0].store(s.envelope[0]);
    status_.envelope[1].store(s.envelope[1]);
    status_.hold.store(s.hold);
    published_count_.fetch_add(1, std::memory_order_relaxed);
}

// An unknown id gives 0, a stamp new_sequence never hands out.
std::uint32_t ParamStore::slot_sequence_word(std::uint32_t id) const noexcept {
    return id < PARAM_COUNT ? word_stamp(slots_[id].load()) : 0;
}

}  // namespace brontavale::plugin
