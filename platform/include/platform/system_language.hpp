// The user's preferred interface languages, as the desktop reports them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Locale tags in order of preference: the entries of LANGUAGE (split at ":",
// empty ones dropped), then the first non-empty of LC_ALL, LC_MESSAGES and
// LANG. The tags are returned as written ("de_DE.UTF-8", "C"); mapping them
// onto an interface language is the caller's.
std::vector<std::string> preferred_ui_languages();

// The same rule over given values (null or empty counts as unset).
std::vector<std::string> preferred_ui_languages(const char* language, const char* lc_all, const char* lc_messages,
                                                const char* lang);

}  // namespace platform
