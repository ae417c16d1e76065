#pragma once
// The saved form of a rack: "BV01", a format version, the chain, the guard
// mode and the normalized parameter values in flat-id order. The writer
// picks the lowest version that holds the rack; the reader accepts 1..9.
#include "brontavale/plugin/abi.hpp"
#include "bv_engine/rack.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace brontavale::plugin {

inline constexpr std::uint32_t MAX_STREAM_CHUNK = 65536;

// Why a chunk is refused; the host sees only kInvalidArgument, text() says
// the rest.
enum class StateChunkErrorKind : std::uint8_t {
    TooShort,         // fewer than the tag and the version
    NotTagged,        // no "BV01"
    FormatZero,       // version 0
    FormatNewer,      // number: the version
    NoChainHeader,    // nothing after the version
    TooManySlots,     // number: the slots declared
    ChainTruncated,
    UnknownSlot,      // number: the chain byte
    RepeatedModule,   // module: the one named twice
    BadGuardMode,     // missing, or not one the version knows
    ParamsTruncated,  // number: the version
    MissingPayload,   // module: one the version predates, in the chain
};

struct StateChunkError {
    StateChunkErrorKind kind = StateChunkErrorKind::TooShort;
    std::uint32_t number = 0;
    bv_engine::ModuleKind module{};

    std::string text() const;
    bool operator==(const StateChunkError&) const = default;
};

std::uint16_t state_format_version(const bv_engine::RackState& rack) noexcept;
std::uint32_t state_param_count(std::uint16_t version) noexcept;
std::vector<std::uint8_t> write_state_chunk(const bv_engine::RackState& rack);
std::expected<bv_engine::RackState, StateChunkError> read_state_chunk(std::span<const std::uint8_t> bytes,
                                                                     const bv_engine::RackState& base);

// A little-endian u32 byte count, then the bytes.
vst::tresult write_stream_chunk(vst::IBStream* stream, std::span<const std::uint8_t> bytes);
std::expected<std::vector<std::uint8_t>, vst::tresult> read_stream_chunk(vst::IBStream* stream);

}  // namespace brontavale::plugin
