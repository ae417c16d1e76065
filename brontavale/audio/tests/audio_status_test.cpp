/*
 * Pins down the exact text and meter values that the status functions produce, so a changed word,
 * rounding rule or priority fails here. The tests mostly walk a table of inputs and expected
 * results, streaming the row's label or input into the failure so that the broken row can be
 * found. They use EXPECT checks, which let the remaining rows run after a failure. No audio device
 * is opened: readings, meters and settings are built by hand.
 */
#include "brontavale/audio/audio_status.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brontavale/audio/note_name.hpp"

namespace brontavale::audio_status_test {
namespace {

// The octave is note / 12 - 1 and the remainder picks the letter: 37 is 3 * 12 + 1, so C sharp in
// octave 2.
TEST(NoteName, SharpsAndOctaves) {
    const struct {
        std::uint8_t note;
        const char* text;
    } cases[] = {{28, "E1"}, {37, "C\u266F2"}, {69, "A4"}, {0, "C-1"}, {127, "G9"}, {46, "A\u266F2"}};
    // The cast makes a failure print a number; a std::uint8_t would stream as a character.
    for (const auto& c : cases) EXPECT_EQ(note_name_text(c.note), c.text) << int(c.note);
}

// The limit applies before rounding: 3.0 is in tune, while 3.2 is outside it yet still prints as
// +3. Halves round away from zero, and NaN counts as in tune.
TEST(TunerStatusText, InTuneWithinThreeCentsElseSignedWholeCents) {
    const struct {
        float cents;
        const char* text;
    } cases[] = {
        {3.0f, "E1 in tune"},   {-3.0f, "E1 in tune"},      {0.0f, "E1 in tune"},
        {3.5f, "E1 +4 cents"},  {-3.5f, "E1 -4 cents"},     {3.2f, "E1 +3 cents"},
        {-12.6f, "E1 -13 cents"}, {std::nanf(""), "E1 in tune"},
    };
    for (const auto& c : cases) {
        bv_engine::TunerReading reading{true, 41.2f, c.cents, 0.9f, 28};
        EXPECT_EQ(tuner_status_text(reading), c.text) << c.cents;
    }
}

// Most cases also set something of lower rank, so they prove the order and not just the text.
TEST(AudioStatusText, FirstThatApplies) {
    // One cent off lies within the three-cent limit, hence "E1 in tune" below.
    const bv_engine::TunerReading e1{true, 41.2f, 1.0f, 0.9f, 28};
    // Returns a fresh value per call, so one case's changes can't leak into the next.
    auto running = [&] {
        StatusTextInputs in;
        in.session_running = true;
        in.tuner = e1;
        return in;
    };
    struct Case {
        const char* name;
        StatusTextInputs in;
        const char* text;
    };
    std::vector<Case> cases;
    {
        StatusTextInputs in = running();
        in.notice = "Loaded Fat Finger";
        in.bypass_all = true;
        in.demo_riff_on = true;
        cases.push_back({"notice over everything", in, "Loaded Fat Finger"});
    }
    {
        StatusTextInputs in = running();
        in.bypass_all = true;
        in.demo_riff_on = true;
        cases.push_back({"bypass over the audio", in, "Bypassed"});
    }
    {
        StatusTextInputs in;
        in.audio_message = "Audio is not running. Choose a device, or try to open it again.";
        in.demo_riff_on = true;
        cases.push_back({"no session: the message", in, "Audio is not running. Choose a device, or try to open it again."});
    }
    cases.push_back({"no session, no message", StatusTextInputs{}, "Audio idle \u2014 open Settings to choose a device"});
    {
        StatusTextInputs in = running();
        in.demo_riff_on = true;
        in.no_input = true;
        cases.push_back({"demo riff over no input", in, "Demo riff playing"});
    }
    {
        StatusTextInputs in = running();
        in.no_input = true;
        cases.push_back({"no input over the tuner", in,
                         "No default input. Choose a device in Settings or play the demo riff."});
    }
    cases.push_back({"tuner", running(), "E1 in tune"});
    {
        StatusTextInputs in = running();
        // An empty reading removes the note, leaving nothing to report but "Ready".
        in.tuner = {};
        cases.push_back({"nothing else", in, "Ready"});
    }
    {
        StatusTextInputs in = running();
        in.tuner = {};
        in.audio_message = "audio output device is no longer available";
        cases.push_back({"a running session's message is the toasts'", in, "Ready"});
    }
    for (const Case& c : cases) EXPECT_EQ(audio_status_text(c.in), c.text) << c.name;
}

// Levels round to whole dB with a floor of -99, which NaN also gets, and -0.4 prints without a
// minus sign. Latency is frames * 1000 / rate: 256 at 48000 gives 5.3 ms. A rate of 0 counts as 1,
// so 2 frames give 2000.0 ms.
TEST(RoutingText, LevelLatencyAndMode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float level;
        float latency;
        RoutingMode mode;
        const char* text;
    } cases[] = {
        {-12.4f, buffer_latency_ms(256, 48000), RoutingMode::Live, "-12 dB out \u00B7 5.3 ms buffer \u00B7 live"},
        {-150.0f, 0.0f, RoutingMode::Idle, "-99 dB out \u00B7 0.0 ms buffer \u00B7 idle"},
        {nan, 0.0f, RoutingMode::Idle, "-99 dB out \u00B7 0.0 ms buffer \u00B7 idle"},
        {-0.4f, buffer_latency_ms(1024, 44100), RoutingMode::DemoRiff,
         "0 dB out \u00B7 23.2 ms buffer \u00B7 demo riff"},
        {-60.0f, buffer_latency_ms(64, 192000), RoutingMode::OutputOnly,
         "-60 dB out \u00B7 0.3 ms buffer \u00B7 output only"},
        {-12.5f, buffer_latency_ms(2, 0), RoutingMode::Live, "-13 dB out \u00B7 2000.0 ms buffer \u00B7 live"},
    };
    for (const auto& c : cases) EXPECT_EQ(routing_text(c.level, c.latency, c.mode), c.text) << c.level;
}

TEST(MeterSnapshot, CopiedOnlyFromTheCurrentGeneration) {
    auto meters = std::make_shared<bv_engine::ChainMeters>();
    bv_engine::ChainMeterValues values;
    // Every number differs, so two swapped fields can't pass unnoticed.
    values.input_db = -20.0f;
    values.output_db = -12.0f;
    values.peak_db = -3.0f;
    values.reduction_db = 4.5f;
    values.octave = {55.0f, 0.75f};
    values.envelope = {800.0f, 1200.0f};
    values.clip = true;
    meters->store(values);
    const MeterSnapshot live{-20.0f, -12.0f, -3.0f, 4.5f, {55.0f, 0.75f}, {800.0f, 1200.0f}, true};
    const MeterSnapshot idle{};
    // The table compares against this same default value, so its -60 dB levels need checks of
    // their own.
    EXPECT_EQ(idle.input_db, -60.0f);
    EXPECT_EQ(idle.output_db, -60.0f);
    EXPECT_EQ(idle.output_peak_db, -60.0f);

    const struct {
        const char* name;
        std::optional<StatusHandle> handle;
        std::uint64_t generation;
        MeterSnapshot expected;
    } cases[] = {
        {"no handle", std::nullopt, 3, idle},
        {"current", StatusHandle{meters, 3}, 3, live},
        {"an earlier session's", StatusHandle{meters, 2}, 3, idle},
        {"empty handle", StatusHandle{nullptr, 3}, 3, idle},
    };
    for (const auto& c : cases) EXPECT_EQ(meter_snapshot(c.handle, c.generation), c.expected) << c.name;
}

TEST(AudioSettingsChanged, RateFramesAndEitherName) {
    const bv_engine::StoredAudio base{std::nullopt, std::string("Desk"), 48000, 256};
    // Changes a copy of the base, so each expectation below differs from it in one field.
    auto with = [&](auto change) {
        bv_engine::StoredAudio s = base;
        change(s);
        return s;
    };
    EXPECT_FALSE(audio_settings_changed(base, base));
    EXPECT_TRUE(audio_settings_changed(with([](auto& s) { s.sample_rate = 44100; }), base));
    EXPECT_TRUE(audio_settings_changed(with([](auto& s) { s.buffer_frames = 512; }), base));
    EXPECT_TRUE(audio_settings_changed(with([](auto& s) { s.input = "Mic"; }), base));
    // An absent name equals only an absent name.
    EXPECT_TRUE(audio_settings_changed(with([](auto& s) { s.output.reset(); }), base));
    // Empty text is still a present name, and differs from "Desk".
    EXPECT_TRUE(audio_settings_changed(with([](auto& s) { s.output = ""; }), base));
}

}  // namespace
}  // namespace brontavale::audio_status_test
