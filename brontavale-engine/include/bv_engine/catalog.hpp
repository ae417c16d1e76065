/*
 * Describes the modules and their controls as constant tables built at compile time. Small
 * constexpr helpers turn each table line into a ControlSpec; each module's controls form one
 * array, and MODULE_CATALOG ties these arrays to ids, names and defaults, one row per kind.
 * Callers reach a row by kind or by id, then a control by its key or its position in the row, and
 * apply the control's own clamping, position and text methods. Strings and spans here are views
 * into static data, so rows and controls can be passed by pointer without any ownership.
 */
#pragma once
// The module catalog: the compiled-in description of the sixteen module kinds
// and their controls. Clamping, knob positions and value texts defined here are
// shared by the views, the plug-in parameters and the preset reader, so they
// must agree bit for bit wherever they run. Everything is constant data with
// static lifetime; every function is re-entrant and allocates nothing except
// value_text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace bv_engine {

// Index of a module kind in catalog order. Per-kind arrays (rack slots,
// adapters) are indexed by it. Values 16..255 can arrive from outside (files,
// plug-in state) and are rejected where they are used.
enum class ModuleKind : std::uint8_t {
    // The numbers are spelled out because they double as array indexes. Moving a kind means moving
    // its row in MODULE_CATALOG to the same position.
    Gate = 0,
    Comp = 1,
    Drive = 2,
    Eq = 3,
    Octave = 4,
    Chorus = 5,
    Cab = 6,
    Delay = 7,
    Reverb = 8,
    Envelope = 9,
    Preamp = 10,
    Limiter = 11,
    DynamicEq = 12,
    Expander = 13,
    AcousticRoom = 14,
    // A kind added after this one also needs a higher MODULE_KIND_COUNT and a catalog row. With
    // the count raised but no row, the array would still compile and end in an empty row; a
    // surplus row would not compile.
    StereoImage = 15,
};

// Sets the length of MODULE_CATALOG and the upper bound that is_valid_kind tests against.
inline constexpr std::size_t MODULE_KIND_COUNT = 16;
// Size of a rack slot; the envelope uses all of it.
inline constexpr std::size_t MAX_CONTROLS = 25;

// Goes through the unsigned 8-bit type, so the result is 0 to 255 and never negative. It doesn't
// check the range: pair it with is_valid_kind before indexing with a kind that came from outside.
constexpr std::size_t kind_index(ModuleKind kind) noexcept { return static_cast<std::uint8_t>(kind); }
// The enum has a fixed underlying type, so a cast from any byte is well defined and can be tested
// here: 15 passes, 16 and 255 fail.
constexpr bool is_valid_kind(ModuleKind kind) noexcept { return kind_index(kind) < MODULE_KIND_COUNT; }

// Both kinds keep their value as a float. For a choice that float is the index of a label.
enum class ControlKind : std::uint8_t { Range = 0, Choice = 1 };

// Limits and defaults are stored in the unit named, without scaling: a delay time of 320 ms is
// 320.0, and a room decay of 1.5 s is 1.5. Percent is the exception.
enum class ControlUnit : std::uint8_t {
    Decibels = 0,
    // A level relative to full scale, used for the octave's note_floor and the envelope's
    // sensitivity; the other level controls use Decibels.
    DecibelsFullScale = 1,
    Hertz = 2,
    Milliseconds = 3,
    Seconds = 4,
    Percent = 5,  // the value is a fraction, shown ×100
    Ratio = 6,
    Semitones = 7,
    Octaves = 8,
    // A bare number without a unit, used for the two filter Q ranges and for choices.
    Plain = 9,
    Degrees = 10,
};

// One control of one module. It owns nothing: the labels and texts must outlive it, which the
// static arrays below guarantee. The helpers fill it by member position, so reordering members
// means reordering their initialisers too.
struct ControlSpec {
    ControlKind kind;
    // Range data; a choice keeps Plain, 0 and its last index here.
    ControlUnit unit;
    // Marks a knob that travels logarithmically. This needs a minimum above zero, and the tables
    // keep to that: Hertz controls that start at 0, such as the chorus low cut, leave it off.
    bool log;
    bool bipolar;  // cut-to-boost through a neutral zero; only the views use it
    // Both ends are legal values, and several defaults sit exactly on one of them. For a choice
    // they are 0 and the last label index, so four labels give 0 to 3.
    float minimum;
    float maximum;
    // Choice data: the labels by index. Empty for a range.
    std::span<const std::string_view> labels;
    // The name lookups use, compared byte for byte. It is unique within a module but not across
    // modules: "threshold" occurs in several, so a key identifies a control only together with its
    // module.
    std::string_view key;
    // Text for display, never used for lookups here. The same key can carry different labels:
    // key_hp reads "Key Low Cut" in the compressor and "Low Cut" in the envelope.
    std::string_view label;
    // For a choice this is a label index: the chorus voices default of 2.0 selects the third
    // label, "3".
    float default_value;
    // Meant for controls whose default leaves the stage without effect, such as a low cut resting
    // at its 20 Hz minimum.
    bool off_at_default;  // the value text reads "Off" at exactly the default

    // A legal value for this control; non-finite values become the default.
    float clamp(float value) const noexcept;
    // Knob position 0..1 of a value.
    float to_position(float value) const noexcept;
    // Value at a knob position; the default's own position gives the default
    // exactly, free of logarithm round-off.
    float from_position(float position) const noexcept;
    // Display text, the same in every interface language.
    std::string value_text(float value) const;
};

// One catalog row. It views a static array of controls, so copying a row copies no control, and
// pointers to its controls stay valid for the life of the program.
struct ModuleSpec {
    // A stable lookup text, distinct from the display name and from the enumerator: DynamicEq has
    // the id "dynamic-eq" and the name "Dynamic EQ".
    std::string_view id;
    std::string_view name;
    std::string_view description;
    // A colour as "#rrggbb" text. Several modules share one, for example the gate and the
    // expander, so it can't serve to tell modules apart.
    std::string_view accent;
    // The order matters: a control's position here is the index control_index returns. A row may
    // hold at most MAX_CONTROLS entries to fit a rack slot.
    std::span<const ControlSpec> controls;
    // Repeats the row's position in MODULE_CATALOG, so code holding just a row can get back to its
    // kind. The two must agree.
    ModuleKind kind;
    // True for four rows: comp, EQ, cab and preamp.
    bool enabled_by_default;

    // Scans the controls in order and returns the first match, or nullopt for an unknown key. The
    // index has meaning within this module alone: "release" is 1 in the gate but 3 in the
    // compressor.
    constexpr std::optional<std::size_t> control_index(std::string_view control_key) const noexcept {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].key == control_key) return i;
        }
        return std::nullopt;
    }
    // Returns a pointer into the static table, or null for an unknown key.
    constexpr const ControlSpec* control(std::string_view control_key) const noexcept {
        const auto index = control_index(control_key);
        // Tests whether an index is present, not its value, so the first control at index 0 is
        // still found.
        return index ? &controls[*index] : nullptr;
    }
};

namespace catalog_table {

// Separate bits, so they combine with |: LOG | OFF_AT_DEFAULT is 5. The enum is unscoped so that
// the combination converts to the unsigned parameter without a cast.
enum Flags : unsigned { NONE = 0, LOG = 1, BIPOLAR = 2, OFF_AT_DEFAULT = 4 };

// Builds a continuous control. The three numbers are minimum, maximum and default in that order;
// nothing here compares them, so each table line must keep the default between its limits.
constexpr ControlSpec range(std::string_view key, std::string_view label, ControlUnit unit, float minimum,
                            float maximum, float default_value, unsigned flags = NONE) {
    // Each flag is masked out on its own: 5 sets log and off_at_default and leaves bipolar false.
    // The empty braces are the labels, which a range doesn't have.
    return ControlSpec{ControlKind::Range, unit, (flags & LOG) != 0, (flags & BIPOLAR) != 0, minimum, maximum, {},
                       key, label, default_value, (flags & OFF_AT_DEFAULT) != 0};
}

// Builds a control that picks one of the labels. The limits follow from the label count, so adding
// a label to an array widens the control without another edit.
constexpr ControlSpec choice(std::string_view key, std::string_view label, std::span<const std::string_view> labels,
                             float default_index, unsigned flags = NONE) {
    // The empty case is handled first because size() − 1 on an unsigned zero would wrap to a huge
    // number. Five labels give 4.0.
    const float last = labels.empty() ? 0.0f : static_cast<float>(labels.size() - 1);
    // Of the flags, OFF_AT_DEFAULT is the one a choice honours; LOG and BIPOLAR have no effect
    // here, as both fields are fixed to false.
    return ControlSpec{ControlKind::Choice, ControlUnit::Plain, false, false, 0.0f, last, labels,
                       key, label, default_index, (flags & OFF_AT_DEFAULT) != 0};
}

// Takes the arguments in the order a catalog line reads, with the kind first and the controls
// last, and rearranges them into ModuleSpec's member order.
constexpr ModuleSpec module_row(ModuleKind kind, std::string_view id, std::string_view name,
                                std::string_view description, std::string_view accent, bool enabled_by_default,
                                std::span<const ControlSpec> controls) {
    return ModuleSpec{id, name, description, accent, controls, kind, enabled_by_default};
}

// clang-format off
inline constexpr std::string_view GATE_MODE_LABELS[] = {"Soft", "Hard"};
// In these label arrays the position is the value a control holds. Inserting or reordering labels
// changes what existing values mean; appending keeps them.
inline constexpr std::string_view COMP_LISTEN_LABELS[] = {"Off", "On"};
inline constexpr std::string_view COMP_CHANNELS_LABELS[] = {"Mono", "Stereo"};
inline constexpr std::string_view DRIVE_MODE_LABELS[] = {"Warm", "Tube", "Grit", "Fuzz"};
// The index is one less than the number of octaves down.
inline constexpr std::string_view OCTAVE_RANGE_LABELS[] = {"-1 octave", "-2 octaves"};
inline constexpr std::string_view OCTAVE_ENGINE_LABELS[] = {"Classic", "Studio"};
inline constexpr std::string_view CHORUS_ENGINE_LABELS[] = {"Classic", "Studio"};
// The labels are counts but the values are indexes: 0.0 means one voice and 3.0 means four.
inline constexpr std::string_view CHORUS_VOICES_LABELS[] = {"1", "2", "3", "4"};
// Contains non-ASCII multiplication signs, so the byte length of a label isn't its number of
// characters.
inline constexpr std::string_view CAB_VOICING_LABELS[] = {"Fifteen", "Studio DI", "Vintage 4×10", "Dark 2×12", "Bright 1×12"};
// The delay starts at index 1, "Cross-feed", not at the first label.
inline constexpr std::string_view DELAY_ROUTING_LABELS[] = {"Stereo", "Cross-feed", "Ping-Pong"};
inline constexpr std::string_view ENVELOPE_MODE_LABELS[] = {"Up", "Down"};
inline constexpr std::string_view ENVELOPE_ENGINE_LABELS[] = {"Classic", "Studio"};
inline constexpr std::string_view ENVELOPE_DIRECTION_LABELS[] = {"Up", "Down"};
inline constexpr std::string_view ENVELOPE_LISTEN_LABELS[] = {"Off", "On"};
inline constexpr std::string_view PREAMP_VOICING_LABELS[] = {"Clean DI", "Warm Tube", "Vintage SVT", "Modern"};
inline constexpr std::string_view DYNAMIC_EQ_LISTEN_LABELS[] = {"Off", "On"};
inline constexpr std::string_view EXPANDER_LISTEN_LABELS[] = {"Off", "On"};
inline constexpr std::string_view STEREO_IMAGE_BASS_SLOPE_LABELS[] = {"12 dB/oct", "24 dB/oct"};
inline constexpr std::string_view STEREO_IMAGE_MONITOR_LABELS[] = {"Stereo", "Mid", "Side"};

inline constexpr ControlSpec GATE_CONTROLS[] = {
    range("threshold", "Threshold", ControlUnit::Decibels, -80.0f, -20.0f, -62.0f),
    range("release", "Release", ControlUnit::Milliseconds, 20.0f, 600.0f, 140.0f),
    choice("mode", "Mode", GATE_MODE_LABELS, 0.0f),
};

// The two key filters rest at opposite ends, 20 Hz for the low cut and 20 kHz for the high cut,
// and read "Off" there. The range control does the same at its 48 dB maximum. The knee scale is a
// fraction up to 4, shown as 400 percent.
inline constexpr ControlSpec COMP_CONTROLS[] = {
    range("threshold", "Threshold", ControlUnit::Decibels, -40.0f, 0.0f, -20.0f),
    range("ratio", "Ratio", ControlUnit::Ratio, 1.0f, 10.0f, 3.5f),
    range("attack", "Attack", ControlUnit::Milliseconds, 1.0f, 120.0f, 18.0f),
    range("release", "Release", ControlUnit::Milliseconds, 20.0f, 1200.0f, 180.0f),
    range("blend", "Blend", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
    range("makeup", "Makeup", ControlUnit::Decibels, 0.0f, 24.0f, 4.0f),
    range("key_hp", "Key Low Cut", ControlUnit::Hertz, 20.0f, 3000.0f, 20.0f, LOG | OFF_AT_DEFAULT),
    range("key_lp", "Key High Cut", ControlUnit::Hertz, 220.0f, 20000.0f, 20000.0f, LOG | OFF_AT_DEFAULT),
    range("rms_mix", "RMS Blend", ControlUnit::Percent, 0.0f, 1.0f, 0.0f),
    range("rms_time", "RMS Avg", ControlUnit::Milliseconds, 1.0f, 80.0f, 12.0f),
    choice("listen", "Key Listen", COMP_LISTEN_LABELS, 0.0f),
    range("knee_scale", "Knee Scale", ControlUnit::Percent, 0.0f, 4.0f, 1.0f),
    range("range", "Range", ControlUnit::Decibels, 0.1f, 48.0f, 48.0f, OFF_AT_DEFAULT),
    range("hold", "Hold", ControlUnit::Milliseconds, 0.0f, 500.0f, 0.0f),
    range("program", "Auto Release", ControlUnit::Percent, 0.0f, 1.0f, 0.0f),
    choice("channels", "Channels", COMP_CHANNELS_LABELS, 0.0f),
    range("stereo_link", "Link", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
};

inline constexpr ControlSpec DRIVE_CONTROLS[] = {
    range("drive", "Drive", ControlUnit::Decibels, 0.0f, 28.0f, 8.0f),
    range("tone", "Tone", ControlUnit::Percent, 0.0f, 1.0f, 0.5f),
    range("blend", "Blend", ControlUnit::Percent, 0.0f, 1.0f, 0.7f),
    choice("mode", "Mode", DRIVE_MODE_LABELS, 0.0f),
};

// The four bands run evenly to both sides of zero and start flat. The high-pass differs: it is
// logarithmic and shows its 32 Hz default as a frequency, not as "Off".
inline constexpr ControlSpec EQ_CONTROLS[] = {
    range("low", "Low 60", ControlUnit::Decibels, -15.0f, 15.0f, 0.0f, BIPOLAR),
    range("low_mid", "Low mid 250", ControlUnit::Decibels, -15.0f, 15.0f, 0.0f, BIPOLAR),
    range("high_mid", "High mid 900", ControlUnit::Decibels, -15.0f, 15.0f, 0.0f, BIPOLAR),
    range("high", "High 4k", ControlUnit::Decibels, -15.0f, 15.0f, 0.0f, BIPOLAR),
    range("hpf", "High-pass", ControlUnit::Hertz, 24.0f, 120.0f, 32.0f, LOG),
};

// Each control is bounded on its own, and the limits of track_low (24 to 210 Hz) and track_high
// (65 to 440 Hz) overlap. The order of the pair is therefore not fixed by these limits: 210 with
// 65 is legal for each control taken singly.
inline constexpr ControlSpec OCTAVE_CONTROLS[] = {
    range("mix", "Mix", ControlUnit::Percent, 0.0f, 1.0f, 0.4f),
    choice("range", "Range", OCTAVE_RANGE_LABELS, 0.0f),
    choice("engine", "Octave Engine", OCTAVE_ENGINE_LABELS, 0.0f),
    range("dry", "Dry", ControlUnit::Percent, 0.0f, 1.5f, 1.0f),
    range("down_one", "−1 Oct", ControlUnit::Percent, 0.0f, 1.5f, 0.55f),
    range("down_two", "−2 Oct", ControlUnit::Percent, 0.0f, 1.5f, 0.2f),
    range("up", "+1 Oct", ControlUnit::Percent, 0.0f, 1.5f, 0.0f),
    range("sub_color", "Sub Shape", ControlUnit::Percent, 0.0f, 1.0f, 0.28f),
    range("up_color", "Up Shape", ControlUnit::Percent, 0.0f, 1.0f, 0.38f),
    range("sub_cut", "Sub Cut", ControlUnit::Hertz, 0.0f, 60.0f, 18.0f),
    range("voice_cut", "Voice Cut", ControlUnit::Hertz, 80.0f, 8000.0f, 2400.0f, LOG),
    range("track_low", "Track Low", ControlUnit::Hertz, 24.0f, 210.0f, 27.0f, LOG),
    range("track_high", "Track High", ControlUnit::Hertz, 65.0f, 440.0f, 350.0f, LOG),
    range("lock", "Min Lock", ControlUnit::Percent, 0.6f, 0.98f, 0.88f),
    range("note_floor", "Note Floor", ControlUnit::DecibelsFullScale, -75.0f, -12.0f, -48.0f),
    range("attack", "Attack", ControlUnit::Milliseconds, 1.0f, 120.0f, 8.0f, LOG),
    range("release", "Release", ControlUnit::Milliseconds, 10.0f, 750.0f, 100.0f, LOG),
    range("glide", "Pitch Glide", ControlUnit::Milliseconds, 0.0f, 140.0f, 14.0f),
};

// Both cut filters reach down to 0 Hz, so they can't be logarithmic. The wet gain is bipolar with
// uneven limits: from −18 to 12 dB, zero lies 18/30, or 60 percent, of the way along the range and
// not in the middle.
inline constexpr ControlSpec CHORUS_CONTROLS[] = {
    range("rate", "Rate", ControlUnit::Hertz, 0.05f, 6.0f, 0.45f),
    range("depth", "Depth", ControlUnit::Percent, 0.0f, 1.0f, 0.45f),
    range("mix", "Mix", ControlUnit::Percent, 0.0f, 1.0f, 0.3f),
    choice("engine", "Chorus Engine", CHORUS_ENGINE_LABELS, 0.0f),
    choice("voices", "Voices", CHORUS_VOICES_LABELS, 2.0f),
    range("base", "Base Delay", ControlUnit::Milliseconds, 2.0f, 48.0f, 9.0f),
    range("tap_spread", "Tap Spread", ControlUnit::Milliseconds, 0.0f, 18.0f, 7.0f),
    range("excursion", "Excursion", ControlUnit::Milliseconds, 0.0f, 12.0f, 6.0f),
    range("spread", "Spread", ControlUnit::Percent, 0.0f, 1.0f, 0.82f),
    range("phase", "Stereo Phase", ControlUnit::Degrees, 0.0f, 180.0f, 110.0f),
    range("wave", "Sine/Triangle", ControlUnit::Percent, 0.0f, 1.0f, 0.0f),
    range("drift", "Drift", ControlUnit::Percent, 0.0f, 1.0f, 0.18f),
    range("lowcut", "Low Cut", ControlUnit::Hertz, 0.0f, 2400.0f, 155.0f),
    range("highcut", "High Cut", ControlUnit::Hertz, 0.0f, 20000.0f, 9600.0f),
    range("width", "Wet Width", ControlUnit::Percent, 0.0f, 2.0f, 1.0f),
    range("wet_gain", "Wet Gain", ControlUnit::Decibels, -18.0f, 12.0f, 0.0f, BIPOLAR),
};

inline constexpr ControlSpec CAB_CONTROLS[] = {
    choice("voicing", "Voicing", CAB_VOICING_LABELS, 0.0f),
    range("level", "Level", ControlUnit::Percent, 0.0f, 1.0f, 0.85f),
};

// Feedback ends at 0.9, below unity. The time offset is signed, so either sign is legal and 0
// means none. Widths up to 2.0 are shown as 200 percent.
inline constexpr ControlSpec DELAY_CONTROLS[] = {
    range("time", "Time", ControlUnit::Milliseconds, 40.0f, 1200.0f, 320.0f),
    range("feedback", "Feedback", ControlUnit::Percent, 0.0f, 0.9f, 0.28f),
    range("mix", "Mix", ControlUnit::Percent, 0.0f, 1.0f, 0.22f),
    range("offset", "L/R Offset", ControlUnit::Milliseconds, -100.0f, 100.0f, 0.0f, BIPOLAR),
    range("width", "Wet Width", ControlUnit::Percent, 0.0f, 2.0f, 1.0f),
    range("lowcut", "Low Cut", ControlUnit::Hertz, 20.0f, 2400.0f, 20.0f, LOG | OFF_AT_DEFAULT),
    range("highcut", "High Cut", ControlUnit::Hertz, 300.0f, 20000.0f, 20000.0f, LOG | OFF_AT_DEFAULT),
    range("feedback_tone", "FB Tone", ControlUnit::Hertz, 200.0f, 16000.0f, 3200.0f, LOG),
    range("glide", "Glide", ControlUnit::Milliseconds, 5.0f, 500.0f, 90.0f),
    choice("routing", "Routing", DELAY_ROUTING_LABELS, 1.0f),
};

// The two cut filters and the wet width have the same limits, defaults and flags as the delay's.
inline constexpr ControlSpec REVERB_CONTROLS[] = {
    range("decay", "Decay", ControlUnit::Percent, 0.0f, 1.0f, 0.42f),
    range("damping", "Damping", ControlUnit::Percent, 0.0f, 1.0f, 0.45f),
    range("predelay", "Pre-delay", ControlUnit::Milliseconds, 0.0f, 200.0f, 18.0f),
    range("mix", "Mix", ControlUnit::Percent, 0.0f, 1.0f, 0.18f),
    range("diffusion", "Input Diff.", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
    range("density", "Tank Diff.", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
    range("lowcut", "Low Cut", ControlUnit::Hertz, 20.0f, 2400.0f, 20.0f, LOG | OFF_AT_DEFAULT),
    range("highcut", "High Cut", ControlUnit::Hertz, 300.0f, 20000.0f, 20000.0f, LOG | OFF_AT_DEFAULT),
    range("width", "Wet Width", ControlUnit::Percent, 0.0f, 2.0f, 1.0f),
};

// Fills all 25 places of a rack slot, so one more control here needs a higher MAX_CONTROLS.
// Several entries are close in name but separate controls with their own keys: sens and
// sensitivity, mix and blend, mode and direction. Morph is a signed fraction, so its default of
// −0.3 stands for −30 percent.
inline constexpr ControlSpec ENVELOPE_CONTROLS[] = {
    range("sens", "Sens", ControlUnit::Decibels, -40.0f, 0.0f, -18.0f),
    range("res", "Resonance", ControlUnit::Percent, 0.15f, 0.92f, 0.62f),
    range("range", "Range", ControlUnit::Hertz, 220.0f, 2800.0f, 1450.0f, LOG),
    range("decay", "Decay", ControlUnit::Milliseconds, 60.0f, 800.0f, 210.0f),
    range("mix", "Mix", ControlUnit::Percent, 0.0f, 1.0f, 0.78f),
    choice("mode", "Sweep", ENVELOPE_MODE_LABELS, 0.0f),
    choice("engine", "Filter Engine", ENVELOPE_ENGINE_LABELS, 0.0f),
    range("base", "Base Cutoff", ControlUnit::Hertz, 45.0f, 1800.0f, 115.0f, LOG),
    range("span", "Sweep Span", ControlUnit::Octaves, 0.0f, 5.0f, 3.75f),
    range("q", "Filter Q", ControlUnit::Plain, 0.5f, 7.5f, 1.9f, LOG),
    range("blend", "Blend", ControlUnit::Percent, 0.0f, 1.0f, 0.84f),
    range("morph", "Filter Morph", ControlUnit::Percent, -1.0f, 1.0f, -0.3f, BIPOLAR),
    choice("direction", "Sweep Direction", ENVELOPE_DIRECTION_LABELS, 0.0f),
    range("protect", "Low-End Protect", ControlUnit::Hertz, 0.0f, 380.0f, 145.0f),
    range("trim", "Wet Trim", ControlUnit::Decibels, -18.0f, 9.0f, -1.0f),
    range("sensitivity", "Sensitivity", ControlUnit::DecibelsFullScale, -54.0f, 0.0f, -24.0f),
    range("attack", "Attack", ControlUnit::Milliseconds, 0.5f, 100.0f, 3.2f, LOG),
    range("release", "Release", ControlUnit::Milliseconds, 18.0f, 850.0f, 160.0f, LOG),
    range("contour", "Envelope Shape", ControlUnit::Percent, 0.0f, 1.0f, 0.6f),
    range("stereo_link", "Link", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
    range("key_hp", "Low Cut", ControlUnit::Hertz, 0.0f, 1200.0f, 45.0f),
    range("key_lp", "High Cut", ControlUnit::Hertz, 0.0f, 12000.0f, 3600.0f),
    range("rms_mix", "RMS Blend", ControlUnit::Percent, 0.0f, 1.0f, 0.26f),
    range("rms_time", "RMS Avg", ControlUnit::Milliseconds, 2.0f, 100.0f, 16.0f, LOG),
    choice("listen", "Key Listen", ENVELOPE_LISTEN_LABELS, 0.0f),
};

// Bipolar doesn't imply a zero default: gain starts at 3 dB and the three tone bands at 2, 1 and
// 1.5 dB, while zero remains the neutral point the views draw from.
inline constexpr ControlSpec PREAMP_CONTROLS[] = {
    range("gain", "Gain", ControlUnit::Decibels, -12.0f, 18.0f, 3.0f, BIPOLAR),
    range("grit", "Grit", ControlUnit::Percent, 0.0f, 1.0f, 0.22f),
    range("bass", "Bass", ControlUnit::Decibels, -12.0f, 12.0f, 2.0f, BIPOLAR),
    range("mid", "Mid", ControlUnit::Decibels, -12.0f, 12.0f, 1.0f, BIPOLAR),
    range("treble", "Treble", ControlUnit::Decibels, -12.0f, 12.0f, 1.5f, BIPOLAR),
    choice("voicing", "Voicing", PREAMP_VOICING_LABELS, 1.0f),
    range("level", "Level", ControlUnit::Decibels, -12.0f, 12.0f, 0.0f, BIPOLAR),
};

inline constexpr ControlSpec LIMITER_CONTROLS[] = {
    range("threshold", "Threshold", ControlUnit::Decibels, -30.0f, 0.0f, -9.0f),
    range("release", "Release", ControlUnit::Milliseconds, 15.0f, 600.0f, 100.0f),
    range("level", "Level", ControlUnit::Decibels, -12.0f, 12.0f, 0.0f),
};

// Gain and range are both signed, but just the gain starts at zero: the range begins at −6 dB. The
// frequency and Q limits span wide ratios, 20 Hz to 20 kHz and 0.35 to 24, hence their logarithmic
// travel.
inline constexpr ControlSpec DYNAMIC_EQ_CONTROLS[] = {
    range("freq", "Frequency", ControlUnit::Hertz, 20.0f, 20000.0f, 120.0f, LOG),
    range("q", "Q", ControlUnit::Plain, 0.35f, 24.0f, 2.0f, LOG),
    range("gain", "Static Gain", ControlUnit::Decibels, -18.0f, 18.0f, 0.0f, BIPOLAR),
    range("range", "Range", ControlUnit::Decibels, -18.0f, 18.0f, -6.0f, BIPOLAR),
    range("threshold", "Threshold", ControlUnit::Decibels, -84.0f, 0.0f, -24.0f),
    range("ratio", "Ratio", ControlUnit::Ratio, 1.0f, 20.0f, 2.5f),
    range("knee", "Knee", ControlUnit::Decibels, 0.0f, 24.0f, 6.0f),
    range("attack", "Attack", ControlUnit::Milliseconds, 0.1f, 200.0f, 8.0f, LOG),
    range("release", "Release", ControlUnit::Milliseconds, 5.0f, 2000.0f, 110.0f, LOG),
    range("rms_mix", "RMS Blend", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
    range("rms_time", "RMS Avg", ControlUnit::Milliseconds, 0.5f, 100.0f, 12.0f, LOG),
    range("stereo_link", "Link", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
    choice("listen", "Key Listen", DYNAMIC_EQ_LISTEN_LABELS, 0.0f),
};

// Hysteresis is a distance below the threshold, not a level: the defaults of −40 and 4 dB put the
// closing threshold at −44 dB. Attack and hold may be 0, so they stay linear, while release starts
// at 5 ms and is logarithmic.
inline constexpr ControlSpec EXPANDER_CONTROLS[] = {
    range("threshold", "Threshold", ControlUnit::Decibels, -96.0f, 0.0f, -40.0f),
    range("ratio", "Expansion Ratio", ControlUnit::Ratio, 1.0f, 20.0f, 3.0f, LOG),
    range("knee", "Knee", ControlUnit::Decibels, 0.0f, 24.0f, 6.0f),
    range("range", "Max Attenuation", ControlUnit::Decibels, 0.0f, 96.0f, 30.0f),
    range("hysteresis", "Hysteresis", ControlUnit::Decibels, 0.0f, 24.0f, 4.0f),
    range("attack", "Attack", ControlUnit::Milliseconds, 0.0f, 120.0f, 0.8f),
    range("hold", "Hold", ControlUnit::Milliseconds, 0.0f, 1000.0f, 25.0f),
    range("release", "Release", ControlUnit::Milliseconds, 5.0f, 2000.0f, 90.0f, LOG),
    range("peak_decay", "Peak Decay", ControlUnit::Milliseconds, 0.5f, 180.0f, 12.0f, LOG),
    range("rms_mix", "RMS Blend", ControlUnit::Percent, 0.0f, 1.0f, 0.25f),
    range("rms_time", "RMS Avg", ControlUnit::Milliseconds, 0.5f, 150.0f, 10.0f, LOG),
    range("key_hp", "Key Low Cut", ControlUnit::Hertz, 20.0f, 18000.0f, 20.0f, LOG | OFF_AT_DEFAULT),
    range("key_lp", "Key High Cut", ControlUnit::Hertz, 20.0f, 20000.0f, 20000.0f, LOG | OFF_AT_DEFAULT),
    range("stereo_link", "Link", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
    choice("listen", "Key Listen", EXPANDER_LISTEN_LABELS, 0.0f),
    range("mix", "Mix", ControlUnit::Percent, 0.0f, 1.0f, 1.0f),
};

// The crossover limits don't overlap: the bass one ends at 700 Hz and the treble one starts at
// 1100 Hz, so legal values always keep the three bands in order. Widening either limit past the
// other would lose that. The decay is in seconds, whereas the pre-delay, modulation depth and
// ducking recovery are in milliseconds.
inline constexpr ControlSpec ACOUSTIC_ROOM_CONTROLS[] = {
    range("mix", "Mix", ControlUnit::Percent, 0.0f, 1.0f, 0.25f),
    range("mid_decay", "Mid Decay", ControlUnit::Seconds, 0.15f, 16.0f, 1.5f, LOG),
    range("predelay", "Pre-Delay", ControlUnit::Milliseconds, 0.0f, 250.0f, 18.0f),
    range("size", "Room Size", ControlUnit::Percent, 0.5f, 2.0f, 0.92f),
    range("early_width", "Reflection Width", ControlUnit::Percent, 0.0f, 2.0f, 0.72f),
    range("balance", "Early / Late", ControlUnit::Percent, 0.0f, 1.0f, 0.68f),
    range("diffusion", "Diffusion", ControlUnit::Percent, 0.0f, 1.0f, 0.75f),
    range("tail_width", "Tail Width", ControlUnit::Percent, 0.0f, 2.0f, 1.18f),
    range("mod_rate", "Mod Rate", ControlUnit::Hertz, 0.02f, 4.0f, 0.46f, LOG),
    range("mod_depth", "Mod Depth", ControlUnit::Milliseconds, 0.0f, 2.0f, 0.2f),
    range("bass_ratio", "Bass Decay Ratio", ControlUnit::Percent, 0.2f, 2.0f, 0.82f),
    range("bass_x", "Bass Crossover", ControlUnit::Hertz, 60.0f, 700.0f, 225.0f, LOG),
    range("treble_ratio", "Treble Decay Ratio", ControlUnit::Percent, 0.2f, 2.0f, 0.55f),
    range("treble_x", "Treble Crossover", ControlUnit::Hertz, 1100.0f, 14000.0f, 4100.0f, LOG),
    range("lowcut", "Low Cut", ControlUnit::Hertz, 0.0f, 1800.0f, 95.0f),
    range("highcut", "High Cut", ControlUnit::Hertz, 900.0f, 20000.0f, 9800.0f, LOG),
    range("duck_db", "Ducking Depth", ControlUnit::Decibels, 0.0f, 24.0f, 4.0f),
    range("duck_release", "Ducking Recovery", ControlUnit::Milliseconds, 30.0f, 1800.0f, 230.0f, LOG),
};

// Bass mono starts at 0 Hz, where it reads "Off", and this zero minimum rules out logarithmic
// travel. The two trims run from −24 to 12 dB, so their neutral zero lies two thirds of the way
// up.
inline constexpr ControlSpec STEREO_IMAGE_CONTROLS[] = {
    range("width", "Stereo Width", ControlUnit::Percent, 0.0f, 2.0f, 1.0f),
    range("bass_freq", "Bass Mono", ControlUnit::Hertz, 0.0f, 600.0f, 0.0f, OFF_AT_DEFAULT),
    choice("bass_slope", "Bass Slope", STEREO_IMAGE_BASS_SLOPE_LABELS, 0.0f),
    range("mid_trim", "Mid Trim", ControlUnit::Decibels, -24.0f, 12.0f, 0.0f, BIPOLAR),
    range("shelf_freq", "Side Shelf Frequency", ControlUnit::Hertz, 500.0f, 12000.0f, 3500.0f, LOG),
    range("shelf_gain", "Side Shelf Gain", ControlUnit::Decibels, -12.0f, 12.0f, 0.0f, BIPOLAR),
    choice("monitor", "Monitor", STEREO_IMAGE_MONITOR_LABELS, 0.0f),
    range("trim", "Output Trim", ControlUnit::Decibels, -24.0f, 12.0f, 0.0f, BIPOLAR),
};
// clang-format on

}  // namespace catalog_table

// The sixteen rows in kind order.
inline constexpr std::array<ModuleSpec, MODULE_KIND_COUNT> MODULE_CATALOG = {{
    // clang-format off
    catalog_table::module_row(ModuleKind::Gate, "gate", "Gate", "Finger noise and hum", "#38bdf8", false, catalog_table::GATE_CONTROLS),
    catalog_table::module_row(ModuleKind::Comp, "comp", "Comp", "Parallel bass compression", "#2dd4bf", true, catalog_table::COMP_CONTROLS),
    catalog_table::module_row(ModuleKind::Drive, "drive", "Drive", "Bass saturation", "#f59e0b", false, catalog_table::DRIVE_CONTROLS),
    catalog_table::module_row(ModuleKind::Eq, "eq", "EQ", "Four-band bass shaping", "#a78bfa", true, catalog_table::EQ_CONTROLS),
    catalog_table::module_row(ModuleKind::Octave, "octave", "Octave", "Monophonic octave and sub voices", "#f472b6", false, catalog_table::OCTAVE_CONTROLS),
    catalog_table::module_row(ModuleKind::Chorus, "chorus", "Chorus", "Bass ensemble", "#22d3ee", false, catalog_table::CHORUS_CONTROLS),
    catalog_table::module_row(ModuleKind::Cab, "cab", "Cab", "Cabinet voicing", "#eab308", true, catalog_table::CAB_CONTROLS),
    catalog_table::module_row(ModuleKind::Delay, "delay", "Delay", "Damped repeats", "#60a5fa", false, catalog_table::DELAY_CONTROLS),
    catalog_table::module_row(ModuleKind::Reverb, "reverb", "Reverb", "Plate ambience", "#818cf8", false, catalog_table::REVERB_CONTROLS),
    catalog_table::module_row(ModuleKind::Envelope, "envelope", "Envelope", "Touch-sensitive auto-wah filter", "#34d399", false, catalog_table::ENVELOPE_CONTROLS),
    catalog_table::module_row(ModuleKind::Preamp, "preamp", "Preamp", "Tube head warmth and DI tone stack", "#fb923c", true, catalog_table::PREAMP_CONTROLS),
    catalog_table::module_row(ModuleKind::Limiter, "limiter", "Limiter", "Catch slap and pick peaks", "#fb7185", false, catalog_table::LIMITER_CONTROLS),
    catalog_table::module_row(ModuleKind::DynamicEq, "dynamic-eq", "Dynamic EQ", "Level-sensitive resonance shaping", "#2dd4bf", false, catalog_table::DYNAMIC_EQ_CONTROLS),
    catalog_table::module_row(ModuleKind::Expander, "expander", "Stereo Expander", "Reduces low-level noise and bleed", "#38bdf8", false, catalog_table::EXPANDER_CONTROLS),
    catalog_table::module_row(ModuleKind::AcousticRoom, "acoustic-room", "Acoustic Room", "Stereo room with three-band decay and input ducking", "#38bdf8", false, catalog_table::ACOUSTIC_ROOM_CONTROLS),
    catalog_table::module_row(ModuleKind::StereoImage, "stereo-image", "Stereo Image", "Frequency-dependent stereo width and mid/side monitoring", "#38bdf8", false, catalog_table::STEREO_IMAGE_CONTROLS),
    // clang-format on
}};

// The row of a kind; kinds outside 0..15 are a caller's defect.
const ModuleSpec& module_spec(ModuleKind kind) noexcept;

// The row whose id equals the text byte for byte, or null.
constexpr const ModuleSpec* module_spec_by_id(std::string_view id) noexcept {
    // Iterates by reference because the address of the element is returned; a copy would be gone
    // once the loop ended.
    for (const ModuleSpec& spec : MODULE_CATALOG) {
        // Case and punctuation count: "dynamic-eq" finds its row, "Dynamic EQ" and "dynamic_eq"
        // don't.
        if (spec.id == id) return &spec;
    }
    // Also the result for empty text, since each row has an id. Callers must test for null before
    // using the row.
    return nullptr;
}

// The expander's static curve: attenuation in dB at the opening threshold and
// at the closing one (threshold − hysteresis), for an input level in dB.
std::pair<float, float> expander_transfer(std::span<const float, MAX_CONTROLS> values, double level_db) noexcept;

}  // namespace bv_engine
