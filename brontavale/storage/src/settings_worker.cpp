#include "brontavale/storage/settings_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace brontavale::storage {

struct SettingsWorker::Shared {
    Write write;
    // The UI thread's own: what it sent last, so each send knows the fields
    // it touches.
    bv_engine::StoredSettings last_sent;

    // The lock guards the slot, the flag and the failures only; it is never
    // held across a write, so the UI thread waits at most for a pointer swap.
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_ptr<bv_engine::StoredSettings> pending;
    // Every field the records in the slot touched since the last write took
    // them: two picks that end where they started still changed the field,
    // and another program may have written it in between.
    SettingsFields pending_fields = 0;
    SettingsFields unwritten_fields = 0;  // of a failed write, carried to the next
    bool closing = false;
    std::deque<std::string> failures;
};

SettingsWorker::SettingsWorker() = default;

SettingsWorker::SettingsWorker(Write write, bv_engine::StoredSettings last_written)
    : shared_(std::make_unique<Shared>()) {
    shared_->write = std::move(write);
    shared_->last_sent = std::move(last_written);
}

SettingsWorker SettingsWorker::for_data_dir(std::filesystem::path data_dir, const SettingsAtStart& start) {
    if (!start.writable) return {};
    return SettingsWorker(
        [dir = std::move(data_dir)](const bv_engine::StoredSettings& record, SettingsFields changed) {
            return save_settings(dir, record, changed);
        },
        start.settings);
}

SettingsWorker::SettingsWorker(SettingsWorker&& other) noexcept
    : shared_(std::move(other.shared_)), thread_(std::move(other.thread_)) {}

SettingsWorker& SettingsWorker::operator=(SettingsWorker&& other) noexcept {
    if (this != &other) {
        close();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

SettingsWorker::~SettingsWorker() { close(); }

void SettingsWorker::run(Shared& shared) {
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.wake.wait(lock, [&] { return shared.pending || shared.closing; });
        // The slot is drained before a close is honoured: the newest record
        // reaches the disk before the thread ends.
        if (!shared.pending) return;
        const std::unique_ptr<bv_engine::StoredSettings> record = std::move(shared.pending);
        const SettingsFields fields = shared.pending_fields | shared.unwritten_fields;
        shared.pending_fields = 0;
        lock.unlock();
        auto written = shared.write(*record, fields);
        lock.lock();
        // After a failure the fields stay changed, so the next write still
        // carries them.
        shared.unwritten_fields = written ? 0 : fields;
        if (!written && shared.failures.size() < SETTINGS_FAILURES_HELD) shared.failures.push_back(written.error().text());
    }
}

std::optional<std::string> SettingsWorker::send(const bv_engine::StoredSettings& settings) {
    if (!shared_ || !shared_->write) return std::nullopt;
    auto copy = std::make_unique<bv_engine::StoredSettings>(settings);
    const SettingsFields touched = changed_settings_fields(shared_->last_sent, settings);
    shared_->last_sent = settings;
    {
        const std::lock_guard lock(shared_->mutex);
        // The replaced record is freed after the lock is let go.
        shared_->pending.swap(copy);
        shared_->pending_fields |= touched;
    }
    shared_->wake.notify_one();
    if (thread_.joinable()) return std::nullopt;
    auto started = platform::NamedThread::spawn("bronta-settings", [shared = shared_.get()] { run(*shared); });
    if (!started) return std::move(started.error());
    thread_ = std::move(*started);
    return std::nullopt;
}

std::optional<std::string> SettingsWorker::take_failure() {
    if (!shared_) return std::nullopt;
    const std::lock_guard lock(shared_->mutex);
    if (shared_->failures.empty()) return std::nullopt;
    std::string text = std::move(shared_->failures.front());
    shared_->failures.pop_front();
    return text;
}

void SettingsWorker::close() {
    if (!shared_) return;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    if (thread_.joinable()) {
        shared_->wake.notify_one();
        thread_.join();
    } else {
        // The thread never started: the caller is closing, so it may write
        // the last record itself.
        run(*shared_);
    }
    const std::lock_guard lock(shared_->mutex);
    shared_->closing = false;
}

}  // namespace brontavale::storage
