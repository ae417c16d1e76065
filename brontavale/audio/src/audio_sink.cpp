/*
 * Hands the app's current rack and stored settings to the free start_audio_apply.
 */
#include "brontavale/audio/audio_sink.hpp"

#include "brontavale/audio/audio_status.hpp"
#include "brontavale/state/app_state.hpp"

namespace brontavale {

void ControllerAudioSink::start_audio_apply(AppState& app) {
    // Qualified because the member's own name hides the free function here.
    brontavale::start_audio_apply(*audio_, app.voice_session.current, app.settings, *notice_);
}

}  // namespace brontavale
