#include <array>
#include <bit>
#include <cstdint>

#include "quorv_studio_kit/texts.hpp"

namespace quorv_studio_kit {
namespace {

using TextPair = quorv_kit::CatalogEntry;
#include "studio_catalog_tables.inc"

using quorv_kit::CatalogTable;

constexpr CatalogTable STUDIO_TRANSLATIONS[] = {
    {STUDIO_CATALOG_ZH_CN, Language::ChineseSimplified}, {STUDIO_CATALOG_ZH_HANT, Language::ChineseTraditional},
    {STUDIO_CATALOG_JA, Language::Japanese},             {STUDIO_CATALOG_KO, Language::Korean},
    {STUDIO_CATALOG_DE, Language::German},               {STUDIO_CATALOG_FR, Language::French},
    {STUDIO_CATALOG_ES, Language::Spanish},              {STUDIO_CATALOG_PT, Language::Portuguese},
    {STUDIO_CATALOG_RU, Language::Russian},
};

}  // namespace

Catalog studio_catalog(Language language) { return Catalog{STUDIO_CATALOG_EN, STUDIO_TRANSLATIONS, language}; }

Catalog studio_catalog(const toolkit::Context& ctx) { return studio_catalog(quorv_kit::active_language(ctx)); }

std::string_view studio_text(const toolkit::Context& ctx, StaticKey key) {
    // A static key's text never changes where it lies, so its address and
    // length name it: the answer is remembered per thread under them, and a
    // frame's texts are found without reading the tables (a found key cost
    // three cache misses there: the memo, the entry, the key's bytes).
    struct Known {
        const char* key = nullptr;
        std::size_t size = 0;
        Language language = Language::None;
        std::string_view value;
    };
    thread_local std::array<Known, 256> known{};
    const Language language = quorv_kit::active_language(ctx);
    const std::string_view text = key.text();
    const std::uint64_t h = std::bit_cast<std::uintptr_t>(text.data()) * 0x9e3779b97f4a7c15ull;
    Known& slot = known[(h >> 56) & (known.size() - 1)];
    if (slot.key == text.data() && slot.size == text.size() && slot.language == language && slot.key != nullptr) {
        return slot.value;
    }
    const std::string_view value = quorv_kit::catalog_lookup(studio_catalog(language), text);
    slot = {text.data(), text.size(), language, value};
    return value;
}

std::string studio_text_owned(const Catalog& catalog, std::string_view key) {
    return std::string(quorv_kit::catalog_lookup(catalog, key));
}

}  // namespace quorv_studio_kit
