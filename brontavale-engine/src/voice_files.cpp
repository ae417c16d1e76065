#include "bv_engine/voice_files.hpp"

#include "bv_engine/codec.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bv_engine {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

struct Character {
    UChar32 code;  // negative for a malformed sequence
    std::size_t begin;
    std::size_t end;
};

// The text as code points, each with its byte span; a malformed sequence is
// one negative entry, so it is replaced like any other rejected character.
std::vector<Character> characters(std::string_view text) {
    std::vector<Character> out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t begin = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        out.push_back({c, static_cast<std::size_t>(begin), static_cast<std::size_t>(i)});
    }
    return out;
}

// Writes all bytes, retrying after interruptions and short writes.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string parent_or_dot(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

bool is_name_char(char32_t c) noexcept {
    if (c == U' ' || c == U'-' || c == U'.' || c == U'_') return true;
    if (c > 0x10FFFF) return false;
    const auto code = static_cast<UChar32>(c);
    return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(code) & U_GC_N_MASK) != 0;
}

std::string replace_invalid_name_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const Character& ch : characters(text)) {
        if (ch.code >= 0 && is_name_char(static_cast<char32_t>(ch.code))) {
            out.append(text.substr(ch.begin, ch.end - ch.begin));
        } else {
            out += '-';
        }
    }
    return out;
}

std::string clean_voice_name(std::string_view name) {
    const std::string replaced = replace_invalid_name_chars(name);
    const std::vector<Character> chars = characters(replaced);
    std::size_t first = 0;
    while (first < chars.size() && is_white_space(chars[first].code)) ++first;
    std::size_t last = first + MAX_VOICE_NAME_CHARS < chars.size() ? first + MAX_VOICE_NAME_CHARS : chars.size();
    while (last > first && is_white_space(chars[last - 1].code)) --last;
    if (last == first) return "Untitled";
    return replaced.substr(chars[first].begin, chars[last - 1].end - chars[first].begin);
}

std::string_view trim_white_space(std::string_view text) {
    const std::vector<Character> chars = characters(text);
    std::size_t first = 0;
    while (first < chars.size() && is_white_space(chars[first].code)) ++first;
    std::size_t last = chars.size();
    while (last > first && is_white_space(chars[last - 1].code)) --last;
    if (last == first) return {};
    return text.substr(chars[first].begin, chars[last - 1].end - chars[first].begin);
}

std::string name_cleanup_note(std::string_view name) {
    if (clean_voice_name(name) == name) return {};
    const std::vector<Character> chars = characters(name);
    std::string replaced;
    std::vector<UChar32> seen;
    for (const Character& ch : chars) {
        if (ch.code >= 0 && is_name_char(static_cast<char32_t>(ch.code))) continue;
        // A malformed sequence cannot be shown as it is; it stands as U+FFFD.
        const UChar32 shown = ch.code >= 0 ? ch.code : 0xFFFD;
        if (std::find(seen.begin(), seen.end(), shown) != seen.end()) continue;
        seen.push_back(shown);
        if (ch.code >= 0) {
            replaced.append(name.substr(ch.begin, ch.end - ch.begin));
        } else {
            replaced += "\xEF\xBF\xBD";
        }
    }
    if (!replaced.empty()) return "with " + replaced + " replaced by \"-\"";
    if (chars.size() > MAX_VOICE_NAME_CHARS) {
        return "shortened to " + std::to_string(MAX_VOICE_NAME_CHARS) + " characters";
    }
    return "without the spaces at either end";
}

std::expected<void, StorageError> write_voice_file(const std::filesystem::path& path, const PresetDocument& document) {
    const std::string target = path.string();
    const std::string folder = parent_or_dot(path);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(StorageError::io("create", folder, ec.message()));

    const std::string text = write_preset_document(document);

    // A unique sibling: two writers never share a temporary file, and the
    // rename stays within one file system.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::unexpected(StorageError::io("create", target, errno_text(errno)));
    const auto abandon = [&](std::string_view operation, int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(StorageError::io(operation, target, errno_text(error)));
    };
    // mkstemp creates the file readable by its owner only; a voice file is an
    // ordinary document.
    (void)::fchmod(fd, 0644);
    if (!write_all(fd, text)) return abandon("write", errno);
    if (::fsync(fd) != 0) return abandon("sync", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(StorageError::io("write", target, errno_text(error)));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(StorageError::io("rename", target, errno_text(error)));
    }
    // Make the rename itself durable; a folder that cannot be synced still
    // holds the complete new file.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<PresetDocument, StorageError> read_voice_file(const std::filesystem::path& path) {
    const std::string name = path.string();
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return std::unexpected(StorageError::io("read", name, errno_text(errno)));
    std::string bytes;
    std::array<char, 16384> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(StorageError::io("read", name, errno_text(error)));
        }
        if (n == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);

    auto document = parse_preset_document(bytes);
    if (!document) return std::unexpected(StorageError::invalid_json(name, document.error().text()));
    return std::move(*document);
}

}  // namespace bv_engine
