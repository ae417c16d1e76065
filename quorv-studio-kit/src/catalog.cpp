#include <array>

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
    return quorv_kit::catalog_lookup(studio_catalog(ctx), key.text());
}

std::string studio_text_owned(const Catalog& catalog, std::string_view key) {
    return std::string(quorv_kit::catalog_lookup(catalog, key));
}

}  // namespace quorv_studio_kit
