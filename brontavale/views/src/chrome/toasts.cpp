/*
 * Shows toasts while the audio is idle for a stated reason: an alert that offers a restart, and a
 * second one that leads to the settings. The list is rebuilt from the view each frame, and clicks
 * on a toast's button come back as events that are turned into actions. The drawing code and
 * audio_toast_list share one fill function, so the list can be had without drawing it.
 */
#include <string>

#include "brontavale/views/chrome.hpp"
#include "quorv_kit/toast_stack.hpp"
#include "toolkit/id.hpp"

namespace brontavale {
namespace {

constexpr std::string_view ALERT_ID = "bv-audio-alert-toast";
constexpr std::string_view SETTINGS_ID = "bv-audio-settings-toast";
constexpr float TOAST_WIDTH = 328.0f;
constexpr float TOAST_OFFSET = 40.0f;

// Derived from the text alone, so a toast has the same id in every frame, and an event can be
// matched to its toast by computing the id again.
std::uint64_t toast_id(std::string_view salt) { return toolkit::Id::from_text(salt).value; }

// Fills the list in place: a frame that shows the same toasts as the one
// before assigns into the strings it already holds.
void fill_audio_toasts(std::vector<quorv_kit::Toast>& toasts, std::optional<std::string_view> idle_reason,
                       bool settings_open, bool chinese) {
    // A missing or empty reason means no toasts. With the settings already open, the toast that
    // would open them is dropped and only the alert remains.
    const std::size_t count = !idle_reason || idle_reason->empty() ? 0 : settings_open ? 1 : 2;
    toasts.resize(count);
    if (count == 0) return;
    quorv_kit::Toast& alert = toasts[0];
    alert.title = chinese ? "音频设备不可用" : "Audio is not available";
    alert.message.assign(*idle_reason);  // as the audio layer wrote it
    alert.action_label = chinese ? "重启音频" : "Restart audio";
    alert.id = toast_id(ALERT_ID);
    alert.tone = quorv_kit::Tone::Danger;
    alert.dismissible = true;
    // Must come before toasts[1] is touched, since the list holds a single entry here.
    if (count == 1) return;
    quorv_kit::Toast& settings = toasts[1];
    settings.title = chinese ? "音频设备" : "Audio device";
    settings.action_label = chinese ? "打开设置" : "Open settings";
    settings.id = toast_id(SETTINGS_ID);
    settings.tone = quorv_kit::Tone::Warning;
    settings.dismissible = true;
}

}  // namespace

std::vector<quorv_kit::Toast> audio_toast_list(std::optional<std::string_view> idle_reason, bool settings_open,
                                               bool chinese) {
    std::vector<quorv_kit::Toast> toasts;
    fill_audio_toasts(toasts, idle_reason, settings_open, chinese);
    return toasts;
}

void audio_toasts(const Context& ctx, const ShellView& view, const ViewState& state, ActionList& actions) {
    // The list outlives the call, so the strings' storage is reused. The fill function resizes it
    // every time, which drops toasts that no longer apply.
    thread_local std::vector<quorv_kit::Toast> toasts;  // this thread's frames' list, kept
    fill_audio_toasts(toasts, view.audio_message, state.settings_open, ui_is_chinese(ctx));
    if (toasts.empty()) return;
    quorv_kit::ToastStack stack;
    stack.dismiss_label = "Dismiss";
    stack.custom_offset = true;
    stack.offset = TOAST_OFFSET;
    stack.id = toolkit::Id::from_text("brontavale-toast-stack");
    stack.width = TOAST_WIDTH;
    stack.anchor = quorv_kit::ToastAnchor::BottomRight;
    // The index in an event refers to the list passed in here, so the list must stay unchanged
    // until the loop ends. The check below skips an index past its end.
    for (const quorv_kit::ToastEvent& event : quorv_kit::show_toast_stack(stack, ctx, toasts)) {
        // A dismissal queues nothing: the audio stays idle until it is restarted.
        if (event.kind != quorv_kit::ToastEventKind::Action || event.index >= toasts.size()) continue;
        const std::uint64_t id = toasts[event.index].id;
        // Matched by id and not by position, so changing the order of the toasts would not swap
        // their actions.
        if (id == toast_id(ALERT_ID)) push_action(actions, UiAction::of(UiActionKind::ApplyAudioSettings));
        if (id == toast_id(SETTINGS_ID)) push_action(actions, UiAction::set_settings_open(true));
    }
}

}  // namespace brontavale
