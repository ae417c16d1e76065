#pragma once
// Value texts of the catalog's controls: unit suffixes, decimals by unit and
// locale-free number formatting. The same text is produced for every
// interface language.
#include "bv_engine/catalog.hpp"

#include <string>
#include <string_view>

namespace bv_engine {

// The suffix appended after the number, carrying its own leading space where
// it has one (" dB", but "%", ":1" and "°" follow the number directly).
std::string_view unit_suffix(ControlUnit unit) noexcept;

// Decimals shown for a value of a range unit other than percent; Hz and ms
// depend on the value.
int unit_decimals(ControlUnit unit, float value) noexcept;

// Fixed notation with "." as separator, a leading "-" for negatives and no
// grouping.
std::string format_fixed(float value, int decimals);

// A fraction shown ×100: whole when within 0.001 of a whole number, else one
// decimal ("70%", "44.5%").
std::string format_percent(float fraction);

}  // namespace bv_engine
