/*
 * Checks the saved form of a rack: which format version is written, that a decoded chunk saves and
 * reloads without drift, and which damaged or older chunks are refused or filled in. A chunk
 * starts with a tag and a two-byte version; from version 2 on, a chain length and the module kinds
 * follow, and from version 3 on a guard mode byte too. The rest is one little-endian float per
 * parameter, in id order, holding normalized positions. Chunks are built by hand with the helpers
 * below, so the reader is also tested on input the writer would not produce.
 */
#include "brontavale/plugin/state_chunk.hpp"

#include "brontavale/plugin/parameters.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace state_chunk_test {

namespace {

using namespace brontavale::plugin;
using bv_engine::ModuleKind;
using bv_engine::RackState;

// Builds everything ahead of the values. A negative guard leaves out the guard mode byte, as
// version 2 needs; a version 3 chunk without it serves as a damaged one. Only the low byte of the
// version is stored, so it must stay below 256.
std::vector<std::uint8_t> header(std::uint16_t version, std::vector<std::uint8_t> chain, int guard = -1) {
    std::vector<std::uint8_t> bytes = {'B', 'V', '0', '1', static_cast<std::uint8_t>(version), 0,
                                       static_cast<std::uint8_t>(chain.size())};
    for (const std::uint8_t kind : chain) bytes.push_back(kind);
    if (guard >= 0) bytes.push_back(static_cast<std::uint8_t>(guard));
    return bytes;
}

// Appends the first n parameters as default positions, low byte first whatever the machine's byte
// order: 1.0 becomes 00 00 80 3f. The count must match the version under test, for example 102 for
// version 2 and 116 for version 4.
void append_defaults(std::vector<std::uint8_t>& bytes, std::uint32_t n) {
    const RackState rack = RackState::default_rack();
    for (std::uint32_t id = 0; id < n; ++id) {
        const float v = param_normalized_from_rack(id, rack);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

TEST(StateChunk, VersionFollowsWhatTheRackUses) {
    RackState rack = RackState::default_rack();
    const auto bytes = write_state_chunk(rack);
    // 7 header bytes, 12 chain entries and 102 floats: 7 + 12 + 4 * 102 = 427.
    EXPECT_EQ(bytes.size(), 427u);
    EXPECT_EQ(bytes[4], 2);

    rack.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
    const auto true_peak = write_state_chunk(rack);
    EXPECT_EQ(true_peak.size(), 428u);
    EXPECT_EQ(true_peak[4], 3);
    // The guard mode byte follows the chain, at 7 + 12 = 19, and accounts for the one extra byte.
    EXPECT_EQ(true_peak[19], 1);

    RackState octave = RackState::default_rack();
    // A single control moved off its default is enough to raise the version, because older formats
    // have no place for it.
    octave.modules[4].values[17] = 30.0f;  // glide
    EXPECT_EQ(state_format_version(octave), 7);
    RackState image = RackState::default_rack();
    image.modules[15].enabled = true;
    EXPECT_EQ(state_format_version(image), 9);
    // Version 9 stores all 196 parameters, 804 bytes in total.
    EXPECT_EQ(write_state_chunk(image).size(), 7 + 12 + 1 + 4u * 196);
}

TEST(StateChunk, RoundTripsEveryVersion) {
    RackState rack = RackState::default_rack();
    rack.master_level_db = -7.5f;
    rack.modules[12].enabled = true;
    // The default chain has 12 entries, so this one goes to index 12 and the length becomes 13.
    rack.chain.kinds[rack.chain.len++] = ModuleKind::DynamicEq;
    rack.modules[9].values[10] = 0.5f;  // envelope blend
    const auto decoded = read_state_chunk(write_state_chunk(rack), RackState::default_rack());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    // Comparing the bytes of a second save covers every stored field at once, beyond the few
    // checked by name below.
    EXPECT_EQ(write_state_chunk(*decoded), write_state_chunk(rack));
    EXPECT_EQ(decoded->master_level_db, -7.5f);
    EXPECT_TRUE(decoded->chain.contains(ModuleKind::DynamicEq));
}

// Overwrites one stored float in place, low byte first; all four bytes must already exist in the
// vector.
void put_f32_bits(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t bits) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// w = write(read(c)) reads back as read(c) and writes back as w, byte for byte.
void expect_fixed_after_one_save(const std::vector<std::uint8_t>& chunk, const std::string& label) {
    const RackState base = RackState::default_rack();
    const auto first = read_state_chunk(chunk, base);
    // A failed ASSERT leaves only this helper, so the caller goes on with its next case.
    ASSERT_TRUE(first.has_value()) << label << ": " << first.error().text();
    const auto saved = write_state_chunk(*first);
    const auto second = read_state_chunk(saved, base);
    ASSERT_TRUE(second.has_value()) << label << ": " << second.error().text();
    EXPECT_TRUE(*second == *first) << label;
    // Comparing bits is stricter than comparing floats, which treats 0.0 and -0.0 as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(second->guard.release_ms), std::bit_cast<std::uint32_t>(first->guard.release_ms))
        << label;
    EXPECT_EQ(write_state_chunk(*second), saved) << label;
}

TEST(StateChunk, OneSaveAndReloadReachesAFixedPoint) {
    // Version 1, 99 zero values and then a release position of 0.798: the
    // law alone reads it as 342.99054 ms and a reload as 342.990417 ms.
    std::vector<std::uint8_t> minimal = {'B', 'V', '0', '1', 1, 0};
    // Version 1 has no chain header, so the values start at byte 6. Ids 0 to 98 are zero and the
    // next four bytes are id 99, the guard release: 6 + 4 * 99 + 4 = 406.
    minimal.resize(6 + 4 * 99, 0);
    for (const std::uint8_t b : {0x4c, 0x4c, 0x4c, 0x3f}) minimal.push_back(b);
    ASSERT_EQ(minimal.size(), 406u);
    expect_fixed_after_one_save(minimal, "minimal version 1 chunk");
    const auto minimal_rack = read_state_chunk(minimal, RackState::default_rack());
    ASSERT_TRUE(minimal_rack.has_value());
    EXPECT_NEAR(minimal_rack->guard.release_ms, 342.9905f, 0.001f);

    // Guard positions in a default version 2 chunk: release positions that
    // need one to five reloads under the law alone, the ceiling position just
    // below its default's (it reads as a value whose position is the
    // default's), the ends and the defaults.
    struct Case {
        std::uint32_t guard_control;  // 0 ceiling, 1 release, 2 hold, 3 auto release
        std::uint32_t bits;
    };
    // The list also holds input no slider gives: 0x7fc00000 is NaN, 0xbf800000 is -1, and
    // 0x00000001 is the smallest float above zero. They too must settle after one save.
    const Case cases[] = {
        {1, 0x3f4c4c4c}, {1, 0x3dca5209}, {1, 0x3de151d3}, {1, 0x3df9411e}, {1, 0x3e62aec7}, {1, 0x3e62bbdc},
        {1, 0x3e631e0a}, {1, 0x3ef02081}, {1, 0x3f7fffff}, {1, 0x00000001}, {1, 0x3f800000}, {1, 0x00000000},
        {1, std::bit_cast<std::uint32_t>(fx_core::RELEASE_DEFAULT_POSITION)}, {0, 0x3f79a9e1}, {0, 0x3f79a9e2},
        {0, 0x3e2aaaab}, {2, 0x3e99999a}, {3, 0x3f7fffff}, {1, 0x7fc00000}, {1, 0xbf800000},
    };
    std::vector<std::uint8_t> v2 = header(2, {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11});
    // The values begin after the 19 bytes of header and chain, so the release position, id 99,
    // lies at 19 + 4 * 99 = 415.
    const std::size_t values_at = v2.size();
    append_defaults(v2, 102);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> chunk = v2;
        put_f32_bits(chunk, values_at + 4 * (PARAM_GUARD_FIRST + c.guard_control), c.bits);
        char label[64];
        std::snprintf(label, sizeof label, "guard control %u, position bits %08x", c.guard_control, c.bits);
        expect_fixed_after_one_save(chunk, label);
    }

    // A sweep over release positions finds no value that moves on a reload.
    std::vector<std::uint8_t> chunk = v2;
    // Runs from 0.0078125 up to just below 1 in 448 steps. The odd step changes the low bits each
    // time, so the sweep does not stay on round fractions.
    for (std::uint32_t bits = 0x3c000000; bits < 0x3f800000; bits += 0x20001) {
        put_f32_bits(chunk, values_at + 4 * (PARAM_GUARD_FIRST + 1), bits);
        const auto first = read_state_chunk(chunk, RackState::default_rack());
        ASSERT_TRUE(first.has_value());
        const auto second = read_state_chunk(write_state_chunk(*first), RackState::default_rack());
        ASSERT_TRUE(second.has_value());
        ASSERT_EQ(std::bit_cast<std::uint32_t>(second->guard.release_ms), std::bit_cast<std::uint32_t>(first->guard.release_ms))
            << "release position bits " << std::hex << bits;
    }
}

TEST(StateChunk, RejectsDamagedChunksWithTheirMessages) {
    const RackState base = RackState::default_rack();
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // This chunk has all 116 values of version 4, so its only defect is naming module 13 in the
    // chain, whose parameters that version does not carry.
    auto v4_expander = header(4, {13}, 0);
    append_defaults(v4_expander, 116);
    // Some chunks have more than one defect, and the message shows which check comes first: an
    // unknown or repeated module is reported even though the values are missing too. An
    // unsupported guard mode and an absent one share a message.
    const Case cases[] = {
        {{'B', 'V', '0', '1', 2}, "state is too short to be a Brontavale rack"},
        {{'B', 'V', '0', '2', 2, 0, 0}, "state does not start with the Brontavale tag"},
        {{'B', 'V', '0', '1', 0, 0}, "state format 0 is not supported"},
        {{'B', 'V', '0', '1', 10, 0}, "state format 10 is newer than this build supports"},
        {{'B', 'V', '0', '1', 2, 0}, "state is truncated before the rack chain header"},
        {{'B', 'V', '0', '1', 2, 0, 17}, "state declares 17 rack slots, more than this build supports"},
        {{'B', 'V', '0', '1', 2, 0, 3, 1}, "state is truncated inside the rack chain"},
        {header(2, {16}), "state references unknown rack module slot 16"},
        {header(2, {3, 3}), "state repeats rack module eq in the chain"},
        {header(3, {1}, 0), "state has a missing or unsupported master guard mode"},
        {header(3, {1}), "state has a missing or unsupported master guard mode"},
        {header(3, {1}, 1), "state format 3 is truncated inside its parameters"},
        {v4_expander, "state requires a Stereo Expander payload for that module"},
    };
    for (const Case& c : cases) {
        const auto result = read_state_chunk(c.bytes, base);
        ASSERT_FALSE(result.has_value()) << c.message;
        EXPECT_EQ(result.error().text(), c.message);
    }
}

// The base is set to differ from the defaults where a version 4 chunk holds nothing. The results
// must be the catalog defaults and not the base's values, or settings of the previous rack would
// leak into a loaded one. The chain comes from the chunk, here two modules.
TEST(StateChunk, OlderVersionsFillFromDefaults) {
    RackState base = RackState::default_rack();
    base.modules[13].enabled = true;           // expander, not in a version 4 chunk
    base.modules[4].values[17] = 99.0f;        // octave glide, a later control
    base.modules[9].values[20] = 1.0f;         // envelope key_hp, a later control
    auto v4 = header(4, {1, 3}, 0);
    append_defaults(v4, 116);
    const auto rack = read_state_chunk(v4, base);
    ASSERT_TRUE(rack.has_value()) << rack.error().text();
    EXPECT_FALSE(rack->modules[13].enabled);
    EXPECT_EQ(rack->modules[4].values[17], bv_engine::MODULE_CATALOG[4].controls[17].default_value);
    EXPECT_EQ(rack->modules[9].values[20], bv_engine::MODULE_CATALOG[9].controls[20].default_value);
    EXPECT_EQ(rack->chain.size(), 2u);

    // Version 1 implies the default chain and keeps the base where it has no value.
    auto v1 = std::vector<std::uint8_t>{'B', 'V', '0', '1', 1, 0};
    // 50 values cover ids 0 to 49, so the master level at id 56 is absent and the base's 5 dB
    // remains, unlike in the version 4 case above.
    append_defaults(v1, 50);
    RackState level_base = RackState::default_rack();
    level_base.master_level_db = 5.0f;
    const auto old = read_state_chunk(v1, level_base);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->chain.size(), 12u);
    EXPECT_EQ(old->master_level_db, 5.0f);
}

}  // namespace

}  // namespace state_chunk_test
