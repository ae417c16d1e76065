#pragma once
// The toolkit's persisted state (the language chosen in the settings among
// it) in "ui-state.json" in the data folder: read once at start, written
// every 30 seconds and at exit, atomically. Temporary widget state is never
// written.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bv_engine/storage_error.hpp"
#include "toolkit/context.hpp"
#include "toolkit/id_type_map.hpp"

namespace brontavale {

inline constexpr std::string_view UI_STATE_FILE = "ui-state.json";

using UiStateEntry = toolkit::IdTypeMap::SavedEntry;

// {"schemaVersion": 1, "entries": [{"id": hex, "type": hex, "value": text}]},
// two-space indented; entries whose text is not UTF-8 are left out.
std::string encode_ui_state(std::span<const UiStateEntry> entries);
// The entries of such a document; a document that is not one gives none,
// and an entry that is malformed is skipped.
std::vector<UiStateEntry> decode_ui_state(std::string_view text);

// Adds the file's entries to the store as saved text forms (they decode on
// their first read). A missing or unreadable file adds nothing.
void load_ui_state(const toolkit::Context& ctx, const std::filesystem::path& data_dir);

// Writes the store's persisted entries when they differ from `last_written`
// (what this run last wrote; empty at start, so the first save writes),
// which is then updated.
std::expected<void, bv_engine::StorageError> save_ui_state(const toolkit::Context& ctx,
                                                           const std::filesystem::path& data_dir,
                                                           std::string& last_written);

}  // namespace brontavale
