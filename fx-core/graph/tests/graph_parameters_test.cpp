/*
 * Checks the parameter tables of the node kinds and the two functions that fit a table row to a
 * sample rate. A table comes from descriptors_for_kind, bind_descriptor narrows a row's range and
 * default for a rate, and bind_parameter also turns a requested value into a usable target. The
 * tests run in that order: table contents, agreement between tables and id names, then range
 * limits, refusals and target values. The two helpers supply single rows and a list of kinds. No
 * state is shared, so the tests can run in any order.
 */
#include "fx_core/graph/graph_parameters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace fx_core::graph_parameters_test {
namespace {

using Kind = GraphError::Kind;

// The pointer from find_descriptor points into rows, which dies when the function returns, so the
// row is handed back as a copy. An unknown id records a failure and yields a default row, which
// lets the calling test go on without dereferencing null.
ParameterDescriptor row(const NodeKind& kind, std::uint8_t id) {
    const auto rows = descriptors_for_kind(kind);
    const ParameterDescriptor* d = find_descriptor(rows, id);
    EXPECT_NE(d, nullptr) << "id " << int(id);
    return d ? *d : ParameterDescriptor{};
}

// The first loop puts each kind at the index equal to its tag number, and the fixed indices below
// rely on that. If the tags are renumbered, 3, 4, 11 and 24 have to move with them, or a payload
// kind would replace the wrong entry. HighPass is appended as a second EQ shape because its table
// has no Gain row, unlike the Peaking one.
std::vector<NodeKind> every_kind() {
    std::vector<NodeKind> kinds;
    for (std::size_t t = 0; t < NODE_KIND_COUNT; ++t) kinds.push_back(NodeKind::of(static_cast<NodeKindTag>(t)));
    kinds[3] = NodeKind::eq_band(FilterShape::Peaking);
    kinds.push_back(NodeKind::eq_band(FilterShape::HighPass));
    kinds[4] = NodeKind::echo(5000.0f);
    kinds[11] = NodeKind::phaser(6);
    kinds[24] = NodeKind::expander(1);
    return kinds;
}

TEST(GraphParameters, KindListsHaveTheirRowsInOrder) {
    // The returned views outlive the row list they were read from, so the name text must not be
    // owned by that list.
    auto names = [](const NodeKind& kind) {
        std::vector<std::string_view> out;
        for (const auto& d : descriptors_for_kind(kind)) out.push_back(d.name);
        return out;
    };
    using V = std::vector<std::string_view>;
    EXPECT_TRUE(descriptors_for_kind(NodeKind::of(NodeKindTag::Input)).empty());
    EXPECT_EQ(names(NodeKind::of(NodeKindTag::Balance)), (V{"Level", "Stereo balance"}));
    EXPECT_EQ(names(NodeKind::of(NodeKindTag::Gain)), (V{"Level"}));
    EXPECT_EQ(names(NodeKind::eq_band(FilterShape::HighShelf)), (V{"Frequency", "Gain", "Q"}));
    EXPECT_EQ(names(NodeKind::eq_band(FilterShape::LowPass)), (V{"Frequency", "Q"}));
    EXPECT_EQ(names(NodeKind::eq_band(FilterShape::HighPass)), (V{"Frequency", "Q"}));
    EXPECT_EQ(names(NodeKind::drive(1)), (V{"Drive", "Output gain"}));

    // Row counts of the node tables.
    const std::pair<NodeKindTag, std::size_t> counts[] = {
        {NodeKindTag::Echo, 10},           {NodeKindTag::Reverb, 9},         {NodeKindTag::StereoImage, 8},
        {NodeKindTag::BusDynamics, 9},     {NodeKindTag::Compressor, 16},    {NodeKindTag::Modulation, 7},
        {NodeKindTag::Phaser, 4},          {NodeKindTag::StereoDelay, 15},   {NodeKindTag::DeEsser, 13},
        {NodeKindTag::TransientShaper, 8}, {NodeKindTag::Saturation, 8},     {NodeKindTag::StereoChorus, 15},
        {NodeKindTag::Limiter, 8},         {NodeKindTag::DynamicEq, 13},     {NodeKindTag::Multiband, 32},
        {NodeKindTag::Expander, 16},       {NodeKindTag::PatternDelay, 38},  {NodeKindTag::HarmonicDrive, 21},
        {NodeKindTag::EnvelopeFilter, 18}, {NodeKindTag::Tremolo, 7},          {NodeKindTag::AutoPan, 7},
        {NodeKindTag::Flanger, 8},         {NodeKindTag::RotarySpeaker, 18}, {NodeKindTag::StereoPhaser, 16},
        {NodeKindTag::Resonance, 11},      {NodeKindTag::Octave, 15},        {NodeKindTag::StereoDetune, 17},
        {NodeKindTag::HarmonicTremolo, 17}, {NodeKindTag::Room, 13},        {NodeKindTag::AcousticRoom, 18},
    };
    for (const auto& [tag, count] : counts) {
        EXPECT_EQ(descriptors_for_kind(NodeKind::of(tag)).size(), count) << int(tag);
    }
}

TEST(GraphParameters, EchoDelayFollowsCapacity) {
    // The capacity becomes the maximum delay, and the default is the smaller of 350 and that
    // maximum: 200 gives 200, while 2000 leaves 350. The last case expects the widened float and
    // not the literal 0.1, because the comparisons below are exact and the two doubles differ.
    const struct {
        float capacity;
        double max, default_value;
    } cases[] = {{200.0f, 200.0, 200.0}, {350.0f, 350.0, 350.0}, {2000.0f, 2000.0, 350.0}, {0.1f, double(0.1f), double(0.1f)}};
    for (const auto& c : cases) {
        const auto rows = descriptors_for_kind(NodeKind::echo(c.capacity));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].name, "Delay");
        EXPECT_EQ(rows[0].max, c.max);
        EXPECT_EQ(rows[0].default_value, c.default_value);
        EXPECT_EQ(rows[1].max, 0.98);  // the other rows are untouched
    }
}

// Every table: defaults inside their ranges, ids unique, each name one the
// global id carries, and every row binds at the lowest and highest rate.
TEST(GraphParameters, TablesAgreeWithTheGlobalIdsAndBindAtEveryRate) {
    for (const NodeKind& kind : every_kind()) {
        SCOPED_TRACE(int(kind.tag));
        // insert reports false in second when the id is already present, so a repeated id within
        // one kind fails at the second row that uses it. The set is rebuilt per kind because
        // different kinds may share an id.
        std::set<std::uint8_t> ids;
        for (const ParameterDescriptor& d : descriptors_for_kind(kind)) {
            SCOPED_TRACE(d.name);
            EXPECT_LE(d.min, d.default_value);
            EXPECT_LE(d.default_value, d.max);
            EXPECT_GE(d.smoothing_ms, 0.0);
            EXPECT_TRUE(ids.insert(d.id).second);
            const auto names = parameter_id_names(d.id);
            EXPECT_NE(std::find(names.begin(), names.end(), d.name), names.end());
            for (float rate : {8000.0f, 44100.0f, 384000.0f}) {
                const auto bound = bind_descriptor(d, rate);
                ASSERT_TRUE(bound.has_value()) << rate;
                EXPECT_LE(bound->min, bound->default_value);
                EXPECT_LE(bound->default_value, bound->max);
            }
        }
    }
    // One id can carry several names, since kinds label the same id differently; id 19 has seven.
    // An id without names gives an empty list and no error.
    EXPECT_EQ(parameter_id_names(104)[0], "Drum / horn balance");
    EXPECT_EQ(parameter_id_names(19).size(), 7u);
    EXPECT_TRUE(parameter_id_names(216).empty());
}

TEST(GraphParameters, BindingLimitsRangesToTheRate) {
    const NodeKind eq = NodeKind::eq_band(FilterShape::Peaking);
    const NodeKind echo = NodeKind::echo(5000.0f);
    const NodeKind image = NodeKind::of(NodeKindTag::StereoImage);
    const NodeKind resonance = NodeKind::of(NodeKindTag::Resonance);
    // Most of the expected maxima are 0.45 times the rate, 21600 at 48000 and 3600 at 8000, unless
    // the row's own maximum is lower, as with the side shelf's 12000. Detection high uses 0.42
    // instead, giving 3360 at 8000. A default above the reduced maximum drops to it, and the echo
    // delay's minimum rises to one sample, 1000 / 48000 ms.
    const struct {
        const char* name;
        ParameterDescriptor descriptor;
        float rate;
        double min, max, default_value;
    } cases[] = {
        {"EQ frequency at 48k", row(eq, 2), 48000.0f, 20.0, 21600.0, 1000.0},
        {"EQ frequency at 8k", row(eq, 2), 8000.0f, 20.0, 3600.0, 1000.0},
        {"EQ gain is not a cutoff", row(eq, 3), 8000.0f, -24.0, 24.0, 0.0},
        {"echo delay at 48k", row(echo, 5), 48000.0f, 1000.0 / 48000.0, 5000.0, 350.0},
        {"echo feedback lowpass at 8k", row(echo, 8), 8000.0f, 200.0, 3600.0, 3600.0},
        {"side shelf at 8k", row(image, 213), 8000.0f, 500.0, 3600.0, 3500.0},
        {"side shelf at 48k", row(image, 213), 48000.0f, 500.0, 12000.0, 3500.0},
        {"detection high at 8k", row(resonance, 167), 8000.0f, 300.0, 3360.0, 3360.0},
        {"detection high at 48k", row(resonance, 167), 48000.0f, 300.0, 12500.0, row(resonance, 167).default_value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bound = bind_descriptor(c.descriptor, c.rate);
        ASSERT_TRUE(bound.has_value());
        EXPECT_DOUBLE_EQ(bound->min, c.min);
        EXPECT_DOUBLE_EQ(bound->max, c.max);
        EXPECT_DOUBLE_EQ(bound->default_value, c.default_value);
        EXPECT_EQ(bound->name, c.descriptor.name);
        EXPECT_EQ(bound->id, c.descriptor.id);
        EXPECT_EQ(bound->smoothing_ms, c.descriptor.smoothing_ms);
    }
}

TEST(GraphParameters, BindingRefusesBadRatesAndEmptyRanges) {
    const ParameterDescriptor level = BALANCE_DESCRIPTORS[0];
    // The first two rates lie 1 Hz outside the accepted span, whose ends 8000 and 384000 are
    // themselves accepted below. NaN needs its own case because every ordered comparison with it
    // is false, so a check written as "below or above" would let it through.
    for (float rate : {7999.0f, 384001.0f, 0.0f, -48000.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        // The assertion stops the test before error() is read from a result that holds a value.
        ASSERT_FALSE(bind_descriptor(level, rate).has_value());
        EXPECT_EQ(bind_descriptor(level, rate).error(), GraphError::of(Kind::InvalidSampleRate));
        EXPECT_EQ(bind_parameter(level, 1.0, rate).error(), GraphError::of(Kind::InvalidSampleRate));
    }
    EXPECT_TRUE(bind_descriptor(level, 8000.0f).has_value());
    EXPECT_TRUE(bind_descriptor(level, 384000.0f).has_value());

    ParameterDescriptor unbounded = level;
    unbounded.max = std::numeric_limits<double>::infinity();
    ParameterDescriptor inverted = level;
    inverted.min = 5.0;
    // A cutoff whose minimum lies above the rate's cap.
    ParameterDescriptor high_cut = {"Wet high cut", "Hz", 5000.0, 20000.0, 8000.0, 0.0, 35, false};
    // 8000 is a legal rate, so the error has to come from the range. For the high cut, the cap of
    // 3600 falls below the minimum of 5000 and leaves no value to choose.
    for (const ParameterDescriptor& d : {unbounded, inverted, high_cut}) {
        EXPECT_EQ(bind_descriptor(d, 8000.0f).error(), invalid_error("invalid physical parameter range"));
    }
}

TEST(GraphParameters, BindParameterClampsAndRoundsTheTarget) {
    const ParameterDescriptor eq_frequency = row(NodeKind::eq_band(FilterShape::Peaking), 2);
    const ParameterDescriptor delay = row(NodeKind::echo(500.0f), 5);
    const ParameterDescriptor switch_row = {"Count", "count", -10.0, 10.0, 0.0, 0.0, 117, true};
    // The request is limited to the bound range, and a discrete row also rounds it with halves
    // going away from zero: 2.5 becomes 3, -2.5 becomes -3, 2.4 becomes 2 and 11 ends at 10. A
    // delay of 0 becomes one sample, and 900 stops at the capacity of 500.
    const struct {
        ParameterDescriptor descriptor;
        double value;
        float rate;
        double target;
    } cases[] = {
        {eq_frequency, 20000.0, 8000.0f, 3600.0}, {eq_frequency, 5.0, 48000.0f, 20.0},
        {eq_frequency, 440.0, 48000.0f, 440.0},   {delay, 0.0, 48000.0f, 1000.0 / 48000.0},
        {delay, 900.0, 48000.0f, 500.0},          {switch_row, 2.5, 48000.0f, 3.0},
        {switch_row, -2.5, 48000.0f, -3.0},       {switch_row, 2.4, 48000.0f, 2.0},
        {switch_row, 11.0, 48000.0f, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto bound = bind_parameter(c.descriptor, c.value, c.rate);
        ASSERT_TRUE(bound.has_value());
        // value keeps the request as given, even when target had to be moved, so a caller can
        // still tell the two apart.
        EXPECT_EQ(bound->value, c.value);
        EXPECT_DOUBLE_EQ(bound->target, c.target);
        EXPECT_EQ(bound->min, bind_descriptor(c.descriptor, c.rate)->min);
        EXPECT_EQ(bound->max, bind_descriptor(c.descriptor, c.rate)->max);
    }
    // Infinity is refused and not clamped to the nearest end, although clamping would give a
    // finite number.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(bind_parameter(eq_frequency, bad, 48000.0f).error(),
                  invalid_error("non-finite physical effect parameter"));
    }
}

}  // namespace
}  // namespace fx_core::graph_parameters_test
