/*
 * Finds interface texts by key in per-language tables and fills the named placeholders in them. A
 * lookup tries the active language, then English, then falls back to the key itself, so a gap in a
 * translation still shows something. Lookup and filling are separate steps: the first returns a
 * view, the second writes a string from such a template. The only state is a per-thread memory of
 * where keys were found.
 */
#include "quorv_kit/catalog.hpp"

#include <array>
#include <bit>
#include <cstdint>

#include "toolkit/id.hpp"

namespace quorv_kit {
namespace {

using TextPair = CatalogEntry;
#include "catalog_tables.inc"

// English is not listed because kit_catalog passes it separately as the fallback.
constexpr CatalogTable KIT_TRANSLATIONS[] = {
    {KIT_CATALOG_ZH_CN, Language::ChineseSimplified}, {KIT_CATALOG_ZH_HANT, Language::ChineseTraditional},
    {KIT_CATALOG_JA, Language::Japanese},             {KIT_CATALOG_KO, Language::Korean},
    {KIT_CATALOG_DE, Language::German},               {KIT_CATALOG_FR, Language::French},
    {KIT_CATALOG_ES, Language::Spanish},              {KIT_CATALOG_PT, Language::Portuguese},
    {KIT_CATALOG_RU, Language::Russian},
};

bool placeholder_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool placeholder_char(char c) { return placeholder_start(c) || (c >= '0' && c <= '9'); }

bool is_placeholder_name(std::string_view name) {
    if (name.empty() || !placeholder_start(name[0])) return false;
    for (char c : name) {
        if (!placeholder_char(c)) return false;
    }
    return true;
}

}  // namespace

// Of duplicate keys the first entry wins, as the scan stops there and remembers that index.
std::optional<std::string_view> catalog_find(std::span<const CatalogEntry> entries, std::string_view key) {
    // The views draw the same texts every frame, and a table holds thousands
    // of keys: where a key was found last is remembered per thread (no lock),
    // and checked against the table before it is trusted.
    struct Found {
        const CatalogEntry* table = nullptr;
        std::size_t index = 0;
    };
    thread_local std::array<Found, 1024> found{};
    // The table's address goes into the seed, so the same key in two tables tends to land in
    // different slots.
    const std::uint64_t h = toolkit::detail::fast_text_hash(
        key, (0xcbf29ce484222325ull ^ std::bit_cast<std::uintptr_t>(entries.data())) * 0x9e3779b97f4a7c15ull);
    // The mask works because 1024 is a power of two; with another size some slots could not be
    // reached.
    Found& slot = found[h & (found.size() - 1)];
    // The index is checked before the entry is read, since a span with the same start may be
    // shorter. This also rejects an unused slot when the table is empty and its pointer null.
    if (slot.table == entries.data() && slot.index < entries.size() && entries[slot.index].key == key) {
        return entries[slot.index].value;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].key == key) {
            slot = {entries.data(), i};
            return entries[i].value;
        }
    }
    // Misses are not remembered: a key the table lacks costs a full scan on each call.
    return std::nullopt;
}

std::string_view catalog_lookup(const Catalog& catalog, std::string_view key) {
    if (catalog.active != Language::English) {
        for (const CatalogTable& table : catalog.translations) {
            if (table.language != catalog.active) continue;
            if (const auto v = catalog_find(table.entries, key)) return *v;
            // Only the first table of the active language is asked; a key it lacks goes on to
            // English.
            break;
        }
    }
    if (const auto v = catalog_find(catalog.english, key)) return *v;
    // The view returned here is the caller's own key, so it lasts only as long as that text does.
    return key;
}

Catalog kit_catalog(Language language) { return Catalog{KIT_CATALOG_EN, KIT_TRANSLATIONS, language}; }

std::string_view kit_catalog_lookup(Language language, std::string_view key) {
    return catalog_lookup(kit_catalog(language), key);
}

std::string format_catalog_text(std::string_view t, std::span<const NamedValue> values) {
    // No room set aside for the template's length: a filled text that fits
    // the string's own buffer then takes nothing from the heap.
    std::string out;
    format_catalog_text_into(out, t, values);
    return out;
}

// Neither the template nor the values may point into out, which is cleared first. With n set to 3,
// "{n} of {{x}}" becomes "3 of {x}".
void format_catalog_text_into(std::string& out, std::string_view t, std::span<const NamedValue> values) {
    out.clear();
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t brace = t.find_first_of("{}", i);
        if (brace == std::string_view::npos) {
            out.append(t.substr(i));
            break;
        }
        out.append(t.substr(i, brace - i));
        i = brace;
        // Doubled braces are handled before placeholders, so "{{n}}" gives the literal "{n}" even
        // when n has a value.
        const bool doubled = i + 1 < t.size() && t[i + 1] == t[i];
        if (doubled) {
            out += t[i];
            i += 2;
            continue;
        }
        if (t[i] == '}') {
            out += '}';
            ++i;
            continue;
        }
        // A lone "{": a group up to the next "}" unless another "{" comes first.
        const std::size_t close = t.find('}', i + 1);
        const std::size_t reopen = t.find('{', i + 1);
        // With no further "{", reopen is npos, the largest size_t, and the comparison still holds.
        if (close != std::string_view::npos && close < reopen) {
            const std::string_view group = t.substr(i, close - i + 1);
            const std::string_view name = group.substr(1, group.size() - 2);
            const NamedValue* match = nullptr;
            if (is_placeholder_name(name)) {
                for (const NamedValue& v : values) {
                    if (v.name == name) {
                        match = &v;
                        break;
                    }
                }
            }
            // An unknown or invalid name leaves the group as written, braces included: "{0}" stays
            // "{0}".
            out.append(match ? match->value : group);
            i = close + 1;
        } else if (reopen != std::string_view::npos) {
            // In "{a {b}" this copies "{a " and resumes at the second brace, so b can still be
            // filled.
            out.append(t.substr(i, reopen - i));
            i = reopen;
        } else {
            out.append(t.substr(i));
            break;
        }
    }
}

}  // namespace quorv_kit
