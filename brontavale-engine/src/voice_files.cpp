#include "bv_engine/voice_files.hpp"

#include "bv_engine/codec.hpp"
#include "platform/files.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace bv_engine {
namespace {

// The form every error text of the program gives a system error in.
std::string errno_text(int error) { return platform::OsError{"", error}.text(); }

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

std::string parent_or_dot(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The system's message for a failed read; the refusals of a FIFO, a device or
// an oversized file say what they are.
std::string read_error_text(const platform::ReadError& error) {
    switch (error.kind) {
        case platform::ReadErrorKind::NotRegular:
        case platform::ReadErrorKind::TooLarge: return error.text();
        case platform::ReadErrorKind::NotFound:
        case platform::ReadErrorKind::Os: break;
    }
    return errno_text(error.os.code);
}

// What would make the written text one that read_voice_file refuses: text
// that is not UTF-8 goes out as its raw bytes, and a non-finite number as null.
std::optional<std::string> unreadable_part(const PresetDocument& document) {
    const auto bad_text = [](std::string_view what) { return std::string(what) + " is not valid UTF-8"; };
    const auto bad_number = [](std::string_view what) { return std::string(what) + " is not a finite number"; };
    if (!is_valid_utf8(document.name)) return bad_text("the name");
    if (!is_valid_utf8(document.author)) return bad_text("the author");
    if (document.chain) {
        for (const std::string& id : *document.chain) {
            if (!is_valid_utf8(id)) return bad_text("a chain entry");
        }
    }
    for (const auto& [id, module] : document.modules) {
        if (!is_valid_utf8(id)) return bad_text("a module id");
        for (const auto& [key, value] : module.controls) {
            if (!is_valid_utf8(key)) return bad_text("a control key of module `" + id + "`");
            if (!std::isfinite(value)) return bad_number("control `" + key + "` of module `" + id + "`");
        }
    }
    if (!std::isfinite(document.master.level_db)) return bad_number("the master level");
    const PeakGuardSettings& guard = document.master.guard;
    for (const float value : {guard.ceiling_db, guard.release_ms, guard.hold_ms, guard.adaptive_percent}) {
        if (!std::isfinite(value)) return bad_number("a peak guard setting");
    }
    return std::nullopt;
}

// What cleaning does to a name: the cleaned name, and whether the length
// limits cut it.
struct CleanedName {
    std::string name;
    bool cut = false;
};

CleanedName clean_voice_name_detail(std::string_view text) {
    const std::string replaced = replace_invalid_name_chars(text);
    const std::vector<Character> chars = characters(replaced);
    std::size_t first = 0;
    while (first < chars.size() && is_white_space(chars[first].code)) ++first;
    std::size_t last = first + MAX_VOICE_NAME_CHARS < chars.size() ? first + MAX_VOICE_NAME_CHARS : chars.size();
    // Whole characters only: a file name must stay valid UTF-8.
    while (last > first && chars[last - 1].end - chars[first].begin > MAX_VOICE_NAME_BYTES) --last;
    const bool cut = last < chars.size();
    while (last > first && is_white_space(chars[last - 1].code)) --last;
    if (last == first) return {"Untitled", false};
    return {replaced.substr(chars[first].begin, chars[last - 1].end - chars[first].begin), cut};
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto length = static_cast<std::int32_t>(text.size());
    // U8_NEXT without collecting the characters: a listing checks every file name.
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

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

std::string clean_voice_name(std::string_view name) { return clean_voice_name_detail(name).name; }

std::optional<std::string> visible_voice_name(std::string_view name) {
    const auto hidden = [](UChar32 c) { return c < 0 || u_iscntrl(c) || c == 0x2028 || c == 0x2029; };
    const auto plain = [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; };
    // Printable ASCII, the common case, is looked at without decoding.
    if (std::all_of(name.begin(), name.end(), [&](char c) { return plain(c) && static_cast<unsigned char>(c) < 0x80; })) {
        return std::nullopt;
    }
    const std::vector<Character> chars = characters(name);
    if (std::none_of(chars.begin(), chars.end(), [&](const Character& ch) { return hidden(ch.code); })) return std::nullopt;
    std::string out;
    out.reserve(name.size() + 8);
    for (const Character& ch : chars) {
        if (hidden(ch.code)) out += "\xEF\xBF\xBD";
        else out.append(name.substr(ch.begin, ch.end - ch.begin));
    }
    return out;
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
    const CleanedName cleaned = clean_voice_name_detail(name);
    if (cleaned.name == name) return {};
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
    if (cleaned.cut) return "shortened to " + std::to_string(characters(cleaned.name).size()) + " characters";
    return "without the spaces at either end";
}

std::expected<void, StorageError> write_voice_file(const std::filesystem::path& path, const PresetDocument& document) {
    const std::string target = path.string();
    if (auto problem = unreadable_part(document)) return std::unexpected(StorageError::io("encode", target, *problem));
    const std::string folder = parent_or_dot(path);
    if (auto made = platform::ensure_dir(folder, 0777); !made) {
        return std::unexpected(StorageError::io("create", folder, errno_text(made.error().code)));
    }
    // A unique temporary beside the target, synced and renamed over it: a
    // crash leaves the old file or the new one, a link at the target is
    // replaced rather than written through, and a replaced file keeps its mode.
    if (auto written = platform::write_file_atomically(path, write_preset_document(document)); !written) {
        return std::unexpected(StorageError::io("save", target, errno_text(written.error().code)));
    }
    return {};
}

std::expected<PresetDocument, StorageError> read_voice_file(const std::filesystem::path& path) {
    const std::string name = path.string();
    // Non-blocking, regular files only and at most 1 MiB: a FIFO or a link to
    // a device named like a voice is refused at once instead of hanging or
    // exhausting memory.
    const auto bytes = platform::read_regular_file(path, platform::DOCUMENT_CAP);
    if (!bytes) return std::unexpected(StorageError::io("read", name, read_error_text(bytes.error())));
    auto document = parse_preset_document(*bytes);
    if (!document) return std::unexpected(StorageError::invalid_json(name, document.error().text()));
    return std::move(*document);
}

}  // namespace bv_engine
