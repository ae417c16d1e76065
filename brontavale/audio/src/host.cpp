/*
 * Connects the audio code to the notice slot and the settings worker, passing saves and their
 * failures straight through.
 */
#include "brontavale/audio/host.hpp"

#include "brontavale/storage/settings_worker.hpp"

namespace brontavale {

std::optional<std::string_view> NoticeBoard::current_text() {
    const StatusNotice* shown = current_notice(*slot_, clock_->now());
    // The view points into the slot's own text, so use it before the notice changes.
    return shown ? std::optional<std::string_view>(shown->text) : std::nullopt;
}

std::optional<std::string> SettingsWorkerSaver::request_settings_save(const bv_engine::StoredSettings& settings) {
    return worker_->send(settings);
}

std::optional<std::string> SettingsWorkerSaver::take_failure() {
    return worker_->take_failure();
}

}  // namespace brontavale
