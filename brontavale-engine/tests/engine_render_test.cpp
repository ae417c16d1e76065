/*
 * Tests four helpers around the audio render: passing rack settings to the audio side and back,
 * mixing in a demo riff, limiting how often meters are published, and signalling a repaint. A rack
 * box travels in a circle: published by the UI, taken by the audio side, handed back, then freed
 * by a later publish, so those tests count frees and allocations around single calls. The riff and
 * meter tests feed chosen frame counts and compare the results with figures that follow from the
 * sample rate. Each test builds its own objects, so none depends on another having run first.
 */
#include "bv_engine/engine_render.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <memory>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace bv_engine {
namespace {

using test_support::allocations_in;
using test_support::frees_in;

// The level serves as a tag: every other field keeps its default, so a test can tell which of
// several published boxes it got back.
std::unique_ptr<RackState> box_with_level(float level_db) {
    auto box = std::make_unique<RackState>(RackState::default_rack());
    box->master_level_db = level_db;
    return box;
}

// ---------------------------------------------------------------- hand-off

TEST(ConfigHandoff, ReturnCapacityIsRaisedToFourThenToAPowerOfTwo) {
    // Expected values are the next power of two, with a floor of 4: 5 becomes 8, 9 becomes 16, and
    // an exact power such as 8 stays as it is.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
    for (const auto& [requested, expected] : cases) {
        EXPECT_EQ(ConfigHandoff(requested).return_capacity(), expected) << requested;
    }
    EXPECT_EQ(ConfigHandoff::create()->return_capacity(), 8u);
}

TEST(ConfigHandoff, OnlyTheNewestPendingRackSurvivesAndTheUiFreesTheOthers) {
    ConfigHandoff handoff;
    // Nothing is pending yet, so there is no older box to free.
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-1.0f)); }), 0u);
    // Each publish over an untaken rack frees exactly that older box.
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-2.0f)); }), 1u);
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-3.0f)); }), 1u);

    ConfigBox taken = nullptr;
    // Taking only moves ownership out of the slot. The second take below returns null because the
    // first one emptied it.
    EXPECT_EQ(allocations_in([&] { taken = handoff.take_pending(); }), 0u);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->master_level_db, -3.0f);
    EXPECT_EQ(handoff.take_pending(), nullptr);

    // The audio side hands the box back without freeing; the next publish frees it.
    std::size_t audio_frees = frees_in([&] { EXPECT_TRUE(handoff.return_box(taken)); });
    EXPECT_EQ(audio_frees, 0u);
    // The one free here is the returned box. The pending slot was emptied by the take, so this
    // publish replaces nothing, and the collect that follows finds the ring already drained.
    EXPECT_EQ(frees_in([&] { handoff.publish_config(box_with_level(-4.0f)); }), 1u);
    EXPECT_EQ(handoff.collect_returned(), 0u);
}

TEST(ConfigHandoff, AFullReturnRingRefusesTheBoxAndLeavesItWithTheCaller) {
    ConfigHandoff handoff(8);
    // Fills the ring to its full capacity of 8, so the next return has no slot left.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(handoff.return_box(new RackState()));
    auto extra = std::make_unique<RackState>();
    // Passes get() rather than release() because a refused box still belongs to the caller.
    // Ownership is released only for the later call, made once collecting has emptied the ring.
    EXPECT_FALSE(handoff.return_box(extra.get()));
    EXPECT_EQ(handoff.collect_returned(), 8u);
    EXPECT_TRUE(handoff.return_box(extra.release()));
    EXPECT_EQ(handoff.collect_returned(), 1u);
}

TEST(ConfigHandoff, TeardownFreesThePendingAndEveryReturnedBox) {
    // Counts the frees of destroying a hand-off in a given state. Pending should be 0 or 1, since
    // each further publish already frees the box before it, and returned must fit the default ring
    // of 8.
    const auto frees_of_teardown = [](int pending, int returned) {
        auto handoff = ConfigHandoff::create();
        for (int i = 0; i < pending; ++i) handoff->publish_config(box_with_level(0.0f));
        for (int i = 0; i < returned; ++i) handoff->return_box(new RackState());
        // Resetting inside the counted lambda runs the destructor there, so the total also
        // includes the hand-off's own storage.
        return frees_in([&] { handoff.reset(); });
    };
    // The empty hand-off gives the baseline, so the difference is the boxes alone: 1 pending plus
    // 3 returned makes 4.
    EXPECT_EQ(frees_of_teardown(1, 3), frees_of_teardown(0, 0) + 4);
}

// ---------------------------------------------------------------- riff player

// Loops of known samples: variant v holds 100·v + i at index i.
std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> counting_riffs(std::size_t length) {
    // A sample identifies its variant only while length is at most 100. Beyond that the ranges
    // overlap: index 100 of variant 0 and index 0 of variant 1 are both 100.
    std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> riffs;
    for (std::size_t v = 0; v < riffs.size(); ++v) {
        for (std::size_t i = 0; i < length; ++i) riffs[v].push_back(static_cast<float>(100 * v + i));
    }
    return riffs;
}

std::vector<StereoFrame> frames_of(float left, float right, std::size_t count) {
    return std::vector<StereoFrame>(count, StereoFrame{left, right});
}

TEST(RiffPlayer, FadesInOverEighteenMillisecondsWithARaisedCosine) {
    struct Case {
        std::uint32_t rate;
        std::size_t fade_frames;  // first frame count at which the riff is fully in
    };
    // The counts are 0.018 times the rate, rounded up to a whole frame: 48000 gives 864 exactly,
    // while 44100 gives 793.8 and so needs 794.
    const Case cases[] = {{48000, 864}, {44100, 794}, {96000, 1728}, {192000, 3456}};
    for (const Case& c : cases) {
        std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> ones;
        // The longest run here is 6912 frames, more than the 4096 in the loop, but wrapping cannot
        // disturb a loop of constant ones.
        ones.fill(std::vector<float>(4096, 1.0f));
        RiffPlayer player(ones, c.rate);
        // Over silence the output is the fade weight itself.
        auto frames = frames_of(0.0f, 0.0f, 2 * c.fade_frames);
        player.mix(frames, true, 0);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Uses i + 1 because the fade steps before a frame is mixed, so the first frame
            // already carries one step of weight.
            const double fade = std::min(static_cast<double>(i + 1) / (0.018 * c.rate), 1.0);
            EXPECT_NEAR(frames[i].left, 0.5 - 0.5 * std::cos(std::numbers::pi * fade), 1e-6) << c.rate << " " << i;
            EXPECT_EQ(frames[i].right, frames[i].left);
        }
        // One frame early the weight must still be below 1, and on the next it must be exactly 1,
        // which pins the fade length to the frame. At 48000 the earlier weight is about 1 -
        // 3.3e-6.
        EXPECT_LT(frames[c.fade_frames - 2].left, 1.0f) << c.rate;
        EXPECT_EQ(frames[c.fade_frames - 1].left, 1.0f) << c.rate;
        EXPECT_EQ(player.fade(), 1.0);
    }
    // Rates below 8000 fade as 8000 does.
    EXPECT_EQ(RiffPlayer(counting_riffs(1), 4000).fade_step(), RiffPlayer(counting_riffs(1), 8000).fade_step());
}

TEST(RiffPlayer, AFadedInRiffReplacesTheInputAndLoops) {
    RiffPlayer player(counting_riffs(5), 48000);
    auto warm = frames_of(0.0f, 0.0f, 864);
    player.mix(warm, true, 0);
    const std::size_t start = player.position();
    // The position advances during the fade as well, so after 864 frames of a 5-sample loop it
    // stands at 4.
    EXPECT_EQ(start, 864 % 5);

    auto frames = frames_of(0.25f, -0.75f, 12);
    player.mix(frames, true, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Starting from 4, the expected samples run 4, 0, 1, 2 and so on, so the wrap is met on
        // the second frame. The non-zero input must not show through.
        const auto expected = static_cast<float>((start + i) % 5);
        EXPECT_NEAR(frames[i].left, expected, 1e-6) << i;
        EXPECT_NEAR(frames[i].right, expected, 1e-6) << i;
    }
}

TEST(RiffPlayer, FadingOutLeavesTheInputAloneAndRestartsTheLoopNextTime) {
    // The loop is longer than the frames played before the fade ends, so the return to position 0
    // cannot be an ordinary wrap.
    RiffPlayer player(counting_riffs(4096), 48000);
    auto in = frames_of(0.0f, 0.0f, 1000);
    player.mix(in, true, 0);

    auto out = frames_of(0.5f, -0.5f, 1000);
    player.mix(out, false, 0);
    EXPECT_EQ(player.fade(), 0.0);
    EXPECT_EQ(player.position(), 0u);
    // From the frame the fade reached 0 the input is untouched.
    for (std::size_t i = 863; i < out.size(); ++i) {
        EXPECT_EQ(out[i].left, 0.5f) << i;
        EXPECT_EQ(out[i].right, -0.5f) << i;
    }
    // One frame before the end the weight is only about 3.3e-6, but the loop sample there is near
    // 1862, so the riff still shifts the output by about 0.006.
    EXPECT_NE(out[862].left, 0.5f);

    // Off and silent: nothing moves.
    auto idle = frames_of(0.125f, 0.25f, 64);
    player.mix(idle, false, 0);
    EXPECT_EQ(idle[63].left, 0.125f);
    EXPECT_EQ(player.position(), 0u);

    // The next fade-in starts from the loop's first sample.
    auto again = frames_of(0.0f, 0.0f, 1);
    player.mix(again, true, 0);
    // One frame was mixed, so position 1 means that it used sample 0.
    EXPECT_EQ(player.position(), 1u);
}

TEST(RiffPlayer, AVariantChangeRestartsTheLoopAndLargeVariantsPlayTheLast) {
    RiffPlayer player(counting_riffs(50), 48000);
    // 901 frames leave a 50-sample loop at position 1. With 900 it would stand at 0, and a restart
    // could not be told from no change.
    auto warm = frames_of(0.0f, 0.0f, 901);
    player.mix(warm, true, 0);
    ASSERT_NE(player.position(), 0u);

    auto frames = frames_of(0.0f, 0.0f, 3);
    player.mix(frames, true, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(player.variant(), 2u);
    // The fade is already complete and is not restarted by the change, so the samples of variant 2
    // come through exactly, from 200 at index 0.
    EXPECT_EQ(frames[0].left, 200.0f);
    EXPECT_EQ(frames[2].left, 202.0f);
    EXPECT_EQ(player.position(), 3u);

    // A change of variant also counts while the riff is off.
    player.mix(std::span<StereoFrame>{}, false, 1);
    // The empty span shows that the change takes effect per call: the position goes from 3 to 0
    // without a single frame being mixed.
    EXPECT_EQ(player.variant(), 1u);
    EXPECT_EQ(player.position(), 0u);
}

TEST(RiffPlayer, BuildsTheThreeDemoLoopsAtTheStreamRate) {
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
    // The expected values equal the rate in whole kilohertz times 33 and times 250, but at least
    // 1. 44100 counts as 44, giving 1452 and 11000, and 999 counts as 0, giving 1 and 1.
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
    MeterSnapshot meters;
    for (std::uint64_t done = 0, n = 0; done < total; ++n) {
        // The level climbs 1 dB per block and repeats after 100 blocks. With one-frame blocks,
        // publications 1584 frames apart are 84 places apart in that cycle, so their levels
        // differ.
        if (moving) meters.input_db = -60.0f + static_cast<float>(n % 100);
        // Added before the update so that a recorded count includes the block that triggered the
        // publication.
        done += block;
        if (throttle.update(meters, block)) at.push_back(done);
    }
    return at;
}

TEST(MeterThrottle, SteadyMetersPublishEvery12000FramesMovingOnesAtMostEvery1584) {
    const auto steady = publications(1, 60000, false);
    // The five fall at 1584, 13584, 25584, 37584 and 49584. A sixth would need frame 61584, past
    // the end of the run.
    ASSERT_EQ(steady.size(), 5u);
    EXPECT_EQ(steady[0], 1584u);  // nothing published yet: the short interval
    for (std::size_t i = 1; i < steady.size(); ++i) EXPECT_EQ(steady[i] - steady[i - 1], 12000u);

    const auto moving = publications(1, 48000, true);
    ASSERT_EQ(moving.size(), 48000u / 1584u);
    for (std::size_t i = 1; i < moving.size(); ++i) EXPECT_EQ(moving[i] - moving[i - 1], 1584u);

    // Whole blocks: the first block that reaches the interval publishes.
    const auto blocks = publications(256, 48000, true);
    // Six blocks are 1536 frames, short of 1584, so the seventh triggers at 1792. The count then
    // restarts from zero, so the excess is not carried over.
    for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 7u * 256u);
}

TEST(MeterThrottle, ChangesBelowTheShownStepsCountAsSteady) {
    MeterSnapshot a;
    a.input_db = -12.2f;
    MeterSnapshot b = a;
    b.input_db = -12.1f;  // both round to −24 half-dB steps
    EXPECT_EQ(quantise_meters(a), quantise_meters(b));
    // In half-dB steps -12.3 is -24.6, which rounds to -25, so a change of 0.1 dB is enough once
    // it crosses a rounding edge.
    b.input_db = -12.3f;
    EXPECT_NE(quantise_meters(a), quantise_meters(b));

    MeterSnapshot odd;
    odd.input_db = std::numeric_limits<float>::quiet_NaN();
    odd.output_db = std::numeric_limits<float>::infinity();
    odd.peak_db = -1e30f;
    odd.reduction_db = 2.25f;
    odd.octave = {41.25f, 0.52f};
    odd.envelope = {1252.5f, -12.5f};
    odd.clip = true;
    // NaN becomes 0 and values out of range clamp to the integer limits, as converting them
    // directly would be undefined. The reduction of 2.25 dB is 4.5 half-dB steps and rounds to 5.
    const QuantisedMeters expected = {0, INT32_MAX, INT32_MIN, 5, 413, 10, 251, -3, 1};
    EXPECT_EQ(quantise_meters(odd), expected);

    // The frame count saturates instead of wrapping past a publication.
    MeterThrottle throttle(48000);
    EXPECT_TRUE(throttle.update(a, UINT32_MAX));
    EXPECT_TRUE(throttle.update(a, UINT32_MAX));
    // The meters have not changed and publishing restarted the count, so one frame falls far short
    // of the 12000 needed.
    EXPECT_FALSE(throttle.update(a, 1));
}

// ---------------------------------------------------------------- repaint signal

bool readable(int fd) {
    // Lets callers pass the descriptor of a signal built without one. The zero timeout makes poll
    // return at once, and polling does not consume the event.
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(RepaintSignal, NotifySetsAFlagAndWakesTheEventFdWithoutAllocating) {
    for (const bool with_fd : {false, true}) {
        RepaintSignal signal(with_fd);
        EXPECT_EQ(signal.event_fd() >= 0, with_fd);
        EXPECT_FALSE(signal.take());
        // Two notifications in a row collapse into one: a single take below clears both the flag
        // and the descriptor, and a second take finds nothing.
        EXPECT_EQ(allocations_in([&] {
                      signal.notify();
                      signal.notify();
                  }),
                  0u);
        EXPECT_EQ(readable(signal.event_fd()), with_fd);
        EXPECT_TRUE(signal.take());
        EXPECT_FALSE(readable(signal.event_fd()));
        EXPECT_FALSE(signal.take());
    }
}

}  // namespace
}  // namespace bv_engine
