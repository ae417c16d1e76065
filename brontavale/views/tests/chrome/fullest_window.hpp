#pragma once
// The whole window at its fullest, for the chrome's tests and the window
// benchmark: every module in the chain with its card expanded (every third
// bypassed), a voice listing, audio devices and a draft, both audio toasts
// standing, and the settings window over them or not. Header-only.
#include <optional>
#include <string>
#include <vector>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"

namespace brontavale::test {

struct FullestWindow {
    const ThemeChoice theme{true, false, appearance_core::ThemeMode::Dark, appearance_core::Accent::Teal};
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    const std::vector<VoiceListEntry> listing{{"Deep Dub", false}, {"Fretless Growl", false}, {"Mine", true}};
    const std::vector<std::string> inputs{"Scarlett 2i2 USB In", "Onboard In"};
    const std::vector<std::string> outputs{"Scarlett 2i2 USB Out", "Onboard Out"};
    bv_engine::StoredAudio draft{std::nullopt, std::string("Scarlett 2i2 USB Out"), 48000, 256};
    ShellView view;  // points into the members above
    ViewState state;

    explicit FullestWindow(bool settings_open) {
        rack.chain = {};
        for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
            rack.chain.kinds[rack.chain.len++] = bv_engine::ModuleKind(k);
            rack.modules[k].enabled = k % 3 != 0;
        }
        view.audio_message = "The output device stopped answering.";  // both toasts stand
        view.voice_name = "Fretless Growl";
        view.bank_listing = listing;
        view.status_text = "Ready";
        view.routing_text = "-60 dB out · 5.3 ms buffer · idle";
        view.voice_folder = "/home/bassist/.local/share/Varnok Software/Brontavale/presets";
        view.rack = &rack;
        view.audio_draft = &draft;
        view.input_devices = inputs;
        view.output_devices = outputs;
        view.theme_choice = theme;
        view.voice_origin = VoiceOrigin::FactoryVoice;
        view.unsaved = true;
        state.module_drawers.fill(DRAWER_EXPANDED);
        state.settings_open = settings_open;
    }
    FullestWindow(const FullestWindow&) = delete;
    FullestWindow& operator=(const FullestWindow&) = delete;

    // One pass, as the frame loop draws it; the view state stays as it was
    // set, so every frame draws the same window.
    ActionList draw(const toolkit::Context& ctx) const {
        apply_app_theme(ctx, theme);
        ViewState pass = state;
        return draw_shell(ctx, view, pass, ActionList{});
    }
};

}  // namespace brontavale::test
