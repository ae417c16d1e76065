#pragma once
// The dispatcher: applies a frame's actions to the application, records at
// most one undo entry per pass and hands the rack to the audio side; and the
// voice operations the actions and the frame loop share.
#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/state/confirmation.hpp"
#include "brontavale/state/services.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace brontavale {

// Applies the actions in order; an empty list changes nothing. Actions see
// the effects of those before them. At the end: audio settings that changed
// (or a restart) start applying, the rack is made valid, and when the rack
// changed one undo entry is recorded and the rack is published. A swap, an
// undo, a redo and a load publish at once.
void apply_action(AppState& app, AppServices& services, const ActionList& actions);

// Hands the current rack to the running audio session, if any.
void publish_rack(AppState& app, AppServices& services);

// Whether the window may close now; arms the quit prompt when it may not.
bool can_close(AppState& app);

enum class LoadOutcome : std::uint8_t { Loaded, Asked, Failed };

// Loads the voice, or asks first when leaving would lose edits.
LoadOutcome request_load_voice(AppState& app, AppServices& services, const LoadRequest& request);
// Loads the voice now; false (with the error notice) when it cannot be read.
bool load_voice(AppState& app, AppServices& services, const LoadRequest& request);
// Saves under the typed name, or asks first when a bank voice has that name.
void save_voice_named(AppState& app, AppServices& services, std::string_view typed_name);
// Saves a user voice under its own name; nothing for other voices.
void save_current_voice(AppState& app, AppServices& services);
// Performs the pending confirmation's primary choice and clears it.
void confirm_pending(AppState& app, AppServices& services);
// Saves the current rack as the user voice of that name; false on failure.
bool save_voice_as(AppState& app, AppServices& services, std::string_view name);

// The answer of the open file dialog: a path, or none when cancelled.
void finish_file_dialog(AppState& app, AppServices& services, const std::optional<std::filesystem::path>& chosen);


}  // namespace brontavale
