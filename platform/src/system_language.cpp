/*
 * Lists the user's languages from the environment, most wanted first: the LANGUAGE entries, then
 * one locale variable.
 */
#include "platform/system_language.hpp"

#include <cstdlib>
#include <string_view>

namespace platform {

std::vector<std::string> preferred_ui_languages(const char* language, const char* lc_all, const char* lc_messages,
                                                const char* lang) {
    std::vector<std::string> out;
    if (language != nullptr) {
        std::string_view rest = language;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            // "de::en" gives de and en; the empty entry between the colons is dropped.
            if (!entry.empty()) out.emplace_back(entry);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* v : {lc_all, lc_messages, lang}) {
        if (v != nullptr && *v != '\0') {
            out.emplace_back(v);
            // Only the first non-empty one counts, as POSIX ranks them: LC_ALL over LC_MESSAGES
            // over LANG. With only LANG set, LANG is added.
            break;
        }
    }
    return out;
}

std::vector<std::string> preferred_ui_languages() {
    return preferred_ui_languages(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                  std::getenv("LANG"));
}

}  // namespace platform
