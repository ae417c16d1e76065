/*
 * Checks the module catalogue through its public conversions: lookup by id and key, clamping, knob
 * positions and back, display texts and the expander curve. Tables of cases name a control by kind
 * and key, and a helper resolves them against the real catalogue, so the expected numbers depend
 * on its ranges and defaults and must follow when those change. Other tests walk the whole
 * catalogue, so a new module or control is covered there without a new row. The last test runs the
 * numeric conversions under an allocation counter.
 */
#include "bv_engine/catalog.hpp"
#include "bv_engine/catalog_format.hpp"

#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace bv_engine::catalog_test {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The key must exist in that kind, because the pointer is dereferenced after the check. EXPECT_NE
// is used since ASSERT_NE cannot stand in a function that returns a value.
const ControlSpec& control(ModuleKind kind, std::string_view key) {
    const ControlSpec* c = module_spec(kind).control(key);
    EXPECT_NE(c, nullptr) << key;
    return *c;
}

TEST(Catalog, LookupsAreExactAndCaseSensitive) {
    // This one is an ASSERT because the next line dereferences the same lookup.
    ASSERT_NE(module_spec_by_id("gate"), nullptr);
    EXPECT_EQ(module_spec_by_id("gate")->kind, ModuleKind::Gate);
    EXPECT_EQ(module_spec_by_id("stereo-image")->kind, ModuleKind::StereoImage);
    EXPECT_EQ(module_spec_by_id("Gate"), nullptr);
    EXPECT_EQ(module_spec_by_id("gate "), nullptr);
    EXPECT_EQ(module_spec_by_id(""), nullptr);

    const ModuleSpec& comp = module_spec(ModuleKind::Comp);
    // Positions are pinned as numbers because value arrays are filled by index, as the expander
    // test does. A control inserted in front would shift those that follow.
    EXPECT_EQ(comp.control_index("threshold"), 0u);
    EXPECT_EQ(comp.control_index("stereo_link"), 16u);
    EXPECT_FALSE(comp.control_index("Threshold"));
    EXPECT_EQ(comp.control("Threshold"), nullptr);

    // Every kind's row sits at its own index, which per-kind arrays rely on.
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        EXPECT_EQ(kind_index(MODULE_CATALOG[k].kind), k);
        // Compares addresses, so an equal copy of the row would not pass.
        EXPECT_EQ(&module_spec(static_cast<ModuleKind>(k)), &MODULE_CATALOG[k]);
    }
}

TEST(Catalog, Clamp) {
    struct Case {
        ModuleKind kind;
        std::string_view key;
        float in;
        float out;
    };
    // Finite values stop at the nearer bound, while infinities go to the default: -100 gives -80,
    // but -infinity gives -62. Choices are also rounded to a whole index within their range, so
    // 1.6 on a two-way choice ends at 1, not 2.
    const Case cases[] = {
        {ModuleKind::Gate, "threshold", kNan, -62.0f},   // non-finite → default, not a bound
        {ModuleKind::Gate, "threshold", kInf, -62.0f},
        {ModuleKind::Gate, "threshold", -kInf, -62.0f},
        {ModuleKind::Gate, "threshold", -100.0f, -80.0f},
        {ModuleKind::Gate, "threshold", 5.0f, -20.0f},
        {ModuleKind::Gate, "threshold", -33.3f, -33.3f},
        {ModuleKind::Drive, "mode", 2.5f, 3.0f},  // halves away from zero
        {ModuleKind::Drive, "mode", 1.4f, 1.0f},
        {ModuleKind::Drive, "mode", 7.0f, 3.0f},
        {ModuleKind::Drive, "mode", -1.0f, 0.0f},
        {ModuleKind::Delay, "routing", kNan, 1.0f},
        {ModuleKind::Octave, "range", 1.6f, 1.0f},
    };
    for (const Case& c : cases) {
        // Bit equality also rejects -0.0 where 0.0 is expected, which == would accept; the mode of
        // -1 that clamps to 0 is such a case.
        EXPECT_TRUE(fx_core::bits_equal(control(c.kind, c.key).clamp(c.in), c.out)) << c.key << " " << c.in;
    }
}

TEST(Catalog, KnobPositions) {
    struct Case {
        ModuleKind kind;
        std::string_view key;
        float value;
        float position;
    };
    // The gate threshold spans -80 to -20 dB, so -50 lies at 30/60 = 0.5 and the default -62 at
    // 18/60 = 0.3. Mode 2 is two of the three steps between four choices.
    const Case to_position[] = {
        {ModuleKind::Gate, "threshold", -50.0f, 0.5f},
        {ModuleKind::Gate, "threshold", kNan, 0.3f},  // the default, −62
        {ModuleKind::Eq, "hpf", 10.0f, 0.0f},         // log, below its minimum
        {ModuleKind::Eq, "hpf", 120.0f, 1.0f},
        {ModuleKind::Drive, "mode", 2.0f, 2.0f / 3.0f},
    };
    for (const Case& c : to_position) {
        EXPECT_FLOAT_EQ(control(c.kind, c.key).to_position(c.value), c.position) << c.key;
    }
    // Log ranges are geometric: the midpoint of 80..8000 Hz is 800 Hz.
    EXPECT_NEAR(control(ModuleKind::Octave, "voice_cut").from_position(0.5f), 800.0f, 1e-3f);
    EXPECT_FLOAT_EQ(control(ModuleKind::Cab, "voicing").from_position(0.5f), 2.0f);
    // Positions outside 0 to 1 are held at the ends of the range.
    EXPECT_EQ(control(ModuleKind::Gate, "threshold").from_position(2.0f), -20.0f);
    EXPECT_EQ(control(ModuleKind::Gate, "threshold").from_position(-1.0f), -80.0f);
    // A NaN position goes to the minimum, unlike a NaN value, which to_position reads as the
    // default.
    EXPECT_EQ(control(ModuleKind::Gate, "threshold").from_position(kNan), -80.0f);

    static constexpr std::string_view ONE_LABEL[] = {"Only"};
    // One label leaves a range of zero width, where (value - minimum) / (maximum - minimum) would
    // be 0/0. Both directions must give 0 instead.
    const ControlSpec single = catalog_table::choice("only", "Only", ONE_LABEL, 0.0f);
    EXPECT_EQ(single.to_position(0.0f), 0.0f);
    EXPECT_EQ(single.from_position(1.0f), 0.0f);
}

TEST(Catalog, DefaultPositionMapsBackToTheExactDefault) {
    for (const ModuleSpec& spec : MODULE_CATALOG) {
        for (const ControlSpec& c : spec.controls) {
            const float back = c.from_position(c.to_position(c.default_value));
            // Needs the same bits, not just a close value, so rounding in the logarithmic mapping
            // must not shift a default. The next test allows a tolerance for other values.
            EXPECT_TRUE(fx_core::bits_equal(back, c.default_value)) << spec.id << "." << c.key;
        }
    }
}

TEST(Catalog, PositionRoundTripStaysClose) {
    for (const ModuleSpec& spec : MODULE_CATALOG) {
        for (const ControlSpec& c : spec.controls) {
            // Choices are skipped because a value between two indexes is rounded and would not
            // come back: 0.13 of the range 0 to 3 is 0.39, which returns as 0.
            if (c.kind != ControlKind::Range) continue;
            for (const float t : {0.0f, 0.13f, 0.5f, 0.91f, 1.0f}) {
                // The steps are even in value, not in knob position, for logarithmic controls too.
                const float v = c.minimum + t * (c.maximum - c.minimum);
                const float back = c.from_position(c.to_position(v));
                // The tolerance is relative above 1 and absolute below: 0.8 at 8000 Hz, 0.0001 at
                // 0.45.
                EXPECT_NEAR(back, v, 1e-4f * std::fmax(1.0f, std::fabs(v))) << spec.id << "." << c.key;
            }
        }
    }
}

TEST(Catalog, ValueTexts) {
    struct Case {
        ModuleKind kind;
        std::string_view key;
        float value;
        std::string_view text;
    };
    // The decimals shown depend on the rounded value: 18.02 ms drops its zero tenth, while 18.06
    // becomes 18.1. "Off" is decided by the value itself, not by its printed form, so a key_hp of
    // 20.0001 already reads "20 Hz". NaN shows the text of the default, and an index past the end
    // shows the last label.
    const Case cases[] = {
        {ModuleKind::Gate, "threshold", -62.0f, "-62.0 dB"},
        {ModuleKind::Gate, "threshold", kNan, "-62.0 dB"},
        {ModuleKind::Octave, "voice_cut", 2400.0f, "2400 Hz"},
        {ModuleKind::Chorus, "rate", 0.45f, "0.45 Hz"},
        {ModuleKind::Chorus, "rate", 0.05f, "0.05 Hz"},
        {ModuleKind::Chorus, "rate", 6.0f, "6.00 Hz"},
        {ModuleKind::AcousticRoom, "mid_decay", 1.5f, "1.50 s"},
        {ModuleKind::Comp, "ratio", 3.5f, "3.5:1"},
        {ModuleKind::Chorus, "phase", 110.0f, "110°"},
        {ModuleKind::Reverb, "predelay", 18.0f, "18 ms"},
        {ModuleKind::Reverb, "predelay", 18.02f, "18 ms"},
        {ModuleKind::Reverb, "predelay", 18.06f, "18.1 ms"},
        {ModuleKind::Delay, "time", 150.4f, "150 ms"},
        {ModuleKind::Envelope, "attack", 3.2f, "3.2 ms"},
        {ModuleKind::Drive, "blend", 0.7f, "70%"},
        {ModuleKind::Octave, "lock", 0.445f + 0.2f, "64.5%"},
        {ModuleKind::Drive, "tone", 0.445f, "44.5%"},
        {ModuleKind::Envelope, "q", 1.9f, "1.90"},
        {ModuleKind::Envelope, "span", 3.75f, "3.75 oct"},
        {ModuleKind::Octave, "note_floor", -48.0f, "-48.0 dBFS"},
        {ModuleKind::Envelope, "morph", -0.3f, "-30%"},
        {ModuleKind::Comp, "key_hp", 20.0f, "Off"},
        {ModuleKind::Comp, "key_hp", 20.0001f, "20 Hz"},
        {ModuleKind::Comp, "key_hp", kNan, "Off"},
        {ModuleKind::Comp, "range", 48.0f, "Off"},
        {ModuleKind::Comp, "range", 12.0f, "12.0 dB"},
        {ModuleKind::StereoImage, "bass_freq", 0.0f, "Off"},
        {ModuleKind::StereoImage, "bass_freq", 120.0f, "120 Hz"},
        {ModuleKind::Cab, "voicing", 2.0f, "Vintage 4×10"},
        {ModuleKind::Cab, "voicing", 9.0f, "Bright 1×12"},
        {ModuleKind::Octave, "range", 1.0f, "-2 octaves"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control(c.kind, c.key).value_text(c.value), c.text) << c.key << " " << c.value;
    }
}

TEST(Catalog, ExpanderTransfer) {
    std::array<float, MAX_CONTROLS> values{};
    const ModuleSpec& spec = module_spec(ModuleKind::Expander);
    // Slots follow the order of the controls in the catalogue, so the five numbered assignments
    // below hold only while that order stays. Slots past the last control keep zero.
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = spec.controls[i].default_value;
    values[0] = -40.0f;  // threshold
    values[1] = 3.0f;    // ratio
    values[2] = 0.0f;    // knee
    values[3] = 30.0f;   // max attenuation
    values[4] = 4.0f;    // hysteresis

    struct Case {
        double level;
        float opening;
        float closing;
    };
    // Opening attenuation is the distance below the threshold times (ratio - 1); closing uses a
    // threshold lowered by the hysteresis, here -44. At -50 that makes 10 × 2 = 20 and 6 × 2 = 12.
    // At -80 both results, 80 and 72, are held to 30.
    const Case hard_knee[] = {
        {-30.0, 0.0f, 0.0f},
        {-40.0, 0.0f, 0.0f},
        {-42.0, 4.0f, 0.0f},
        {-50.0, 20.0f, 12.0f},
        {-80.0, 30.0f, 30.0f},  // limited to the maximum attenuation
    };
    for (const Case& c : hard_knee) {
        const auto [opening, closing] = expander_transfer(values, c.level);
        EXPECT_FLOAT_EQ(opening, c.opening) << c.level;
        EXPECT_FLOAT_EQ(closing, c.closing) << c.level;
    }

    values[2] = 6.0f;
    // At the threshold the soft knee is halfway in: (K/2)² / 2K × (R − 1).
    EXPECT_FLOAT_EQ(expander_transfer(values, -40.0).first, 1.5f);
    // A 6 dB knee reaches 3 dB to either side of the threshold, so -36 lies just above its upper
    // edge at -37.
    EXPECT_FLOAT_EQ(expander_transfer(values, -36.0).first, 0.0f);
    // The result must stay a finite number when the ratio is NaN. Here it is the full 30 dB, where
    // a ratio of 3 would give 20.
    values[1] = kNan;
    EXPECT_FLOAT_EQ(expander_transfer(values, -50.0).first, 30.0f);
}

TEST(Catalog, ConversionsAllocateNothing) {
    float sink = 0.0f;
    const auto allocations = test_support::allocations_in([&] {
        for (const ModuleSpec& spec : MODULE_CATALOG) {
            for (const ControlSpec& c : spec.controls) {
                // Adding the results to sink, which is checked afterwards, keeps the calls from
                // being optimised away. The count covers the numeric conversions and the lookups,
                // not the value texts.
                sink += c.clamp(1.5f) + c.to_position(c.maximum) + c.from_position(0.25f);
            }
        }
        sink += module_spec_by_id("acoustic-room")->control("duck_release")->default_value;
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace bv_engine::catalog_test
