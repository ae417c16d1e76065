/*
 * Exercises the render side of a session, from its parts up to the whole renderer. ConfigHandoff
 * carries rack boxes from the UI to the audio side and back, so that rendering frees nothing;
 * RiffPlayer, MeterThrottle and RepaintSignal are checked alone before EngineRenderer joins them.
 * Renderer tests go through Rig, which shares rings, flags and hand-off with the renderer: push
 * frames or publish a rack, call render_block, then look at the output, the tuner ring and the
 * returned boxes. Expected audio comes from a separate chain and riff player run in step with the
 * renderer.
 */
#include "bv_engine/session/engine_render.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <memory>
#include <vector>

#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace bv_engine::engine_render_test {
namespace {

using test_support::allocations_in;
using test_support::frees_in;

// The level serves as a label: later checks read master_level_db to tell which published box
// arrived.
std::unique_ptr<RackState> box_with_level(float level_db) {
    auto box = std::make_unique<RackState>(RackState::default_rack());
    box->master_level_db = level_db;
    return box;
}

// ---------------------------------------------------------------- hand-off

TEST(ConfigHandoff, ReturnCapacityIsRaisedToFourThenToAPowerOfTwo) {
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
    for (const auto& [requested, expected] : cases) {
        EXPECT_EQ(ConfigHandoff(requested).return_capacity(), expected) << requested;
    }
    EXPECT_EQ(ConfigHandoff::create()->return_capacity(), 8u);
}

TEST(ConfigHandoff, OnlyTheNewestPendingRackSurvivesAndTheUiFreesTheOthers) {
    ConfigHandoff handoff;
    // Nothing is pending or returned yet, so the first publish has no older box to free.
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-1.0f)); }), 0u);
    // Each publish over an untaken rack frees exactly that older box.
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-2.0f)); }), 1u);
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-3.0f)); }), 1u);

    // A raw pointer that owns its rack: take_pending passes ownership to the caller, who must give
    // the box back through return_box or delete it.
    ConfigBox taken = nullptr;
    EXPECT_EQ(allocations_in([&] { taken = handoff.take_pending(); }), 0u);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->master_level_db, -3.0f);
    EXPECT_EQ(handoff.take_pending(), nullptr);

    // The audio side hands the box back without freeing; the next publish frees it.
    std::size_t audio_frees = frees_in([&] { EXPECT_TRUE(handoff.return_box(taken)); });
    EXPECT_EQ(audio_frees, 0u);
    // The pending slot was emptied by take_pending, so the one free counted here is the returned
    // −3 box. That leaves nothing for collect_returned on the next line.
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-4.0f)); }), 1u);
    EXPECT_EQ(handoff.collect_returned(), 0u);
}

TEST(ConfigHandoff, AFullReturnRingRefusesTheBoxAndLeavesItWithTheCaller) {
    ConfigHandoff handoff(8);
    // All eight slots are usable; the ring does not keep one empty to tell full from empty.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(handoff.return_box(new RackState()));
    auto extra = std::make_unique<RackState>();
    // Passes get() and not release(), because a refused box still belongs to the caller. Ownership
    // is given up only further down, once collecting has made room.
    EXPECT_FALSE(handoff.return_box(extra.get()));
    EXPECT_EQ(handoff.collect_returned(), 8u);
    EXPECT_TRUE(handoff.return_box(extra.release()));
    EXPECT_EQ(handoff.collect_returned(), 1u);
}

TEST(ConfigHandoff, TeardownFreesThePendingAndEveryReturnedBox) {
    const auto frees_of_teardown = [](int pending, int returned) {
        auto handoff = ConfigHandoff::create();
        // Publishing comes before returning, since a publish also frees the boxes waiting in the
        // return ring and would spoil the count.
        for (int i = 0; i < pending; ++i) handoff->publish_config(box_with_level(0.0f));
        for (int i = 0; i < returned; ++i) handoff->return_box(new RackState());
        return frees_in([&] { handoff.reset(); });
    };
    // Subtracting an empty hand-off's teardown removes the frees of its own storage, leaving one
    // per box: 1 pending + 3 returned = 4.
    EXPECT_EQ(frees_of_teardown(1, 3), frees_of_teardown(0, 0) + 4);
}

// ---------------------------------------------------------------- riff player

// Loops of known samples: variant v holds 100·v + i at index i.
std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> counting_riffs(std::size_t length) {
    std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> riffs;
    for (std::size_t v = 0; v < riffs.size(); ++v) {
        for (std::size_t i = 0; i < length; ++i) riffs[v].push_back(static_cast<float>(100 * v + i));
    }
    return riffs;
}

std::vector<CapturedFrame> frames_of(float left, float right, std::size_t count) {
    return std::vector<CapturedFrame>(count, CapturedFrame{left, right});
}

TEST(RiffPlayer, FadesInOverEighteenMillisecondsWithARaisedCosine) {
    struct Case {
        std::uint32_t rate;
        std::size_t fade_frames;  // first frame count at which the riff is fully in
    };
    // The fade lasts 0.018 · rate frames, rounded up to a whole frame: 0.018 · 44100 = 793.8, so
    // frame 794 is the first at full level, while 48000 gives exactly 864.
    const Case cases[] = {{48000, 864}, {44100, 794}, {96000, 1728}, {192000, 3456}};
    for (const Case& c : cases) {
        std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> ones;
        ones.fill(std::vector<float>(4096, 1.0f));
        RiffPlayer player(ones, c.rate);
        // Over silence the output is the fade weight itself.
        auto frames = frames_of(0.0f, 0.0f, 2 * c.fade_frames);
        player.mix(frames, true, 0);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Uses i + 1 because the fade advances before a frame is weighted: the first frame
            // already has a weight above 0, and frame index 863 reaches 1 at 48000 Hz.
            const double fade = std::min(static_cast<double>(i + 1) / (0.018 * c.rate), 1.0);
            EXPECT_NEAR(frames[i].left, 0.5 - 0.5 * std::cos(std::numbers::pi * fade), 1e-6) << c.rate << " " << i;
            EXPECT_EQ(frames[i].right, frames[i].left);
        }
        // One frame earlier the weight is still short of 1 by more than a float's resolution; at
        // 192000 Hz the gap is about 2e-7.
        EXPECT_LT(frames[c.fade_frames - 2].left, 1.0f) << c.rate;
        EXPECT_EQ(frames[c.fade_frames - 1].left, 1.0f) << c.rate;
        EXPECT_EQ(player.fade(), 1.0);
    }
    // Rates below 8000 fade as 8000 does.
    EXPECT_EQ(RiffPlayer(counting_riffs(1), 4000).fade_step(), RiffPlayer(counting_riffs(1), 8000).fade_step());
}

TEST(RiffPlayer, AFadedInRiffReplacesTheInputAndLoops) {
    // Five samples do not divide the 864 fade frames, so the warm-up ends at position 4 and the
    // check below starts in mid-loop.
    RiffPlayer player(counting_riffs(5), 48000);
    auto warm = frames_of(0.0f, 0.0f, 864);
    player.mix(warm, true, 0);
    const std::size_t start = player.position();
    EXPECT_EQ(start, 864 % 5);

    auto frames = frames_of(0.25f, -0.75f, 12);
    player.mix(frames, true, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Variant 0 holds its own index as sample value, so the expected run is 4, 0, 1, 2, 3, 4
        // and so on, with no share of the 0.25 and −0.75 input left.
        const auto expected = static_cast<float>((start + i) % 5);
        EXPECT_NEAR(frames[i].left, expected, 1e-6) << i;
        EXPECT_NEAR(frames[i].right, expected, 1e-6) << i;
    }
}

TEST(RiffPlayer, FadingOutLeavesTheInputAloneAndRestartsTheLoopNextTime) {
    RiffPlayer player(counting_riffs(4096), 48000);
    // 1000 frames are more than the 864 of a fade, so the riff is fully in before the fade-out
    // starts, and the fade-out also ends within its block.
    auto in = frames_of(0.0f, 0.0f, 1000);
    player.mix(in, true, 0);

    auto out = frames_of(0.5f, -0.5f, 1000);
    player.mix(out, false, 0);
    // Reaching 0 also rewinds the loop, which is why the position is 0 although the block went on
    // for another 136 frames.
    EXPECT_EQ(player.fade(), 0.0);
    EXPECT_EQ(player.position(), 0u);
    // From the frame the fade reached 0 the input is untouched.
    for (std::size_t i = 863; i < out.size(); ++i) {
        EXPECT_EQ(out[i].left, 0.5f) << i;
        EXPECT_EQ(out[i].right, -0.5f) << i;
    }
    // Index 862 is the 863rd frame, one step before the fade reaches 0, so a trace of the riff
    // must still be there.
    EXPECT_NE(out[862].left, 0.5f);

    // Off and silent: nothing moves.
    auto idle = frames_of(0.125f, 0.25f, 64);
    player.mix(idle, false, 0);
    EXPECT_EQ(idle[63].left, 0.125f);
    EXPECT_EQ(player.position(), 0u);

    // The next fade-in starts from the loop's first sample.
    auto again = frames_of(0.0f, 0.0f, 1);
    player.mix(again, true, 0);
    // Position 1 after one frame means that the frame played index 0.
    EXPECT_EQ(player.position(), 1u);
}

TEST(RiffPlayer, AVariantChangeRestartsTheLoopAndLargeVariantsPlayTheLast) {
    // With loops of 50 samples, 901 warm-up frames end at position 1. A count of 900 would end at
    // 0 and could not show that the variant change rewinds the loop.
    RiffPlayer player(counting_riffs(50), 48000);
    auto warm = frames_of(0.0f, 0.0f, 901);
    player.mix(warm, true, 0);
    ASSERT_NE(player.position(), 0u);

    auto frames = frames_of(0.0f, 0.0f, 3);
    // An index past the end is held at the last variant, 2, whose samples start at 200. The values
    // match exactly because a variant change rewinds the loop but leaves the fade at 1.
    player.mix(frames, true, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(player.variant(), 2u);
    EXPECT_EQ(frames[0].left, 200.0f);
    EXPECT_EQ(frames[2].left, 202.0f);
    EXPECT_EQ(player.position(), 3u);

    // A change of variant also counts while the riff is off.
    player.mix(std::span<CapturedFrame>{}, false, 1);
    EXPECT_EQ(player.variant(), 1u);
    EXPECT_EQ(player.position(), 0u);
}

TEST(RiffPlayer, BuildsTheThreeDemoLoopsAtTheStreamRate) {
    // At 48000 frames per second these lengths come to roughly 5.3, 4.4 and 3.6 seconds.
    const RiffPlayer player(48000);
    EXPECT_EQ(player.riff(0).size(), 256000u);
    EXPECT_EQ(player.riff(1).size(), 213333u);
    EXPECT_EQ(player.riff(2).size(), 174545u);
}

// ---------------------------------------------------------------- meter throttle

TEST(MeterThrottle, IntervalsFollowTheRate) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t changed;
        std::uint32_t unchanged;
    };
    // The rate is first cut to whole thousands, then multiplied by 33 and 250: 44100 gives 44,
    // hence 1452 and 11000 and not 1455 and 11025. Rates below 1000 would give 0, so both
    // intervals are held at 1 or more.
    const Case cases[] = {
        {48000, 1584, 12000}, {44100, 1452, 11000}, {192000, 6336, 48000}, {8000, 264, 2000}, {999, 1, 1}, {0, 1, 1},
    };
    for (const Case& c : cases) {
        const MeterThrottle throttle(c.rate);
        EXPECT_EQ(throttle.changed_interval(), c.changed) << c.rate;
        EXPECT_EQ(throttle.unchanged_interval(), c.unchanged) << c.rate;
    }
}

// Frame counts at which the throttle asked to publish, rendering `total`
// frames in blocks of `block`; `moving` raises the input level by a shown
// step every block (and never returns to a published value in time).
std::vector<std::uint64_t> publications(std::uint32_t block, std::uint64_t total, bool moving) {
    MeterThrottle throttle(48000);
    std::vector<std::uint64_t> at;
    ChainMeterValues meters;
    for (std::uint64_t done = 0, n = 0; done < total; ++n) {
        // Whole-dB steps that repeat after 100 blocks. Intervals of 1584 one-frame blocks or 7
        // larger ones are not multiples of 100, so the reading at the end of an interval differs
        // from the one last published.
        if (moving) meters.input_db = -60.0f + static_cast<float>(n % 100);
        // Counted before the update, so a recorded position is the end of the block that caused
        // the publication.
        done += block;
        if (throttle.update(meters, block)) at.push_back(done);
    }
    return at;
}

TEST(MeterThrottle, SteadyMetersPublishEvery12000FramesMovingOnesAtMostEvery1584) {
    const auto steady = publications(1, 60000, false);
    // 1584 + 4 · 12000 = 49584 is the fifth publication; a sixth would fall at 61584, past the
    // 60000 frames rendered.
    ASSERT_EQ(steady.size(), 5u);
    EXPECT_EQ(steady[0], 1584u);  // nothing published yet: the short interval
    for (std::size_t i = 1; i < steady.size(); ++i) EXPECT_EQ(steady[i] - steady[i - 1], 12000u);

    const auto moving = publications(1, 48000, true);
    ASSERT_EQ(moving.size(), 48000u / 1584u);
    for (std::size_t i = 1; i < moving.size(); ++i) EXPECT_EQ(moving[i] - moving[i - 1], 1584u);

    // Whole blocks: the first block that reaches the interval publishes.
    const auto blocks = publications(256, 48000, true);
    // Six blocks of 256 make 1536 frames, short of 1584, so the seventh publishes at 1792. The
    // count restarts there, and the surplus is not carried over.
    for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 7u * 256u);
}

TEST(MeterThrottle, ChangesBelowTheShownStepsCountAsSteady) {
    ChainMeterValues a;
    a.input_db = -12.2f;
    ChainMeterValues b = a;
    b.input_db = -12.1f;  // both round to −24 half-dB steps
    EXPECT_EQ(quantise_meters(a), quantise_meters(b));
    // −12.3 dB is −24.6 half-dB steps and rounds to −25, while −12.2 and −12.1 are −24.4 and
    // −24.2.
    b.input_db = -12.3f;
    EXPECT_NE(quantise_meters(a), quantise_meters(b));

    ChainMeterValues odd;
    odd.input_db = std::numeric_limits<float>::quiet_NaN();
    odd.output_db = std::numeric_limits<float>::infinity();
    odd.peak_db = -1e30f;
    odd.reduction_db = 2.25f;
    odd.octave = {41.25f, 0.52f};
    odd.envelope = {1252.5f, -12.5f};
    odd.clip = true;
    // NaN becomes 0 and values beyond the integer range stop at its ends, so the conversion stays
    // defined. Halves round away from zero: 2.25 is 4.5 half-dB steps and becomes 5, and −12.5 is
    // −2.5 steps of 5 and becomes −3.
    const QuantisedMeters expected = {0, INT32_MAX, INT32_MIN, 5, 413, 10, 251, -3, 1};
    EXPECT_EQ(quantise_meters(odd), expected);

    // The frame count saturates instead of wrapping past a publication.
    MeterThrottle throttle(48000);
    EXPECT_TRUE(throttle.update(a, UINT32_MAX));
    // The reading has not changed, so the longer interval applies, and this one block is enough to
    // reach it. The publication restarts the count, which is why one further frame asks for
    // nothing.
    EXPECT_TRUE(throttle.update(a, UINT32_MAX));
    EXPECT_FALSE(throttle.update(a, 1));
}

// ---------------------------------------------------------------- repaint signal

bool readable(int fd) {
    if (fd < 0) return false;
    // A timeout of 0 makes poll answer at once, and nothing is read from the descriptor, so asking
    // does not use up the wake-up.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(RepaintSignal, NotifySetsAFlagAndWakesTheEventFdWithoutAllocating) {
    for (const bool with_fd : {false, true}) {
        RepaintSignal signal(with_fd);
        EXPECT_EQ(signal.event_fd() >= 0, with_fd);
        EXPECT_FALSE(signal.take());
        // Two notifications before a take merge into one: the first take below returns true and
        // the second false.
        EXPECT_EQ(allocations_in([&] {
                      signal.notify();
                      signal.notify();
                  }),
                  0u);
        // Without an event descriptor readable sees a negative number and returns false, so the
        // same comparison covers both modes.
        EXPECT_EQ(readable(signal.event_fd()), with_fd);
        EXPECT_TRUE(signal.take());
        // take must also empty the descriptor; otherwise a poll loop would keep waking for a
        // repaint that was already handled.
        EXPECT_FALSE(readable(signal.event_fd()));
        EXPECT_FALSE(signal.take());
    }
}

// ---------------------------------------------------------------- renderer

// The shared pieces an audio session hands a renderer.
struct Rig {
    std::shared_ptr<ConfigHandoff> handoff = ConfigHandoff::create();
    std::shared_ptr<CaptureRing> capture = CaptureRing::create(8192);
    std::shared_ptr<TunerRing> tuner = TunerRing::create(32768);
    std::shared_ptr<RepaintSignal> signal = RepaintSignal::create();
    SharedFlag bypass = std::make_shared<std::atomic<bool>>(false);
    SharedFlag riff_on = std::make_shared<std::atomic<bool>>(false);
    SharedVariant riff_variant = std::make_shared<std::atomic<std::uint64_t>>(0);

    // May be called with a box in parked, which starts the renderer with a rack that still has to
    // go back to the UI. The rings and flags stay owned by the Rig as well, so a test can inspect
    // them after the renderer is gone.
    std::unique_ptr<EngineRenderer> renderer(const RackState& rack, std::unique_ptr<RackState> parked = nullptr) {
        return std::make_unique<EngineRenderer>(48000, rack, handoff, std::move(parked), capture, tuner, signal,
                                                bypass, riff_on, riff_variant);
    }

    // Pops chunks until the ring yields none, which leaves it empty, so each call returns just
    // what was written since the last one.
    std::vector<float> drain_tuner() {
        std::vector<float> out;
        std::array<float, 512> chunk{};
        while (const std::size_t got = tuner->pop(chunk)) out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        return out;
    }
};

// The channels get different seeds, so a mono sum can be told apart from a plain copy of either
// side.
std::vector<CapturedFrame> stereo_noise(std::size_t count, std::uint32_t seed) {
    const auto l = test_support::noise(count, seed, 0.5f);
    const auto r = test_support::noise(count, seed + 1, 0.5f);
    std::vector<CapturedFrame> frames(count);
    for (std::size_t i = 0; i < count; ++i) frames[i] = {l[i], r[i]};
    return frames;
}

RackState rack_with_stereo_image() {
    RackState rack = RackState::default_rack();
    rack.insert_module(ModuleKind::StereoImage);
    rack.modules[kind_index(ModuleKind::StereoImage)].enabled = false;  // its place in the chain is enough
    rack.sanitize();
    return rack;
}

TEST(EngineRenderer, FeedsTheChainTheMonoSumOrTheStereoInputWithTheRiffMixedIn) {
    struct Case {
        const char* name;
        bool stereo_image;
        bool bypass;
        bool riff;
    };
    const Case cases[] = {
        {"mono", false, false, false},
        {"mono riff", false, false, true},
        {"stereo start", true, false, false},
        {"bypass", false, true, true},
    };
    // One renderer handles all of these in turn, so state carried between blocks is tested too;
    // 3000 is there to exceed the 1024-frame piece size.
    const std::size_t blocks[] = {256, 1, 3000, 777, 1024, 64};
    for (const Case& c : cases) {
        const RackState rack = c.stereo_image ? rack_with_stereo_image() : RackState::default_rack();
        Rig rig;
        rig.bypass->store(c.bypass);
        rig.riff_on->store(c.riff);
        auto renderer = rig.renderer(rack);
        // The chain and the riff player keep state from block to block, so the reference pair is
        // made once per case and fed the same frames as the renderer.
        PreparedChain reference(48000, rack);
        reference.set_bypass(c.bypass);
        RiffPlayer reference_riff(48000);

        std::uint32_t seed = 1;
        for (const std::size_t block : blocks) {
            const auto input = stereo_noise(block, seed++);
            ASSERT_EQ(rig.capture->push(input), block);
            std::vector<float> left(block), right(block);
            renderer->render_block(left, right);

            std::vector<CapturedFrame> frames = input;
            std::vector<float> mono(block);
            for (std::size_t i = 0; i < block; ++i) {
                // Taken before the riff is mixed in, because this is what the tuner must receive.
                // The default rack plays the same mean on both sides, while a stereo image module
                // or bypass keeps left and right apart.
                mono[i] = (frames[i].left + frames[i].right) * 0.5f;
                if (!c.stereo_image && !c.bypass) frames[i] = {mono[i], mono[i]};
            }
            std::vector<float> expected_left(block), expected_right(block);
            // Works in pieces of at most 1024 frames, so 3000 runs as 1024, 1024 and 952. Within a
            // piece the riff goes in first and the chain then processes the mixture.
            for (std::size_t s = 0; s < block; s += 1024) {
                const std::size_t k = std::min<std::size_t>(1024, block - s);
                reference_riff.mix(std::span(frames).subspan(s, k), c.riff, 0);
                for (std::size_t i = s; i < s + k; ++i) {
                    expected_left[i] = frames[i].left;
                    expected_right[i] = frames[i].right;
                }
                reference.process(std::span(expected_left).subspan(s, k), std::span(expected_right).subspan(s, k));
            }
            for (std::size_t i = 0; i < block; ++i) {
                ASSERT_TRUE(fx_core::bits_equal(left[i], expected_left[i])) << c.name << " block " << block << " " << i;
                ASSERT_TRUE(fx_core::bits_equal(right[i], expected_right[i])) << c.name << " block " << block << " " << i;
            }
            // The tuner hears the live input's mono sum, riff or not.
            EXPECT_EQ(rig.drain_tuner(), mono) << c.name << " block " << block;
        }
    }
}

TEST(EngineRenderer, MissingInputIsSilenceAndUnevenOutputsEndInZeros) {
    Rig rig;
    auto renderer = rig.renderer(RackState::default_rack());
    PreparedChain reference(48000, RackState::default_rack());

    // 100 frames captured, 300 asked for: the other 200 are silence.
    const auto input = stereo_noise(100, 7);
    rig.capture->push(input);
    // Filled with 7 so that samples render_block failed to write would show up. The shorter output
    // sets the rendered length, here 200 frames.
    std::vector<float> left(300, 7.0f), right(200, 7.0f);
    renderer->render_block(left, right);

    // The reference gets the same 200 frames: 100 of mono input followed by 100 of silence.
    std::vector<float> ref_left(200, 0.0f), ref_right(200, 0.0f);
    for (std::size_t i = 0; i < 100; ++i) ref_left[i] = ref_right[i] = (input[i].left + input[i].right) * 0.5f;
    reference.process(ref_left, ref_right);
    for (std::size_t i = 0; i < 200; ++i) {
        ASSERT_TRUE(fx_core::bits_equal(left[i], ref_left[i])) << i;
        ASSERT_TRUE(fx_core::bits_equal(right[i], ref_right[i])) << i;
    }
    for (std::size_t i = 200; i < 300; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    // The tuner receives the silent frames too, so it gets 200 samples and not the 100 captured.
    EXPECT_EQ(rig.drain_tuner().size(), 200u);
}

TEST(EngineRenderer, ThreePublishesBeforeARenderApplyOnlyTheNewest) {
    Rig rig;
    auto renderer = rig.renderer(RackState::default_rack());
    for (const float level : {-3.0f, -6.0f, -9.0f}) rig.handoff->publish_config(box_with_level(level));

    std::vector<float> left(256), right(256);
    // Taking over a new rack happens inside the render call, so the allocation count covers
    // applying it as well.
    EXPECT_EQ(allocations_in([&] { renderer->render_block(left, right); }), 0u);
    EXPECT_EQ(renderer->chain().config().master_level_db, -9.0f);
    EXPECT_FALSE(rig.handoff->parked());
    // Exactly one box went through the chain and came back for the UI to free.
    EXPECT_EQ(rig.handoff->collect_returned(), 1u);
}

TEST(EngineRenderer, AnEmptyBlockOnlyTakesThePendingRack) {
    Rig rig;
    auto renderer = rig.renderer(RackState::default_rack());
    rig.handoff->publish_config(box_with_level(-12.0f));
    // These frames must still be queued afterwards: an empty block takes no input, writes nothing
    // to the tuner and does not wake the UI.
    rig.capture->push(stereo_noise(64, 3));
    renderer->render_block({}, {});
    EXPECT_EQ(renderer->chain().config().master_level_db, -12.0f);
    EXPECT_TRUE(rig.drain_tuner().empty());
    EXPECT_FALSE(rig.signal->take());
    std::array<CapturedFrame, 64> left_over{};
    EXPECT_EQ(rig.capture->pop(left_over), 64u);
}

// Returns boxes as the audio side would until the ring refuses one; returns how many went in.
std::size_t fill_return_ring_of(ConfigHandoff& handoff) {
    for (std::size_t filled = 0;; ++filled) {
        // The unique_ptr keeps the box until the ring has accepted it. The refused last one is
        // freed at the end of its scope, and release comes only after success, so no box is leaked
        // or freed twice.
        auto box = std::make_unique<RackState>();
        if (!handoff.return_box(box.get())) return filled;
        box.release();
    }
}

TEST(EngineRenderer, AFullReturnRingParksTheBoxAndHoldsBackNewerRacks) {
    Rig rig;
    auto renderer = rig.renderer(RackState::default_rack());
    std::vector<float> left(64), right(64);
    const auto fill_return_ring = [&] { fill_return_ring_of(*rig.handoff); };

    // Publish first, then fill: publishing empties the return ring, so the other order would leave
    // room and the box would not be parked.
    rig.handoff->publish_config(box_with_level(-1.0f));
    fill_return_ring();
    EXPECT_EQ(frees_in([&] { renderer->render_block(left, right); }), 0u);
    EXPECT_EQ(renderer->chain().config().master_level_db, -1.0f);
    EXPECT_TRUE(rig.handoff->parked());

    // Publishing empties the ring; refill it so the parked box still cannot go back.
    rig.handoff->publish_config(box_with_level(-2.0f));
    fill_return_ring();
    renderer->render_block(left, right);
    // The −2 rack stays pending while a box is parked. Taking it would leave the renderer with two
    // boxes to give back and no room for either.
    EXPECT_EQ(renderer->chain().config().master_level_db, -1.0f);
    EXPECT_TRUE(rig.handoff->parked());

    // Room again: the parked box goes back first, then the newer rack is taken.
    EXPECT_EQ(rig.handoff->collect_returned(), 8u);
    renderer->render_block(left, right);
    EXPECT_EQ(renderer->chain().config().master_level_db, -2.0f);
    EXPECT_FALSE(rig.handoff->parked());
    // The two are the parked −1 box and the −2 box, which was applied and returned in the same
    // render call.
    EXPECT_EQ(rig.handoff->collect_returned(), 2u);
}

TEST(EngineRenderer, TeardownReturnsAParkedBoxOrFreesItWhenTheRingIsFull) {
    for (const bool ring_full : {false, true}) {
        Rig rig;
        auto renderer = rig.renderer(RackState::default_rack(), box_with_level(0.0f));
        EXPECT_TRUE(rig.handoff->parked());
        const std::size_t filled = ring_full ? fill_return_ring_of(*rig.handoff) : 0;
        renderer.reset();
        EXPECT_FALSE(rig.handoff->parked());
        // With room in the ring, the parked box is the single one collected. With a full ring the
        // count stays at the fillers, so the parked box was not squeezed in.
        EXPECT_EQ(rig.handoff->collect_returned(), ring_full ? filled : 1u);
    }
}

TEST(EngineRenderer, SteadyMetersWakeTheUiEvery250Milliseconds) {
    Rig rig;
    auto renderer = rig.renderer(RackState::default_rack());
    std::vector<float> left(256), right(256);
    std::vector<std::size_t> wakes;
    for (std::size_t done = 0; done < 48000;) {
        renderer->render_block(left, right);
        done += 256;
        // Taken after each block, so a wake-up is dated to the block that raised it. No input is
        // pushed, which keeps the meters steady.
        if (rig.signal->take()) wakes.push_back(done);
    }
    // 1584 and 12000 frames, rounded up to whole blocks.
    const std::vector<std::size_t> expected = {1792, 1792 + 12032, 1792 + 2 * 12032, 1792 + 3 * 12032};
    EXPECT_EQ(wakes, expected);
}

// Separate input and output devices: the input's clock runs 0.5 % fast or
// slow against the output's, delivering bursts of 128 frames. The backlog
// stays bounded, each correction is counted, and a skip ahead is crossfaded
// (the input is a 50 Hz sine, so any jump would show as a large step in
// what the tuner hears).
TEST(EngineRenderer, InputClockDriftKeepsTheBacklogBoundedAndIsCounted) {
    struct Case {
        const char* name;
        double input_speed;
        bool overruns;
        bool underruns;
    };
    const Case cases[] = {{"same clock", 1.0, false, false}, {"input fast", 1.005, true, false}, {"input slow", 0.995, false, true}};
    constexpr std::size_t BLOCK = 256;
    constexpr std::size_t BURST = 128;
    constexpr std::size_t BLOCKS = 48000 * 20 / BLOCK;  // 20 s
    for (const Case& c : cases) {
        Rig rig;
        rig.bypass->store(true);  // the chain does not matter here, only what reaches it
        auto renderer = rig.renderer(RackState::default_rack());
        const CaptureHealth& health = *renderer->capture_health();
        std::vector<float> left(BLOCK), right(BLOCK);
        std::vector<CapturedFrame> burst(BURST);
        double due = 0.0;
        std::size_t produced = 0;
        std::size_t most_queued = 0;
        float largest_step = 0.0f;
        float previous = 0.0f;
        for (std::size_t b = 0; b < BLOCKS; ++b) {
            // The frames the input clock has delivered so far, kept as a fraction: the fast clock
            // adds 257.28 per block, the slow one 254.72. Only full bursts of 128 are pushed, so
            // the surplus waits for a later block.
            due += static_cast<double>(BLOCK) * c.input_speed;
            while (static_cast<double>(produced + BURST) <= due) {
                for (std::size_t i = 0; i < BURST; ++i) {
                    // The phase follows the running frame count, so the sine continues smoothly
                    // from burst to burst and a jump seen by the tuner must come from the
                    // renderer.
                    const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 50.0 *
                                                                     static_cast<double>(produced + i) / 48000.0));
                    burst[i] = {x, x};
                }
                ASSERT_EQ(rig.capture->push(burst), BURST) << c.name << ": the ring filled up";
                produced += BURST;
            }
            renderer->render_block(left, right);
            most_queued = std::max<std::size_t>(most_queued, health.queued_frames.load());
            for (const float x : rig.drain_tuner()) {
                largest_step = std::max(largest_step, std::fabs(x - previous));
                // Kept across blocks, so a jump at a block boundary counts as well.
                previous = x;
            }
        }
        // Without correction the fast input would stand 4800 frames deep by now.
        EXPECT_LE(most_queued, BLOCK + CAPTURE_SKIP_BACKLOG + 4 * BURST) << c.name;
        // Comparing with the flag works both ways: a drifting clock must be counted, and the
        // matched clock must show neither overruns nor underruns.
        EXPECT_EQ(health.overruns.load() > 0, c.overruns) << c.name;
        EXPECT_EQ(health.underruns.load() > 0, c.underruns) << c.name;
        if (c.overruns) {
            EXPECT_GE(health.overruns.load(), 4u) << c.name;
            // The sine itself moves by at most 0.5 · 2π · 50 / 48000, about 0.0033, per sample.
            // The limit leaves room for a crossfade but not for a hard cut between distant points
            // of the wave.
            EXPECT_LT(largest_step, 0.05f) << c.name;
        }
        if (c.underruns) {
            // One refill per 256 frames of deficit (4800 in all), not a gap in every block.
            EXPECT_LE(health.underruns.load(), 4800 / CAPTURE_KEEP_BACKLOG + 4) << c.name;
        }
    }
}

TEST(EngineRenderer, RenderingAllocatesAndFreesNothing) {
    Rig rig;
    RackState rack = RackState::default_rack();
    for (const ModuleKind kind : {ModuleKind::Drive, ModuleKind::Delay, ModuleKind::Reverb, ModuleKind::Chorus}) {
        rack.modules[kind_index(kind)].enabled = true;
    }
    auto renderer = rig.renderer(rack);
    std::vector<float> left(1024), right(1024);
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::uint32_t seed = 11;
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t block : test_support::kBlockSizes) {
            rig.capture->push(stereo_noise(block, seed++));
            rig.handoff->publish_config(box_with_level(static_cast<float>(-(seed % 12))));
            rig.riff_on->store(seed % 3 != 0);
            // Values run from 0 to 3, so the renderer also meets an index past the last variant.
            rig.riff_variant->store(seed % 4);
            rig.bypass->store(seed % 5 == 0);
            // The buffers are allocated once outside the measured part, and spans select the
            // block, so a block size must not exceed 1024.
            const std::span<float> l(left.data(), block);
            const std::span<float> r(right.data(), block);
            // Opened only now because making the noise and the published box allocates, and
            // publishing may free an older box; the counts are to cover render_block alone.
            test_support::AllocationWindow alloc_window;
            test_support::FreeWindow free_window;
            renderer->render_block(l, r);
            allocations += alloc_window.count();
            frees += free_window.count();
        }
        // Emptied outside the windows, because draining grows a vector.
        rig.drain_tuner();
        rig.signal->take();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
}

}  // namespace
}  // namespace bv_engine::engine_render_test
