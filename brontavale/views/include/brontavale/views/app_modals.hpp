#pragma once
// The options of the application's three modal windows: Tuner, Save voice
// and Settings. Each is rebuilt every frame the window is open; the caller
// shows it with quorv_kit::show_modal and, when it reports closed, queues the
// action that closes that window.

#include "brontavale/state/voice_session.hpp"
#include "quorv_kit/dialogs.hpp"
#include "toolkit/context.hpp"

namespace brontavale {

// English or Chinese, by the application's Chinese-interface test.
quorv_kit::ModalOptions tuner_modal_options(bool chinese);
// The title and subtitle follow where the voice being edited came from.
quorv_kit::ModalOptions save_voice_modal_options(VoiceOrigin origin, bool chinese);
// In the context's active language; the subtitle names the audio settings
// only where the settings show them.
quorv_kit::ModalOptions settings_modal_options(const toolkit::Context& ctx, bool with_audio);

}  // namespace brontavale
