#include "bv_engine/tuner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace bv_engine::tuner_test {
namespace {

using Clock = Tuner::Clock;
using std::chrono::milliseconds;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kE1 = 41.2034;  // MIDI 28
constexpr double kA1 = 55.0;     // MIDI 33

// A continuous sine handed out in UI-frame chunks.
struct Tone {
    double frequency;
    std::uint32_t rate;
    double amplitude = 0.5;
    std::uint64_t n = 0;
    std::vector<float> next(std::size_t count) {
        std::vector<float> out(count);
        for (float& v : out) {
            v = static_cast<float>(amplitude *
                                   std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n++) / rate));
        }
        return out;
    }
};

// Feeds the tone as a 60 Hz UI would, with the clock advancing per frame.
void feed_for(Tuner& tuner, Tone& tone, Clock::time_point& now, milliseconds duration) {
    const auto frame = std::chrono::microseconds(16667);
    const auto end = now + duration;
    while (now < end) {
        now += frame;
        tuner.feed(tone.next(static_cast<std::size_t>(tone.rate / 60)), now);
    }
}

TEST(ReadingForDetection, KeepsTheBassRangeAndMeasuresCents) {
    struct Case {
        float frequency;
        bool present;
        std::uint8_t note;
        float cents;
    };
    const Case cases[] = {
        {440.0f, false, 0, 0.0f},  // above 400
        {400.0f, true, 67, 34.9958f},
        {400.01f, false, 0, 0.0f},
        {220.0f, true, 57, 0.0f},
        {55.0f, true, 33, 0.0f},
        {41.2034f, true, 28, -0.0019f},
        {30.0f, true, 23, -49.3629f},
        {29.99f, false, 0, 0.0f},
        {25.0f, false, 0, 0.0f},
        {kNan, false, 0, 0.0f},
        {kInf, false, 0, 0.0f},
        {-kInf, false, 0, 0.0f},
    };
    for (const auto& c : cases) {
        const TunerReading r = reading_for_detection(c.frequency, 0.8f);
        EXPECT_EQ(r.present, c.present) << c.frequency;
        if (!c.present || !r.present) continue;
        EXPECT_EQ(r.note, c.note) << c.frequency;
        EXPECT_NEAR(r.cents, c.cents, 0.01f) << c.frequency;
        EXPECT_EQ(r.frequency, c.frequency);
        EXPECT_EQ(r.confidence, 0.8f);
    }
    EXPECT_EQ(reading_for_detection(110.0f, 1.5f).confidence, 1.0f);
    EXPECT_EQ(reading_for_detection(110.0f, -0.2f).confidence, 0.0f);
    EXPECT_EQ(reading_for_detection(110.0f, kNan).confidence, 0.0f);
    EXPECT_TRUE(reading_for_detection(110.0f, kNan).present);
}

TEST(DebounceReading, ShowsAChangeOnlyWhenTwoAnalysesInARowAgree) {
    const auto note = [](std::uint8_t n, float cents = 0.0f) {
        return TunerReading{.present = true, .frequency = 100.0f, .cents = cents, .confidence = 0.9f, .note = n};
    };
    const TunerReading none{};
    struct Step {
        TunerReading in;
        bool shown_present;
        std::uint8_t shown_note;
    };
    const Step steps[] = {
        {note(28), false, 0},   // first sighting only
        {note(28), true, 28},   // seen twice: shown
        {note(33), true, 28},   // stray other note
        {note(28), true, 28},   // back: the stray never shows
        {note(33), true, 28},
        {note(33), true, 33},   // E1 → A1 on the second A1
        {none, true, 33},       // a single dropout keeps the note
        {note(33), true, 33},
        {none, true, 33},
        {none, false, 0},       // silence shows after two analyses
        {none, false, 0},
        {note(40), false, 0},
        {note(45), false, 0},   // two different notes are not two in a row
        {note(45), true, 45},
    };
    TunerDebounce state;
    int i = 0;
    for (const auto& s : steps) {
        const TunerReading shown = debounce_reading(state, s.in);
        EXPECT_EQ(shown.present, s.shown_present) << "step " << i;
        if (s.shown_present) {
            EXPECT_EQ(shown.note, s.shown_note) << "step " << i;
        }
        EXPECT_EQ(shown.present, state.shown.present);
        ++i;
    }
    // The same note refreshes frequency, cents and confidence at once.
    const TunerReading moved = debounce_reading(state, note(45, -12.5f));
    EXPECT_EQ(moved.cents, -12.5f);
}

TEST(Tuner, ReadsLowEAtEverySampleRate) {
    for (const std::uint32_t rate : {44100u, 48000u, 88200u, 96000u, 192000u, 384000u}) {
        auto now = Clock::time_point{} + std::chrono::hours(1);
        Tuner tuner(now);
        tuner.set_sample_rate(rate);
        Tone tone{kE1, rate};
        feed_for(tuner, tone, now, milliseconds(600));
        const TunerReading& r = tuner.reading();
        ASSERT_TRUE(r.present) << rate;
        EXPECT_EQ(r.note, 28) << rate;
        EXPECT_LT(std::fabs(r.cents), 5.0f) << rate;
        EXPECT_NEAR(r.frequency, kE1, 0.15) << rate;
        EXPECT_GT(r.confidence, 0.35f) << rate;
        // The kept samples span the same time as at 44.1/48 kHz.
        EXPECT_LE(tuner.analysis_rate(), 48000u) << rate;
        EXPECT_GE(tuner.analysis_rate(), 44100u) << rate;
        EXPECT_EQ(tuner.samples().size(), Tuner::MAX_SAMPLES) << rate;
    }
}

TEST(Tuner, GivesNoReadingOutsideTheBassRangeOrBelowTheGate) {
    struct Case {
        double frequency;
        double amplitude;
    };
    constexpr Case cases[] = {{25.0, 0.5}, {405.0, 0.5}, {kE1, 0.004}};
    for (const std::uint32_t rate : {48000u, 96000u, 192000u}) {
        for (const auto& c : cases) {
            auto now = Clock::time_point{};
            Tuner tuner(now);
            tuner.set_sample_rate(rate);
            Tone tone{c.frequency, rate, c.amplitude};
            // Start from a shown note so "absent" must win the debounce.
            Tone e1{kE1, rate};
            feed_for(tuner, e1, now, milliseconds(400));
            ASSERT_TRUE(tuner.reading().present);
            feed_for(tuner, tone, now, milliseconds(600));
            EXPECT_FALSE(tuner.reading().present) << c.frequency << " Hz at " << rate;
        }
    }
}

// Above 48 kHz the feed is decimated; a tone just under the decimated rate
// would fold to 100 Hz without the anti-alias filter.
TEST(Tuner, HighContentDoesNotFoldIntoTheBassRange) {
    for (const std::uint32_t rate : {96000u, 192000u, 384000u}) {
        auto now = Clock::time_point{};
        Tuner tuner(now);
        tuner.set_sample_rate(rate);
        Tone tone{static_cast<double>(tuner.analysis_rate()) - 100.0, rate};
        feed_for(tuner, tone, now, milliseconds(600));
        EXPECT_FALSE(tuner.reading().present) << rate << ": note " << int{tuner.reading().note};
    }
}

TEST(Tuner, AnalysesAtMostEvery90Milliseconds) {
    const auto start = Clock::time_point{} + std::chrono::seconds(5);
    Tuner tuner(start);
    Tone tone{kE1, 48000};
    const auto chunk = tone.next(8192);
    // A note needs two analyses to show, so the first feed that shows it is
    // the second analysis.
    struct Step {
        milliseconds at;
        bool present;
    };
    constexpr Step steps[] = {
        {milliseconds(0), false},
        {milliseconds(89), false},   // not yet due after construction
        {milliseconds(90), false},   // first analysis
        {milliseconds(140), false},  // 50 ms later: skipped
        {milliseconds(179), false},
        {milliseconds(180), true},   // second analysis
    };
    for (const auto& s : steps) {
        tuner.feed(chunk, start + s.at);
        EXPECT_EQ(tuner.reading().present, s.present) << s.at.count() << " ms";
    }
    // A clock that goes backwards never counts as due.
    Tuner backwards(start);
    backwards.feed(chunk, start - std::chrono::seconds(1));
    backwards.feed(chunk, start + milliseconds(90));
    EXPECT_FALSE(backwards.reading().present);
    backwards.feed(chunk, start + milliseconds(180));
    EXPECT_TRUE(backwards.reading().present);
}

TEST(Tuner, KeepsExactlyTheNewest8192Samples) {
    std::vector<float> ramp(10000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    const auto newest = [&](std::size_t end) {
        return std::vector<float>(ramp.begin() + static_cast<std::ptrdiff_t>(end - 8192),
                                  ramp.begin() + static_cast<std::ptrdiff_t>(end));
    };
    const auto t = Clock::time_point{};

    Tuner one_feed(t);
    one_feed.feed(ramp, t);
    EXPECT_EQ(std::vector<float>(one_feed.samples().begin(), one_feed.samples().end()), newest(10000));

    Tuner several(t);
    several.feed(std::span(ramp).first(3000), t);
    EXPECT_EQ(several.samples().size(), 3000u);
    several.feed(std::span(ramp).subspan(3000, 6000), t);
    several.feed(std::span(ramp).subspan(9000), t);
    EXPECT_EQ(std::vector<float>(several.samples().begin(), several.samples().end()), newest(10000));

    // Decimated feeds keep every second sample, carrying the phase across
    // feed boundaries, and still never more than 8192.
    Tuner decimated(t);
    decimated.set_sample_rate(96000);
    EXPECT_EQ(decimated.decimation(), 2u);
    decimated.feed(std::span(ramp).first(7), t);
    EXPECT_EQ(decimated.samples().size(), 4u);
    decimated.feed(std::span(ramp).subspan(7, 2), t);
    EXPECT_EQ(decimated.samples().size(), 5u);
    for (int i = 0; i < 3; ++i) decimated.feed(ramp, t);
    EXPECT_EQ(decimated.samples().size(), Tuner::MAX_SAMPLES);
}

TEST(Tuner, RateChangeClearsTheReadingAndRecoversFromNonFiniteInput) {
    auto now = Clock::time_point{};
    Tuner tuner(now);
    EXPECT_EQ(tuner.sample_rate(), 48000u);
    Tone tone{kA1, 48000};
    feed_for(tuner, tone, now, milliseconds(400));
    ASSERT_TRUE(tuner.reading().present);
    tuner.set_sample_rate(48000);  // unchanged: nothing cleared
    EXPECT_TRUE(tuner.reading().present);

    tuner.set_sample_rate(96000);
    EXPECT_FALSE(tuner.reading().present);
    EXPECT_TRUE(tuner.samples().empty());

    // A burst of NaN and infinity must not stick in the anti-alias filter.
    Tone high{kA1, 96000};
    feed_for(tuner, high, now, milliseconds(300));
    ASSERT_TRUE(tuner.reading().present);
    now += milliseconds(17);
    tuner.feed(std::vector<float>{kNan, kInf, -kInf, kNan}, now);
    feed_for(tuner, high, now, milliseconds(600));
    ASSERT_TRUE(tuner.reading().present);
    EXPECT_EQ(tuner.reading().note, 33);

    tuner.set_sample_rate(100);
    EXPECT_EQ(tuner.sample_rate(), 8000u);
    EXPECT_EQ(tuner.decimation(), 1u);
}

}  // namespace
}  // namespace bv_engine::tuner_test
