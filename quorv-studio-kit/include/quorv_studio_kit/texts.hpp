#pragma once
// The studio kit's text catalog and the text of values with units.
//
// The catalog is keyed by the English text itself ("Dynamic EQ", "{value} dB")
// and translated into the nine other interface languages; a key missing from
// a translation falls back to English, and a text missing from the catalog
// comes back as itself. The lookups are linear scans done every frame for
// every text drawn; nothing is cached.

#include <cstddef>
#include <string>
#include <string_view>

#include "quorv_kit/catalog.hpp"
#include "quorv_kit/language.hpp"
#include "toolkit/context.hpp"

namespace quorv_studio_kit {

using quorv_kit::Catalog;
using quorv_kit::Language;

// The studio catalog looked up in `language` (none reads as English).
Catalog studio_catalog(Language language);
// The same in the context's active language.
Catalog studio_catalog(const toolkit::Context& ctx);

// A key that outlives the frame: a string literal, or (said out loud) a view
// of constant tables such as the module catalog's names. studio_text hands
// back the key itself on a miss, so a temporary key would dangle; texts
// built at run time go through studio_text_owned.
class StaticKey {
public:
    template <std::size_t N>
    consteval StaticKey(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: implicit by design
    static constexpr StaticKey of_static(std::string_view text) { return StaticKey(text); }
    constexpr std::string_view text() const { return text_; }

private:
    constexpr explicit StaticKey(std::string_view text) : text_(text) {}
    std::string_view text_;
};

// The key's text in the active language, else English, else the key; the
// view is into the static tables or the (static) key. Allocates nothing.
std::string_view studio_text(const toolkit::Context& ctx, StaticKey key);
// The same for any key, copied: safe for keys that do not outlive the call.
std::string studio_text_owned(const Catalog& catalog, std::string_view key);

// A value text in English form ("12.5 dB", "350 ms", "50%", "Off") in the
// catalog's language: its leading number with the language's decimal comma,
// its unit from the catalog's unit templates ("12,5 дБ", "50 %" with a
// no-break space in French), " dBFS" and " dBTP" kept as they are; a text
// without a leading number is looked up whole, and one with another unit
// comes back looked up whole with its point ("3.5 V"). Never re-rounds.
std::string format_unit_value(const Catalog& catalog, std::string_view value_text);
// Seconds with two decimals and " s" ("1.25 s"), through format_unit_value.
std::string format_seconds_text(const Catalog& catalog, double seconds);

}  // namespace quorv_studio_kit
