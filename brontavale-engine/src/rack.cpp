/*
 * Keeps the rack's state consistent: an ordered chain of module kinds, and one settings slot per
 * kind in the catalog. Slots are found by kind and not by chain position, so reordering or
 * removing a module leaves its values in place for a later insert. The chain edits keep the live
 * entries at the front and clear what they vacate. Kinds that arrive from outside may lie past the
 * catalog, so sanitize drops them, while the single-control accessors test the kind themselves
 * before indexing.
 */
#include "bv_engine/rack.hpp"

#include <cmath>
#include <string_view>

#include "fx_core/numeric.hpp"

namespace bv_engine {
namespace {

// The range sanitize holds the master level to, in dB; the default of 0 dB lies inside it.
constexpr float MASTER_MIN_DB = -24.0f;
constexpr float MASTER_MAX_DB = 12.0f;

// Positions past the spec's last control keep what ModuleSlot{} gives them. module_in_use compares
// the whole value array against this result, so those positions have to come out the same each
// time.
ModuleSlot default_slot(const ModuleSpec& spec) noexcept {
    ModuleSlot slot{};
    for (std::size_t i = 0; i < spec.controls.size() && i < MAX_CONTROLS; ++i) {
        slot.values[i] = spec.controls[i].default_value;
    }
    slot.enabled = spec.enabled_by_default;
    return slot;
}

// Keeps the entries the predicate accepts, in order, and clears the rest so
// that two equal chains hold equal bytes.
template <class Keep>
void compact(ChainOrder& chain, Keep keep) noexcept {
    const std::size_t n = chain.size();
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The write index never passes the read index, so an entry is read before it can be
        // overwritten. With A, X, B and X rejected, B moves from index 2 to index 1, index 2 is
        // cleared and the length becomes 2.
        if (keep(chain.kinds[i])) chain.kinds[out++] = chain.kinds[i];
    }
    for (std::size_t i = out; i < MAX_CHAIN; ++i) chain.kinds[i] = ModuleKind{};
    chain.len = static_cast<std::uint8_t>(out);
}

}  // namespace

// The search stops at the live length because cleared entries hold ModuleKind{}, a value that
// could equal a real kind.
std::optional<std::size_t> ChainOrder::index_of(ModuleKind kind) const noexcept {
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
        if (kinds[i] == kind) return i;
    }
    return std::nullopt;
}

// The first occurrence wins, and the result is the new length, not the number removed: Eq, Comp,
// Eq becomes Eq, Comp and returns 2.
std::uint8_t ChainOrder::dedup() noexcept {
    // Indexed by the raw byte: a chain read from outside may hold any value.
    std::array<bool, 256> seen{};
    // The predicate remembers what it has seen, so it relies on compact calling it once per entry,
    // front to back.
    compact(*this, [&](ModuleKind kind) {
        bool& was_seen = seen[static_cast<std::uint8_t>(kind)];
        const bool first = !was_seen;
        was_seen = true;
        return first;
    });
    return len;
}

// Both positions are looked up before either is written, so a kind missing from the chain leaves
// it unchanged.
bool ChainOrder::swap(ModuleKind a, ModuleKind b) noexcept {
    if (a == b) return false;
    const auto ia = index_of(a);
    const auto ib = index_of(b);
    if (!ia || !ib) return false;
    kinds[*ia] = b;
    kinds[*ib] = a;
    return true;
}

// Takes out the first match and closes the gap. A match means there is at least one entry, so n -
// 1 cannot wrap. The module's settings are not touched.
bool ChainOrder::remove(ModuleKind kind) noexcept {
    const auto index = index_of(kind);
    if (!index) return false;
    const std::size_t n = size();
    for (std::size_t i = *index; i + 1 < n; ++i) kinds[i] = kinds[i + 1];
    kinds[n - 1] = ModuleKind{};
    len = static_cast<std::uint8_t>(n - 1);
    return true;
}

// The position is the index the kind has afterwards, and one past the end means last. Moving A to
// 2 in A, B, C, D shifts B and C left and gives B, C, A, D. Returns true only when the order
// changed.
bool ChainOrder::move_to(ModuleKind kind, std::size_t position) noexcept {
    const auto found = index_of(kind);
    if (!found) return false;
    const std::size_t n = size();
    const std::size_t i = *found;
    const std::size_t target = position < n - 1 ? position : n - 1;
    if (i == target) return false;
    // Only the entries between the old and the new index shift by one, towards the gap the moved
    // kind leaves.
    if (i < target) {
        for (std::size_t j = i; j < target; ++j) kinds[j] = kinds[j + 1];
    } else {
        for (std::size_t j = i; j > target; --j) kinds[j] = kinds[j - 1];
    }
    kinds[target] = kind;
    return true;
}

// Order counts: the same kinds in another sequence compare unequal.
bool operator==(const ChainOrder& a, const ChainOrder& b) noexcept {
    const auto ea = a.entries();
    const auto eb = b.entries();
    if (ea.size() != eb.size()) return false;
    for (std::size_t i = 0; i < ea.size(); ++i) {
        if (ea[i] != eb[i]) return false;
    }
    return true;
}

// Repeats are skipped, and reading stops once the chain is full, which keeps the write index
// inside the array. Kinds are not checked against the catalog here; sanitize does that.
ChainOrder chain_order_from_kinds(std::span<const ModuleKind> kinds) noexcept {
    ChainOrder chain{};
    std::array<bool, 256> seen{};
    for (const ModuleKind kind : kinds) {
        if (chain.len == MAX_CHAIN) break;
        bool& was_seen = seen[static_cast<std::uint8_t>(kind)];
        if (was_seen) continue;
        was_seen = true;
        chain.kinds[chain.len++] = kind;
    }
    return chain;
}

RackState RackState::default_rack() noexcept {
    RackState rack{};
    // Slot k is filled from catalog entry k, while other methods reach slots through kind_index,
    // so the catalog order and kind_index must agree.
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) rack.modules[k] = default_slot(MODULE_CATALOG[k]);
    rack.master_level_db = 0.0f;
    rack.guard = fx_core::OutputControls{};
    rack.guard_mode = GUARD_MODE_LIVE;
    rack.limiter = true;
    rack.chain = chain_order_from_kinds(DEFAULT_CHAIN);
    return rack;
}

// Touches only the values the spec declares; later positions in the slot stay as they are.
void clamp_module_controls(ModuleSlot& slot, const ModuleSpec& spec) noexcept {
    for (std::size_t i = 0; i < spec.controls.size() && i < MAX_CONTROLS; ++i) {
        slot.values[i] = spec.controls[i].clamp(slot.values[i]);
    }
}

// Brings a state of unknown origin into range. Slots are clamped even for modules outside the
// chain, since inserting such a module later brings its stored values into use. The enabled flags
// and the limiter flag are left alone.
void RackState::sanitize() noexcept {
    // A kind past the catalog would index past the slots later on.
    compact(chain, [](ModuleKind kind) { return is_valid_kind(kind); });
    chain.dedup();
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) clamp_module_controls(modules[k], MODULE_CATALOG[k]);
    fx_core::sanitize_output_controls(guard);
    master_level_db = fx_core::clamp_finite(master_level_db, MASTER_MIN_DB, MASTER_MAX_DB, 0.0f);
    // Only true peak has a meaning of its own; any other byte runs live.
    if (guard_mode != GUARD_MODE_TRUE_PEAK) guard_mode = GUARD_MODE_LIVE;
}

// Reads the stored value whether or not the module is in the chain or enabled, so callers who care
// must test that separately, as rack_has_tail does. The kind test comes first because the spec and
// slot lookups depend on it.
std::optional<float> RackState::control(ModuleKind kind, std::string_view key) const noexcept {
    if (!is_valid_kind(kind)) return std::nullopt;
    const auto index = module_spec(kind).control_index(key);
    if (!index) return std::nullopt;
    return modules[kind_index(kind)].values[*index];
}

// True means the control exists, not that the value was stored as given: the control's own clamp
// is applied first.
bool RackState::set_control(ModuleKind kind, std::string_view key, float value) noexcept {
    if (!is_valid_kind(kind)) return false;
    const ModuleSpec& spec = module_spec(kind);
    const auto index = spec.control_index(key);
    if (!index) return false;
    modules[kind_index(kind)].values[*index] = spec.controls[*index].clamp(value);
    return true;
}

// Returns true only when the module was added. False can mean an unknown kind, a full chain, or a
// module already present, which is then switched on. Presence is tested before capacity, so a full
// chain can still enable one of its members.
bool RackState::insert_module(ModuleKind kind) noexcept {
    if (!is_valid_kind(kind)) return false;
    ModuleSlot& slot = modules[kind_index(kind)];
    const std::size_t n = chain.size();
    if (chain.contains(kind)) {
        slot.enabled = true;
        return false;
    }
    if (n >= MAX_CHAIN) return false;

    chain.kinds[n] = kind;
    chain.len = static_cast<std::uint8_t>(n + 1);
    // The kind has just been appended, so it sits behind its anchor and the anchor's index does
    // not change during the move. Inserting DynamicEq into Gate, Eq, Cab appends it at 3, finds Eq
    // at 1 and moves it to 2. Without the anchor it stays last.
    const auto place_after = [&](ModuleKind anchor) {
        if (const auto at = chain.index_of(anchor)) chain.move_to(kind, *at + 1);
    };
    switch (kind) {
        case ModuleKind::DynamicEq: place_after(ModuleKind::Eq); break;
        case ModuleKind::Expander: place_after(ModuleKind::Gate); break;
        case ModuleKind::AcousticRoom: place_after(ModuleKind::Reverb); break;
        case ModuleKind::StereoImage:
            // Taking the limiter's own index pushes the limiter one place back, so the image stage
            // lands directly before it.
            if (const auto at = chain.index_of(ModuleKind::Limiter)) chain.move_to(kind, *at);
            break;
        default: break;
    }
    slot.enabled = true;
    return true;
}

// Members of the default chain count as in use even when the rack has dropped them. Another kind
// counts if it is in the chain, or if its enabled flag or a value differs from the catalog
// default.
bool module_in_use(const RackState& rack, ModuleKind kind) noexcept {
    if (!is_valid_kind(kind)) return false;
    for (const ModuleKind k : DEFAULT_CHAIN) {
        if (k == kind) return true;
    }
    if (rack.chain.contains(kind)) return true;
    const ModuleSpec& spec = module_spec(kind);
    const ModuleSlot& slot = rack.modules[kind_index(kind)];
    if (slot.enabled != spec.enabled_by_default) return true;
    const ModuleSlot defaults = default_slot(spec);
    for (std::size_t i = 0; i < MAX_CONTROLS; ++i) {
        // Written as a negated equality so that a NaN counts as a change.
        if (!(slot.values[i] == defaults.values[i])) return true;
    }
    return false;
}

// Covers the slots of modules outside the chain too. Floats are compared directly, so a rack
// holding a NaN in a compared value is unequal even to itself.
bool operator==(const RackState& a, const RackState& b) noexcept {
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        if (a.modules[k].enabled != b.modules[k].enabled || a.modules[k].values != b.modules[k].values) return false;
    }
    return a.master_level_db == b.master_level_db && a.guard.ceiling_db == b.guard.ceiling_db &&
           a.guard.release_ms == b.guard.release_ms && a.guard.hold_ms == b.guard.hold_ms &&
           a.guard.auto_release_pct == b.guard.auto_release_pct && a.guard_mode == b.guard_mode &&
           a.limiter == b.limiter && a.chain == b.chain;
}

// Delay, Reverb and AcousticRoom count as soon as they are in the chain and enabled, whatever
// their mix. Envelope and StereoImage count only with certain control settings.
bool rack_has_tail(const RackState& rack) noexcept {
    const auto runs = [&](ModuleKind kind) {
        return rack.chain.contains(kind) && rack.modules[kind_index(kind)].enabled;
    };
    if (runs(ModuleKind::Delay) || runs(ModuleKind::Reverb) || runs(ModuleKind::AcousticRoom)) return true;
    // Switches are stored as floats, so 0.5 and above reads as on.
    if (runs(ModuleKind::Envelope) && rack.control(ModuleKind::Envelope, "engine").value_or(0.0f) >= 0.5f) {
        const float listen = rack.control(ModuleKind::Envelope, "listen").value_or(0.0f);
        // With listen on, blend is not consulted: one of the two key filters must be above zero
        // instead.
        if (listen >= 0.5f) {
            if (rack.control(ModuleKind::Envelope, "key_hp").value_or(0.0f) > 0.0f ||
                rack.control(ModuleKind::Envelope, "key_lp").value_or(0.0f) > 0.0f) {
                return true;
            }
        } else if (rack.control(ModuleKind::Envelope, "blend").value_or(0.0f) > 0.0f) {
            return true;
        }
    }
    if (runs(ModuleKind::StereoImage)) {
        const float width = rack.control(ModuleKind::StereoImage, "width").value_or(1.0f);
        const float monitor = rack.control(ModuleKind::StereoImage, "monitor").value_or(0.0f);
        const float bass = rack.control(ModuleKind::StereoImage, "bass_freq").value_or(0.0f);
        const float shelf = rack.control(ModuleKind::StereoImage, "shelf_gain").value_or(0.0f);
        // The shelf gain is signed, so its magnitude is tested: -3 counts just as +3 does.
        // Non-finite values count as off.
        const bool tail = (std::isfinite(bass) && bass >= 1e-6f) || (std::isfinite(shelf) && std::fabs(shelf) >= 1e-9f);
        if (width != 0.0f && monitor != 1.0f && tail) return true;
    }
    return false;
}

}  // namespace bv_engine
