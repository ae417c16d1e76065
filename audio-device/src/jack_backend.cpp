/*
 * Connects the device layer to a JACK server, treating the clients on it as devices. JackBackend
 * opens a client, groups the ports it finds by owning client and registers ports of its own for a
 * stream. The stream's play() links those ports to the remote ones and then publishes the stream
 * in a slot of JackClient, where the server's process callback finds it each cycle and moves
 * samples between port buffers and the stream's data callback. Backend state is guarded by a
 * mutex, while the callbacks reach streams through atomics alone. When the server goes away,
 * published streams are told and a later device query or build opens a fresh client.
 */
#include "audio_device/jack_backend.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "platform/files.hpp"

namespace audio_device {

namespace {

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}

// Counts slots per direction, so eight inputs and eight outputs can be published together. A ninth
// output is refused in play(), not when it is built.
constexpr std::size_t MAX_STREAMS = 8;

}  // namespace

// The handlers are process-wide, so this silences ALSA and JACK messages for other users of both
// libraries in the process too. open_client() calls it before each open, and call_once makes the
// repeats cheap.
void silence_audio_libraries() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&quiet_alsa);
        jack_set_error_function(&quiet_jack);
        jack_set_info_function(&quiet_jack);
    });
}

class JackStream;

// Our client on one server, shared by the backend and the streams built on
// it: a stream given up unclosed keeps its dead client alive, never closed.
class JackClient {
public:
    // Published streams, read by the process and shutdown callbacks. `users`
    // counts callbacks inside a slot; unpublishing waits for none.
    struct Slot {
        // Null marks a free slot. The pointer is not owning: the stream removes itself through
        // unpublish() before its memory goes.
        std::atomic<JackStream*> stream{nullptr};
        std::atomic<int> users{0};
    };

    explicit JackClient(jack_client_t* client) : client_(client) {}
    // A client whose server went away is left as it is: libjack crashes
    // closing it once a client of a new server exists.
    ~JackClient() {
        if (!gone()) jack_client_close(client_);
    }
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    jack_client_t* client() const noexcept { return client_; }
    bool gone() const noexcept { return gone_.load(std::memory_order_acquire); }
    // Relaxed order is enough because this is a bare count that guards no other data. It covers
    // streams that are built but not yet playing.
    std::size_t open_streams() const noexcept { return open_.load(std::memory_order_relaxed); }
    void count_open(int delta) noexcept { open_.fetch_add(delta, std::memory_order_relaxed); }

    // Backend thread; false when every slot is taken.
    bool publish(JackStream* stream, bool input) noexcept;
    void unpublish(JackStream* stream) noexcept;

    // The callbacks are set first because JACK does not accept a process callback on an active
    // client. Both receive `this`, so the object must stay at one address, which the deleted copy
    // operations help ensure.
    std::expected<void, BackendError> activate() {
        jack_set_process_callback(client_, &JackClient::on_process, this);
        jack_on_info_shutdown(client_, &JackClient::on_shutdown, this);
        if (jack_activate(client_) != 0) return std::unexpected(BackendError::of(BackendErrorKind::NotActivated));
        return {};
    }

    // Names our ports apart across the client's life.
    std::string next_port_name(bool input) { return (input ? "in_" : "out_") + std::to_string(input ? inputs_made_++ : outputs_made_++); }

private:
    // Visits the occupied slots without taking a lock, as the process callback must not block. An
    // empty slot costs two atomic updates and a load.
    template <class F>
    static void each(std::array<Slot, MAX_STREAMS>& slots, F&& f) noexcept {
        for (Slot& slot : slots) {
            // Raised before the pointer is read, the reverse of unpublish(), which clears the
            // pointer and then reads the count. With sequential consistency at least one side sees
            // the other: either this load finds null or unpublish() sees a user and waits.
            slot.users.fetch_add(1, std::memory_order_seq_cst);
            if (JackStream* stream = slot.stream.load(std::memory_order_seq_cst)) f(*stream);
            // Release makes what the callback did to the stream visible to the thread that reads
            // zero in unpublish() and goes on to destroy it.
            slot.users.fetch_sub(1, std::memory_order_release);
        }
    }

    static int on_process(jack_nframes_t frames, void* arg) noexcept;
    static void on_shutdown(jack_status_t, const char*, void* arg) noexcept;

    jack_client_t* client_;
    // Goes from false to true once and is not reset. After a server restart the backend makes a
    // new JackClient instead of reviving this one.
    std::atomic<bool> gone_{false};
    std::atomic<std::size_t> open_{0};
    std::array<Slot, MAX_STREAMS> inputs_;
    std::array<Slot, MAX_STREAMS> outputs_;
    // Plain integers suffice because port names are made in JackBackend::build(), which holds the
    // backend's mutex. The numbers only grow, so a name is not reused after its port is
    // unregistered.
    unsigned inputs_made_ = 0;
    unsigned outputs_made_ = 0;
};

class JackStream final : public PlatformStream {
public:
    // Takes over ports that are already registered and unregisters them in the destructor. Both
    // work buffers are allocated here so that serve() has nothing to allocate on the server's
    // thread. The stream becomes audible to the callback only once play() publishes it.
    JackStream(std::shared_ptr<JackClient> owner, bool input, std::vector<jack_port_t*> ports,
               std::vector<std::string> remotes, OutputDataCallback output, InputDataCallback data,
               StreamErrorCallback error)
        : owner_(std::move(owner)),
          input_(input),
          ports_(std::move(ports)),
          remotes_(std::move(remotes)),
          scratch_(JACK_MAX_PERIOD_FRAMES * ports_.size(), 0.0f),
          buffers_(ports_.size(), nullptr),
          output_(std::move(output)),
          data_(std::move(data)),
          error_(std::move(error)) {
        owner_->count_open(1);
    }

    // Unpublishing comes first because it waits until no callback is inside the stream;
    // unregistering earlier could pull a port from under serve(). With the server gone the ports
    // are left alone. owner_ is released after this body, and if it was the last reference that
    // also ends the client.
    ~JackStream() override {
        owner_->unpublish(this);
        if (!owner_->gone()) {
            for (jack_port_t* port : ports_) jack_port_unregister(owner_->client(), port);
        }
        owner_->count_open(-1);
    }

    // Links the ports before publishing, so serve() does not run for this stream until its
    // connections are made. The client was activated when it was opened, which JACK requires
    // before its ports can be connected.
    std::expected<void, BackendError> play() override {
        if (owner_->gone()) return std::unexpected(BackendError::of(BackendErrorKind::ServerGone));
        for (std::size_t i = 0; i < ports_.size() && i < remotes_.size(); ++i) {
            const char* ours = jack_port_name(ports_[i]);
            // JACK takes the source port first and the destination second, so the two names swap
            // places with the direction.
            const int r = input_ ? jack_connect(owner_->client(), remotes_[i].c_str(), ours)
                                 : jack_connect(owner_->client(), ours, remotes_[i].c_str());
            // EEXIST means the link is already there, which is the state wanted here, so it counts
            // as success.
            if (r != 0 && r != EEXIST) return std::unexpected(BackendError::of(BackendErrorKind::NotConnected, remotes_[i]));
        }
        if (!owner_->publish(this, input_)) return std::unexpected(BackendError::of(BackendErrorKind::TooManyStreams));
        return {};
    }

    std::optional<std::uint32_t> server_period_frames() override {
        return static_cast<std::uint32_t>(jack_get_buffer_size(owner_->client()));
    }
    // Tells open_output() that the callback runs on JACK's own real-time thread, which makes it
    // drop the pending promotion.
    bool server_schedules_callback() const override { return true; }

    // The server's thread, once per cycle.
    void serve(jack_nframes_t frames) noexcept {
        const std::size_t channels = ports_.size();
        for (std::size_t c = 0; c < channels; ++c) {
            // Fetched anew each cycle because JACK does not promise the same port buffer address
            // from one cycle to the next.
            buffers_[c] = static_cast<float*>(jack_port_get_buffer(ports_[c], frames));
        }
        // scratch_ holds JACK_MAX_PERIOD_FRAMES per channel, so a longer period would run past its
        // end. Such a cycle is silent on output, since port buffers must not be left unwritten,
        // and is dropped on input.
        if (frames > JACK_MAX_PERIOD_FRAMES) {
            if (!input_) {
                for (float* b : buffers_) std::fill(b, b + frames, 0.0f);
            }
            return;
        }
        const std::size_t count = static_cast<std::size_t>(frames) * channels;
        if (input_) {
            // JACK keeps one buffer per channel while the callbacks take interleaved samples. With
            // two channels, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7. The output path
            // below applies the same index in the other direction.
            for (std::size_t f = 0; f < frames; ++f) {
                for (std::size_t c = 0; c < channels; ++c) scratch_[f * channels + c] = buffers_[c][f];
            }
            if (data_) data_(scratch_.data(), count);
            return;
        }
        // scratch_ still holds the previous cycle's samples here, so the callback has to write all
        // `count` of them; without a callback the fill keeps old audio from repeating.
        if (output_) {
            output_(scratch_.data(), count);
        } else {
            std::fill(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(count), 0.0f);
        }
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) buffers_[c][f] = scratch_[f * channels + c];
        }
    }

    // Runs while on_shutdown() is inside this stream's slot. The error callback must therefore not
    // destroy the stream, as unpublish() would wait for a count that cannot drop until the
    // callback returns. A stream not yet played sits in no slot and learns of the loss from play()
    // instead.
    void lost() noexcept {
        if (error_) error_(StreamErrorKind::DeviceNotAvailable, "the JACK server went away");
    }

private:
    std::shared_ptr<JackClient> owner_;
    bool input_;
    // Declared before scratch_ and buffers_, whose sizes are read from this member during
    // construction; members are initialised in declaration order.
    std::vector<jack_port_t*> ports_;
    std::vector<std::string> remotes_;
    std::vector<float> scratch_;  // interleaved, as the device layer's callbacks take it
    std::vector<float*> buffers_;
    OutputDataCallback output_;
    InputDataCallback data_;
    StreamErrorCallback error_;
};

// The exchange succeeds only on a null slot, so threads publishing at the same moment cannot claim
// the same one. Success makes the stream visible to the callback at once, so it must be fully
// ready by then.
bool JackClient::publish(JackStream* stream, bool input) noexcept {
    for (Slot& slot : input ? inputs_ : outputs_) {
        JackStream* empty = nullptr;
        if (slot.stream.compare_exchange_strong(empty, stream, std::memory_order_seq_cst)) return true;
    }
    return false;
}

// Clears the pointer and then spins until the slot has no user, after which the callback can no
// longer be inside the stream. The search covers both directions and does not stop at the first
// match, and a stream that was not published is simply not found. Calling it from a callback
// running in the same slot would spin forever.
void JackClient::unpublish(JackStream* stream) noexcept {
    for (auto* slots : {&inputs_, &outputs_}) {
        for (Slot& slot : *slots) {
            JackStream* expected = stream;
            if (!slot.stream.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst)) continue;
            while (slot.users.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
        }
    }
}

int JackClient::on_process(jack_nframes_t frames, void* arg) noexcept {
    auto& self = *static_cast<JackClient*>(arg);
    // Capture first: the outputs of this cycle render it.
    each(self.inputs_, [frames](JackStream& s) { s.serve(frames); });
    each(self.outputs_, [frames](JackStream& s) { s.serve(frames); });
    // A nonzero result would make JACK take the client out of the process graph.
    return 0;
}

// Reports the loss to streams first, while the client is still marked as present, so a stream's
// error callback runs before other threads start to replace the client.
void JackClient::on_shutdown(jack_status_t, const char*, void* arg) noexcept {
    auto& self = *static_cast<JackClient*>(arg);
    each(self.outputs_, [](JackStream& s) { s.lost(); });
    each(self.inputs_, [](JackStream& s) { s.lost(); });
    // Last: once a reader sees the client gone it may drop it, so nothing
    // here may touch it after this store (it pairs with gone()'s acquire).
    self.gone_.store(true, std::memory_order_release);
}

namespace {

// libjack binds an opening client's socket at a path made of the client's
// name and user alone (/dev/shm/jack_<name>_<uid>_0), whatever the server:
// two processes opening clients of one name at once, to one server or to
// two, take that socket from each other and one of the opens fails. So our
// opens take turns across processes, a turn lasting the open alone. A turn
// that does not come within the bound (a holder stuck in its open) is not
// waited for any longer.
platform::FileLock take_open_turn() {
    // The user id is part of the name because the socket path it protects is per user as well.
    const std::string path = "/dev/shm/brontavale-jack-open-" + std::to_string(::getuid()) + ".lock";
    auto lock = platform::lock_file(path, std::chrono::seconds(10), std::chrono::milliseconds(5));
    // Without the lock an empty one is returned and the open goes ahead unprotected, so a stuck
    // holder can delay us but not block us for good.
    return lock ? std::move(*lock) : platform::FileLock{};
}

// Returns a client that is already active, or an error. If activation fails, the shared pointer
// goes out of scope and its destructor closes the raw client.
std::expected<std::shared_ptr<JackClient>, BackendError> open_client(const std::string& name) {
    silence_audio_libraries();
    platform::FileLock turn = take_open_turn();
    jack_status_t status{};
    // With JackNoStartServer an absent server gives a null client instead of launching one.
    // JackUseExactName is not passed, so the server may alter a name already in use; later code
    // asks JACK for the actual name.
    jack_client_t* raw = jack_client_open(name.c_str(), JackNoStartServer, &status);
    turn.release();
    if (raw == nullptr) return std::unexpected(BackendError::of(BackendErrorKind::NoServer));
    auto client = std::make_shared<JackClient>(raw);
    if (auto activated = client->activate(); !activated) return std::unexpected(activated.error());
    return client;
}

// For "system:playback_1" this gives "system". Without a colon, find() returns npos and the whole
// string is kept.
std::string client_of(std::string_view port) {
    return std::string(port.substr(0, port.find(':')));
}

}  // namespace

std::expected<std::unique_ptr<JackBackend>, BackendError> JackBackend::create(const std::string& client_name) {
    auto client = open_client(client_name);
    if (!client) return std::unexpected(client.error());
    auto backend = std::unique_ptr<JackBackend>(new JackBackend());
    backend->wanted_name_ = client_name;
    backend->client_ = std::move(*client);
    backend->refresh_devices();
    return backend;
}

JackBackend::~JackBackend() = default;

std::string JackBackend::client_name() const {
    const std::lock_guard lock(mutex_);
    const char* name = client_ ? jack_get_client_name(client_->client()) : nullptr;
    return name ? std::string(name) : std::string();
}

std::size_t JackBackend::open_streams() const {
    const std::lock_guard lock(mutex_);
    return client_ ? client_->open_streams() : 0;
}

// The caller must hold mutex_. If reopening fails, client_ stays null while devices_ keeps its old
// entries, so code that skips this check has to test client_ itself.
std::expected<void, BackendError> JackBackend::connected() {
    if (client_ && !client_->gone()) return {};
    // The old client stays with whatever streams still hold it.
    client_.reset();
    auto client = open_client(wanted_name_);
    if (!client) return std::unexpected(client.error());
    client_ = std::move(*client);
    return {};
}

// Rebuilds the list from scratch, one entry per remote client in order of first appearance. For
// example, system:capture_1, system:playback_1 and system:playback_2 become one "system" entry
// with one source and two sinks. Needs mutex_ held and a non-null client_.
void JackBackend::refresh_devices() {
    devices_.clear();
    const char** ports = jack_get_ports(client_->client(), nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
    if (ports == nullptr) return;
    const std::string own = jack_get_client_name(client_->client());
    for (std::size_t i = 0; ports[i] != nullptr; ++i) {
        const std::string name = client_of(ports[i]);
        // Our own ports are skipped, or the backend would offer itself as a device.
        if (name == own) continue;
        jack_port_t* port = jack_port_by_name(client_->client(), ports[i]);
        // A port can vanish between the listing and this lookup.
        if (port == nullptr) continue;
        auto at = std::find_if(devices_.begin(), devices_.end(), [&](const DeviceEntry& e) { return e.name == name; });
        if (at == devices_.end()) at = devices_.insert(devices_.end(), DeviceEntry{name, {}, {}, false, false});
        const int flags = jack_port_flags(port);
        const bool physical = (flags & JackPortIsPhysical) != 0;
        // Directions are seen from the remote client: its output port is something we can record
        // from, its input port something we can play to.
        if (flags & JackPortIsOutput) {
            at->sources.emplace_back(ports[i]);
            at->physical_source = at->physical_source || physical;
        } else if (flags & JackPortIsInput) {
            at->sinks.emplace_back(ports[i]);
            at->physical_sink = at->physical_sink || physical;
        }
    }
    // The array belongs to the caller and has to go back through jack_free(). The names were
    // copied into the entries, so nothing points into it afterwards.
    jack_free(ports);
}

// An id is a position in the list of the latest refresh, so a new enumeration can give it another
// meaning. The pointer is valid until the next refresh, and callers hold mutex_ while using it. A
// negative id is rejected before the cast could turn it into a huge index.
const JackBackend::DeviceEntry* JackBackend::entry(Device device) const {
    if (device.id < 0 || static_cast<std::size_t>(device.id) >= devices_.size()) return nullptr;
    return &devices_[static_cast<std::size_t>(device.id)];
}

// Offers mono, stereo and the full port count at the server's one rate. Six ports give 1, 2 and 6;
// two give 1 and 2, the repeat being skipped; one gives just 1; none gives an empty list.
std::vector<ConfigRange> JackBackend::ranges(std::size_t channels) const {
    std::vector<ConfigRange> out;
    const auto rate = static_cast<std::uint32_t>(jack_get_sample_rate(client_->client()));
    for (const std::size_t c : {std::size_t{1}, std::size_t{2}, channels}) {
        if (c < 1 || c > channels) continue;
        const auto count = static_cast<std::uint16_t>(c);
        if (std::any_of(out.begin(), out.end(), [&](const ConfigRange& r) { return r.channels == count; })) continue;
        out.push_back({rate, rate, count, SampleFormat::F32, std::nullopt});
    }
    return out;
}

std::expected<std::vector<Device>, BackendError> JackBackend::devices() {
    const std::lock_guard lock(mutex_);
    if (auto ok = connected(); !ok) return std::unexpected(ok.error());
    refresh_devices();
    std::vector<Device> out;
    for (std::size_t i = 0; i < devices_.size(); ++i) out.push_back(Device{static_cast<std::int64_t>(i)});
    return out;
}

// The first pass accepts clients with a physical port in the wanted direction, the second any
// client with a port in it. Hardware thus wins over an application listed earlier.
std::optional<Device> JackBackend::default_device(bool input) {
    const std::lock_guard lock(mutex_);
    if (!connected()) return std::nullopt;
    refresh_devices();
    for (const bool physical : {true, false}) {
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            const DeviceEntry& e = devices_[i];
            const bool ports = input ? !e.sources.empty() : !e.sinks.empty();
            const bool hardware = input ? e.physical_source : e.physical_sink;
            if (ports && (!physical || hardware)) return Device{static_cast<std::int64_t>(i)};
        }
    }
    return std::nullopt;
}

std::optional<Device> JackBackend::default_output_device() { return default_device(false); }

std::optional<Device> JackBackend::default_input_device() { return default_device(true); }

std::expected<std::string, BackendError> JackBackend::device_name(Device device) {
    const std::lock_guard lock(mutex_);
    if (const DeviceEntry* e = entry(device)) return e->name;
    return std::unexpected(BackendError::of(BackendErrorKind::NoSuchClient));
}

std::expected<std::vector<ConfigRange>, BackendError> JackBackend::supported_output_configs(Device device) {
    const std::lock_guard lock(mutex_);
    const DeviceEntry* e = entry(device);
    // The entry alone is not enough: after a failed reconnect the old list remains while client_
    // is null, and ranges() uses the client.
    if (!e || !client_) return std::unexpected(BackendError::of(BackendErrorKind::NoSuchClient));
    return ranges(e->sinks.size());
}

std::expected<std::vector<ConfigRange>, BackendError> JackBackend::supported_input_configs(Device device) {
    const std::lock_guard lock(mutex_);
    const DeviceEntry* e = entry(device);
    if (!e || !client_) return std::unexpected(BackendError::of(BackendErrorKind::NoSuchClient));
    return ranges(e->sources.size());
}

std::expected<OutputFormat, BackendError> JackBackend::default_output_config(Device device) {
    const std::lock_guard lock(mutex_);
    const DeviceEntry* e = entry(device);
    if (!e || !client_) return std::unexpected(BackendError::of(BackendErrorKind::NoSuchClient));
    if (e->sinks.empty()) return std::unexpected(BackendError::of(BackendErrorKind::TakesNoAudio));
    const auto rate = static_cast<std::uint32_t>(jack_get_sample_rate(client_->client()));
    // Takes at most two channels by default: eight sinks give 2, a single sink gives 1.
    return OutputFormat{std::nullopt, rate, static_cast<std::uint16_t>(std::min<std::size_t>(e->sinks.size(), 2)),
                        SampleFormat::F32};
}

// Checks the request against the server before any port is registered, so a refusal leaves nothing
// behind. The buffer size in `config` is not read, as the server sets the period;
// server_period_frames() reports it. Connections are made later, in play().
std::expected<std::unique_ptr<PlatformStream>, BackendError> JackBackend::build(
    Device device, bool input, const StreamConfig& config, SampleFormat format, OutputDataCallback output,
    InputDataCallback data, StreamErrorCallback error) {
    const std::lock_guard lock(mutex_);
    if (auto ok = connected(); !ok) return std::unexpected(ok.error());
    const DeviceEntry* e = entry(device);
    if (!e) return std::unexpected(BackendError::of(BackendErrorKind::NoSuchClient));
    if (format != SampleFormat::F32) return std::unexpected(BackendError::of(BackendErrorKind::F32Only));
    if (config.sample_rate != jack_get_sample_rate(client_->client())) {
        // Carries the server's rate so that the error can say which one would have been accepted.
        return std::unexpected(BackendError{BackendErrorKind::ServerRate, {}, jack_get_sample_rate(client_->client())});
    }
    const std::vector<std::string>& remotes = input ? e->sources : e->sinks;
    if (config.channels < 1 || config.channels > remotes.size()) {
        return std::unexpected(BackendError::of(BackendErrorKind::TooFewChannels));
    }
    std::vector<jack_port_t*> ports;
    for (std::uint16_t c = 0; c < config.channels; ++c) {
        jack_port_t* port = jack_port_register(client_->client(), client_->next_port_name(input).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, input ? JackPortIsInput : JackPortIsOutput, 0);
        if (port == nullptr) {
            // Gives back the ports registered so far, since no stream exists yet whose destructor
            // would do it.
            for (jack_port_t* made : ports) jack_port_unregister(client_->client(), made);
            return std::unexpected(BackendError::of(BackendErrorKind::PortNotRegistered));
        }
        ports.push_back(port);
    }
    // Takes the first `channels` remote ports; play() pairs them with ours by index.
    std::vector<std::string> targets(remotes.begin(), remotes.begin() + config.channels);
    return std::unique_ptr<PlatformStream>(std::make_unique<JackStream>(client_, input, std::move(ports),
                                                                        std::move(targets), std::move(output),
                                                                        std::move(data), std::move(error)));
}

std::expected<std::unique_ptr<PlatformStream>, BackendError> JackBackend::build_output_stream(
    Device device, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
    StreamErrorCallback error) {
    return build(device, false, config, format, std::move(data), nullptr, std::move(error));
}

std::expected<std::unique_ptr<PlatformStream>, BackendError> JackBackend::build_input_stream(
    Device device, const StreamConfig& config, SampleFormat format, InputDataCallback data,
    StreamErrorCallback error) {
    return build(device, true, config, format, nullptr, std::move(data), std::move(error));
}

}  // namespace audio_device
