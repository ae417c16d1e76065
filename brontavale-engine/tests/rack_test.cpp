/*
 * Checks the editing rules of RackState and its ChainOrder: where insert_module puts a kind, what
 * moving, swapping, removing and deduplicating do to the order, and what set_control and sanitize
 * make of bad values. The chain holds the order of up to sixteen distinct modules, while each
 * module's flag and values are kept apart from it, so being in the chain and being switched on are
 * tested separately. Two queries, rack_has_tail and module_in_use, read that combined state. The
 * last test counts allocations over a long run of edits.
 */
#include "bv_engine/rack.hpp"

#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace bv_engine::rack_test {
namespace {

using K = ModuleKind;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

std::vector<K> kinds_of(const ChainOrder& chain) { return {chain.entries().begin(), chain.entries().end()}; }

ChainOrder chain_of(std::initializer_list<K> kinds) {
    return chain_order_from_kinds(std::span<const K>(kinds.begin(), kinds.size()));
}

const std::vector<K> kDefaultChain = {K::Gate,   K::Comp, K::Octave, K::Envelope, K::Drive,  K::Preamp,
                                      K::Eq,     K::Chorus, K::Cab,  K::Delay,    K::Reverb, K::Limiter};

TEST(Rack, DefaultRack) {
    const RackState rack = RackState::default_rack();
    EXPECT_EQ(kinds_of(rack.chain), kDefaultChain);
    EXPECT_EQ(rack.chain.len, 12);

    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        const ModuleSpec& spec = MODULE_CATALOG[k];
        const ModuleSlot& slot = rack.modules[k];
        // Only four of the twelve chained modules start switched on; the other eight hold a place
        // in the order but are off.
        const bool on = spec.kind == K::Comp || spec.kind == K::Eq || spec.kind == K::Cab || spec.kind == K::Preamp;
        EXPECT_EQ(slot.enabled, on) << spec.id;
        for (std::size_t i = 0; i < MAX_CONTROLS; ++i) {
            const float expected = i < spec.controls.size() ? spec.controls[i].default_value : 0.0f;
            EXPECT_TRUE(fx_core::bits_equal(slot.values[i], expected)) << spec.id << " " << i;
        }
    }
    EXPECT_EQ(rack.master_level_db, 0.0f);
    EXPECT_TRUE(fx_core::bits_equal(rack.guard.ceiling_db, fx_core::DEFAULT_CEILING_DB));
    EXPECT_EQ(rack.guard.release_ms, 60.0f);
    EXPECT_EQ(rack.guard.hold_ms, 0.0f);
    EXPECT_EQ(rack.guard.auto_release_pct, 0.0f);
    EXPECT_EQ(rack.guard_mode, GUARD_MODE_LIVE);
    EXPECT_TRUE(rack.limiter);
}

TEST(Rack, InsertModulePlacesByKind) {
    struct Case {
        const char* what;
        std::vector<K> start;
        K kind;
        bool changed;
        std::vector<K> expected;
    };
    // Some kinds have a fixed neighbour: dynamic EQ goes right after eq, expander after gate, room
    // after reverb, and stereo image right before limiter. Without eq, gate or limiter to go by,
    // the module goes to the end, as delay does. Catalog kinds run from 0 to 15, so 16 is the
    // first value that names none.
    const Case cases[] = {
        {"dynamic EQ after eq", kDefaultChain, K::DynamicEq, true,
         {K::Gate, K::Comp, K::Octave, K::Envelope, K::Drive, K::Preamp, K::Eq, K::DynamicEq, K::Chorus, K::Cab,
          K::Delay, K::Reverb, K::Limiter}},
        {"dynamic EQ without eq", {K::Comp, K::Cab}, K::DynamicEq, true, {K::Comp, K::Cab, K::DynamicEq}},
        {"expander after gate", {K::Comp, K::Gate, K::Eq}, K::Expander, true, {K::Comp, K::Gate, K::Expander, K::Eq}},
        {"room after reverb", {K::Reverb, K::Limiter}, K::AcousticRoom, true,
         {K::Reverb, K::AcousticRoom, K::Limiter}},
        {"image before limiter", {K::Eq, K::Limiter}, K::StereoImage, true, {K::Eq, K::StereoImage, K::Limiter}},
        {"image without limiter", {K::Eq}, K::StereoImage, true, {K::Eq, K::StereoImage}},
        {"other kinds append", {K::Eq, K::Limiter}, K::Delay, true, {K::Eq, K::Limiter, K::Delay}},
        {"into an empty chain", {}, K::Expander, true, {K::Expander}},
        {"already present", kDefaultChain, K::Delay, false, kDefaultChain},
        {"outside the catalog", {K::Eq}, static_cast<K>(16), false, {K::Eq}},
    };
    for (const Case& c : cases) {
        RackState rack = RackState::default_rack();
        rack.chain = chain_order_from_kinds(c.start);
        EXPECT_EQ(rack.insert_module(c.kind), c.changed) << c.what;
        EXPECT_EQ(kinds_of(rack.chain), c.expected) << c.what;
        // Also holds for the row that returns false because delay is already present:
        // insert_module still switches the module on. Kind 16 is skipped since it has no slot to
        // index.
        if (is_valid_kind(c.kind)) {
            EXPECT_TRUE(rack.modules[kind_index(c.kind)].enabled) << c.what;
        }
    }
}

TEST(Rack, FullChainAcceptsNoInsertButSwitchesOn) {
    RackState rack = RackState::default_rack();
    std::vector<K> all;
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) all.push_back(static_cast<K>(k));
    rack.chain = chain_order_from_kinds(all);
    // Reverb is already among the sixteen, so false only says that the order is unchanged; the
    // flag, off by default, is set all the same.
    EXPECT_FALSE(rack.insert_module(K::Reverb));
    EXPECT_TRUE(rack.modules[kind_index(K::Reverb)].enabled);
    EXPECT_EQ(kinds_of(rack.chain), all);
}

TEST(Rack, ChainEdits) {
    // The steps below work on one chain, each starting from the order the last one left. They
    // return true only when the order has changed.
    ChainOrder chain = chain_of({K::Gate, K::Comp, K::Eq, K::Cab});

    EXPECT_FALSE(chain.move_to(K::Eq, 2));  // already there
    EXPECT_FALSE(chain.move_to(K::Delay, 0));
    EXPECT_TRUE(chain.move_to(K::Gate, 99));  // past the end: last place
    EXPECT_EQ(kinds_of(chain), (std::vector<K>{K::Comp, K::Eq, K::Cab, K::Gate}));
    EXPECT_TRUE(chain.move_to(K::Cab, 0));
    EXPECT_EQ(kinds_of(chain), (std::vector<K>{K::Cab, K::Comp, K::Eq, K::Gate}));

    EXPECT_FALSE(chain.swap(K::Eq, K::Eq));
    EXPECT_FALSE(chain.swap(K::Eq, K::Delay));
    EXPECT_TRUE(chain.swap(K::Cab, K::Gate));
    EXPECT_EQ(kinds_of(chain), (std::vector<K>{K::Gate, K::Comp, K::Eq, K::Cab}));

    EXPECT_FALSE(chain.remove(K::Delay));
    EXPECT_TRUE(chain.remove(K::Comp));
    EXPECT_EQ(kinds_of(chain), (std::vector<K>{K::Gate, K::Eq, K::Cab}));
    EXPECT_TRUE(chain.remove(K::Cab));
    EXPECT_TRUE(chain.remove(K::Gate));
    EXPECT_TRUE(chain.remove(K::Eq));
    EXPECT_EQ(chain.size(), 0u);
    EXPECT_FALSE(chain.move_to(K::Eq, 0));
}

TEST(Rack, DedupAndBuildingFromKinds) {
    // Filled by hand because chain_order_from_kinds would drop the second gate itself.
    ChainOrder chain{};
    chain.kinds[0] = K::Gate;
    chain.kinds[1] = K::Comp;
    chain.kinds[2] = K::Gate;
    chain.kinds[3] = K::Eq;
    chain.len = 4;
    // The result is the new length, 3, not the number of entries dropped, which is 1.
    EXPECT_EQ(chain.dedup(), 3);
    EXPECT_EQ(kinds_of(chain), (std::vector<K>{K::Gate, K::Comp, K::Eq}));

    // Repeats are dropped and nothing past sixteen is kept.
    std::vector<K> many;
    // Three rounds from kind 15 down to 0 give 48 entries, but the first round alone fills all
    // sixteen places, so its descending order is what remains.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) many.push_back(static_cast<K>(15 - k));
    }
    many.push_back(static_cast<K>(40));
    const ChainOrder built = chain_order_from_kinds(many);
    EXPECT_EQ(built.len, 16);
    EXPECT_EQ(built.kinds[0], K::StereoImage);
    EXPECT_EQ(built.kinds[15], K::Gate);
}

TEST(Rack, SanitizeMakesEveryFieldLegal) {
    RackState rack = RackState::default_rack();
    // Two sorts of repair are mixed here. A NaN has no nearest bound and goes back to the default,
    // while a number out of range goes to the bound it passed: hold 500 gives 100 and release 2
    // gives 5.
    rack.master_level_db = kNan;
    rack.guard.ceiling_db = kNan;
    rack.guard.release_ms = 2.0f;
    rack.guard.hold_ms = 500.0f;
    rack.guard.auto_release_pct = -3.0f;
    rack.modules[kind_index(K::Drive)].values[3] = 1.6f;       // mode, a choice
    // Two labels leave 0 and 1 as choices, so 1.6 ends at 1, while the drive mode above can round
    // it up to 2.
    rack.modules[kind_index(K::Octave)].values[1] = 1.6f;      // range, two labels
    rack.modules[kind_index(K::Gate)].values[0] = kNan;        // threshold
    rack.modules[kind_index(K::Gate)].values[20] = 123.0f;     // spare entry
    rack.modules[kind_index(K::Comp)].values[0] = 10.0f;       // above its maximum
    rack.modules[kind_index(K::Delay)].enabled = true;
    rack.sanitize();

    EXPECT_EQ(rack.master_level_db, 0.0f);
    EXPECT_TRUE(fx_core::bits_equal(rack.guard.ceiling_db, fx_core::DEFAULT_CEILING_DB));
    EXPECT_EQ(rack.guard.release_ms, 5.0f);
    EXPECT_EQ(rack.guard.hold_ms, 100.0f);
    EXPECT_EQ(rack.guard.auto_release_pct, 0.0f);
    EXPECT_EQ(rack.modules[kind_index(K::Drive)].values[3], 2.0f);
    EXPECT_EQ(rack.modules[kind_index(K::Octave)].values[1], 1.0f);
    EXPECT_EQ(rack.modules[kind_index(K::Gate)].values[0], -62.0f);
    // Sanitising stops at the module's declared controls, so a spare entry keeps its odd value.
    EXPECT_EQ(rack.modules[kind_index(K::Gate)].values[20], 123.0f);
    EXPECT_EQ(rack.modules[kind_index(K::Comp)].values[0], 0.0f);
    EXPECT_TRUE(rack.modules[kind_index(K::Delay)].enabled);  // flags are not touched

    rack.master_level_db = 40.0f;
    rack.sanitize();
    EXPECT_EQ(rack.master_level_db, 12.0f);
    rack.master_level_db = -100.0f;
    rack.sanitize();
    EXPECT_EQ(rack.master_level_db, -24.0f);
}

TEST(Rack, SanitizeRepairsChainsAndModesFromOutside) {
    struct Case {
        std::uint8_t guard_mode_in;
        std::uint8_t guard_mode_out;
    };
    // An unknown mode falls back to 0 and is not clamped: 2 gives 0, not 1.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{255, 0}}) {
        RackState rack = RackState::default_rack();
        rack.guard_mode = c.guard_mode_in;
        rack.sanitize();
        EXPECT_EQ(rack.guard_mode, c.guard_mode_out) << int(c.guard_mode_in);
    }

    // Bytes that name no module are dropped, repeats too, and a length past
    // the array only counts its sixteen entries.
    RackState rack = RackState::default_rack();
    // Read in order: 3 is kept, 16 names nothing, 0 is kept, 200 goes, 3 is a repeat, 6 is kept,
    // 255 goes, 0 is a repeat, the first 11 is kept and six more go, and 9 is kept. Five remain.
    // The 9 stands in the last place, so it would be lost if the scan stopped early.
    const std::uint8_t raw[MAX_CHAIN] = {3, 16, 0, 200, 3, 6, 255, 0, 11, 11, 11, 11, 11, 11, 11, 9};
    for (std::size_t i = 0; i < MAX_CHAIN; ++i) rack.chain.kinds[i] = static_cast<K>(raw[i]);
    rack.chain.len = 40;
    rack.sanitize();
    EXPECT_EQ(kinds_of(rack.chain), (std::vector<K>{K::Eq, K::Gate, K::Cab, K::Limiter, K::Envelope}));
    EXPECT_EQ(rack.chain.len, 5);
}

TEST(Rack, TailFollowsWhatRingsOn) {
    struct Case {
        const char* name;
        K kind;  // inserted and switched on, unless Comp
        std::vector<std::pair<const char*, float>> controls;
        bool tail;
    };
    // Delay, reverb and room ring on just by being switched on. Envelope does so only with engine
    // at 1, and then through a blend above 0 or through listen with key_hp set. Stereo image has
    // no tail when bass_freq and shelf_gain are both 0, or when width is 0.
    const std::vector<Case> cases = {
        {"default rack", K::Comp, {}, false},
        {"delay", K::Delay, {}, true},
        {"reverb", K::Reverb, {}, true},
        {"room", K::AcousticRoom, {}, true},
        {"envelope, classic engine", K::Envelope, {{"engine", 0.0f}}, false},
        {"envelope engine, blend", K::Envelope, {{"engine", 1.0f}, {"listen", 0.0f}, {"blend", 0.5f}}, true},
        {"envelope engine, no blend", K::Envelope, {{"engine", 1.0f}, {"listen", 0.0f}, {"blend", 0.0f}}, false},
        {"envelope engine, keyed listen", K::Envelope, {{"engine", 1.0f}, {"listen", 1.0f}, {"key_hp", 100.0f}}, true},
        {"stereo image, bass mono", K::StereoImage, {{"bass_freq", 120.0f}}, true},
        {"stereo image, flat", K::StereoImage, {{"bass_freq", 0.0f}, {"shelf_gain", 0.0f}}, false},
        {"stereo image, mono output", K::StereoImage, {{"bass_freq", 120.0f}, {"width", 0.0f}}, false},
    };
    for (const Case& c : cases) {
        RackState rack = RackState::default_rack();
        if (c.kind != K::Comp) {
            rack.insert_module(c.kind);
            rack.modules[kind_index(c.kind)].enabled = true;
        }
        for (const auto& [key, value] : c.controls) ASSERT_TRUE(rack.set_control(c.kind, key, value)) << c.name << " " << key;
        EXPECT_EQ(rack_has_tail(rack), c.tail) << c.name;
        rack.modules[kind_index(c.kind)].enabled = false;
        // Works out as false in every row: the Comp row has no tail to begin with, and in the
        // others the only source of one has been switched off.
        EXPECT_EQ(rack_has_tail(rack), c.kind == K::Comp && c.tail) << c.name << ", switched off";
    }
}

TEST(Rack, ControlsByKey) {
    RackState rack = RackState::default_rack();
    const RackState before = rack;
    EXPECT_FALSE(rack.set_control(K::Comp, "bogus", 1.0f));
    EXPECT_FALSE(rack.set_control(K::Comp, "Threshold", 1.0f));
    EXPECT_FALSE(rack.set_control(static_cast<K>(16), "threshold", 1.0f));
    // A refused call must leave the whole rack as it was, not just the control it named.
    EXPECT_TRUE(rack == before);

    // True means that the key exists, not that the value was stored as given: 50 is clamped to 10,
    // and NaN turns into the default 3.5.
    EXPECT_TRUE(rack.set_control(K::Comp, "ratio", 50.0f));
    EXPECT_EQ(rack.control(K::Comp, "ratio"), 10.0f);
    EXPECT_TRUE(rack.set_control(K::Comp, "ratio", kNan));
    EXPECT_EQ(rack.control(K::Comp, "ratio"), 3.5f);
    EXPECT_TRUE(rack.set_control(K::Envelope, "listen", 0.7f));
    EXPECT_EQ(rack.modules[kind_index(K::Envelope)].values[24], 1.0f);

    EXPECT_FALSE(rack.control(K::Comp, "bogus"));
    EXPECT_FALSE(rack.control(static_cast<K>(99), "ratio"));
}

TEST(Rack, ModuleInUse) {
    RackState rack = RackState::default_rack();
    for (const K kind : kDefaultChain) EXPECT_TRUE(module_in_use(rack, kind));
    EXPECT_FALSE(module_in_use(rack, K::Expander));
    EXPECT_FALSE(module_in_use(rack, static_cast<K>(16)));

    RackState on = rack;
    on.modules[kind_index(K::Expander)].enabled = true;
    EXPECT_TRUE(module_in_use(on, K::Expander));

    RackState knob = rack;
    knob.set_control(K::Expander, "mix", 0.5f);
    EXPECT_TRUE(module_in_use(knob, K::Expander));

    RackState nan = rack;
    // Entry 24 lies behind the expander's declared controls, where sanitize would leave it alone,
    // yet it makes the module count as changed.
    nan.modules[kind_index(K::Expander)].values[24] = kNan;  // even a spare entry counts
    EXPECT_TRUE(module_in_use(nan, K::Expander));

    RackState chained = rack;
    chained.insert_module(K::Expander);
    // insert_module has switched the expander on, so the flag is cleared to leave the chain as the
    // only reason.
    chained.modules[kind_index(K::Expander)].enabled = false;
    EXPECT_TRUE(module_in_use(chained, K::Expander));

    // A module left out of the chain is still written while it differs.
    RackState gate_off = rack;
    // Only the chain is edited, so losing its place in the default order counts as a difference by
    // itself.
    gate_off.chain.remove(K::Gate);
    EXPECT_TRUE(module_in_use(gate_off, K::Gate));
}

TEST(Rack, EditsAllocateNothing) {
    RackState rack = RackState::default_rack();
    int in_use = 0;
    const auto allocations = test_support::allocations_in([&] {
        for (int round = 0; round < 100; ++round) {
            RackState copy = rack;
            copy.set_control(K::Envelope, "release", static_cast<float>(round));
            copy.insert_module(K::StereoImage);
            copy.insert_module(K::DynamicEq);
            copy.chain.move_to(K::Gate, 7);
            copy.chain.swap(K::Eq, K::Cab);
            copy.chain.remove(K::Octave);
            copy.chain.dedup();
            copy.master_level_db = static_cast<float>(round);
            copy.sanitize();
            // Results add up in a plain int that is checked after the run, so no gtest macro sits
            // inside the counted part.
            in_use += module_in_use(copy, K::StereoImage) ? 1 : 0;
            // Later rounds start from the edited rack: from the second one on, the inserts find
            // their modules present and the removal finds no octave. That way both the paths that
            // change the chain and those that leave it alone are counted.
            rack = copy;
        }
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(in_use, 100);
}

}  // namespace
}  // namespace bv_engine::rack_test
