#pragma once
// The updater's own texts: thirteen per interface language, chosen by the
// kit's active language. They live here rather than in a catalog so that the
// updater's dialog and its Help-menu entry never show a key.
#include <string_view>

#include "quorv_kit/language.hpp"
#include "toolkit/context.hpp"

namespace update_kit {

struct UpdateTexts {
    std::string_view title;
    std::string_view auto_check_label;
    std::string_view check_button;
    std::string_view checking_label;
    std::string_view up_to_date_label;
    std::string_view new_version_label;
    std::string_view download_button;
    std::string_view downloading_label;
    std::string_view show_installer_button;
    std::string_view install_button;
    std::string_view preparing_label;
    std::string_view ready_notice;
    std::string_view incomplete_notice;
};

// The record of a language; none (or a byte past the ten) gives English.
UpdateTexts update_texts_for(quorv_kit::Language language);
// The record of the context's active language.
UpdateTexts update_texts(const toolkit::Context& ctx);

}  // namespace update_kit
