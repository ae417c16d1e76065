#pragma once
// The ten interface languages, locale tags mapped onto them, the starting
// language, and the two records that hold the choice in the state store:
// the selection ("quorv.language.selection", persisted with the toolkit's
// saved UI state) and the active language ("quorv.language.active",
// temporary). Also the two number touches that depend on the language.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/context.hpp"
#include "toolkit/id_type_map.hpp"

namespace quorv_kit {

using toolkit::Context;

// One byte; the catalogs and the dialog texts are indexed by it.
enum class Language : std::uint8_t {
    English = 0,
    ChineseSimplified = 1,
    ChineseTraditional = 2,
    Japanese = 3,
    Korean = 4,
    German = 5,
    French = 6,
    Spanish = 7,
    Portuguese = 8,
    Russian = 9,
    None = 10,  // a tag that maps to no interface language; never the active language
};
inline constexpr Language LANGUAGE_NONE = Language::None;
inline constexpr std::size_t LANGUAGE_COUNT = 10;

// "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"; empty for none.
std::string_view language_code(Language language);

// The interface language a locale tag names ("de_DE.UTF-8", "zh-Hant-TW",
// "C"), or none. Never fails.
Language parse_language_tag(std::string_view tag);

// The first of the tags that maps to a language, none when no tag does.
Language first_system_language(std::span<const std::string> tags);
// Over the desktop's preferred languages (platform::preferred_ui_languages).
Language first_system_language();

// The persisted selection: its own record type, so the store's temporary
// text records never become persisted and this one never becomes temporary.
struct LanguageSelection {
    std::string code;
    friend bool operator==(const LanguageSelection&, const LanguageSelection&) = default;
};

// The saved selection when it maps to a language, else the first system tag
// that does, else English; stored as the active language and returned.
// Called once at start.
Language initial_language(const Context& ctx);
Language initial_language(const Context& ctx, std::span<const std::string> system_tags);

// The active language; none until one was chosen (callers then use English).
Language active_language(const Context& ctx);
// Stores the active language (temporary); none or a value past the ten
// leaves no record, which reads as none.
void store_active_language(const Context& ctx, Language language);
// The saved selection's code text; a saved form that cannot be decoded reads as absent.
std::optional<std::string> read_language_selection(const Context& ctx);
// Stores the language's code as the persisted selection and the language as
// the active one, under one lock. None (or a value past the ten) changes nothing.
void set_language(const Context& ctx, Language language);

// German, French, Spanish, Portuguese and Russian write a decimal comma: the
// first "." becomes "," when the whole text (less one leading U+2212) is a
// number, so "1.5" gives "1,5" while "v1.2", "1.2.3" and "1.5 dB" stay.
std::string localize_decimal_separator(Language language, std::string_view number);
// "45 %" with a no-break space in German, French, Spanish and Russian; "45%" otherwise.
std::string format_percent(Language language, std::int64_t whole);

}  // namespace quorv_kit

// The selection round-trips through the saved UI state as its code text.
template <>
struct toolkit::Persist<quorv_kit::LanguageSelection> {
    static constexpr std::string_view type_name = "quorv_kit::LanguageSelection";
    static std::string save(const quorv_kit::LanguageSelection& s) { return s.code; }
    // An empty text is no selection at all.
    static std::optional<quorv_kit::LanguageSelection> load(std::string_view text) {
        if (text.empty()) return std::nullopt;
        return quorv_kit::LanguageSelection{std::string(text)};
    }
};
