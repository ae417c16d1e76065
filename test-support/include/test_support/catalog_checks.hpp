#pragma once
// What the translation tests of every catalog check. Header-only: only
// programs that link the component kit include it.

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quorv_kit/catalog.hpp"

namespace test_support {

// The placeholder names of a text: "{" name "}" with a name the formatter fills.
inline std::multiset<std::string> placeholders(std::string_view text) {
    std::multiset<std::string> out;
    for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
        const std::size_t close = text.find('}', i);
        if (close == std::string_view::npos) break;
        const std::string name(text.substr(i + 1, close - i - 1));
        const std::vector<quorv_kit::NamedValue> probe{{name, ""}};
        if (quorv_kit::format_catalog_text(text.substr(i, close - i + 1), probe).empty()) out.insert(name);
    }
    return out;
}

// A number written with a decimal comma ("1,5"); the formatter adds those.
inline bool has_decimal_comma(std::string_view text) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == ',' && std::isdigit((unsigned char)text[i - 1]) && std::isdigit((unsigned char)text[i + 1]))
            return true;
    }
    return false;
}

}  // namespace test_support
