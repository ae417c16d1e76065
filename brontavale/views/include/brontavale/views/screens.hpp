#pragma once
// The module screens: the small dark display of a module card that pictures
// the module's settings and, while audio runs, its live state. UI thread only.

#include <cstdint>

#include "brontavale/audio/audio_controller.hpp"
#include "bv_engine/rack.hpp"
#include "toolkit/color.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

// The screen in a card's body, allocated in the ui's layout: `height` 84
// beside the controls, 74 stacked above them. `kind` is the module kind
// byte; `live`: global bypass off, audio running, no audio message.
// Queues nothing.
toolkit::Response module_screen(toolkit::Ui& ui, std::uint8_t kind, const bv_engine::ModuleSlot& slot,
                                toolkit::Color32 trace, const MeterSnapshot& meters, bool live, bool reduced_motion,
                                float height, std::uint32_t sample_rate);

}  // namespace brontavale
