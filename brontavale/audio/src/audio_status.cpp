/*
 * Turns the audio state into the status and routing texts and does the audio upkeep of a frame.
 * refresh_audio_status ties it together: it collects late failures, takes over the result of an
 * apply, checks the output and composes the status line last, so a notice raised by an earlier
 * step shows in the same call. The functions ending in _into refill the caller's string; their
 * twins return a new one.
 */
#include "brontavale/audio/audio_status.hpp"

#include <charconv>
#include <cmath>

#include "brontavale/audio/note_name.hpp"
#include "fx_core/numeric.hpp"

namespace brontavale {

namespace {

constexpr float LOWEST_SHOWN_OUTPUT_DB = -99.0f;

// The longest 32-bit value, -2147483648, takes 11 characters, so the buffer is large enough and
// the error code needs no check.
void append_int(std::string& out, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

int rounded(float x) {
    return fx_core::saturating_cast<int>(fx_core::round_half_away(fx_core::finite_or(x, 0.0f)));
}

}  // namespace

void start_audio_apply(AudioController& audio, const bv_engine::RackState& rack,
                       const bv_engine::StoredSettings& settings, NoticeBoard& notice) {
    // Only the validated copy reaches the controller; the stored settings stay as they are.
    audio.apply_audio(rack, bv_engine::validated_audio_settings(settings.audio), notice);
}

void poll_settings_worker(NoticeBoard& notice, SettingsSaver& saver) {
    // Expiry comes first, so it clears old notices before a new failure is put up.
    notice.expire();
    if (auto failure = saver.take_failure()) notice.set_warning(std::move(*failure));
}

void save_settings_now(const bv_engine::StoredSettings& settings, SettingsSaver& saver, NoticeBoard& notice) {
    if (auto failure = saver.request_settings_save(settings)) notice.set_warning(std::move(*failure));
}

std::string tuner_status_text(const bv_engine::TunerReading& reading) {
    std::string text = note_name_text(reading.note);
    const float cents = fx_core::finite_or(reading.cents, 0.0f);
    if (std::fabs(cents) <= TUNER_IN_TUNE_CENTS) return text + " in tune";
    const int whole = rounded(cents);
    // append_int writes a minus itself, so only a positive value needs a sign here. Outside the
    // in-tune range, 12.4 gives "+12 cents" and -12.4 gives "-12 cents".
    text += whole > 0 ? " +" : " ";
    append_int(text, whole);
    text += " cents";
    return text;
}

std::string audio_status_text(const StatusTextInputs& in) {
    std::string out;
    audio_status_text_into(out, in);
    return out;
}

void audio_status_text_into(std::string& out, const StatusTextInputs& in) {
    // The first match wins, so the order of these checks is the priority: a notice covers
    // everything, bypass hides the riff, and a playing riff hides the missing input.
    if (in.notice) return (void)out.assign(*in.notice);
    if (in.bypass_all) return (void)out.assign("Bypassed");
    if (!in.session_running) {
        return (void)out.assign(in.audio_message ? *in.audio_message : "Audio idle \u2014 open Settings to choose a device");
    }
    if (in.demo_riff_on) return (void)out.assign("Demo riff playing");
    if (in.no_input) return (void)out.assign("No default input. Choose a device in Settings or play the demo riff.");
    if (in.tuner.present) return (void)out.assign(tuner_status_text(in.tuner));
    out.assign("Ready");
}

float buffer_latency_ms(std::uint32_t frames, std::uint32_t sample_rate) noexcept {
    // A rate of 0 counts as 1 to keep the division defined. 256 frames at 48000 Hz give 5.33 ms.
    const float rate = static_cast<float>(sample_rate == 0 ? 1 : sample_rate);
    return static_cast<float>(frames) * 1000.0f / rate;
}

std::string routing_text(float output_db, float latency_ms, RoutingMode mode) {
    std::string text;
    routing_text_into(text, output_db, latency_ms, mode);
    return text;
}

void routing_text_into(std::string& text, float output_db, float latency_ms, RoutingMode mode) {
    text.clear();
    // The floor has to be applied before rounding: rounded() replaces an infinite value with 0, so
    // a level of minus infinity would read as 0 dB.
    append_int(text, rounded(fx_core::nan_max(output_db, LOWEST_SHOWN_OUTPUT_DB)));
    text += " dB out \u00B7 ";
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, fx_core::finite_or(latency_ms, 0.0f),
                                   std::chars_format::fixed, 1)
                         .ptr;
    text.append(digits, end);
    text += " ms buffer \u00B7 ";
    switch (mode) {
        case RoutingMode::DemoRiff: text += "demo riff"; break;
        case RoutingMode::Idle: text += "idle"; break;
        case RoutingMode::OutputOnly: text += "output only"; break;
        case RoutingMode::Live: text += "live"; break;
    }
}

void refresh_audio_status(const AudioStatusFields& app, AudioClock::time_point now) {
    AudioController& audio = app.audio;
    poll_settings_worker(app.notice, app.settings_saver);
    audio.reap_workers();

    // Once per call: the frame loop must never spin while a device opens.
    if (audio.apply_pending()) {
        if (auto store = audio.sync_audio_settings(app.rack, bv_engine::validated_audio_settings(app.settings.audio),
                                                   app.notice)) {
            // The new audio part goes into the settings first, because the save sends the settings
            // as a whole.
            app.settings.audio = std::move(*store);
            save_settings_now(app.settings, app.settings_saver, app.notice);
        }
    }

    (void)audio.take_device_lists();
    if (auto error = audio.take_device_list_error()) app.notice.set_warning(std::move(*error));
    // The hook is optional and may be null.
    if (app.take_opener_failure) {
        if (auto failure = app.take_opener_failure()) app.notice.set_warning(std::move(*failure));
    }

    audio.watch_output(now, app.notice);
    audio.update_routing_text();

    // Read only after watch_output, which may have ended the session.
    const bv_engine::AudioSession* session = audio.session();
    audio_status_text_into(app.status_text, StatusTextInputs{
        app.notice.current_text(),
        app.bypass_all,
        session != nullptr,
        audio.audio_message(),
        audio.demo_riff_on(),
        session != nullptr && session->input_absent(),
        audio.tuner_reading(),
    });
}

}  // namespace brontavale
