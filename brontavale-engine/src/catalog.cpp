/*
 * Checks the module table at compile time and converts control values to and from a position
 * between 0 and 1. Both conversions rest on clamp, so a non-finite or out-of-range value is
 * settled before any scaling. Logarithmic controls take their bounds from one helper in both
 * directions, which keeps the two mappings inverse. The expander curve is separate and reads its
 * parameters by their place in the value array.
 */
#include "bv_engine/catalog.hpp"

#include <cmath>
#include <limits>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace bv_engine {
namespace {

// Shared floor of logarithmic ranges; the views, the plug-in and the preset
// reader all use it, so it must not drift.
constexpr double LOG_FLOOR = 0.0001;
// A range no wider than this counts as a single point, so to_position answers 0 instead of
// dividing by almost nothing.
constexpr double SPAN_EPSILON = 1.1920929e-7;

constexpr bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Table invariants the clamps and the rack slots rely on, checked once here.
consteval bool catalog_is_well_formed() {
    std::size_t total = 0;
    for (std::size_t k = 0; k < MODULE_CATALOG.size(); ++k) {
        const ModuleSpec& spec = MODULE_CATALOG[k];
        // module_spec indexes the table by kind, so entry k has to describe kind k.
        if (kind_index(spec.kind) != k) return false;
        if (spec.controls.size() > MAX_CONTROLS) return false;
        if (spec.accent.size() != 7 || spec.accent[0] != '#') return false;
        for (std::size_t i = 1; i < 7; ++i) {
            if (!is_hex_lower(spec.accent[i])) return false;
        }
        for (std::size_t i = 0; i < spec.controls.size(); ++i) {
            const ControlSpec& c = spec.controls[i];
            for (std::size_t j = 0; j < i; ++j) {
                if (spec.controls[j].key == c.key) return false;
            }
            if (!(c.minimum <= c.maximum)) return false;
            if (c.kind == ControlKind::Range) {
                if (c.log && !(c.minimum > 0.0f)) return false;
                if (c.default_value < c.minimum || c.default_value > c.maximum) return false;
            } else {
                if (c.labels.empty()) return false;
                const float d = c.default_value;
                if (d < 0.0f || d > static_cast<float>(c.labels.size() - 1)) return false;
                // The round trip through int rejects a fractional default, since a choice value is
                // a label index.
                if (static_cast<float>(static_cast<int>(d)) != d) return false;
            }
        }
        total += spec.controls.size();
    }
    // Adding or removing a control stops the build until this total is updated.
    return total == 174 && MODULE_CATALOG[kind_index(ModuleKind::Envelope)].controls.size() == MAX_CONTROLS;
}
static_assert(catalog_is_well_formed());

struct LogBounds {
    double lo;
    double ln_lo;
    double ln_hi;
};

// The upper bound is held at least 0.01% above the lower one, so the logarithms differ and
// to_position can divide by their difference.
LogBounds log_bounds(const ControlSpec& c) {
    const double lo = fx_core::nan_max(static_cast<double>(c.minimum), LOG_FLOOR);
    // fmax lets a NaN maximum fall back to the widened minimum.
    const double hi = fx_core::nan_max(static_cast<double>(c.maximum), 1.0001 * lo);
    return {lo, std::log(lo), std::log(hi)};
}

double last_choice_index(const ControlSpec& c) {
    return c.labels.empty() ? 0.0 : static_cast<double>(c.labels.size() - 1);
}

}  // namespace

// A non-finite value becomes the default before limiting. Choices round to the nearest label
// index: with three labels, 1.5 gives 2 and 7 also gives 2.
float ControlSpec::clamp(float value) const noexcept {
    const float v = std::isfinite(value) ? value : default_value;
    if (kind == ControlKind::Choice) {
        return fx_core::clamp_keeping_nan<float>(std::round(v), 0.0f, static_cast<float>(last_choice_index(*this)));
    }
    return fx_core::clamp_keeping_nan<float>(v, minimum, maximum);
}

// A logarithmic range of 20 to 20000 puts 200 at ln(10)/ln(1000), one third of the way. A choice
// with five labels puts index 3 at 0.75, and one with fewer than two labels stays at 0.
float ControlSpec::to_position(float value) const noexcept {
    const float v = clamp(value);
    double position = 0.0;
    if (kind == ControlKind::Choice) {
        if (labels.size() >= 2) position = static_cast<double>(v) / last_choice_index(*this);
    } else if (std::fabs(static_cast<double>(maximum) - static_cast<double>(minimum)) <= SPAN_EPSILON) {
        position = 0.0;
    } else if (log) {
        const LogBounds b = log_bounds(*this);
        const double w = fx_core::nan_max(static_cast<double>(v), b.lo);
        position = (std::log(w) - b.ln_lo) / (b.ln_hi - b.ln_lo);
    } else {
        position = (static_cast<double>(v) - minimum) / (static_cast<double>(maximum) - minimum);
    }
    return static_cast<float>(position);
}

float ControlSpec::from_position(float position) const noexcept {
    const float p = std::isfinite(position) ? fx_core::clamp_keeping_nan<float>(position, 0.0f, 1.0f) : 0.0f;
    // The default's own position returns the exact default, which a trip through log, float and
    // exp could miss by a rounding error.
    if (p == to_position(default_value)) return clamp(default_value);
    if (kind == ControlKind::Choice) {
        const double m = last_choice_index(*this);
        return static_cast<float>(fx_core::nan_min(fx_core::nan_max(std::round(static_cast<double>(p) * m), 0.0), m));
    }
    double value = 0.0;
    if (log) {
        const LogBounds b = log_bounds(*this);
        value = std::exp(b.ln_lo + static_cast<double>(p) * (b.ln_hi - b.ln_lo));
    } else {
        value = minimum + static_cast<double>(p) * (static_cast<double>(maximum) - minimum);
    }
    // Narrowing to float and the rounding in exp can land just outside the range, so the result is
    // limited again.
    return fx_core::clamp_keeping_nan<float>(static_cast<float>(value), minimum, maximum);
}

const ModuleSpec& module_spec(ModuleKind kind) noexcept {
    BV_AUDIO_CHECK(is_valid_kind(kind), "module kind outside the catalog");
    // The modulo keeps the index below MODULE_KIND_COUNT whatever value the kind holds.
    return MODULE_CATALOG[kind_index(kind) % MODULE_KIND_COUNT];
}

// Returns the attenuation in dB at the threshold, then at the threshold lowered by the hysteresis.
// With threshold -40, ratio 2, knee 6, limit 60, hysteresis 4 and level -50, the level lies 10 and
// 6 dB below, giving 10 and 6.
std::pair<float, float> expander_transfer(std::span<const float, MAX_CONTROLS> values, double level_db) noexcept {
    const double threshold = values[0];
    const double ratio = values[1];
    const double knee = values[2];
    const double max_attenuation = values[3];
    const double hysteresis = values[4];

    const auto attenuation_at = [&](double t) {
        const double y = t - level_db;
        double shaped = 0.0;
        if (y <= -knee / 2.0) {
            shaped = 0.0;
        } else if (y >= knee / 2.0) {
            shaped = y;
        } else {
            // The quadratic meets both straight parts: u = 0 gives 0 and u = knee gives knee / 2.
            // With a zero knee the earlier branches take every numeric y, so the division is not
            // reached.
            const double u = y + knee / 2.0;
            shaped = u * u / (2.0 * knee);
        }
        const double attenuation = (ratio - 1.0) * shaped;
        // A NaN attenuation reads as the full limit.
        return static_cast<float>(std::isnan(attenuation) ? max_attenuation : fx_core::nan_min(attenuation, max_attenuation));
    };
    return {attenuation_at(threshold), attenuation_at(threshold - hysteresis)};
}

}  // namespace bv_engine
