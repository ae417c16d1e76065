/*
 * Static tables of parameter rows, plus the calls that turn one row and a requested value into
 * numbers a node can run with. Control goes from a NodeKind to its rows through
 * descriptors_for_kind, to one row by global id through find_descriptor, and then to
 * bind_parameter with the value and the graph's sample rate. The id in each row is also the index
 * into PARAMETER_ID_NAMES, so the tables and that list have to change together.
 * descriptors_for_kind returns its own vector, and a pointer that find_descriptor takes from it is
 * valid only while that vector lives. The tables are constants, so binding hands back new values
 * and leaves the rows as they are.
 */
#pragma once
// Which parameters each graph node kind exposes, the global parameter ids, and
// the binding of a descriptor to the sample rate a graph is compiled at.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "fx_core/graph.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

// Balance uses both rows, Gain the first.
inline constexpr ParameterDescriptor BALANCE_DESCRIPTORS[] = {
    {"Level", "linear", 0.0, 4.0, 1.0, 10.0, 0, false},
    {"Stereo balance", "linear", -1.0, 1.0, 0.0, 10.0, 1, false},
};
// Takes its single row from the table above, so a change to the Level range or default reaches
// both kinds. Level has to stay first: a row inserted ahead of it would become Gain's only
// parameter.
inline constexpr DescriptorTable GAIN_DESCRIPTORS = DescriptorTable(BALANCE_DESCRIPTORS).first(1);

// Output gain carries id 0, the id Level has in the balance table, although the name is also
// listed under id 3. Look rows up by id, since the name alone is ambiguous. It is a linear factor,
// so its maximum of 4.0 is about +12 dB, while Drive is given in dB.
inline constexpr ParameterDescriptor DRIVE_NODE_DESCRIPTORS[] = {
    {"Drive", "dB", -24.0, 60.0, 0.0, 0.0, 24, false},
    {"Output gain", "linear", 0.0, 4.0, 1.0, 0.0, 0, false},
};

// Ids do not follow row order here: the first row has id 14 and the last has id 3, with 210 to 215
// in between. A row's position therefore says nothing about its id. The two rows flagged true take
// whole values only, which gives Bass mono slope two settings (0 and 1) and Image monitor three
// (0, 1 and 2).
inline constexpr ParameterDescriptor STEREO_IMAGE_DESCRIPTORS[] = {
    {"Stereo width", "linear", 0.0, 2.0, 1.0, 10.0, 14, false},
    {"Bass mono cutoff", "Hz", 0.0, 600.0, 0.0, 14.0, 210, false},
    {"Bass mono slope", "", 0.0, 1.0, 0.0, 0.0, 211, true},
    {"Mid trim", "dB", -24.0, 12.0, 0.0, 12.0, 212, false},
    {"Side shelf frequency", "Hz", 500.0, 12000.0, 3500.0, 14.0, 213, false},
    {"Side shelf gain", "dB", -12.0, 12.0, 0.0, 12.0, 214, false},
    {"Image monitor", "", 0.0, 2.0, 0.0, 0.0, 215, true},
    {"Output trim", "dB", -24.0, 12.0, 0.0, 12.0, 3, false},
};

// The rows from Threshold to Makeup are the same as the first six of COMPRESSOR_NODE_DESCRIPTORS,
// in ids, ranges and defaults, but they are separate copies, so a change to one table does not
// reach the other. The compressor switch defaults to 0. Sample ceiling is linear, not dB: 0.95 is
// about -0.45 dBFS and the minimum of 0.01 is -40 dBFS.
inline constexpr ParameterDescriptor BUS_DYNAMICS_NODE_DESCRIPTORS[] = {
    {"Compressor", "boolean", 0.0, 1.0, 0.0, 0.0, 15, true},
    {"Threshold", "dBFS", -120.0, 0.0, -20.0, 0.0, 16, false},
    {"Ratio", "ratio", 1.0, 100.0, 4.0, 0.0, 17, false},
    {"Attack", "ms", 0.01, 1000.0, 10.0, 0.0, 18, false},
    {"Compressor release", "ms", 1.0, 5000.0, 120.0, 0.0, 19, false},
    {"Knee", "dB", 0.0, 48.0, 6.0, 0.0, 20, false},
    {"Makeup", "dB", -24.0, 48.0, 0.0, 0.0, 21, false},
    {"Sample ceiling", "linear", 0.01, 1.0, 0.95, 0.0, 22, false},
    {"Peak-guard release", "ms", 1.0, 5000.0, 60.0, 0.0, 23, false},
};

// An id fixes which parameter is meant, not its range. Id 16 runs from -120 to 0 with default -20
// here, but from -96 to 0 with default -40 in EXPANDER_DESCRIPTORS, and id 34 stops at 3000 Hz
// here against 18000 Hz there. A value carried from one kind to another has to be bound again with
// the row of its new kind.
inline constexpr ParameterDescriptor COMPRESSOR_NODE_DESCRIPTORS[] = {
    {"Threshold", "dBFS", -120.0, 0.0, -20.0, 0.0, 16, false},
    {"Ratio", "ratio", 1.0, 100.0, 4.0, 0.0, 17, false},
    {"Attack", "ms", 0.01, 1000.0, 10.0, 0.0, 18, false},
    {"Compressor release", "ms", 1.0, 5000.0, 120.0, 0.0, 19, false},
    {"Knee", "dB", 0.0, 48.0, 6.0, 0.0, 20, false},
    {"Makeup", "dB", -24.0, 48.0, 0.0, 0.0, 21, false},
    {"Parallel dry/wet", "linear", 0.0, 1.0, 1.0, 10.0, 7, false},
    {"Sidechain low cut", "Hz", 0.0, 3000.0, 0.0, 0.0, 34, false},
    {"Sidechain high cut", "Hz", 0.0, 20000.0, 0.0, 0.0, 35, false},
    {"RMS average", "ms", 1.0, 80.0, 12.0, 0.0, 46, false},
    {"Peak/RMS blend", "linear", 0.0, 1.0, 0.0, 0.0, 63, false},
    {"Reduction limit (0 = off)", "dB", 0.0, 72.0, 0.0, 0.0, 45, false},
    {"Gain hold", "ms", 0.0, 500.0, 0.0, 0.0, 64, false},
    {"Program release", "linear", 0.0, 1.0, 0.0, 0.0, 65, false},
    {"Stereo link", "linear", 0.0, 1.0, 1.0, 0.0, 47, false},
    {"Listen to sidechain", "boolean", 0.0, 1.0, 0.0, 0.0, 48, true},
};

// Kinds whose node tables have not landed yet expose no parameters until then.
inline constexpr DescriptorTable PENDING_NODE_DESCRIPTORS{};

// The names each global id carries across the node tables (most have one).
inline constexpr std::size_t PARAMETER_ID_COUNT = 216;
// The position in this list is the id, so an entry inserted or removed in the middle shifts every
// later id away from the numbers written in the descriptor rows. New ids go at the end, together
// with a higher PARAMETER_ID_COUNT; if the count grows alone, the extra entries are silently left
// empty. Unused slots of an entry are empty views. Id 19 already fills all seven, so an eighth
// name needs a wider array. Names can repeat, as "Dry level" and "Timing division" do, so a name
// does not identify an id.
inline constexpr std::array<std::string_view, 7> PARAMETER_ID_NAMES[PARAMETER_ID_COUNT] = {
    {{"Level", "Output gain"}},
    {{"Stereo balance"}},
    {{"Frequency", "Sibilance frequency", "Sweep center", "Base cutoff"}},
    {{"Gain", "Output trim", "Output gain", "Wet gain", "Static gain", "Wet trim"}},
    {{"Q", "Sibilance Q", "Notch Q", "Resonance"}},
    {{"Delay"}},
    {{"Feedback", "Regeneration"}},
    {{"Dry/wet", "Parallel dry/wet", "Parallel mix", "Mix"}},
    {{"Feedback lowpass", "Decay crossover", "Feedback damping", "Feedback high cut"}},
    {{"Delay time constant"}},
    {{"Ping pong"}},
    {{"Feedback decay"}},
    {{"Damping"}},
    {{"Predelay"}},
    {{"Wet stereo width", "Stereo width", "Tail width"}},
    {{"Compressor"}},
    {{"Threshold", "Detector floor", "Pick floor", "Sensitivity"}},
    {{"Ratio", "Expansion ratio"}},
    {{"Attack", "Fast detector time", "Attack time"}},
    {{"Compressor release", "Release", "Slow detector time", "Limiter release", "Release time", "Envelope release", "Pick recovery"}},
    {{"Knee"}},
    {{"Makeup"}},
    {{"Sample ceiling"}},
    {{"Peak-guard release", "Peak decay"}},
    {{"Drive"}},
    {{"LFO rate", "Modulation rate", "Drift rate", "Rate"}},
    {{"Depth", "Sweep depth"}},
    {{"Voice phase spread"}},
    {{"Voices"}},
    {{"Base delay", "Base time"}},
    {{"Maximum excursion"}},
    {{"Left delay"}},
    {{"Right delay"}},
    {{"Feedback crossfeed", "Crossfeed"}},
    {{"Wet low cut", "Sidechain low cut", "Feedback low cut", "Detector low cut", "Bass protection"}},
    {{"Wet high cut", "Sidechain high cut", "Feedback high cut", "Cabinet high cut"}},
    {{"Modulation depth", "Modulation excursion"}},
    {{"Right modulation phase", "Stereo phase"}},
    {{"Ducking depth"}},
    {{"Ducking recovery", "Transient recovery"}},
    {{"Decay time (RT60)", "Mid decay (RT60)"}},
    {{"Room size"}},
    {{"Input diffusion", "Diffusion"}},
    {{"Early/late balance"}},
    {{"High-band decay ratio", "Treble decay ratio"}},
    {{"Reduction limit (0 = off)", "Maximum reduction", "Dynamic range", "Max attenuation", "Maximum cut"}},
    {{"RMS average", "RMS detector time"}},
    {{"Stereo link", "Transient link"}},
    {{"Listen to sidechain"}},
    {{"Split-band blend"}},
    {{"Attack gain"}},
    {{"Sustain gain"}},
    {{"Waveform shape", "Sine/triangle blend", "Sine–triangle", "Wave shape"}},
    {{"Waveform symmetry", "Symmetry"}},
    {{"Invert wet signal"}},
    {{"Bias"}},
    {{"Saturation curve"}},
    {{"Drive compensation"}},
    {{"Left time in beats (0 = ms)"}},
    {{"Right time in beats (0 = ms)"}},
    {{"Cycle in beats (0 = Hz)", "Cycle in beats"}},
    {{"L/R offset"}},
    {{"Tank diffusion"}},
    {{"Peak/RMS blend"}},
    {{"Gain hold", "Hold"}},
    {{"Program release"}},
    {{"Tap spread"}},
    {{"Modulation drift"}},
    {{"Input trim"}},
    {{"True-peak ceiling"}},
    {{"Release link"}},
    {{"Gain contour"}},
    {{"Low crossover", "Cabinet crossover", "Bass crossover", "Crossover"}},
    {{"High crossover", "Treble crossover"}},
    {{"Solo band"}},
    {{"Low threshold"}},
    {{"Low ratio"}},
    {{"Low attack"}},
    {{"Low release"}},
    {{"Low knee"}},
    {{"Low reduction cap"}},
    {{"Low makeup"}},
    {{"Low RMS blend"}},
    {{"Low RMS time"}},
    {{"Mid threshold"}},
    {{"Mid ratio"}},
    {{"Mid attack"}},
    {{"Mid release"}},
    {{"Mid knee"}},
    {{"Mid reduction cap"}},
    {{"Mid makeup"}},
    {{"Mid RMS blend"}},
    {{"Mid RMS time"}},
    {{"High threshold"}},
    {{"High ratio"}},
    {{"High attack"}},
    {{"High release"}},
    {{"High knee"}},
    {{"High reduction cap"}},
    {{"High makeup"}},
    {{"High RMS blend"}},
    {{"High RMS time"}},
    {{"Hysteresis"}},
    {{"Rotor speed"}},
    {{"Drum / horn balance"}},
    {{"Doppler"}},
    {{"Horn slow speed"}},
    {{"Horn fast speed"}},
    {{"Horn acceleration"}},
    {{"Horn deceleration"}},
    {{"Drum slow speed"}},
    {{"Drum fast speed"}},
    {{"Drum acceleration"}},
    {{"Drum deceleration"}},
    {{"Mic distance"}},
    {{"Mic angle"}},
    {{"Directivity"}},
    {{"Stages"}},
    {{"Stage spread"}},
    {{"Stereo offset"}},
    {{"Envelope blend"}},
    {{"Reflection width"}},
    {{"Bass decay ratio"}},
    {{"Timing division"}},
    {{"Feedback tap"}},
    {{"Feedback low cut"}},
    {{"A time factor"}},
    {{"A level"}},
    {{"A pan"}},
    {{"B time factor"}},
    {{"B level"}},
    {{"B pan"}},
    {{"C time factor"}},
    {{"C level"}},
    {{"C pan"}},
    {{"D time factor"}},
    {{"D level"}},
    {{"D pan"}},
    {{"E time factor"}},
    {{"E level"}},
    {{"E pan"}},
    {{"F time factor"}},
    {{"F level"}},
    {{"F pan"}},
    {{"G time factor"}},
    {{"G level"}},
    {{"G pan"}},
    {{"H time factor"}},
    {{"H level"}},
    {{"H pan"}},
    {{"Drive monitor"}},
    {{"Low drive"}},
    {{"Low drive curve"}},
    {{"Low drive mix"}},
    {{"Low band level"}},
    {{"Low transient protection"}},
    {{"Mid drive"}},
    {{"Mid drive curve"}},
    {{"Mid drive mix"}},
    {{"Mid band level"}},
    {{"Mid transient protection"}},
    {{"High drive"}},
    {{"High drive curve"}},
    {{"High drive mix"}},
    {{"High band level"}},
    {{"High transient protection"}},
    {{"Detection low"}},
    {{"Detection high"}},
    {{"Peak prominence"}},
    {{"Peak persistence"}},
    {{"Difference listen"}},
    {{"Dry level"}},
    {{"One octave down"}},
    {{"Two octaves down"}},
    {{"One octave up"}},
    {{"Sub color"}},
    {{"Upper color"}},
    {{"Subsonic cut"}},
    {{"Voice cutoff"}},
    {{"Tracking low"}},
    {{"Tracking high"}},
    {{"Lock confidence"}},
    {{"Note floor"}},
    {{"Pitch glide"}},
    {{"Dry level"}},
    {{"Wet level"}},
    {{"Voice A detune"}},
    {{"Voice B detune"}},
    {{"Voice A delay"}},
    {{"Voice A level"}},
    {{"Voice A pan"}},
    {{"Voice B delay"}},
    {{"Voice B level"}},
    {{"Voice B pan"}},
    {{"Drift depth"}},
    {{"Transient protection"}},
    {{"Voice input"}},
    {{"Low depth"}},
    {{"High depth"}},
    {{"Timing division"}},
    {{"Optical response"}},
    {{"Band phase"}},
    {{"Low trim"}},
    {{"High trim"}},
    {{"Pick protection"}},
    {{"Sweep span"}},
    {{"Filter morph"}},
    {{"Sweep direction"}},
    {{"Low-end protection"}},
    {{"Envelope shape"}},
    {{"Bass mono cutoff"}},
    {{"Bass mono slope"}},
    {{"Mid trim"}},
    {{"Side shelf frequency"}},
    {{"Side shelf gain"}},
    {{"Image monitor"}},
};

// The names of an id, empty for an id outside the table.
std::span<const std::string_view> parameter_id_names(std::uint8_t id) noexcept;

// The rows of a kind in table order, with the echo's "Delay" limited to its
// capacity and the low-pass and high-pass EQ bands without "Gain".
std::vector<ParameterDescriptor> descriptors_for_kind(const NodeKind& kind);

// Row of the given id, or nullptr when the parameter does not belong there.
const ParameterDescriptor* find_descriptor(std::span<const ParameterDescriptor> table, std::uint8_t id) noexcept;

// Table ranges are written without regard to the sample rate. The flanger's Feedback lowpass, for
// example, reaches 172800 Hz, far above the 24000 Hz that a 48000 Hz graph can represent. The
// result is a separate descriptor, so one row can be bound at several rates. Check for the error
// before reading the result.
std::expected<ParameterDescriptor, GraphError> bind_descriptor(const ParameterDescriptor& descriptor, float sample_rate);

// Outcome of binding one value. With bounds of 0 to 4, a request of 5.0 is held as value 5.0 and
// target 4.0, so the request remains readable after the clamp.
struct BoundParameter {
    double min = 0.0;
    double max = 0.0;
    // May lie outside min and max, so processing code should read target instead.
    double value = 0.0;   // as given
    double target = 0.0;  // clamped to the bound range, whole when discrete

    // Compares all four fields exactly, with no tolerance. Requests of 5.0 and 6.0 against a
    // maximum of 4.0 share the target 4.0 but still compare unequal, because value differs. A NaN
    // in any field makes an object unequal even to itself.
    friend constexpr bool operator==(const BoundParameter&, const BoundParameter&) = default;
};

// Takes the row together with the rate, so the caller passes the table row directly and gets the
// bounds and the clamped target in one result. A failure arrives as a GraphError in place of the
// BoundParameter, so test the result before using target.
std::expected<BoundParameter, GraphError> bind_parameter(const ParameterDescriptor& descriptor, double value,
                                                         float sample_rate);

}  // namespace fx_core
