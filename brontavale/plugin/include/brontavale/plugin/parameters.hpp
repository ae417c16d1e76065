#pragma once
// The plug-in's 196 host parameters: the flat list (a stored format: state
// chunks keep values in this order, so it only ever grows at its end), what
// each id addresses in a rack, and every text and value conversion the
// host asks for.
#include "bv_engine/rack.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brontavale::plugin {

inline constexpr std::uint32_t PARAM_COUNT = 196;

enum class ParamKind : std::uint8_t {
    ModuleToggle = 0,
    ModuleControl = 1,
    MasterLevel = 2,
    MasterLimiter = 3,
    GuardControl = 4,
    None = 5,
};

struct ParamAddress {
    ParamKind kind = ParamKind::None;
    std::uint8_t module = 0;  // module kind, or the guard control index
    std::uint64_t index = 0;  // control index within the module
    friend bool operator==(const ParamAddress&, const ParamAddress&) = default;
};

// Well-known ids.
inline constexpr std::uint32_t PARAM_MASTER_LEVEL = 56;
inline constexpr std::uint32_t PARAM_MASTER_LIMITER = 57;
inline constexpr std::uint32_t PARAM_DRIVE_TOGGLE = 11;
inline constexpr std::uint32_t PARAM_GUARD_FIRST = 98;

// Controls of a module that lie in the first segment of the list.
std::size_t module_legacy_param_count(bv_engine::ModuleKind kind) noexcept;
bool is_extension_param(std::uint32_t id) noexcept;
// Flat id of a module's toggle.
std::uint32_t module_toggle_param(bv_engine::ModuleKind kind) noexcept;
// Flat id of a module's first control past its legacy count.
std::uint32_t module_extension_param_start(bv_engine::ModuleKind kind) noexcept;

ParamAddress resolve_param_address(std::uint32_t id) noexcept;
std::optional<std::uint32_t> param_index_of(const ParamAddress& address) noexcept;

std::string param_title(std::uint32_t id);
std::string param_short_title(std::uint32_t id);
std::string param_units(std::uint32_t id);
std::int32_t param_step_count(std::uint32_t id) noexcept;
float param_default_normalized(std::uint32_t id) noexcept;
std::int32_t param_unit_id(std::uint32_t id) noexcept;

double normalized_param_to_plain(std::uint32_t id, double normalized) noexcept;
double plain_param_to_normalized(std::uint32_t id, double plain) noexcept;
float plain_to_normalized_by_address(const ParamAddress& address, float plain) noexcept;

// A host's double as a 32-bit float; one beyond the float range becomes an
// infinity instead of an undefined conversion.
float host_value_to_f32(double value) noexcept;

// The stored form of a host value: clamped, choices snapped, toggles 0 or 1.
float normalize_param_value(std::uint32_t id, float value) noexcept;
float param_normalized_from_rack(std::uint32_t id, const bv_engine::RackState& rack) noexcept;
void set_param_in_rack(std::uint32_t id, bv_engine::RackState& rack, float value) noexcept;
// A guard control's value at a position, carried to the value that its own
// position reads back as, bit for bit.
float settled_guard_value(fx_core::OutputControl control, float position) noexcept;

std::string format_param_value(std::uint32_t id, const bv_engine::RackState& rack);
std::optional<float> param_value_from_text(std::uint32_t id, std::string_view text);

// A control's value read from text: "off" for controls that read Off at
// their default, choice labels, or a number in the control's unit.
std::optional<float> control_value_from_text(const bv_engine::ControlSpec& control, std::string_view text);
// A guard control's value read from text, in its unit.
std::optional<float> parse_output_control(fx_core::OutputControl control, std::string_view text);

}  // namespace brontavale::plugin
