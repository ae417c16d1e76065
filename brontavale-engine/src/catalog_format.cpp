/*
 * Turns control values into display text. value_text clamps the value first, then chooses between
 * "Off", a choice label, a percentage and a plain number. For plain numbers the unit decides both
 * the decimals and the suffix.
 */
#include "bv_engine/catalog_format.hpp"

#include "fx_core/numeric.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace bv_engine {

std::string_view unit_suffix(ControlUnit unit) noexcept {
    switch (unit) {
        case ControlUnit::Decibels: return " dB";
        case ControlUnit::DecibelsFullScale: return " dBFS";
        case ControlUnit::Hertz: return " Hz";
        case ControlUnit::Milliseconds: return " ms";
        case ControlUnit::Seconds: return " s";
        case ControlUnit::Percent: return "%";
        case ControlUnit::Ratio: return ":1";
        case ControlUnit::Semitones: return " st";
        case ControlUnit::Octaves: return " oct";
        case ControlUnit::Plain: return "";
        case ControlUnit::Degrees: return "°";
    }
    return "";
}

// Decimals are picked from the value before it is rounded for display, so 9.999 Hz still gets two
// and reads "10.00 Hz", while 10 Hz reads "10 Hz".
int unit_decimals(ControlUnit unit, float value) noexcept {
    switch (unit) {
        case ControlUnit::Decibels:
        case ControlUnit::DecibelsFullScale:
        case ControlUnit::Ratio: return 1;
        case ControlUnit::Hertz: return std::fabs(value) < 10.0f ? 2 : 0;
        case ControlUnit::Milliseconds:
            // Near-whole times read as whole milliseconds ("18 ms" for 18.02).
            return std::fabs(value) < 100.0f && std::fabs(value - std::round(value)) >= 0.05f ? 1 : 0;
        case ControlUnit::Seconds:
        case ControlUnit::Octaves:
        case ControlUnit::Plain: return 2;
        case ControlUnit::Semitones:
        case ControlUnit::Degrees: return 0;
        case ControlUnit::Percent: return 1;
    }
    return 2;
}

std::string format_fixed(float value, int decimals) {
    // Room for the largest float in fixed notation plus sign and decimals.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                      decimals < 0 ? 0 : decimals);
    // A result too long for the buffer, as a very large decimals count would give, yields an empty
    // string.
    if (result.ec != std::errc{}) return {};
    return std::string(buffer.data(), result.ptr);
}

std::string format_percent(float fraction) {
    const float q = fraction * 100.0f;
    // The tolerance absorbs float error from the scaling, so near-whole percentages drop their
    // decimal: 0.5 gives "50%" and 0.125 gives "12.5%".
    const int decimals = std::fabs(q - std::round(q)) < 0.001f ? 0 : 1;
    return format_fixed(q, decimals) + "%";
}

std::string ControlSpec::value_text(float value) const {
    const float v = clamp(value);
    // Tested before the labels, so "Off" wins over a choice's own text. A non-finite value also
    // reads "Off" here, because clamp turns it into the default.
    if (off_at_default && v == default_value) return "Off";
    if (kind == ControlKind::Choice) {
        const auto index = fx_core::saturating_cast<std::size_t>(v);
        // A choice without labels clamps to index 0, which fails this test and shows the dash.
        return index < labels.size() ? std::string(labels[index]) : std::string("—");
    }
    if (unit == ControlUnit::Percent) return format_percent(v);
    return format_fixed(v, unit_decimals(unit, v)) + std::string(unit_suffix(unit));
}

}  // namespace bv_engine
