/*
 * Holds a table of module settings and renders an entry of it over a given input, so the module
 * error test can compare two builds on identical cases. The caller loops up to the case count and
 * uses the same index for the name, the bound and the render. A render starts from the module's
 * default controls, overlays the entry's settings, and sends the input through a newly made module
 * in short blocks. Both channels come back in one vector, so one error figure covers them
 * together.
 */
#include "module_renders.hpp"

#include "bv_engine/modules.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace bv_engine::error_cases {
namespace {

// One control to change from its default. An empty key marks an unused slot, which is what the
// rest of the array holds when an entry lists fewer than four.
struct Setting {
    std::string_view key;
    float value;
};

struct Case {
    std::string_view name;
    std::string_view approximations;
    // The largest allowed sample error, then the lowest allowed signal-to-noise ratio in dB. A
    // largest error of 0.0 makes the test demand identical output and ignore the ratio.
    Bound bound;
    ModuleKind kind;
    std::array<Setting, 4> settings;
};

// Each module whose path runs an approximation, at its defaults and, where a
// control reaches a harder part of the approximation's range, there too. The
// bounds repeat those stated beside the approximations' uses. Where they are
// far above the approximation's own error, the float filters behind it
// round differently once an input bit moves (the drive's anti-aliased
// quotient and the preamp's low shelf), and that is what they bound.
constexpr Case CASES[] = {
    {"drive warm", "log_cosh_approx", {5e-4, 80.0}, ModuleKind::Drive, {}},
    {"drive warm 28 dB", "log_cosh_approx", {1e-2, 76.0}, ModuleKind::Drive, {{{"drive", 28.0f}}}},
    {"preamp", "tanh_approx", {4e-4, 76.0}, ModuleKind::Preamp, {}},
    {"preamp gain 18 dB grit 1", "tanh_approx", {3e-3, 71.0}, ModuleKind::Preamp,
     {{{"gain", 18.0f}, {"grit", 1.0f}, {"bass", 12.0f}, {"treble", -12.0f}}}},
    {"eq bells", "bell_amplitude_approx", {0.0, 0.0}, ModuleKind::Eq,
     {{{"low", 12.0f}, {"low_mid", -9.0f}, {"high_mid", 6.0f}, {"high", -15.0f}}}},
    {"envelope classic", "exp_reduced, tan_approx_f64, tanh_approx_f64", {6e-8, 170.0}, ModuleKind::Envelope,
     {{{"engine", 0.0f}}}},
    {"envelope classic span 5", "exp_reduced, tan_approx_f64, tanh_approx_f64", {6e-8, 170.0}, ModuleKind::Envelope,
     {{{"engine", 0.0f}, {"span", 5.0f}, {"sens", -40.0f}, {"res", 0.92f}}}},
    {"envelope studio", "exp_reduced, tan_approx_f64", {3e-8, 185.0}, ModuleKind::Envelope, {{{"engine", 1.0f}}}},
    {"envelope studio span 5 down", "exp_reduced, tan_approx_f64", {3e-8, 185.0}, ModuleKind::Envelope,
     {{{"engine", 1.0f}, {"span", 5.0f}, {"direction", 1.0f}, {"sensitivity", -54.0f}}}},
    {"envelope studio high base", "exp_reduced, tan_approx_f64", {3e-8, 185.0}, ModuleKind::Envelope,
     {{{"engine", 1.0f}, {"base", 1800.0f}, {"span", 5.0f}, {"q", 7.5f}}}},
    {"octave classic", "cos_turns_approx", {2.4e-7, 145.0}, ModuleKind::Octave, {{{"engine", 0.0f}, {"up", 0.8f}}}},
    {"octave studio", "octave_sines_approx", {6e-8, 180.0}, ModuleKind::Octave, {{{"engine", 1.0f}, {"up", 0.8f}}}},
    {"chorus classic", "sin_approx", {6e-5, 98.0}, ModuleKind::Chorus, {{{"engine", 0.0f}, {"depth", 1.0f}}}},
    {"plate reverb", "sin_approx (library sine next to a rounding edge)", {0.0, 0.0}, ModuleKind::Reverb,
     {{{"mix", 0.6f}, {"decay", 0.8f}}}},
    {"compressor", "level_db_approx, gain_of_reduction_approx", {2.4e-7, 135.0}, ModuleKind::Comp,
     {{{"threshold", -30.0f}, {"ratio", 8.0f}}}},
    {"dynamic eq", "level_db_approx, bell_amplitude_approx", {2.4e-7, 150.0}, ModuleKind::DynamicEq,
     {{{"gain", 6.0f}, {"range", -12.0f}, {"threshold", -40.0f}}}},
    {"expander", "exp_reduced", {0.0, 0.0}, ModuleKind::Expander, {{{"threshold", -20.0f}, {"range", 60.0f}}}},
    {"acoustic room", "sincos_turns_approx", {0.0, 0.0}, ModuleKind::AcousticRoom,
     {{{"mix", 0.6f}, {"mod_depth", 2.0f}}}},
};

// Serves both as the block size given to the module and as the step of the render loop, so no
// block exceeds what the module was made for.
constexpr std::size_t BLOCK = 128;

}  // namespace

// Taken from the table itself, so a new row is tested without any other change.
std::size_t case_count() noexcept { return std::size(CASES); }

// The index is not checked here or in the functions below, so it must be less than case_count().
// The returned view points at a string literal and stays valid.
std::string_view case_name(std::size_t index) noexcept { return CASES[index].name; }

std::string_view case_approximations(std::size_t index) noexcept { return CASES[index].approximations; }

Bound case_bound(std::size_t index) noexcept { return CASES[index].bound; }

// Returns the processed left channel followed by the right, twice the input length: 96000 samples
// in give 192000 out.
std::vector<float> render_case(std::size_t index, std::span<const float> input, float rate) {
    const Case& c = CASES[index];
    const ModuleSpec& spec = module_spec(c.kind);
    std::array<float, MAX_CONTROLS> values{};
    // Defaults go in first so that the entry's settings can override them. Slots past the module's
    // own controls stay at zero.
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = spec.controls[i].default_value;
    for (const Setting& s : c.settings) {
        if (s.key.empty()) continue;
        const auto slot = spec.control_index(s.key);
        // The empty result fails the test's check that a render is not empty.
        if (!slot) return {};  // a mistyped key would quietly test the default
        values[*slot] = s.value;
    }
    const auto module = make_bass_module(c.kind, rate, BLOCK);
    // The controls are applied before the first block, so the whole render runs with the case's
    // settings.
    module->apply(values, spec);
    std::vector<float> left(input.begin(), input.end());
    std::vector<float> right(input.begin(), input.end());
    for (std::size_t start = 0; start < left.size(); start += BLOCK) {
        // The last block may be shorter: 300 samples are processed as 128, 128 and 44.
        const std::size_t n = std::min(BLOCK, left.size() - start);
        if (module->channel_mode() == ChannelMode::Mono) {
            module->process_mono(std::span(left).subspan(start, n));
        } else {
            module->process_stereo(std::span(left).subspan(start, n), std::span(right).subspan(start, n));
        }
    }
    // A mono module has only processed the left buffer, so right still holds the dry input.
    // Appending that would add signal without any error and flatter the measured ratio.
    if (module->channel_mode() == ChannelMode::Mono) right = left;
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

}  // namespace bv_engine::error_cases
