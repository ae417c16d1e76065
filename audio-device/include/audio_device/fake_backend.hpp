/*
 * Plays the part of the platform behind `Backend`, answering each call from data a test has set up
 * instead of from hardware. A device handle is simply the index of its row, so every lookup leads
 * back to the row that scripts the answer or the failure. Building a stream makes two linked
 * objects: a handle, which the caller owns, and a shared record, which the backend also keeps. The
 * code under test plays and destroys the handle, while the test finds the record through the
 * backend and drives the callbacks stored there. Rows, defaults and the hook have no lock, so set
 * them before other threads use the backend.
 */
#pragma once
// A scripted platform for tests of the device rules, the streams and the
// audio session: devices are rows in enumeration order, each able to fail on
// the reads and stream steps the real library can fail on. Built streams are
// recorded so a test can play the platform's callback thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio_device/device.hpp"

namespace audio_device::testing {

// `lo` and `hi` are sample rates; the channel count is fixed at 2.
inline ConfigRange stereo_range(std::uint32_t lo, std::uint32_t hi, SampleFormat format,
                                std::optional<FrameRange> frames = std::nullopt) {
    return {lo, hi, 2, format, frames};
}

// An aggregate whose first member must stay the name, because `add_named` initializes it by
// position and leaves the rest at the defaults: a working 48000 Hz stereo f32 output without
// inputs.
struct FakeDevice {
    std::optional<std::string> name;  // none: the name cannot be read
    std::optional<std::vector<ConfigRange>> outputs = std::vector<ConfigRange>{stereo_range(48000, 48000, SampleFormat::F32)};
    // An empty list reads successfully and means no input, whereas none makes the read itself
    // fail.
    std::optional<std::vector<ConfigRange>> inputs = std::vector<ConfigRange>{};
    // None makes the default format query fail as a busy device.
    std::optional<OutputFormat> default_output = OutputFormat{std::nullopt, 48000, 2, SampleFormat::F32};
    // Stream steps that fail with the given platform text.
    std::optional<std::string> fixed_buffer_error = std::nullopt;    // output build with a buffer size
    std::optional<std::string> default_buffer_error = std::nullopt;  // output build with the device's default
    std::optional<std::string> output_play_error = std::nullopt;
    std::optional<std::string> input_build_error = std::nullopt;
    std::optional<std::string> input_play_error = std::nullopt;
    // An audio server's period: its streams run at it and on its thread.
    std::optional<std::uint32_t> server_period = std::nullopt;
};

// One built stream as the platform sees it.
struct FakeStream {
    Device device;
    StreamConfig config;
    SampleFormat format = SampleFormat::F32;
    bool is_input = false;

    // True only between a successful `play` and the destruction of the handle.
    bool playing() const {
        std::lock_guard lock(mutex);
        return playing_;
    }
    bool closed() const {
        std::lock_guard lock(mutex);
        return closed_;
    }

    // Runs the data callback as the platform's thread would; false once the
    // stream is closed.
    template <class T>
    bool run_output(std::span<T> buffer) {
        // The lock is held for the whole callback, so destroying the handle waits until the
        // callback has returned. The mutex is not recursive: a callback must not query or destroy
        // its own stream.
        std::lock_guard lock(mutex);
        if (closed_ || !output) return false;
        // The count is in samples: 256 stereo frames arrive as 512. The pointer loses its type
        // here, so the caller's T has to match the recorded `format`. Whether the stream is
        // playing is not checked, so a test can also call back before `play`.
        output(buffer.data(), buffer.size());
        return true;
    }
    template <class T>
    bool run_input(std::span<const T> buffer) {
        std::lock_guard lock(mutex);
        if (closed_ || !input) return false;
        input(buffer.data(), buffer.size());
        return true;
    }
    void report_error(StreamErrorKind kind, std::string_view text) {
        std::lock_guard lock(mutex);
        if (!closed_ && error) error(kind, text);
    }

    // Guards the callbacks and the two flags below. The descriptive fields above are filled in
    // before the record is published and can be read without it.
    mutable std::mutex mutex;
    OutputDataCallback output;
    InputDataCallback input;
    StreamErrorCallback error;
    bool playing_ = false;
    bool closed_ = false;
};

class FakePlatformStream final : public PlatformStream {
public:
    FakePlatformStream(std::shared_ptr<FakeStream> core, std::optional<std::string> play_error,
                       std::optional<std::uint32_t> server_period = std::nullopt)
        : core_(std::move(core)), play_error_(std::move(play_error)), server_period_(server_period) {}
    // Marks the record closed and destroys the callbacks on this thread, releasing whatever they
    // own. The record itself lives on in the backend's list, so a test can still inspect a closed
    // stream.
    ~FakePlatformStream() override {
        std::lock_guard lock(core_->mutex);
        core_->closed_ = true;
        core_->playing_ = false;
        core_->output = nullptr;
        core_->input = nullptr;
        core_->error = nullptr;
    }
    std::expected<void, BackendError> play() override {
        // A refused start leaves the stream open but not playing, so it still counts among the
        // open streams until its handle is destroyed.
        if (play_error_) return std::unexpected(BackendError::platform(*play_error_));
        std::lock_guard lock(core_->mutex);
        core_->playing_ = true;
        return {};
    }
    std::optional<std::uint32_t> server_period_frames() override { return server_period_; }
    // One setting drives both answers: a stream with a server period also reports a server-owned
    // callback thread.
    bool server_schedules_callback() const override { return server_period_.has_value(); }

private:
    std::shared_ptr<FakeStream> core_;
    std::optional<std::string> play_error_;
    std::optional<std::uint32_t> server_period_;
};

class FakeBackend final : public Backend {
public:
    std::vector<FakeDevice> rows;
    std::optional<std::string> enumeration_error;
    std::optional<std::size_t> default_output;
    std::optional<std::size_t> default_input;
    // Runs at the start of every default_output_config call, on the caller's
    // thread: lets a test hold the output worker.
    std::function<void()> on_default_output_config;

    // The returned index doubles as device id and as a value for the defaults: after the first
    // `add` gives 0, setting `default_output` to 0 yields `Device{0}`.
    std::size_t add(FakeDevice device) {
        rows.push_back(std::move(device));
        return rows.size() - 1;
    }
    std::size_t add_named(std::string name) { return add(FakeDevice{std::move(name)}); }

    std::expected<std::vector<Device>, BackendError> devices() override {
        if (enumeration_error) return std::unexpected(BackendError::platform(*enumeration_error));
        std::vector<Device> out;
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(Device{static_cast<std::int64_t>(i)});
        return out;
    }
    std::optional<Device> default_output_device() override { return as_device(default_output); }
    std::optional<Device> default_input_device() override { return as_device(default_input); }
    std::expected<std::string, BackendError> device_name(Device d) override {
        if (const auto& n = row(d).name) return *n;
        return std::unexpected(BackendError::platform("name unreadable"));
    }
    std::expected<std::vector<ConfigRange>, BackendError> supported_output_configs(Device d) override {
        if (const auto& c = row(d).outputs) return *c;
        return std::unexpected(BackendError::platform("outputs unreadable"));
    }
    std::expected<std::vector<ConfigRange>, BackendError> supported_input_configs(Device d) override {
        if (const auto& c = row(d).inputs) return *c;
        return std::unexpected(BackendError::platform("inputs unreadable"));
    }
    std::expected<OutputFormat, BackendError> default_output_config(Device d) override {
        // Runs before the row is read, so a held caller gets its result, or its failure, only
        // after the hook returns.
        if (on_default_output_config) on_default_output_config();
        if (const auto& f = row(d).default_output) return *f;
        return std::unexpected(BackendError::platform("device busy"));
    }
    std::expected<std::unique_ptr<PlatformStream>, BackendError> build_output_stream(
        Device d, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
        StreamErrorCallback error) override {
        const FakeDevice& r = row(d);
        // Picks the failure by the kind of request. With only `fixed_buffer_error` set, a build
        // asking for 256 frames fails and a retry without a size succeeds. A failed build records
        // no stream.
        const auto& failure = config.buffer_frames ? r.fixed_buffer_error : r.default_buffer_error;
        if (failure) return std::unexpected(BackendError::platform(*failure));
        auto core = record(d, config, format, false);
        core->output = std::move(data);
        core->error = std::move(error);
        return std::make_unique<FakePlatformStream>(std::move(core), r.output_play_error, r.server_period);
    }
    std::expected<std::unique_ptr<PlatformStream>, BackendError> build_input_stream(
        Device d, const StreamConfig& config, SampleFormat format, InputDataCallback data,
        StreamErrorCallback error) override {
        const FakeDevice& r = row(d);
        if (r.input_build_error) return std::unexpected(BackendError::platform(*r.input_build_error));
        auto core = record(d, config, format, true);
        core->input = std::move(data);
        core->error = std::move(error);
        // No server period is passed, so input streams never report one, even on a row that has
        // it.
        return std::make_unique<FakePlatformStream>(std::move(core), r.input_play_error);
    }

    // Every stream built so far, oldest first.
    std::vector<std::shared_ptr<FakeStream>> streams() const {
        std::lock_guard lock(streams_mutex_);
        // Returns a copy, so a caller can walk the list while another thread builds streams.
        return streams_;
    }
    std::vector<std::shared_ptr<FakeStream>> open_streams(bool inputs) const {
        std::vector<std::shared_ptr<FakeStream>> out;
        for (auto& s : streams()) {
            // `closed` takes the stream's own lock, so this waits for a callback in progress on
            // that stream.
            if (s->is_input == inputs && !s->closed()) out.push_back(s);
        }
        return out;
    }

private:
    std::shared_ptr<FakeStream> record(Device d, const StreamConfig& config, SampleFormat format, bool input) {
        auto core = std::make_shared<FakeStream>();
        core->device = d;
        core->config = config;
        core->format = format;
        core->is_input = input;
        std::lock_guard lock(streams_mutex_);
        streams_.push_back(core);
        return core;
    }

    mutable std::mutex streams_mutex_;
    std::vector<std::shared_ptr<FakeStream>> streams_;

    static std::optional<Device> as_device(std::optional<std::size_t> i) {
        if (!i) return std::nullopt;
        return Device{static_cast<std::int64_t>(*i)};
    }
    // `at` throws for an id without a row; the default handle's −1 becomes a huge index and throws
    // too.
    const FakeDevice& row(Device d) const { return rows.at(static_cast<std::size_t>(d.id)); }
};

}  // namespace audio_device::testing
