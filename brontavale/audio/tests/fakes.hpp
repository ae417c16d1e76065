#pragma once
// Stand-ins for the application object around the audio controller, and a
// gate that holds the fake platform inside a device open.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audio_device/fake_backend.hpp"
#include "brontavale/audio/audio_status.hpp"

namespace brontavale::testing {

using Kind = NoticeKind;

struct Notice {
    Kind kind;
    std::string text;
    bool operator==(const Notice&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Notice& n) {
        return os << (n.kind == Kind::Info ? "info" : n.kind == Kind::Warning ? "warning" : "error") << " \"" << n.text
                  << "\"";
    }
};

class ManualClock final : public MonotonicClock {
public:
    Instant time = Instant{} + std::chrono::hours(1);
    Instant now() override { return time; }
};

// The application's notice slot with a clock the test moves.
struct Notices {
    ManualClock clock;
    std::optional<StatusNotice> slot;
    NoticeBoard board{slot, clock};

    // As it stands, without letting it expire.
    std::optional<Notice> shown() const {
        if (!slot) return std::nullopt;
        return Notice{slot->kind, slot->text};
    }
    // Moves the clock to the given age of the notice shown.
    void age(std::chrono::nanoseconds age) { clock.time = slot->set_at + age; }
};

class FakeSaver final : public SettingsSaver {
public:
    std::vector<bv_engine::StoredSettings> saved;
    std::vector<std::string> failures;
    std::optional<std::string> save_error;

    std::optional<std::string> request_settings_save(const bv_engine::StoredSettings& settings) override {
        if (save_error) return save_error;
        saved.push_back(settings);
        return std::nullopt;
    }
    std::optional<std::string> take_failure() override {
        if (failures.empty()) return std::nullopt;
        std::string first = failures.front();
        failures.erase(failures.begin());
        return first;
    }
};

// Holds every thread that passes it while armed, until opened.
class Gate {
public:
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        if (!armed_) return;
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // Waits (bounded) until `count` threads have been held.
    bool wait_held(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
    }
    bool is_open() const {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool open_ = false;
    int held_ = 0;
};

inline bv_engine::StoredAudio audio_at(std::uint32_t rate, std::uint32_t frames,
                                       std::optional<std::string> output = std::nullopt) {
    return bv_engine::StoredAudio{std::nullopt, std::move(output), rate, frames};
}

// One controller on a fake platform, with the application fields around it.
struct Rig {
    std::shared_ptr<audio_device::testing::FakeBackend> backend =
        std::make_shared<audio_device::testing::FakeBackend>();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    Notices notices;
    NoticeBoard& notice = notices.board;
    FakeSaver saver;
    bv_engine::StoredSettings settings;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    std::string status_text = "Starting audio";
    bool bypass_all = false;
    OpenerFailureTaker opener = nullptr;
    // A fixed moment: the output watch sees no time pass unless a test moves it.
    AudioClock::time_point now = AudioClock::time_point{} + std::chrono::hours(1);
    std::unique_ptr<AudioController> audio;

    std::optional<Notice> shown() const { return notices.shown(); }

    Rig() {
        backend->on_default_output_config = [gate = gate] { gate->pass(); };
    }

    std::size_t add_output(std::string name, bool is_default = false) {
        const std::size_t row = backend->add_named(std::move(name));
        if (is_default) backend->default_output = row;
        return row;
    }

    // An output whose stream never starts.
    std::size_t add_broken_output(std::string name, bool is_default = false) {
        audio_device::testing::FakeDevice device{std::move(name)};
        device.output_play_error = "device busy";
        const std::size_t row = backend->add(std::move(device));
        if (is_default) backend->default_output = row;
        return row;
    }

    AudioController& make(bv_engine::StoredAudio draft = audio_at(48000, 256)) {
        settings.audio = draft;
        audio = std::make_unique<AudioController>(backend, draft, DeviceLists{}, bv_engine::RepaintSignal::create(),
                                                  now);
        return *audio;
    }
    AudioController& started(bv_engine::StoredAudio draft = audio_at(48000, 256)) {
        make(draft);
        audio->start_audio(rack, notice);
        return *audio;
    }

    AudioStatusFields fields() {
        return AudioStatusFields{*audio, notice, saver, settings, rack, bypass_all, status_text, opener};
    }
    void refresh() { refresh_audio_status(fields(), now); }
    // The application's apply request: the validated settings record.
    void apply() { start_audio_apply(*audio, rack, settings, notice); }

    // Applies the draft with the worker held inside the device open; false
    // when it never got there.
    bool apply_held() {
        gate->arm();
        apply();
        return gate->wait_held(1);
    }

    // Refreshes until the pending apply has finished (bounded).
    bool settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            refresh();
            if (!audio->apply_pending()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The buffer sizes output streams were built with, oldest first.
    std::vector<std::uint32_t> built_buffers() const {
        std::vector<std::uint32_t> out;
        for (const auto& s : backend->streams()) {
            if (!s->is_input) out.push_back(s->config.buffer_frames.value_or(0));
        }
        return out;
    }
};

}  // namespace brontavale::testing
