/*
 * Pins down how the four output controls (ceiling, release, hold and auto release) are cleaned,
 * placed on a knob and shown as text. Each function under test takes raw input, and the tables
 * feed it NaN, infinities and out-of-range numbers along with ordinary ones. A non-finite input
 * falls back to that control's default, while a finite one is clamped to its range. The knob tests
 * then go both ways between value and position, and demand exact bits where a default must survive
 * the trip.
 */
#include "fx_core/output_controls.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fx_core::output_controls_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares bit patterns, so 0.0 and -0.0 differ, and a one-ulp drift fails where a tolerance would
// hide it.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(OutputControls, DefaultCeilingIsTheF32OfTheDbOf095) {
    EXPECT_TRUE(same_bits(DEFAULT_CEILING_DB, static_cast<float>(20.0 * std::log10(0.95))));
    EXPECT_TRUE(same_bits(DEFAULT_CEILING_DB, -0.44552789f));
    EXPECT_TRUE(same_bits(OutputControls{}.ceiling_db, DEFAULT_CEILING_DB));
}

TEST(OutputControls, SanitizeReplacesNonFiniteAndClamps) {
    struct Case {
        OutputControls in;
        OutputControls out;
    };
    // Infinity counts as invalid, not as very large: a release of +inf gives the default 60, not
    // the upper limit. Finite values clamp, so a ceiling of -30 becomes -18 and a hold of 101
    // becomes 100. The last row is in range and must come back unchanged.
    const Case cases[] = {
        {{kNaN, kInf, -5.0f, 250.0f}, {DEFAULT_CEILING_DB, 60.0f, 0.0f, 100.0f}},
        {{-30.0f, 2.0f, 101.0f, -1.0f}, {-18.0f, 5.0f, 100.0f, 0.0f}},
        {{-kInf, -kInf, kNaN, kNaN}, {DEFAULT_CEILING_DB, 60.0f, 0.0f, 0.0f}},
        {{-3.5f, 250.0f, 12.0f, 40.0f}, {-3.5f, 250.0f, 12.0f, 40.0f}},
    };
    for (const Case& c : cases) {
        OutputControls v = c.in;
        sanitize_output_controls(v);
        EXPECT_TRUE(same_bits(v.ceiling_db, c.out.ceiling_db)) << v.ceiling_db;
        EXPECT_EQ(v.release_ms, c.out.release_ms);
        EXPECT_EQ(v.hold_ms, c.out.hold_ms);
        EXPECT_EQ(v.auto_release_pct, c.out.auto_release_pct);
    }
}

TEST(OutputControls, SetTouchesOnlyTheNamedField) {
    // All four start values differ from the defaults, so a setter that reset a neighbouring field
    // would be caught.
    OutputControls v{-6.0f, 120.0f, 20.0f, 30.0f};
    set_output_control(v, OutputControl::Hold, 150.0f);
    EXPECT_EQ(v.hold_ms, 100.0f);
    EXPECT_EQ(v.ceiling_db, -6.0f);
    EXPECT_EQ(v.release_ms, 120.0f);
    EXPECT_EQ(v.auto_release_pct, 30.0f);

    // NaN selects the default of 60 rather than keeping the 120 already stored.
    set_output_control(v, OutputControl::Release, kNaN);
    EXPECT_EQ(v.release_ms, 60.0f);
    set_output_control(v, OutputControl::Ceiling, 1.0f);
    EXPECT_EQ(v.ceiling_db, 0.0f);
    set_output_control(v, OutputControl::AutoRelease, 55.0f);
    EXPECT_EQ(v.auto_release_pct, 55.0f);
    EXPECT_EQ(v.hold_ms, 100.0f);
}

TEST(OutputControls, KnobLawsToPosition) {
    struct Case {
        OutputControl control;
        float value;
        float position;
    };
    // Release is logarithmic between 5 and 1000 ms: 60 sits at ln(60/5) / ln(1000/5) = 2.4849 /
    // 5.2983, about 0.469. The other three are linear, so a ceiling of -9 gives (-9 + 18) / 18 =
    // 0.5.
    const Case cases[] = {
        {OutputControl::Release, 60.0f, 0.4689992f},
        {OutputControl::Release, 5.0f, 0.0f},
        {OutputControl::Release, 1.0f, 0.0f},  // clamped to 5 first
        {OutputControl::Release, 1000.0f, 1.0f},
        {OutputControl::Release, kNaN, 0.4689992f},
        {OutputControl::Ceiling, -18.0f, 0.0f},
        {OutputControl::Ceiling, 0.0f, 1.0f},
        {OutputControl::Ceiling, -9.0f, 0.5f},
        {OutputControl::Hold, 25.0f, 0.25f},
        {OutputControl::Hold, 400.0f, 1.0f},
        {OutputControl::AutoRelease, 50.0f, 0.5f},
        {OutputControl::AutoRelease, -kInf, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(output_control_to_position(c.control, c.value), c.position, 1e-6f)
            << static_cast<int>(c.control) << " " << c.value;
    }
    // The release default lands on its constant exactly, so it maps back bit for bit.
    EXPECT_TRUE(same_bits(output_control_to_position(OutputControl::Release, 60.0f), RELEASE_DEFAULT_POSITION));
}

TEST(OutputControls, KnobLawsFromPosition) {
    struct Case {
        OutputControl control;
        float position;
        float value;
    };
    // Finite positions clamp to 0..1 before the law applies, but a non-finite one yields the
    // default value, so +inf on release gives 60 and not 1000.
    const Case cases[] = {
        {OutputControl::Ceiling, 1.5f, 0.0f},
        {OutputControl::Ceiling, -1.0f, -18.0f},
        {OutputControl::Ceiling, 0.5f, -9.0f},
        {OutputControl::Hold, kNaN, 0.0f},
        {OutputControl::Hold, 0.3f, 30.0f},
        {OutputControl::AutoRelease, 1.0f, 100.0f},
        {OutputControl::Release, 0.0f, 5.0f},
        {OutputControl::Release, 1.0f, 1000.0f},
        {OutputControl::Release, kInf, 60.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(output_control_from_position(c.control, c.position), c.value, 1e-4f)
            << static_cast<int>(c.control) << " " << c.position;
    }
    // The enum's numeric values double as indices into OUTPUT_CONTROL_SPECS, so the two orders
    // must agree. NaN stands for "the default" here: it becomes the default's position, which must
    // map back to the very same bits.
    for (int i = 0; i < 4; ++i) {
        const auto control = static_cast<OutputControl>(i);
        const float v = output_control_from_position(control, output_control_to_position(control, kNaN));
        EXPECT_TRUE(same_bits(v, OUTPUT_CONTROL_SPECS[i].default_value)) << i << " " << v;
    }
    EXPECT_EQ(output_control_from_position(OutputControl::Release, 0.4689992f), 60.0f);
    // The linear law puts the default ceiling at about 0.975, and going back must not lose its
    // last bit.
    EXPECT_TRUE(same_bits(output_control_from_position(OutputControl::Ceiling, (DEFAULT_CEILING_DB + 18.0f) / 18.0f),
                          DEFAULT_CEILING_DB));
}

TEST(OutputControls, RoundTripStaysInRange) {
    for (int i = 0; i < 4; ++i) {
        const auto control = static_cast<OutputControl>(i);
        const OutputControlSpec& spec = OUTPUT_CONTROL_SPECS[i];
        for (int k = 0; k <= 100; ++k) {
            const float p = static_cast<float>(k) / 100.0f;
            const float v = output_control_from_position(control, p);
            ASSERT_GE(v, spec.min);
            ASSERT_LE(v, spec.max);
            EXPECT_NEAR(output_control_to_position(control, v), p, 1e-5f) << i << " " << p;
        }
    }
}

TEST(OutputControls, ValueTexts) {
    struct Case {
        OutputControl control;
        float value;
        bool true_peak;
        const char* text;
    };
    // Values are cleaned before formatting, so a ceiling of 3 prints as 0.00 and a release of 1 as
    // 5 ms. The true-peak flag changes only the ceiling's unit; the other controls ignore it.
    const Case cases[] = {
        {OutputControl::Ceiling, DEFAULT_CEILING_DB, false, "-0.45 dBFS"},
        {OutputControl::Ceiling, DEFAULT_CEILING_DB, true, "-0.45 dBTP"},
        {OutputControl::Ceiling, 3.0f, false, "0.00 dBFS"},
        {OutputControl::Ceiling, -18.0f, true, "-18.00 dBTP"},
        {OutputControl::Ceiling, kNaN, false, "-0.45 dBFS"},
        {OutputControl::Release, 60.0f, false, "60 ms"},
        {OutputControl::Release, 1.0f, true, "5 ms"},
        {OutputControl::Hold, kNaN, false, "0 ms"},
        {OutputControl::Hold, 99.6f, false, "100 ms"},
        {OutputControl::AutoRelease, 50.0f, false, "50%"},
        {OutputControl::AutoRelease, 12.4f, false, "12%"},
        {OutputControl::AutoRelease, 12.4f, true, "12%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_output_control(c.control, c.value, c.true_peak), c.text);
    }
}

}  // namespace
}  // namespace fx_core::output_controls_test
