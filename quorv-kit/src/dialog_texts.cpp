#include "quorv_kit/dialog_texts.hpp"

namespace quorv_kit {
namespace {

// The notice line is the maker's to set at build time, not a translation.
constexpr std::string_view DIALOG_MAKER_NOTICE = QUORV_KIT_MAKER_NOTICE;
#include "dialog_text_tables.inc"

}  // namespace

DialogTexts dialog_texts_for(Language language) {
    const std::size_t index = std::uint8_t(language) < LANGUAGE_COUNT ? std::size_t(language) : 0;
    return DialogTexts{std::span<const std::string_view, DIALOG_TEXT_COUNT>(DIALOG_TEXTS_BY_LANGUAGE[index],
                                                                            DIALOG_TEXT_COUNT)};
}

DialogTexts dialog_texts(const Context& ctx) { return dialog_texts_for(active_language(ctx)); }

}  // namespace quorv_kit
