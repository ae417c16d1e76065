#pragma once
// Text catalogs: per-language tables of {key, value} pairs compiled into the
// program, looked up in the active language with a fall-back to English and
// then to the key itself; and the {name} placeholder formatter. The kit has
// its own catalog; the studio kit and the application pass theirs, in the
// same form, to the same lookup.
//
// Keys are dotted lower-case identifiers ("window.close"); count-dependent
// texts have one key per plural category ("command.count.one", ".few",
// ".many", ".other") and the code that knows the count picks the key.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorv_kit/language.hpp"

namespace quorv_kit {

struct CatalogEntry {
    std::string_view key;
    std::string_view value;
};

// One translation: its entries (the English keys in the English order) and its language.
struct CatalogTable {
    std::span<const CatalogEntry> entries;
    Language language = Language::None;
};

// Built on the fly from static tables by each caller; nothing is copied.
struct Catalog {
    std::span<const CatalogEntry> english;
    std::span<const CatalogTable> translations;
    Language active = Language::None;
};

// The value of the first entry whose key is exactly `key`, scanning in order.
std::optional<std::string_view> catalog_find(std::span<const CatalogEntry> entries, std::string_view key);

// The key's text in the active language (only the first table of that
// language is asked), else in English, else the key itself, so a missing
// entry shows on screen as its key. The result views either a table (static)
// or the key the caller passed. Allocates nothing.
std::string_view catalog_lookup(const Catalog& catalog, std::string_view key);

// The kit's own catalog for a language.
Catalog kit_catalog(Language language);
std::string_view kit_catalog_lookup(Language language, std::string_view key);

struct NamedValue {
    std::string_view name;
    std::string_view value;
};

// Fills "{name}" placeholders (a name of "_", ASCII letters and digits, not
// starting with a digit) with the first pair of that name; a name without a
// pair stays as written, braces included. "{{" and "}}" are literal braces;
// any other brace is copied as it is. Values go in verbatim and are not read
// for placeholders again. Never fails.
std::string format_catalog_text(std::string_view template_text, std::span<const NamedValue> values);
// The same text written over `out`, whose storage is reused: a view that
// fills the same template every frame keeps one string for it.
void format_catalog_text_into(std::string& out, std::string_view template_text, std::span<const NamedValue> values);

}  // namespace quorv_kit
