#pragma once
// How the parameters are grouped for the host (one unit per module plus
// Master under the root unit) and the program list "Voices": the factory
// voices followed by the user's voices as the bank is on disk right now.
#include "bv_engine/rack.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brontavale::plugin {

inline constexpr std::int32_t UNIT_COUNT = 18;
inline constexpr std::int32_t PROGRAM_LIST_ID = 0;
inline constexpr std::string_view PROGRAM_LIST_NAME = "Voices";

// The unit's name, or none for an id outside 0..17.
std::optional<std::string_view> unit_name(std::int32_t unit_id) noexcept;

std::int32_t program_count();
// None for an index past the last program.
std::optional<std::string> program_name(std::int32_t index);
// The "Style"/"Category"/"Instrument" value: the factory group or "User".
std::optional<std::string> program_category(std::int32_t index);

enum class ProgramError : std::uint8_t { NoSuchProgram, Unreadable };
std::expected<bv_engine::RackState, ProgramError> program_rack(std::int32_t index);

}  // namespace brontavale::plugin
