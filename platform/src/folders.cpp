/*
 * Finds the user's documents folder from the environment and the user-dirs.dirs file. The config
 * folder is XDG_CONFIG_HOME or else ".config" under the home folder; the file's entry is used when
 * it names an existing folder, then "Documents" under home, and otherwise the result is empty.
 */
#include "platform/folders.hpp"

#include <cstdlib>
#include <string>

namespace platform {
namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The shell word of a user-dirs.dirs value: a double-quoted text where a
// backslash takes the next character as it is. Empty when not quoted.
std::string unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return {};
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        // Only blanks may follow the closing quote; other text after it makes the whole value
        // count as empty.
        if (c == '"') return trim(value.substr(i + 1)).empty() ? out : std::string{};
        if (c == '\\' && i + 1 < value.size()) {
            out += value[++i];
            continue;
        }
        out += c;
    }
    return {};  // no closing quote
}

}  // namespace

std::filesystem::path absolute_env(const char* name) {
    const char* value = std::getenv(name);
    std::filesystem::path path = value ? value : "";
    // A relative value is treated like an unset one, so the result does not depend on the current
    // folder.
    return path.is_absolute() ? path : std::filesystem::path{};
}

bool is_folder(const std::filesystem::path& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

std::filesystem::path home_dir() { return absolute_env("HOME"); }

std::filesystem::path user_dir_from_text(std::string_view text, std::string_view key, const std::filesystem::path& home) {
    std::filesystem::path found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The name must be followed directly by "=", which also passes over comments and longer
        // names that begin with the key.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
        const std::string value = unquote(line.substr(key.size() + 1));
        // The last assignment wins, as when the shell reads the file.
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            // Skipping the 6 characters of "$HOME/" leaves "Docs" from "$HOME/Docs". With the
            // slash kept, the path would be absolute and replace home in the join. An empty home
            // gives an empty result.
            found = home.empty() || value == "$HOME" ? home : home / value.substr(6);
        } else if (value.starts_with("/")) {
            found = value;
        } else {
            // A later assignment that cannot be used also cancels an earlier good one.
            found.clear();
        }
    }
    return found;
}

std::filesystem::path documents_dir() {
    const std::filesystem::path home = home_dir();
    std::filesystem::path config = absolute_env("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home / ".config";
    if (!config.empty()) {
        if (auto text = read_regular_file(config / "user-dirs.dirs", SMALL_RECORD_CAP)) {
            std::filesystem::path documents = user_dir_from_text(*text, "XDG_DOCUMENTS_DIR", home);
            if (is_folder(documents)) return documents;
        }
    }
    if (!home.empty() && is_folder(home / "Documents")) return home / "Documents";
    return {};
}

}  // namespace platform
