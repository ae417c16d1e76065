#pragma once
// The standalone program's decisions over the platform audio library: which
// output devices to offer, which device a stored name means, which output
// format to open, and how failures and stream health read. The platform is
// reached only through `Backend`, so these rules run the same against
// PortAudio and against a test double.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio_device {

// Codes as the platform layer numbers them.
enum class SampleFormat : std::uint8_t {
    I8 = 0,
    I16 = 1,
    I32 = 2,
    I64 = 3,
    U8 = 4,
    U16 = 5,
    U32 = 6,
    U64 = 7,
    F32 = 8,
    F64 = 9,
};

std::string_view sample_format_name(SampleFormat format) noexcept;

enum class AudioDeviceErrorKind : std::uint8_t { Device, Stream, StartTimedOut };

struct AudioDeviceError {
    AudioDeviceErrorKind kind = AudioDeviceErrorKind::Device;
    std::string detail;              // Device and Stream
    std::uint64_t milliseconds = 0;  // StartTimedOut

    static AudioDeviceError device(std::string detail);
    static AudioDeviceError stream(std::string detail);
    static AudioDeviceError start_timed_out(std::uint64_t milliseconds);

    std::string text() const;
};

// How a call into the platform library failed.
enum class BackendErrorKind : std::uint8_t {
    Platform,           // the library refused: its own text
    NoAudioSystem,      // there is no platform layer at all
    HostUnavailable,    // the library's audio host cannot be used: its text
    NoHostInfo,         // the host's description cannot be read
    NoDeviceInfo,       // the device's description cannot be read
    NoOutputChannels,   // the device plays nothing
    NoDefaultFormat,    // none of the formats tried opens at the default rate
    NoSampleFormat,     // the library has no such sample format: its name
    NoServer,           // no JACK server is running
    ServerGone,         // the JACK server went away
    NotActivated,       // the JACK client could not be activated
    NoSuchClient,       // the handle names no JACK client
    TakesNoAudio,       // the client has no port to play to
    TooFewChannels,     // the client has fewer ports than channels asked for
    F32Only,            // JACK carries nothing but f32
    ServerRate,         // the server runs at another rate than asked for
    PortNotRegistered,  // a port of ours could not be made
    NotConnected,       // a port could not be connected: its name
    TooManyStreams,     // every stream slot of the client is taken
};

struct BackendError {
    BackendErrorKind kind = BackendErrorKind::Platform;
    std::string detail;      // Platform, HostUnavailable, NoSampleFormat, NotConnected
    std::uint32_t rate = 0;  // ServerRate: the server's

    static BackendError platform(std::string text) { return {BackendErrorKind::Platform, std::move(text), 0}; }
    static BackendError of(BackendErrorKind kind, std::string detail = {}) { return {kind, std::move(detail), 0}; }

    std::string text() const;
    bool operator==(const BackendError&) const = default;
};

// Frames per buffer a device accepts.
struct FrameRange {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    friend bool operator==(const FrameRange&, const FrameRange&) = default;
};

// One supported configuration range of a device.
struct ConfigRange {
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat sample_format = SampleFormat::F32;
    std::optional<FrameRange> buffer_range;
    friend bool operator==(const ConfigRange&, const ConfigRange&) = default;
};

struct OutputFormat {
    std::optional<FrameRange> buffer_range;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat sample_format = SampleFormat::F32;
    friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

struct OutputDeviceEntry {
    std::string name;
    bool is_default = false;
    friend bool operator==(const OutputDeviceEntry&, const OutputDeviceEntry&) = default;
};

// A backend's own handle for one device; only meaningful to that backend.
struct Device {
    std::int64_t id = -1;
    friend bool operator==(const Device&, const Device&) = default;
};

// How a stream is opened: no buffer size means the device's own default.
struct StreamConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::optional<std::uint32_t> buffer_frames;
    friend bool operator==(const StreamConfig&, const StreamConfig&) = default;
};

enum class StreamErrorKind : std::uint8_t { DeviceNotAvailable, BackendSpecific };

// Callbacks run on the platform's stream thread: they must not block,
// allocate or throw. Buffers are interleaved samples of the stream's format;
// the count is in samples, not frames. The callables given are noexcept; the
// wrapper's signature is not, because clang 16 cannot build libstdc++ 12's
// noexcept move_only_function.
using OutputDataCallback = std::move_only_function<void(void* samples, std::size_t count)>;
using InputDataCallback = std::move_only_function<void(const void* samples, std::size_t count)>;
// The text is the platform's own and only valid during the call.
using StreamErrorCallback = std::move_only_function<void(StreamErrorKind kind, std::string_view text)>;

// A built platform stream. Destroying it stops and closes it; the callbacks
// are destroyed with it, on the destroying thread.
class PlatformStream {
public:
    virtual ~PlatformStream() = default;
    virtual std::expected<void, BackendError> play() = 0;
    // Frames per callback when an audio server owns the period (JACK, and
    // PipeWire's JACK library): the stream then runs at the server's period
    // whatever was asked. Read after play(); none where the stream runs at
    // the buffer size it was given.
    virtual std::optional<std::uint32_t> server_period_frames() { return std::nullopt; }
    // True when the callback runs on the server's own real-time thread, whose
    // priority the server sets: the program must leave that thread alone.
    virtual bool server_schedules_callback() const { return false; }
};

// What the layer needs of the platform library. Implementations are called
// from worker threads only.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::expected<std::vector<Device>, BackendError> devices() = 0;
    virtual std::optional<Device> default_output_device() = 0;
    virtual std::optional<Device> default_input_device() = 0;
    virtual std::expected<std::string, BackendError> device_name(Device device) = 0;
    virtual std::expected<std::vector<ConfigRange>, BackendError> supported_output_configs(Device device) = 0;
    virtual std::expected<std::vector<ConfigRange>, BackendError> supported_input_configs(Device device) = 0;
    virtual std::expected<OutputFormat, BackendError> default_output_config(Device device) = 0;
    virtual std::expected<std::unique_ptr<PlatformStream>, BackendError> build_output_stream(
        Device device, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
        StreamErrorCallback error) = 0;
    virtual std::expected<std::unique_ptr<PlatformStream>, BackendError> build_input_stream(
        Device device, const StreamConfig& config, SampleFormat format, InputDataCallback data,
        StreamErrorCallback error) = 0;
};

// Settings-page list: default first, the rest in byte order, each name once.
std::expected<std::vector<OutputDeviceEntry>, AudioDeviceError> list_output_devices(Backend& backend);

// None means the system default output.
std::expected<Device, AudioDeviceError> find_output_device(Backend& backend,
                                                           const std::optional<std::string>& name);

std::expected<OutputFormat, AudioDeviceError> default_output_format(Backend& backend, Device device,
                                                                    std::optional<std::uint32_t> requested_rate);

// Input lookups and lists consider only devices for which this holds; a
// device whose input configurations cannot be read offers none.
bool device_offers_input(Backend& backend, Device device);

enum class StreamHealth : std::uint8_t {
    Running = 0,
    DeviceLost = 1,
    BackendError = 2,
};

// Shared between a running output stream and the user interface. Only the
// health byte and a count of data callbacks are kept: both are written from
// the platform's stream thread, so each is a lone atomic. The platform's
// error text is not kept, since copying it there would allocate on the audio
// thread.
class StreamStatus {
public:
    void set_health(StreamHealth health) noexcept;
    StreamHealth health() const noexcept;

    // Some platforms stop calling back without any error when their server
    // goes away; a count that stands still is the only sign of it.
    void count_callback() noexcept { callbacks_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t callbacks() const noexcept { return callbacks_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint8_t> health_{0};
    std::atomic<std::uint64_t> callbacks_{0};
};

std::optional<std::string_view> output_health_message(const StreamStatus& status) noexcept;

// True for a name that is empty or made only of Unicode white space; bytes
// that are not valid UTF-8 count as visible.
bool is_blank_name(std::string_view name) noexcept;

}  // namespace audio_device
