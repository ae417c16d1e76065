#pragma once
// What the audio side needs of the application object around it: the one
// status notice (with the application's clock) and the settings writer.
// Every call runs on the user interface thread.
#include <optional>
#include <string>
#include <string_view>

#include "brontavale/state/notice.hpp"
#include "brontavale/state/services.hpp"
#include "bv_engine/settings_records.hpp"

namespace brontavale::storage {
class SettingsWorker;
}

namespace brontavale {

// The application's status notice as the audio side sets and reads it.
class NoticeBoard {
public:
    NoticeBoard(std::optional<StatusNotice>& slot, MonotonicClock& clock) : slot_(&slot), clock_(&clock) {}

    void set_info(std::string text) { set_notice(*slot_, std::move(text), NoticeKind::Info, clock_->now()); }
    void set_warning(std::string text) { set_notice(*slot_, std::move(text), NoticeKind::Warning, clock_->now()); }
    void set_error(std::string text) { set_notice(*slot_, std::move(text), NoticeKind::Error, clock_->now()); }
    void expire() { expire_notice(*slot_, clock_->now()); }
    // The text of the notice to show now, if any: a view of the notice,
    // valid until the board changes.
    std::optional<std::string_view> current_text();

    const std::optional<StatusNotice>& notice() const noexcept { return *slot_; }

private:
    std::optional<StatusNotice>* slot_;
    MonotonicClock* clock_;
};

// The settings worker as the per-frame refresh uses it: the dispatcher's
// save requests, and the texts of writes that failed in the background.
class SettingsSaver : public SettingsSink {
public:
    // One text of a failed background write, oldest first.
    virtual std::optional<std::string> take_failure() = 0;
};

// The program's settings worker behind both.
class SettingsWorkerSaver final : public SettingsSaver {
public:
    explicit SettingsWorkerSaver(brontavale::storage::SettingsWorker& worker) : worker_(&worker) {}
    std::optional<std::string> request_settings_save(const bv_engine::StoredSettings& settings) override;
    std::optional<std::string> take_failure() override;

private:
    brontavale::storage::SettingsWorker* worker_;
};

// The folder opener's late failure, taken out of its process-wide slot.
using OpenerFailureTaker = std::optional<std::string> (*)();

}  // namespace brontavale
