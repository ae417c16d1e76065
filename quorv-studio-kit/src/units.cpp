/*
 * Turns an English value text into the catalog's language. format_unit_value splits the leading
 * number from its suffix, localizes the decimal separator and fills the catalog's template for
 * that unit. A text without a leading number, or with an unlisted suffix, is looked up whole.
 */
#include <array>

#include "quorv_kit/numeric.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace quorv_studio_kit {
namespace {

// This sign takes three bytes in UTF-8, so the prefix scan compares and skips it as a string, not
// as one char.
constexpr std::string_view MINUS_SIGN = "\u2212";

struct UnitTemplate {
    std::string_view suffix;  // as the English value text ends
    std::string_view key;     // the catalog's template
};

// The suffix is compared in full, leading space included, so " Hz" cannot catch " kHz" and the
// order of entries does not matter.
constexpr std::array<UnitTemplate, 14> UNIT_TEMPLATES{{
    {"%", "{value}%"},
    {" ms", "{value} ms"},
    {" Hz", "{value} Hz"},
    {" kHz", "{value} kHz"},
    {" dB", "{value} dB"},
    {":1", "{value}:1"},
    {"°", "{value}°"},
    {"×", "{value}×"},
    {" m", "{value} m"},
    {" s", "{value} s"},
    {" st", "{value} st"},
    {" ct", "{value} ct"},
    {" oct", "{value} oct"},
    {" BPM", "{value} BPM"},
}};

// Meter units read the same in every language.
constexpr std::array<std::string_view, 2> KEPT_SUFFIXES{" dBFS", " dBTP"};

bool numeric_char(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Length of the leading run of digits, signs, points and minus signs; a comma ends it.
std::size_t numeric_prefix_length(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
        if (numeric_char(t[i])) {
            ++i;
        } else if (t.substr(i).starts_with(MINUS_SIGN)) {
            i += MINUS_SIGN.size();
        } else {
            break;
        }
    }
    return i;
}

std::string lookup_whole(const Catalog& catalog, std::string_view t) {
    return std::string(quorv_kit::catalog_lookup(catalog, t));
}

}  // namespace

// "-12.5 dB" splits into "-12.5" and " dB". In "1,200 Hz" the comma ends the number after "1", and
// as ",200 Hz" matches no unit the entire text is looked up.
std::string format_unit_value(const Catalog& catalog, std::string_view t) {
    const std::size_t n = numeric_prefix_length(t);
    if (n == 0) return lookup_whole(catalog, t);
    std::string number = quorv_kit::localize_decimal_separator(catalog.active, t.substr(0, n));
    const std::string_view suffix = t.substr(n);
    if (suffix.empty()) return number;
    for (const UnitTemplate& unit : UNIT_TEMPLATES) {
        if (suffix != unit.suffix) continue;
        const quorv_kit::NamedValue value{"value", number};
        return quorv_kit::format_catalog_text(quorv_kit::catalog_lookup(catalog, unit.key), {&value, 1});
    }
    for (std::string_view kept : KEPT_SUFFIXES) {
        if (suffix == kept) return number.append(kept);
    }
    return lookup_whole(catalog, t);
}

// The formatted text must end in a listed suffix to reach a template; otherwise it takes the
// whole-text lookup.
std::string format_seconds_text(const Catalog& catalog, double seconds) {
    quorv_kit::NumberFormat two_decimals;
    two_decimals.decimals = 2;
    two_decimals.unit = "s";
    return format_unit_value(catalog, quorv_kit::format_number(seconds, two_decimals));
}

}  // namespace quorv_studio_kit
