#pragma once
// Voices: the preset document (the JSON form of a voice, as plain records),
// its conversions to and from a rack, and the compiled-in factory voices.
#include "bv_engine/rack.hpp"
#include "bv_engine/storage_error.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bv_engine {

inline constexpr std::uint32_t PRESET_SCHEMA_VERSION = 1;

enum class PeakGuardMode : std::uint8_t { Live = 0, TruePeak = 1 };

struct PeakGuardSettings {
    PeakGuardMode mode = PeakGuardMode::Live;
    float ceiling_db = fx_core::DEFAULT_CEILING_DB;
    float release_ms = 60.0f;
    float hold_ms = 0.0f;
    float adaptive_percent = 0.0f;

    // All five defaults exactly; a NaN counts as different.
    bool is_default() const noexcept;
    bool operator==(const PeakGuardSettings&) const = default;
};

// Maps of the document are held in byte order of their keys, which is also
// the order they are written in.
using ControlMap = std::map<std::string, float, std::less<>>;

struct ModuleWire {
    bool enabled = false;
    ControlMap controls;
    bool operator==(const ModuleWire&) const = default;
};

using ModuleMap = std::map<std::string, ModuleWire, std::less<>>;

struct MasterWire {
    float level_db = 0.0f;
    bool limiter = true;
    PeakGuardSettings guard;  // left out of the text while it is the default
    bool operator==(const MasterWire&) const = default;
};

struct PresetDocument {
    std::uint32_t schema_version = PRESET_SCHEMA_VERSION;
    std::string name;
    std::string author;
    std::optional<std::vector<std::string>> chain;  // none: the default chain
    ModuleMap modules;
    MasterWire master;

    // The document of a rack, for saving and exporting; never fails.
    static PresetDocument from_rack(std::string_view voice_name, const RackState& rack);
    // The rack of a document, for loading and importing. Stops at the first
    // failure and returns nothing of what was built.
    std::expected<RackState, StorageError> to_rack() const;

    bool operator==(const PresetDocument&) const = default;
};

// --- Factory voices ---

enum class FactorySet : std::uint8_t { StudioVintage, RockSynth };

inline constexpr std::uint8_t FACTORY_GROUP_COUNT = 6;
// Browser groups by index; 5 also collects every name that is no factory voice.
inline constexpr std::string_view FACTORY_GROUP_LABELS[FACTORY_GROUP_COUNT] = {"Studio", "Vintage", "Funk",
                                                                              "Rock",   "Synth",   "Space"};

inline constexpr std::size_t FACTORY_VOICE_COUNT = 32;

// The thirty-two names in bank order.
std::span<const std::string_view> factory_voice_names() noexcept;

// The voice's rack, or none when the name (compared byte for byte) is no
// factory voice.
std::optional<RackState> factory_voice_rack(std::string_view name) noexcept;

// The voice's browser group 0..5; 5 for any other name.
std::uint8_t factory_voice_group(std::string_view name) noexcept;

enum class BankKind : std::uint8_t { Factory, User };

// "factory" or "user", exactly; anything else is none.
std::optional<BankKind> parse_bank_kind(std::string_view word) noexcept;

}  // namespace bv_engine
