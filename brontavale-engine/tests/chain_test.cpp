/*
 * Exercises a prepared effect chain from the outside. Each test builds a rack state, constructs a
 * chain from it, pushes noise, tones or spikes through it and checks the samples, the latency
 * figures or the published meter record. The rack helpers choose the module order and the enabled
 * flags, and the run helper cuts a signal into blocks. Processing overwrites its buffers, so a
 * test that needs the original signal keeps its own copy. Many comparisons are exact float
 * equality, which makes the arithmetic of an expected value part of the test.
 */
#include "bv_engine/chain.hpp"

#include "fx_core/numeric.hpp"

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace bv_engine::chain_test {
namespace {

using K = ModuleKind;

// Sample counts written as literals further down depend on this rate: the 72000 samples of the
// clip test are 1.5 s only at 48000.
constexpr std::uint32_t RATE = 48000;

// A rack running exactly `chain`, every listed kind enabled, master stage
// transparent (limiter off, live guard, 0 dB) unless a test changes it.
RackState rack_of(std::initializer_list<K> chain, std::initializer_list<K> disabled = {}) {
    // Starting from the default rack keeps its control values. Clearing the enabled flags first
    // matters because a kind can be enabled without being in the order, and such leftovers would
    // blur what a test sets up.
    RackState rack = RackState::default_rack();
    for (auto& slot : rack.modules) slot.enabled = false;
    rack.chain = chain_order_from_kinds(std::vector<K>(chain));
    for (const K k : chain) rack.modules[kind_index(k)].enabled = true;
    // Runs after the enabling loop so that it wins for a kind named in both lists. Such a kind
    // keeps its place in the order but is switched off, which is a different case from leaving it
    // out.
    for (const K k : disabled) rack.modules[kind_index(k)].enabled = false;
    rack.limiter = false;
    rack.guard_mode = GUARD_MODE_LIVE;
    rack.master_level_db = 0.0f;
    return rack;
}

// Lists the kinds in enumerator order by casting 0 to MODULE_KIND_COUNT - 1, so a new enumerator
// inside that range joins by itself and changes the pinned digests. Unlike rack_of, it leaves the
// limiter flag and master level at their defaults.
RackState every_module(std::uint8_t guard_mode) {
    RackState rack = RackState::default_rack();
    std::vector<K> all;
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) all.push_back(static_cast<K>(k));
    rack.chain = chain_order_from_kinds(all);
    for (auto& slot : rack.modules) slot.enabled = true;
    rack.guard_mode = guard_mode;
    return rack;
}

// One signal, processed in place. The helpers take the length from the left channel, so both
// vectors need the same size.
struct Stereo {
    std::vector<float> left, right;
};

// The two channels get different seeds. With equal channels the average would equal either side,
// and a chain that wrongly folds to mono would go unnoticed.
Stereo stereo_noise(std::size_t n) {
    return {test_support::noise(n, 11, 0.4f), test_support::noise(n, 23, 0.4f)};
}

// The last block is cut to what is left: 700 frames in blocks of 256 run as 256, 256 and 188. The
// block size must not be 0, or the loop would never advance.
void run(PreparedChain& chain, Stereo& s, std::size_t block) {
    for (std::size_t start = 0; start < s.left.size(); start += block) {
        const std::size_t n = std::min(block, s.left.size() - start);
        chain.process(std::span(s.left).subspan(start, n), std::span(s.right).subspan(start, n));
    }
}

TEST(PreparedChain, EmptyChainGivesTheMonoSumThroughTheMasterLevel) {
    struct Case {
        float level_db;
        float gain;
    };
    const Case cases[] = {
        {0.0f, 1.0f},
        {-6.0f, std::pow(10.0f, -6.0f / 20.0f)},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    // The -6 dB row expects a gain of about 0.501. The NaN row expects silence, so a broken level
    // neither reaches the output as NaN nor passes the signal at full gain.
    for (const Case& c : cases) {
        RackState rack = rack_of({});
        rack.master_level_db = c.level_db;
        // Construction resets, which snaps the level smoother to its target.
        PreparedChain chain(RATE, rack);
        const Stereo in = stereo_noise(700);
        Stereo out = in;
        run(chain, out, 256);
        for (std::size_t i = 0; i < in.left.size(); ++i) {
            // Average first, then gain: the comparison is exact, and another order of operations
            // could round differently in the last bit.
            const float expected = (in.left[i] + in.right[i]) / 2.0f * c.gain;
            ASSERT_EQ(out.left[i], expected) << c.level_db << " at " << i;
            ASSERT_EQ(out.right[i], expected) << c.level_db << " at " << i;
        }
    }
}

TEST(PreparedChain, StereoImageAnywhereInTheOrderStartsInStereo) {
    const Stereo in = stereo_noise(1500);

    {  // Disabled stereo image alone: the pair passes untouched.
        // Being listed is enough to keep the pair apart, even when the module is disabled. The
        // same input through an empty order would come out as the mono sum on both sides.
        PreparedChain chain(RATE, rack_of({K::StereoImage}, {K::StereoImage}));
        Stereo out = in;
        run(chain, out, 512);
        EXPECT_EQ(out.left, in.left);
        EXPECT_EQ(out.right, in.right);
    }
    {  // A mono module in a stereo chain runs on the average and feeds both sides.
        RackState rack = rack_of({K::Eq, K::StereoImage}, {K::StereoImage});
        rack.set_control(K::Eq, "low", 6.0f);
        PreparedChain chain(RATE, rack);
        Stereo out = in;
        run(chain, out, 512);

        // Builds the expected signal from a lone module of the same kind, taken through apply and
        // then reset before the first sample, so that it starts from the rack's control values and
        // not from its own.
        auto reference = make_bass_module(K::Eq, static_cast<float>(RATE), CHAIN_MAX_BLOCK);
        reference->apply(ControlValues(rack.modules[kind_index(K::Eq)].values), module_spec(K::Eq));
        reference->reset();
        std::vector<float> mono(in.left.size());
        for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (in.left[i] + in.right[i]) / 2.0f;
        // Uses the same 512-frame cuts as the chain run above, so the exact comparison does not
        // depend on the module giving equal results for other cuts.
        for (std::size_t start = 0; start < mono.size(); start += 512)
            reference->process_mono(std::span(mono).subspan(start, std::min<std::size_t>(512, mono.size() - start)));

        EXPECT_EQ(out.left, mono);
        EXPECT_EQ(out.right, mono);
    }
}

TEST(PreparedChain, EnabledStereoImageWorksOnBothChannels) {
    RackState rack = rack_of({K::StereoImage});
    rack.set_control(K::StereoImage, "monitor", 1.0f);  // mid only
    PreparedChain chain(RATE, rack);
    Stereo s = stereo_noise(2000);
    run(chain, s, 256);
    EXPECT_EQ(s.left, s.right);
    // Two silent channels would also be equal, so the level check proves that a signal came
    // through.
    EXPECT_GT(test_support::rms(s.left, 1000, 1000), 0.01f);
}

// Runs the same tone with the two modules enabled and disabled. The order and the controls are
// identical in both passes, so a difference in the read-outs can only come from the enabled flags.
TEST(PreparedChain, ReadoutsReachTheMetersOnlyFromEnabledModules) {
    const auto bass = test_support::sine(41.2f, static_cast<float>(RATE), 24000, 0.5f);
    for (const bool enabled : {true, false}) {
        // Both branches name the list type because a bare braced list cannot be an operand of the
        // conditional operator.
        RackState rack = rack_of({K::Octave, K::Envelope}, enabled ? std::initializer_list<K>{}
                                                                     : std::initializer_list<K>{K::Octave, K::Envelope});
        // Only the studio engines report read-outs.
        rack.set_control(K::Octave, "engine", 1.0f);
        rack.set_control(K::Envelope, "engine", 1.0f);
        PreparedChain chain(RATE, rack);
        Stereo s = {bass, bass};
        run(chain, s, 256);
        const ChainMeterValues m = chain.meters()->load();
        if (enabled) {
            EXPECT_NE(m.octave.first, 0.0f);
            EXPECT_NE(m.envelope.first, 0.0f);
        } else {
            EXPECT_EQ(m.octave.first, 0.0f);
            EXPECT_EQ(m.octave.second, 0.0f);
            EXPECT_EQ(m.envelope.first, 0.0f);
            EXPECT_EQ(m.envelope.second, 0.0f);
        }
    }
}

// A module adds to the latency only when it is both in the order and enabled. The total is the
// chain part plus 384 samples for the true-peak guard: an active drive gives 42 in live mode and
// 42 + 384 = 426 in true-peak mode.
TEST(PreparedChain, LatencyCountsEnabledModulesInTheOrder) {
    struct Case {
        RackState rack;
        std::uint64_t chain_latency;
    };
    RackState drive_outside = rack_of({K::Eq});
    // Enabled but absent from the order, so it must count for nothing.
    drive_outside.modules[kind_index(K::Drive)].enabled = true;
    const Case cases[] = {
        {rack_of({K::Drive}), 42},
        {rack_of({K::Drive}, {K::Drive}), 0},
        {drive_outside, 0},
        {RackState::default_rack(), 0},
        {every_module(GUARD_MODE_LIVE), 42},
    };
    for (const Case& c : cases) {
        for (const std::uint8_t mode : {GUARD_MODE_LIVE, GUARD_MODE_TRUE_PEAK}) {
            RackState rack = c.rack;
            // Overwrites the guard mode of the case, so the mode each rack was built with has no
            // effect here.
            rack.guard_mode = mode;
            PreparedChain chain(RATE, rack);
            // Expected to be the same in every case, including those whose chain latency is 0. It
            // is not a measure of the active delay.
            EXPECT_EQ(chain.alignment_length(), 43u);
            EXPECT_EQ(chain.chain_latency(), c.chain_latency);
            EXPECT_EQ(chain.latency(), c.chain_latency + (mode == GUARD_MODE_TRUE_PEAK ? 384u : 0u));
        }
    }
}

// Bypassed output must be the input shifted by the latency the chain had while running, with left
// and right kept separate and not averaged. Otherwise switching would make the signal jump in
// time.
TEST(PreparedChain, BypassDelaysTheDrySignalByTheChainLatency) {
    struct Case {
        bool drive_enabled;
        std::size_t delay;
    };
    for (const Case c : {Case{true, 42}, Case{false, 0}}) {
        PreparedChain chain(RATE, rack_of({K::Drive}, c.drive_enabled ? std::initializer_list<K>{} : std::initializer_list<K>{K::Drive}));
        const Stereo in = stereo_noise(3000);
        Stereo out = in;
        // The lines are fed while the chain runs, so the dry signal is in
        // time across the switch.
        const std::size_t switch_at = 1000;
        chain.process(std::span(out.left).first(switch_at), std::span(out.right).first(switch_at));
        chain.set_bypass(true);
        // An uneven block of 777 frames, followed by the remaining 1223, moves the delay lines
        // across cuts that match no power of two.
        chain.process(std::span(out.left).subspan(switch_at, 777), std::span(out.right).subspan(switch_at, 777));
        chain.process(std::span(out.left).subspan(switch_at + 777), std::span(out.right).subspan(switch_at + 777));
        for (std::size_t i = switch_at; i < in.left.size(); ++i) {
            // With a delay of 42, output 1000 must be input 958, which was fed before the switch.
            // The index cannot wrap below 0 because the loop starts at 1000, well past the longest
            // delay.
            ASSERT_EQ(out.left[i], in.left[i - c.delay]) << i;
            ASSERT_EQ(out.right[i], in.right[i - c.delay]) << i;
        }
        const ChainMeterValues meters = chain.meters()->load();
        EXPECT_EQ(meters.reduction_db, 0.0f);
    }
}

TEST(PreparedChain, LongBlocksRunInPiecesOf1024) {
    // The meter record shows the last piece: of 3000 frames that is 2048..2999.
    struct Case {
        std::size_t spike_at;
        bool seen;
    };
    // Frame 2047 is the last of the second piece, so its spike has been replaced in the record by
    // the time the call returns. Frame 2048 is the first of the third piece and is still visible.
    for (const Case c : {Case{2047, false}, Case{2048, true}, Case{2999, true}}) {
        PreparedChain chain(RATE, rack_of({}));
        Stereo s{std::vector<float>(3000, 0.0f), std::vector<float>(3000, 0.0f)};
        // Both channels get the spike because the empty order averages them; on one side alone the
        // output would meter 0.25.
        s.left[c.spike_at] = s.right[c.spike_at] = 0.5f;
        chain.process(s.left, s.right);
        const ChainMeterValues meters = chain.meters()->load();
        EXPECT_EQ(meters.input_db, c.seen ? meter_db(0.5f) : METER_FLOOR_DB) << c.spike_at;
        EXPECT_EQ(meters.output_db, c.seen ? meter_db(0.5f) : METER_FLOOR_DB) << c.spike_at;
    }

    // One long call sounds like the same pieces passed one by one.
    const RackState rack = every_module(GUARD_MODE_TRUE_PEAK);
    PreparedChain whole(RATE, rack);
    PreparedChain pieces(RATE, rack);
    const Stereo in = stereo_noise(3000);
    Stereo a = in, b = in;
    whole.process(a.left, a.right);
    // The same cuts a 3000-frame call makes internally: 1024 + 1024 + 952. All modules are active,
    // so state carried from piece to piece is compared as well.
    for (const auto& [start, n] : {std::pair<std::size_t, std::size_t>{0, 1024}, {1024, 1024}, {2048, 952}}) {
        pieces.process(std::span(b.left).subspan(start, n), std::span(b.right).subspan(start, n));
    }
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// Six frames are common to both channels and become (0.25 + 0.75) / 2 = 0.5. The remaining four of
// the longer channel must keep their old value, neither cleared nor processed.
TEST(PreparedChain, UnequalChannelLengthsProcessTheShorter) {
    PreparedChain chain(RATE, rack_of({}));
    std::vector<float> left(10, 0.25f), right(6, 0.75f);
    chain.process(left, right);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(left[i], 0.5f);
    for (std::size_t i = 6; i < 10; ++i) EXPECT_EQ(left[i], 0.25f);
}

TEST(PreparedChain, NonFiniteInputComesOutFinite) {
    for (const std::uint8_t mode : {GUARD_MODE_LIVE, GUARD_MODE_TRUE_PEAK}) {
        for (const RackState& rack : {RackState::default_rack(), every_module(mode)}) {
            RackState r = rack;
            r.guard_mode = mode;
            PreparedChain chain(RATE, r);
            Stereo s = stereo_noise(4096);
            // Bad samples sit in the first 600 frames only. The step of 7 is odd, so the index
            // alternates between even and odd and both signs of infinity occur.
            for (std::size_t i = 0; i < 600; i += 7) {
                s.left[i] = std::numeric_limits<float>::quiet_NaN();
                s.right[i + 3] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            }
            run(chain, s, 256);
            for (std::size_t i = 0; i < s.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(s.left[i]) && std::isfinite(s.right[i])) << i;
            }
            // The chain is not latched: the signal after the bad samples is heard.
            const float tail = *std::max_element(s.left.begin() + 3000, s.left.end());
            EXPECT_GT(tail, 0.0f);
            const ChainMeterValues meters = chain.meters()->load();
            EXPECT_TRUE(std::isfinite(meters.input_db) && std::isfinite(meters.output_db) &&
                        std::isfinite(meters.peak_db) && std::isfinite(meters.reduction_db));
        }
    }
}

// The hold time is counted in processed samples, not in wall-clock time, so the test can step
// through it exactly.
TEST(PreparedChain, ClipFlagHoldsForOneAndAHalfSecondsOfSamples) {
    PreparedChain chain(RATE, rack_of({}));
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    left[10] = right[10] = 1.0f;
    chain.process(left, right);
    EXPECT_TRUE(chain.meters()->load().clip);
    EXPECT_EQ(chain.meters()->load().peak_db, 0.0f);

    // Held until 64 + 72000 samples have been processed.
    std::uint64_t processed = 64;
    // 72000 / 64 = 1125 silent blocks. The flag is checked before each of them and must be gone
    // right after the last, so a hold that is one block too short or too long fails.
    while (processed < 64 + 72000) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        ASSERT_TRUE(chain.meters()->load().clip) << processed;
        chain.process(left, right);
        processed += 64;
    }
    EXPECT_FALSE(chain.meters()->load().clip);

    // A peak just under -0.1 dBFS does not set it.
    std::vector<float> quiet_left(64, 0.0f), quiet_right(64, 0.0f);
    quiet_left[0] = std::pow(10.0f, -0.11f / 20.0f);
    chain.process(quiet_left, quiet_right);
    EXPECT_FALSE(chain.meters()->load().clip);
}

TEST(PreparedChain, MetersStartAtTheFloorAndReturnThereOnReset) {
    RackState rack = rack_of({K::Limiter});
    rack.limiter = true;
    PreparedChain chain(RATE, rack);
    const ChainMeterValues fresh = chain.meters()->load();
    EXPECT_EQ(fresh.input_db, -60.0f);
    EXPECT_EQ(fresh.output_db, -60.0f);
    EXPECT_EQ(fresh.peak_db, -60.0f);
    EXPECT_EQ(fresh.reduction_db, 0.0f);
    EXPECT_FALSE(fresh.clip);

    // A hot signal is reduced by the limiter module and the output guard.
    std::vector<float> left(1024, 0.0f), right(1024, 0.0f);
    // Alternating signs keep the magnitude at 1.8 on each frame, about 5.1 dB above full scale,
    // and equal channels survive the averaging. The input meter must show that value uncapped.
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = i % 2 ? 1.8f : -1.8f;
    chain.process(left, right);
    const ChainMeterValues hot = chain.meters()->load();
    EXPECT_GT(hot.reduction_db, 3.0f);
    EXPECT_NEAR(hot.input_db, meter_db(1.8f), 1e-5f);

    // The record is read without another process call, so reset itself has to publish the cleared
    // values.
    chain.reset();
    const ChainMeterValues after = chain.meters()->load();
    EXPECT_EQ(after.input_db, -60.0f);
    EXPECT_EQ(after.reduction_db, 0.0f);
    EXPECT_FALSE(after.clip);
}

// Values with no usable logarithm, namely zero, negatives, NaN and infinity, read as the -60
// floor. Infinity therefore shows as silence and not as a huge level.
TEST(PreparedChain, MeterLevelsFollowTheDecibelRule) {
    EXPECT_EQ(meter_db(1.0f), 0.0f);
    EXPECT_EQ(meter_db(0.0f), -60.0f);
    EXPECT_EQ(meter_db(-0.5f), -60.0f);
    EXPECT_EQ(meter_db(std::numeric_limits<float>::quiet_NaN()), -60.0f);
    EXPECT_EQ(meter_db(std::numeric_limits<float>::infinity()), -60.0f);
    EXPECT_NEAR(meter_db(0.1f), -20.0f, 1e-5f);
}

// Output bits of the default rack and of every module with the true-peak
// guard, over noise in the engine's 64-frame blocks and in uneven ones. The
// digests come from the straightforward processors and pin any
// restructuring of them for speed.
TEST(PreparedChain, OutputBitsArePinned) {
    const struct {
        RackState rack;
        std::size_t block;
        std::uint64_t digest;
    } cases[] = {
        {RackState::default_rack(), 64, 0x9fc61044f2122219ull},
        {RackState::default_rack(), 0, 0x9fc61044f2122219ull},
        {every_module(GUARD_MODE_TRUE_PEAK), 64, 0xece5589845782a79ull},  // drive ln cosh, classic chorus LFO, envelope, shifter crossfade
        {every_module(GUARD_MODE_TRUE_PEAK), 0, 0xece5589845782a79ull},
    };
    for (const auto& tc : cases) {
        PreparedChain chain(RATE, tc.rack);
        Stereo s = {test_support::noise(9000, 11, 0.9f), test_support::noise(9000, 23, 0.6f)};
        std::size_t start = 0;
        for (std::size_t k = 0; start < s.left.size(); ++k) {
            // The uneven sizes run 1, 132, 263, 394, 525, 656, 87 and so on. The added 1 keeps a
            // block from being empty, which would stall the loop.
            const std::size_t want = tc.block != 0 ? tc.block : 1 + (k * 131) % 700;
            const std::size_t n = std::min(want, s.left.size() - start);
            chain.process(std::span(s.left).subspan(start, n), std::span(s.right).subspan(start, n));
            start += n;
        }
        test_support::BitsDigest d;
        d.add(s.left);
        d.add(s.right);
        EXPECT_EQ(d.value(), tc.digest) << "block " << tc.block;
    }
}

// After playing stops the tails must reach 0, not settle on subnormal
// numbers that every plug-in after this one would carry on.
TEST(PreparedChain, SilenceAfterABurstCarriesNoSubnormals) {
    const struct {
        const char* name;
        RackState rack;
    } cases[] = {
        {"default rack", RackState::default_rack()},
        {"eq", rack_of({K::Eq})},
        {"preamp", rack_of({K::Preamp})},
        {"every module", every_module(GUARD_MODE_TRUE_PEAK)},
    };
    constexpr std::size_t BLOCK = 256;
    for (const auto& tc : cases) {
        PreparedChain chain(RATE, tc.rack);
        Stereo burst = stereo_noise(RATE);
        run(chain, burst, BLOCK);
        std::vector<float> left(BLOCK), right(BLOCK);
        std::size_t subnormal = 0, first = 0;
        // 30 * 48000 / 256 = 5625 blocks, so 30 s of silence follow one second of noise, long
        // enough for slow tails to sink into the subnormal range if nothing stops them.
        for (std::size_t block = 0; block < 30 * RATE / BLOCK; ++block) {
            // The buffers are cleared for each block because process has just written its output
            // into them; otherwise the tail would be fed back as input.
            std::ranges::fill(left, 0.0f);
            std::ranges::fill(right, 0.0f);
            chain.process(left, right);
            for (std::size_t i = 0; i < BLOCK; ++i) {
                const bool found = fx_core::is_subnormal(left[i]) || fx_core::is_subnormal(right[i]);
                // The increment happens only for a hit, and the old count of 0 marks the first
                // one, whose frame is kept for the failure message.
                if (found && subnormal++ == 0) first = block * BLOCK + i;
            }
        }
        EXPECT_EQ(subnormal, 0u) << tc.name << ", first at frame " << first;
    }
}

// Reconfiguring, switching bypass, processing and resetting must work without heap use. The racks,
// the chain and the buffers are therefore built before the counted lambda starts, and the lambda
// only copies into storage that already exists.
TEST(PreparedChain, ApplyAndProcessNeverAllocate) {
    RackState a = every_module(GUARD_MODE_TRUE_PEAK);
    RackState b = every_module(GUARD_MODE_LIVE);
    b.set_control(K::Cab, "voicing", 3.0f);
    b.set_control(K::Chorus, "engine", 1.0f);
    b.set_control(K::Delay, "time", 700.0f);
    b.master_level_db = -9.0f;
    b.guard.ceiling_db = -3.0f;
    b.limiter = false;
    RackState c = rack_of({K::StereoImage, K::Cab, K::Chorus, K::Drive});

    PreparedChain chain(RATE, a);
    const std::vector<float> source = test_support::noise(1024, 5, 0.8f);
    std::vector<float> left(1024), right(1024);
    // Pointers, so picking a configuration inside the counted section copies no rack. The three
    // differ in order, guard mode and controls, which makes each change a real one.
    const RackState* configs[] = {&a, &b, &c};
    std::size_t round = 0;
    const std::size_t count = test_support::allocations_in([&] {
        for (int pass = 0; pass < 3; ++pass) {
            for (const std::size_t n : test_support::kBlockSizes) {
                chain.apply_config(*configs[round % 3]);
                // Every fifth round is bypassed while the configurations repeat every third, so
                // bypass does not stay tied to one of them.
                chain.set_bypass(round % 5 == 4);
                std::copy_n(source.begin(), n, left.begin());
                std::copy_n(source.begin(), n, right.begin());
                chain.process(std::span(left).first(n), std::span(right).first(n));
                ++round;
            }
        }
        chain.reset();
        chain.process(left, right);
    });
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace bv_engine::chain_test
