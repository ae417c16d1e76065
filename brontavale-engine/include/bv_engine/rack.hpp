#pragma once
// The whole sound of the rack as one fixed-size value: every module slot, the
// master stage and the running order. It holds no pointers and no heap data,
// so undo, the A/B slots and the hand-off to the audio thread copy it as plain
// memory.
#include "bv_engine/catalog.hpp"
#include "fx_core/output_controls.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace bv_engine {

inline constexpr std::size_t MAX_CHAIN = 16;

inline constexpr std::uint8_t GUARD_MODE_LIVE = 0;
inline constexpr std::uint8_t GUARD_MODE_TRUE_PEAK = 1;

struct ModuleSlot {
    // Values by control index; entries past the module's controls are spare.
    std::array<float, MAX_CONTROLS> values{};
    bool enabled = false;
};

// Module kinds in running order; only the first min(len, 16) entries count.
// A module outside the chain never runs; one inside runs only when enabled.
struct ChainOrder {
    std::array<ModuleKind, MAX_CHAIN> kinds{};
    std::uint8_t len = 0;

    std::size_t size() const noexcept { return len < MAX_CHAIN ? len : MAX_CHAIN; }
    std::span<const ModuleKind> entries() const noexcept { return {kinds.data(), size()}; }
    std::optional<std::size_t> index_of(ModuleKind kind) const noexcept;
    bool contains(ModuleKind kind) const noexcept { return index_of(kind).has_value(); }

    // Keeps the first occurrence of each kind; returns the new length.
    std::uint8_t dedup() noexcept;
    // Exchanges the places of a and b; false when a == b or either is absent.
    bool swap(ModuleKind a, ModuleKind b) noexcept;
    // Removes the kind and closes the gap; false when absent.
    bool remove(ModuleKind kind) noexcept;
    // Moves the kind to the position (past the end means last); false when
    // absent or already there.
    bool move_to(ModuleKind kind, std::size_t position) noexcept;

    // Compares the entries in use only.
    friend bool operator==(const ChainOrder& a, const ChainOrder& b) noexcept;
};

// The running order of a fresh rack; a written voice leaves its chain out
// when it is exactly this.
inline constexpr std::array<ModuleKind, 12> DEFAULT_CHAIN = {
    ModuleKind::Gate,  ModuleKind::Comp,   ModuleKind::Octave, ModuleKind::Envelope,
    ModuleKind::Drive, ModuleKind::Preamp, ModuleKind::Eq,     ModuleKind::Chorus,
    ModuleKind::Cab,   ModuleKind::Delay,  ModuleKind::Reverb, ModuleKind::Limiter,
};

struct RackState {
    std::array<ModuleSlot, MODULE_KIND_COUNT> modules{};
    float master_level_db = 0.0f;  // −24..12
    fx_core::OutputControls guard{};
    std::uint8_t guard_mode = GUARD_MODE_LIVE;
    bool limiter = true;
    ChainOrder chain{};

    // Catalog defaults, comp/eq/cab/preamp on, the twelve-module default chain.
    static RackState default_rack() noexcept;

    // Makes every field legal. Racks arrive from files and from the plug-in's
    // state chunk, so this also drops chain entries that name no module kind.
    void sanitize() noexcept;

    // The stored value of a control, or none for an unknown key or kind.
    std::optional<float> control(ModuleKind kind, std::string_view key) const noexcept;
    // Stores the clamped value; false and no change for an unknown key or kind.
    bool set_control(ModuleKind kind, std::string_view key, float value) noexcept;
    // Puts the kind at its customary place in the chain and switches it on;
    // true only when the chain changed.
    bool insert_module(ModuleKind kind) noexcept;

    // Field-wise value comparison (chain entries in use only).
    friend bool operator==(const RackState& a, const RackState& b) noexcept;
};

static_assert(std::is_trivially_copyable_v<RackState>);

// Clamps each of the module's controls in place; spare entries stay as they are.
void clamp_module_controls(ModuleSlot& slot, const ModuleSpec& spec) noexcept;

// Whether the module belongs in a written voice.
bool module_in_use(const RackState& rack, ModuleKind kind) noexcept;

// A chain of the kinds in list order, repeats dropped, at most 16.
ChainOrder chain_order_from_kinds(std::span<const ModuleKind> kinds) noexcept;

// Whether the rack rings on after its input stops: a running delay, reverb
// or room; the envelope filter's engine with a keyed listen or a blend; the
// stereo image's low-band filters while its output is not mono.
bool rack_has_tail(const RackState& rack) noexcept;

}  // namespace bv_engine
