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
// What a save does once it succeeded, besides what every save does.
enum class AfterSave : std::uint8_t { Nothing, CloseIfClean };

// Saves the current rack as the user voice of that name, as file work off
// the frame; its notice and its effect on the session come when it is done.
void save_voice_as(AppState& app, AppServices& services, std::string_view name,
                   AfterSave after = AfterSave::Nothing);

// The answer of the open file dialog: a path, or none when cancelled. The
// import or export it asks for runs as file work.
void finish_file_dialog(AppState& app, AppServices& services, const std::optional<std::filesystem::path>& chosen);

// Applies the file work that has finished, in the order it was asked for;
// never waits. The frame loop calls it every pass, and so does the
// dispatcher after it queued work (work run inline is then done at once).
void finish_file_work(AppState& app, AppServices& services);


}  // namespace brontavale
