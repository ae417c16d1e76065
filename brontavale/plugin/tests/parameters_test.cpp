/*
 * Checks the map between flat parameter ids and places in the rack, and the conversions built on
 * it. An id resolves to an address of kind, module and control, and the address leads back to the
 * same id; titles, units, defaults, rack access and text parsing are then tested by id. Ids run
 * from 0 to 195, and 196 stands for the first invalid one.
 */
#include "brontavale/plugin/parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace parameters_test {

namespace {

using namespace brontavale::plugin;
using bv_engine::ModuleKind;
using bv_engine::RackState;

// A module's toggle comes directly before its first controls, so id 3 is control 2 of module 0.
// Later ids add controls to earlier modules, as with 62 and 74, so an address cannot be worked out
// from one running offset.
TEST(ParamAddressMap, ResolvesTheSegmentsAndInvertsThem) {
    struct Case {
        std::uint32_t id;
        ParamAddress address;
    };
    const Case cases[] = {
        {0, {ParamKind::ModuleToggle, 0, 0}},    {3, {ParamKind::ModuleControl, 0, 2}},
        {56, {ParamKind::MasterLevel, 0, 0}},    {57, {ParamKind::MasterLimiter, 0, 0}},
        {58, {ParamKind::ModuleToggle, 11, 0}},  {62, {ParamKind::ModuleControl, 7, 3}},
        {74, {ParamKind::ModuleControl, 1, 6}},  {98, {ParamKind::GuardControl, 0, 0}},
        {101, {ParamKind::GuardControl, 3, 0}},  {102, {ParamKind::ModuleToggle, 12, 0}},
        {152, {ParamKind::ModuleControl, 4, 2}}, {168, {ParamKind::ModuleControl, 9, 6}},
        {195, {ParamKind::ModuleControl, 15, 7}}, {196, {ParamKind::None, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_param_address(c.id), c.address) << c.id;
        // Id 196 resolves to None and has no index to return to.
        if (c.id < PARAM_COUNT) {
            EXPECT_EQ(param_index_of(c.address), c.id);
        }
    }
    // The full round trip also proves that no two ids share an address.
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) EXPECT_EQ(param_index_of(resolve_param_address(id)), id);
    // Module 0 ends at control 2, so a fourth control has no id.
    EXPECT_FALSE(param_index_of({ParamKind::ModuleControl, 0, 3}).has_value());
    EXPECT_TRUE(is_extension_param(98));
    EXPECT_TRUE(is_extension_param(62));
    EXPECT_FALSE(is_extension_param(33));
}

TEST(ParamAddressMap, TitlesUnitsStepsDefaults) {
    EXPECT_EQ(param_title(0), "Gate / Enabled");
    EXPECT_EQ(param_title(196), "—");
    EXPECT_EQ(param_short_title(4), "Comp on");
    EXPECT_EQ(param_title(99), "Master / Peak Guard / Release");
    EXPECT_EQ(param_units(1), "dB");
    EXPECT_EQ(param_units(3), "");
    EXPECT_EQ(param_units(98), "dB");
    EXPECT_EQ(param_units(101), "%");
    // Steps are one fewer than the choices: four labels give 3, and an on/off toggle gives 1.
    EXPECT_EQ(param_step_count(15), 3);  // drive mode, four labels
    EXPECT_EQ(param_step_count(0), 1);
    EXPECT_EQ(param_default_normalized(102), 0.0f);
    EXPECT_EQ(param_default_normalized(4), 1.0f);
    EXPECT_EQ(param_default_normalized(57), 1.0f);
    // Two thirds is 0 dB on the master scale: 36 * 2/3 - 24.
    EXPECT_EQ(param_default_normalized(56), 2.0f / 3.0f);
    // Unit 10 belongs to the guard, which is why the envelope has 11 although the reverb has 9.
    EXPECT_EQ(param_unit_id(41), 11);  // envelope
    EXPECT_EQ(param_unit_id(36), 9);   // reverb
    EXPECT_EQ(param_unit_id(99), 10);
}

TEST(ParamAddressMap, NormalizedValues) {
    EXPECT_EQ(normalize_param_value(0, 0.7f), 1.0f);
    EXPECT_EQ(normalize_param_value(0, 0.2f), 0.0f);
    const auto& threshold = bv_engine::MODULE_CATALOG[0].controls[0];
    EXPECT_EQ(normalize_param_value(1, NAN), threshold.to_position(threshold.from_position(0.0f)));
    EXPECT_EQ(normalize_param_value(98, NAN), param_default_normalized(98));

    RackState rack = RackState::default_rack();
    set_param_in_rack(98, rack, NAN);
    EXPECT_EQ(rack.guard.ceiling_db, fx_core::DEFAULT_CEILING_DB);
    set_param_in_rack(56, rack, 0.5f);
    EXPECT_EQ(rack.master_level_db, -6.0f);
    EXPECT_EQ(format_param_value(56, rack), "-6.0 dB");
    set_param_in_rack(11, rack, 0.9f);
    EXPECT_TRUE(rack.modules[2].enabled);
    EXPECT_EQ(param_normalized_from_rack(11, rack), 1.0f);
    EXPECT_EQ(plain_to_normalized_by_address({ParamKind::ModuleToggle, 0, 0}, 0.6f), 1.0f);
    // The scale ends at 12 dB, so 100 dB is clamped to position 1.
    EXPECT_EQ(plain_to_normalized_by_address({ParamKind::MasterLevel, 0, 0}, 100.0f), 1.0f);
}

TEST(ParamAddressMap, ValueTexts) {
    EXPECT_EQ(param_value_from_text(0, "ON"), 1.0f);
    // An unknown word for a toggle counts as off, while blank text gives no value at all.
    EXPECT_EQ(param_value_from_text(0, "yes"), 0.0f);
    EXPECT_FALSE(param_value_from_text(0, "  ").has_value());
    const auto& key_hp = bv_engine::MODULE_CATALOG[1].controls[6];
    EXPECT_EQ(param_value_from_text(74, "oFf"), key_hp.to_position(20.0f));
    const auto& rate = bv_engine::MODULE_CATALOG[5].controls[0];  // chorus rate, Hz
    EXPECT_EQ(param_value_from_text(26, "1,5k"), rate.to_position(1.5f));
    EXPECT_EQ(param_value_from_text(98, "-1 dBTP"), fx_core::output_control_to_position(fx_core::OutputControl::Ceiling, -1.0f));
    EXPECT_EQ(param_value_from_text(98, "-1 db"), fx_core::output_control_to_position(fx_core::OutputControl::Ceiling, -1.0f));
    // A unit that does not fit the parameter makes the whole text invalid, though both dB and dBTP
    // are accepted above.
    EXPECT_FALSE(param_value_from_text(98, "-1 ms").has_value());
    // (6 + 24) / 36 is the position of +6 dB.
    EXPECT_EQ(param_value_from_text(56, "+6 dB"), 30.0f / 36.0f);
    EXPECT_FALSE(param_value_from_text(56, "loud").has_value());
    EXPECT_EQ(param_value_from_text(15, "fuzz"), 1.0f);  // drive mode index 3 of 3
    EXPECT_FALSE(param_value_from_text(196, "1").has_value());
}

}  // namespace

}  // namespace parameters_test
