/*
 * Turns a rack into a versioned little-endian byte chunk and back, and carries such a chunk over a
 * host stream behind a four-byte length. The writer chooses the format from what the rack uses,
 * and the format alone fixes how many parameters follow, so writer and reader both take that count
 * from state_param_count. The reader fills a copy of a base rack: it checks the header and chain,
 * resets what the format could not carry, applies the parameters in id order and sanitizes last. A
 * chunk it cannot accept comes back as a StateChunkError, whose text() gives the message.
 */
#include "brontavale/plugin/state_chunk.hpp"

#include "brontavale/plugin/parameters.hpp"
#include "fx_core/numeric.hpp"

#include <bit>
#include <cstring>

namespace brontavale::plugin {
namespace {

using bv_engine::MODULE_CATALOG;
using bv_engine::ModuleKind;
using bv_engine::RackState;

constexpr std::uint8_t MAGIC[4] = {'B', 'V', '0', '1'};
// Stream calls count bytes in a signed 32-bit integer, so longer transfers are split into pieces
// of at most this size.
constexpr std::int32_t MAX_IO_PIECE = 2147483647;

struct OptionalModule {
    ModuleKind kind;
    std::uint16_t first_version;
};
// Modules whose whole parameter block first appears in the given format. An older chunk that names
// one in its chain is refused, because it holds no values for it.
constexpr OptionalModule OPTIONAL_MODULES[] = {
    {ModuleKind::DynamicEq, 4}, {ModuleKind::Expander, 5}, {ModuleKind::AcousticRoom, 6}, {ModuleKind::StereoImage, 9}};
// Modules that older formats do carry, but only up to their legacy control count; the remaining
// controls arrive with the given format.
constexpr OptionalModule MODULE_EXTENSIONS[] = {{ModuleKind::Octave, 7}, {ModuleKind::Envelope, 8}};

std::string with_number(std::string_view before, std::uint64_t n, std::string_view after) {
    return std::string(before) + std::to_string(n) + std::string(after);
}

// Tells whether a control beyond the legacy count has left its default. The comparison is exact,
// and its negated form makes a NaN count as different.
bool later_controls_differ(const RackState& rack, ModuleKind kind) noexcept {
    const auto k = bv_engine::kind_index(kind);
    const auto& controls = MODULE_CATALOG[k].controls;
    for (std::size_t i = module_legacy_param_count(kind); i < controls.size(); ++i) {
        if (!(rack.modules[k].values[i] == controls[i].default_value)) return true;
    }
    return false;
}

void reset_slot(RackState& rack, ModuleKind kind) noexcept {
    const auto k = bv_engine::kind_index(kind);
    const auto defaults = RackState::default_rack();
    rack.modules[k] = defaults.modules[k];
}

void reset_later_controls(RackState& rack, ModuleKind kind) noexcept {
    const auto k = bv_engine::kind_index(kind);
    const auto& controls = MODULE_CATALOG[k].controls;
    for (std::size_t i = module_legacy_param_count(kind); i < controls.size(); ++i) {
        rack.modules[k].values[i] = controls[i].default_value;
    }
}

// Assembles the value low byte first, whatever the machine's own byte order: 00 00 80 3F becomes
// 0x3F800000, which is 1.0.
float read_f32(const std::uint8_t* p) noexcept {
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return std::bit_cast<float>(bits);
}

void push_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads exactly n bytes; any short, failing or overlong read is a failure.
bool read_stream_exact(vst::IBStream* stream, std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const auto want = static_cast<vst::int32>(std::min<std::size_t>(n - done, MAX_IO_PIECE));
        vst::int32 got = 0;
        const vst::tresult r = stream->read(out + done, want, &got);
        // A piece shorter than requested is accepted and the loop asks for the rest. A count below
        // 1 ends the read, so a stream that delivers nothing cannot keep the loop running, and one
        // above the request is refused before it can push done past n.
        if ((r != vst::kResultOk && r != vst::kResultFalse) || got < 1 || got > want) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool write_stream_exact(vst::IBStream* stream, const std::uint8_t* bytes, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const auto want = static_cast<vst::int32>(std::min<std::size_t>(n - done, MAX_IO_PIECE));
        vst::int32 put = 0;
        // The interface takes a non-const buffer; hosts only read from it.
        const vst::tresult r = stream->write(const_cast<std::uint8_t*>(bytes + done), want, &put);
        // Stricter than the read side: kResultFalse ends the write even if some bytes were taken.
        if (r != vst::kResultOk || put < 1 || put > want) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

// Parameter ids are laid out in the order the formats introduced them, so the first id a format
// lacks is also its parameter count. Formats 1 to 3 share a count because they differ only in
// their headers. An unknown format gives 0.
std::uint32_t state_param_count(std::uint16_t version) noexcept {
    switch (version) {
        case 1:
        case 2:
        case 3: return module_toggle_param(ModuleKind::DynamicEq);
        case 4: return module_toggle_param(ModuleKind::Expander);
        case 5: return module_toggle_param(ModuleKind::AcousticRoom);
        case 6: return module_extension_param_start(ModuleKind::Octave);
        case 7: return module_extension_param_start(ModuleKind::Envelope);
        case 8: return module_toggle_param(ModuleKind::StereoImage);
        case 9: return PARAM_COUNT;
        default: return 0;
    }
}

// The tests run from the newest format down, because a later format also holds the earlier blocks:
// a rack using both StereoImage and DynamicEq must get 9, not 4. Reordering them would drop
// parameters from the chunk.
std::uint16_t state_format_version(const RackState& rack) noexcept {
    if (bv_engine::module_in_use(rack, ModuleKind::StereoImage)) return 9;
    if (later_controls_differ(rack, ModuleKind::Envelope)) return 8;
    if (later_controls_differ(rack, ModuleKind::Octave)) return 7;
    if (bv_engine::module_in_use(rack, ModuleKind::AcousticRoom)) return 6;
    if (bv_engine::module_in_use(rack, ModuleKind::Expander)) return 5;
    if (bv_engine::module_in_use(rack, ModuleKind::DynamicEq)) return 4;
    if (rack.guard_mode != bv_engine::GUARD_MODE_LIVE) return 3;
    return 2;
}

// Layout: tag (4 bytes), format (2), chain length (1), one byte per chain slot, the guard mode
// from format 3 on, then four bytes per parameter. In format 4 with a chain of 5, the parameters
// start at offset 4 + 2 + 1 + 5 + 1 = 13.
std::vector<std::uint8_t> write_state_chunk(const RackState& rack) {
    const std::uint16_t version = state_format_version(rack);
    const std::uint32_t n = state_param_count(version);
    const auto chain = rack.chain.entries();
    std::vector<std::uint8_t> out;
    out.reserve(7 + chain.size() + 1 + 4 * n);
    out.insert(out.end(), MAGIC, MAGIC + 4);
    out.push_back(static_cast<std::uint8_t>(version));
    out.push_back(static_cast<std::uint8_t>(version >> 8));
    out.push_back(static_cast<std::uint8_t>(chain.size()));
    for (const ModuleKind kind : chain) out.push_back(bv_engine::kind_index(kind));
    if (version >= 3) out.push_back(rack.guard_mode);
    // No id is stored; a value's position is its id, so ids must never be renumbered.
    for (std::uint32_t id = 0; id < n; ++id) push_u32(out, std::bit_cast<std::uint32_t>(param_normalized_from_rack(id, rack)));
    return out;
}

// The number holds a format, a chain length or a slot byte depending on the kind, and module is
// used only by RepeatedModule and MissingPayload.
std::string StateChunkError::text() const {
    using K = StateChunkErrorKind;
    switch (kind) {
        case K::TooShort: return "state is too short to be a Brontavale rack";
        case K::NotTagged: return "state does not start with the Brontavale tag";
        case K::FormatZero: return "state format 0 is not supported";
        case K::FormatNewer: return with_number("state format ", number, " is newer than this build supports");
        case K::NoChainHeader: return "state is truncated before the rack chain header";
        case K::TooManySlots: return with_number("state declares ", number, " rack slots, more than this build supports");
        case K::ChainTruncated: return "state is truncated inside the rack chain";
        case K::UnknownSlot: return with_number("state references unknown rack module slot ", number, "");
        case K::RepeatedModule:
            return "state repeats rack module " + std::string(MODULE_CATALOG[bv_engine::kind_index(module)].id) +
                   " in the chain";
        case K::BadGuardMode: return "state has a missing or unsupported master guard mode";
        case K::ParamsTruncated: return with_number("state format ", number, " is truncated inside its parameters");
        case K::MissingPayload:
            return "state requires a " + std::string(MODULE_CATALOG[bv_engine::kind_index(module)].name) +
                   " payload for that module";
    }
    return {};
}

// The base supplies whatever the chunk leaves open. It is copied, so a refusal part way through
// leaves the caller's rack unchanged.
std::expected<RackState, StateChunkError> read_state_chunk(std::span<const std::uint8_t> bytes, const RackState& base) {
    using K = StateChunkErrorKind;
    const auto refused = [](K kind, std::uint32_t number = 0, ModuleKind module = {}) {
        return std::unexpected(StateChunkError{kind, number, module});
    };
    if (bytes.size() < 6) return refused(K::TooShort);
    if (std::memcmp(bytes.data(), MAGIC, 4) != 0) return refused(K::NotTagged);
    RackState rack = base;
    // Formats 1 and 2 have no guard mode byte; they mean live mode, whatever the base was set to.
    rack.guard_mode = bv_engine::GUARD_MODE_LIVE;
    const std::uint16_t version = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    if (version == 0) return refused(K::FormatZero);
    if (version >= 10) return refused(K::FormatNewer, version);

    std::size_t offset = 6;
    bv_engine::ChainOrder chain;
    // Format 1 has no chain header, so it gets the default chain and its parameters begin at
    // offset 6.
    if (version == 1) {
        for (const ModuleKind kind : bv_engine::DEFAULT_CHAIN) chain.kinds[chain.len++] = kind;
    } else {
        if (bytes.size() == 6) return refused(K::NoChainHeader);
        const std::uint8_t length = bytes[6];
        if (length >= 17) return refused(K::TooManySlots, length);
        // The extra 1 is the length byte itself: a 9-byte chunk declaring 3 slots has 3 bytes left
        // after the format where 4 are needed, and is refused.
        if (bytes.size() - 6 < static_cast<std::size_t>(length) + 1) return refused(K::ChainTruncated);
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t byte = bytes[7 + i];
            // Checked before the cast, since the value later serves as an index into the module
            // catalog.
            if (byte >= 16) return refused(K::UnknownSlot, byte);
            const auto kind = static_cast<ModuleKind>(byte);
            if (chain.contains(kind)) return refused(K::RepeatedModule, 0, kind);
            chain.kinds[chain.len++] = kind;
        }
        offset = 7 + length;
    }
    rack.chain = chain;

    const std::uint32_t n = state_param_count(version);
    if (version >= 3) {
        if (offset >= bytes.size()) return refused(K::BadGuardMode);
        const std::uint8_t mode = bytes[offset++];
        // Format 3 accepts only mode 1; mode 0 is valid from format 4 on.
        if (!(mode == 1 || (mode == 0 && version >= 4))) return refused(K::BadGuardMode);
        rack.guard_mode = mode;
        // Only formats from 3 on must hold all their parameters. Bytes after the last parameter
        // are ignored.
        if (bytes.size() - offset < 4 * static_cast<std::size_t>(n)) return refused(K::ParamsTruncated, version);
    }

    for (const OptionalModule& m : OPTIONAL_MODULES) {
        if (m.first_version <= version) continue;
        if (chain.contains(m.kind)) return refused(K::MissingPayload, 0, m.kind);
        // Without this reset, the base's settings for a module the format does not know would leak
        // into the loaded rack.
        reset_slot(rack, m.kind);
    }
    for (const OptionalModule& m : MODULE_EXTENSIONS) {
        if (m.first_version > version) reset_later_controls(rack, m.kind);
    }

    const std::uint32_t optional_start = module_toggle_param(ModuleKind::DynamicEq);
    for (std::uint32_t id = 0; id < n; ++id) {
        const std::size_t at = offset + 4 * static_cast<std::size_t>(id);
        float e = 0.0f;
        if (at + 4 <= bytes.size()) {
            e = read_f32(bytes.data() + at);
        } else if (is_extension_param(id)) {
            e = param_default_normalized(id);
        } else {
            continue;
        }
        const ParamAddress a = resolve_param_address(id);
        if (a.kind == ParamKind::GuardControl) {
            const auto control = static_cast<fx_core::OutputControl>(a.module & 3);
            fx_core::set_output_control(rack.guard, control, settled_guard_value(control, e));
            continue;
        }
        if (id >= optional_start) {
            if (a.kind == ParamKind::ModuleControl && a.index < MODULE_CATALOG[a.module].controls.size()) {
                const auto& c = MODULE_CATALOG[a.module].controls[a.index];
                // A stored position equal to the default's position restores the exact default
                // instead of converting back, which could round. later_controls_differ compares
                // exactly, so a rounded default would raise the format on the next save.
                if (e == c.to_position(c.default_value)) {
                    rack.modules[a.module].values[a.index] = c.default_value;
                    continue;
                }
            }
        }
        set_param_in_rack(id, rack, e);
    }
    rack.sanitize();
    return rack;
}

vst::tresult write_stream_chunk(vst::IBStream* stream, std::span<const std::uint8_t> bytes) {
    // The size limit is the same one the reader enforces, so a chunk written here is not refused
    // for its length. A 300-byte chunk gets the prefix 2C 01 00 00.
    if (!stream || bytes.size() > MAX_STREAM_CHUNK) return vst::kInvalidArgument;
    std::uint8_t length[4];
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(n >> (8 * i));
    if (!write_stream_exact(stream, length, 4)) return vst::kResultFalse;
    if (!write_stream_exact(stream, bytes.data(), bytes.size())) return vst::kResultFalse;
    return vst::kResultOk;
}

std::expected<std::vector<std::uint8_t>, vst::tresult> read_stream_chunk(vst::IBStream* stream) {
    if (!stream) return std::unexpected(vst::kInvalidArgument);
    std::uint8_t length[4];
    if (!read_stream_exact(stream, length, 4)) return std::unexpected(vst::kInvalidArgument);
    const std::uint32_t n = static_cast<std::uint32_t>(length[0]) | (static_cast<std::uint32_t>(length[1]) << 8) |
                            (static_cast<std::uint32_t>(length[2]) << 16) | (static_cast<std::uint32_t>(length[3]) << 24);
    // Checked before the buffer is allocated, so a damaged length cannot request an arbitrary
    // amount of memory. A length of 0 yields an empty vector.
    if (n > MAX_STREAM_CHUNK) return std::unexpected(vst::kInvalidArgument);
    std::vector<std::uint8_t> bytes(n);
    if (!read_stream_exact(stream, bytes.data(), n)) return std::unexpected(vst::kInvalidArgument);
    return bytes;
}

}  // namespace brontavale::plugin
