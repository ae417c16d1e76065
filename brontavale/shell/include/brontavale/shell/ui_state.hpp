#pragma once
// The toolkit's persisted state (the language chosen in the settings among
// it) in "ui-state.json" in the data folder: read once at start, written
// every 30 seconds and at exit, atomically. Temporary widget state is never
// written.
#include <expected>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bv_engine/storage_error.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/language.hpp"
#include "toolkit/context.hpp"
#include "toolkit/id_type_map.hpp"

namespace brontavale {

inline constexpr std::string_view UI_STATE_FILE = "ui-state.json";
// Where a file that is not our document is kept; one name, replaced each time.
inline constexpr std::string_view REJECTED_UI_STATE_FILE = "ui-state.rejected.json";

using UiStateEntry = toolkit::IdTypeMap::SavedEntry;

// {"schemaVersion": 1, "entries": [{"id": hex, "type": hex, "value": text}]},
// two-space indented; entries whose text is not UTF-8 are left out.
std::string encode_ui_state(std::span<const UiStateEntry> entries);
// The entries of such a document, an entry that is malformed skipped; none
// for a text that is not such a document.
std::optional<std::vector<UiStateEntry>> parse_ui_state(std::string_view text);
// The same with no difference between no document and one without entries.
std::vector<UiStateEntry> decode_ui_state(std::string_view text);

enum class UiStateStart : std::uint8_t {
    Fresh,        // no file
    Loaded,       // its entries are in the store
    KeptAside,    // not our document: moved to REJECTED_UI_STATE_FILE; the defaults
    LeftInPlace,  // not our document and it could not be moved: the defaults, and this run must not write over it
};

// Adds the file's entries to the store as saved text forms (they decode on
// their first read). A file there that cannot be read as our document (a
// stray comma of a hand edit, a wrong type, a link, a folder) adds nothing
// and is moved aside, so that the next save cannot lose it.
UiStateStart load_ui_state(const toolkit::Context& ctx, const std::filesystem::path& data_dir);

// The start-up notice for a file that could not be used, in `language`
// (English for a language without one); none when the start has nothing to tell.
std::optional<std::string> ui_state_notice(UiStateStart start, quorv_kit::Language language);
// The notices' texts, for the translation checks.
quorv_kit::Catalog ui_state_notice_catalog(quorv_kit::Language language);

// Writes the store's persisted entries when they differ from `last_written`
// (what this run last wrote; empty at start, so the first save writes),
// which is then updated.
std::expected<void, bv_engine::StorageError> save_ui_state(const toolkit::Context& ctx,
                                                           const std::filesystem::path& data_dir,
                                                           std::string& last_written);

}  // namespace brontavale
