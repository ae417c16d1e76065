#pragma once
// Voice files on disk and the rules for voice names.
#include "bv_engine/presets.hpp"
#include "bv_engine/storage_error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bv_engine {

inline constexpr std::string_view VOICE_FILE_EXTENSION = ".bvpreset.json";
inline constexpr std::size_t MAX_VOICE_NAME_CHARS = 96;
// File names take 255 bytes: the stem, ".bvpreset.json" and the writer's
// temporary suffix (".bvpreset.writing-" and six characters) must fit.
inline constexpr std::size_t MAX_VOICE_NAME_BYTES = 230;

// Letters and digits of any script (Unicode Alphabetic or Numeric), space,
// "-", "." and "_".
bool is_name_char(char32_t c) noexcept;

// Every character is_name_char rejects becomes one "-", whatever its encoded
// length; a malformed UTF-8 sequence counts as one rejected character.
std::string replace_invalid_name_chars(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The name a voice is saved under: invalid characters replaced, leading
// white space dropped, at most 96 characters and 230 bytes (cut between
// characters), trailing white space dropped; "Untitled" when nothing is left.
std::string clean_voice_name(std::string_view name);

// How clean_voice_name changed the text, for the notice after a save: empty
// when it kept it; else the replaced characters (each once, in order of first
// appearance), or that it was shortened (to how many characters), or that
// blanks were trimmed.
std::string name_cleanup_note(std::string_view name);

// A name as one line of text where it is shown (a file named by hand may
// hold anything): each control or format character (C0, DEL, C1, bidi
// overrides and the like), line or paragraph separator and malformed UTF-8
// sequence becomes one U+FFFD, which the fallback face draws; none when the
// name needs no change (most names: nothing is allocated for them).
std::optional<std::string> visible_voice_name(std::string_view name);

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept;

// Writes the document as indented JSON. The text goes to a temporary sibling
// that is flushed to disk before it is renamed over the target, so a crash
// leaves either the old file or the new one; a new file gets mode 0666 less
// the umask and a replaced one keeps its own. A document whose text the
// reader would refuse (text that is not UTF-8, a non-finite number) is not
// written: `Io` "encode". Failures of the write itself are `Io` "save".
std::expected<void, StorageError> write_voice_file(const std::filesystem::path& path, const PresetDocument& document);

// Reads and parses a whole voice file; the rack comes from
// PresetDocument::to_rack. Only a regular file of at most 1 MiB is read
// (links are followed); anything else is `Io` "read" at once.
std::expected<PresetDocument, StorageError> read_voice_file(const std::filesystem::path& path);

}  // namespace bv_engine
