#pragma once
// How the parameters are grouped for the host (one unit per module plus
// Master under the root unit) and the program list "Voices": the factory
// voices followed by the user's voices as the bank is on disk right now.
#include "brontavale/plugin/parameters.hpp"
#include "bv_engine/rack.hpp"
#include "brontavale/storage/voice_bank.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The program whose voice the rack is, as a chunk would bring it back (the
// first such program); none when no voice in the list is this rack.
std::optional<std::int32_t> program_index_of(const bv_engine::RackState& rack);

// The host parameter through which a host chooses a program: a list after
// every rack parameter, so no stored id moves, in the root unit, which owns
// the list. It is no part of the rack and so of no state chunk.
inline constexpr std::uint32_t PROGRAM_PARAM_ID = PARAM_COUNT;
inline constexpr std::uint32_t HOST_PARAM_COUNT = PARAM_COUNT + 1;
inline constexpr std::string_view PROGRAM_PARAM_TITLE = "Voice";

// One list position per program: index / (count - 1).
double program_normalized(std::int32_t index, std::int32_t count) noexcept;
std::int32_t program_from_normalized(double value, std::int32_t count) noexcept;
// The program of that name (exact, else ignoring ASCII case), for a host
// that types one.
std::optional<std::int32_t> program_named(std::string_view name);

// The voice last loaded, by whatever path, as its index in the list. A user
// voice keeps its place by name when the bank's listing changes around it.
class ProgramSelection {
public:
    std::int32_t index() const;
    void select(std::int32_t index);
    // Whether the bank's listing changed since the last call (the first call
    // only takes note of it); a selected user voice follows its name.
    bool follow_listing();
    // The program count the host was last shown (none before it asked),
    // noted as it is shown.
    std::optional<std::int32_t> shown_count() const;
    std::int32_t show_count(std::int32_t count);

private:
    mutable std::mutex mutex_;
    std::int32_t index_ = 0;
    std::string user_name_;  // empty while a factory voice is selected
    std::shared_ptr<const std::vector<brontavale::storage::BankEntry>> listing_;
    std::optional<std::int32_t> shown_count_;
};

}  // namespace brontavale::plugin
