/*
 * Lists and finds output devices through a Backend, settles the format to open one with, and words
 * errors and stream health for the user. Devices are identified by name: the listing yields unique
 * names, and the lookup takes such a name back to a device by asking the backend again. A failed
 * query on a single device leaves that device out, while a failed enumeration is returned as an
 * error.
 */
#include "audio_device/device.hpp"

#include "numeric_core/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace audio_device {

namespace {

// Bounds the list of alternatives in the error for a device that was not found.
constexpr std::size_t MAX_LISTED_NAMES = 8;

std::string join(const std::vector<std::string>& names, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += separator;
        out += names[i];
    }
    return out;
}

// A failed query counts as no output, so one broken device does not spoil the listing or the
// lookup.
bool offers_output(Backend& backend, Device device) {
    const auto configs = backend.supported_output_configs(device);
    return configs.has_value() && !configs->empty();
}

// Decodes one UTF-8 scalar at `pos`; returns false on a malformed sequence.
bool decode_utf8(std::string_view s, std::size_t& pos, char32_t& out) noexcept {
    // On a malformed sequence neither the position nor the output changes, so a caller must stop
    // rather than loop.
    const numeric_core::Utf8Step step = numeric_core::decode_utf8_step(s, pos);
    if (!step.valid) return false;
    out = step.code;
    pos += step.length;
    return true;
}

// The Unicode White_Space property.
constexpr bool is_unicode_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string_view sample_format_name(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8: return "i8";
        case SampleFormat::I16: return "i16";
        case SampleFormat::I32: return "i32";
        case SampleFormat::I64: return "i64";
        case SampleFormat::U8: return "u8";
        case SampleFormat::U16: return "u16";
        case SampleFormat::U32: return "u32";
        case SampleFormat::U64: return "u64";
        case SampleFormat::F32: return "f32";
        case SampleFormat::F64: return "f64";
    }
    return "?";
}

AudioDeviceError AudioDeviceError::device(std::string detail) {
    return {AudioDeviceErrorKind::Device, std::move(detail), 0};
}

AudioDeviceError AudioDeviceError::stream(std::string detail) {
    return {AudioDeviceErrorKind::Stream, std::move(detail), 0};
}

AudioDeviceError AudioDeviceError::start_timed_out(std::uint64_t milliseconds) {
    return {AudioDeviceErrorKind::StartTimedOut, {}, milliseconds};
}

std::string BackendError::text() const {
    using K = BackendErrorKind;
    switch (kind) {
        case K::Platform: return detail;
        case K::NoAudioSystem: return "no audio system";
        case K::HostUnavailable: return "the audio host is not available: " + detail;
        case K::NoHostInfo: return "host API information is unavailable";
        case K::NoDeviceInfo: return "device information is unavailable";
        case K::NoOutputChannels: return "the device has no output channels";
        case K::NoDefaultFormat: return "the device accepts none of f32, i32, i16, i8, u8 at its default rate";
        case K::NoSampleFormat: return "PortAudio has no " + detail + " sample format";
        case K::NoServer: return "no JACK server is running";
        case K::ServerGone: return "the JACK server went away";
        case K::NotActivated: return "the JACK client could not be activated";
        case K::NoSuchClient: return "no such JACK client";
        case K::TakesNoAudio: return "the client takes no audio";
        case K::TooFewChannels: return "the client has fewer channels";
        case K::F32Only: return "JACK carries f32 samples only";
        case K::ServerRate: {
            // Twelve characters hold any 32-bit number. to_chars writes no terminator, so the
            // string is built up to the returned end.
            char digits[12];
            const auto end = std::to_chars(digits, digits + sizeof digits, rate).ptr;
            return "the JACK server runs at " + std::string(digits, end) + " Hz";
        }
        case K::PortNotRegistered: return "could not register a JACK port";
        case K::NotConnected: return "could not connect to " + detail;
        case K::TooManyStreams: return "too many streams on one client";
    }
    return detail;
}

std::string AudioDeviceError::text() const {
    switch (kind) {
        case AudioDeviceErrorKind::Device: return "audio device error: " + detail;
        case AudioDeviceErrorKind::Stream: return "audio stream error: " + detail;
        case AudioDeviceErrorKind::StartTimedOut: {
            // A 64-bit count has at most 20 digits, so the conversion cannot run out of room.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, milliseconds).ptr;
            return "audio stream start timed out after " + std::string(digits, end) + " ms";
        }
    }
    return {};
}

// An empty name is blank, and so is one made only of no-break spaces. Malformed UTF-8 makes a name
// not blank, so a device with an oddly encoded name stays in the list.
bool is_blank_name(std::string_view name) noexcept {
    std::size_t pos = 0;
    while (pos < name.size()) {
        char32_t c = 0;
        if (!decode_utf8(name, pos, c) || !is_unicode_white_space(c)) return false;
    }
    return true;
}

std::expected<std::vector<OutputDeviceEntry>, AudioDeviceError> list_output_devices(Backend& backend) {
    // Failing to find or name the default device is not an error here; the list then simply marks
    // no entry as default.
    std::optional<std::string> default_name;
    if (const auto device = backend.default_output_device()) {
        if (auto name = backend.device_name(*device)) default_name = std::move(*name);
    }

    auto devices = backend.devices();
    if (!devices) return std::unexpected(AudioDeviceError::device("could not enumerate output devices: " + devices.error().text()));

    std::vector<std::string> names;
    for (const Device device : *devices) {
        if (!offers_output(backend, device)) continue;
        if (auto name = backend.device_name(device)) names.push_back(std::move(*name));
    }
    // The default is added even if the enumeration missed it or its configurations could not be
    // read. When it was already listed, the duplicate goes in the unique step below.
    if (default_name) names.push_back(*default_name);

    std::erase_if(names, [](const std::string& name) { return is_blank_name(name); });
    // std::string orders by unsigned bytes, a prefix first.
    std::sort(names.begin(), names.end());
    // unique removes only neighbouring duplicates, so the sort has to come first. Devices that
    // share a name become one entry, and find_output_device resolves that name to the first match
    // in the backend's order.
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::vector<OutputDeviceEntry> entries;
    entries.reserve(names.size());
    for (auto& name : names) {
        // Compared before the name is moved into the entry, since the moved-from string could no
        // longer be relied on.
        const bool is_default = default_name && name == *default_name;
        entries.push_back({std::move(name), is_default});
    }
    // The default goes first and the rest keep their sorted order: A, B, C with B as default
    // becomes B, A, C.
    std::stable_partition(entries.begin(), entries.end(), [](const OutputDeviceEntry& e) { return e.is_default; });
    return entries;
}

std::expected<Device, AudioDeviceError> find_output_device(Backend& backend, const std::optional<std::string>& name) {
    if (!name) {
        if (const auto device = backend.default_output_device()) return *device;
        return std::unexpected(AudioDeviceError::device("no default output device available"));
    }

    auto devices = backend.devices();
    if (!devices) return std::unexpected(AudioDeviceError::device("could not enumerate output devices: " + devices.error().text()));

    std::vector<std::string> others;
    for (const Device device : *devices) {
        if (!offers_output(backend, device)) continue;
        auto device_name = backend.device_name(device);
        if (!device_name) continue;
        // The match is exact, byte for byte, with no trimming or case folding.
        if (*device_name == *name) return device;
        // Only the collecting stops at eight names; the search goes on, so a ninth or later device
        // can still match.
        if (others.size() < MAX_LISTED_NAMES) others.push_back(std::move(*device_name));
    }

    std::string text = "output device not found: " + *name;
    if (!others.empty()) text += "; available output devices: " + join(others, ", ");
    return std::unexpected(AudioDeviceError::device(std::move(text)));
}

std::expected<OutputFormat, AudioDeviceError> default_output_format(Backend& backend, Device device,
                                                                    std::optional<std::uint32_t> requested_rate) {
    auto fallback_format = backend.default_output_config(device);
    if (!fallback_format) {
        return std::unexpected(
            AudioDeviceError::device("could not read the default output format: " + fallback_format.error().text()));
    }
    const OutputFormat default_format = *fallback_format;
    // With no rate asked for, or the default rate asked for, the ranges are not queried at all.
    if (!requested_rate || default_format.sample_rate == *requested_rate) return default_format;
    const std::uint32_t rate = *requested_rate;

    const auto ranges = backend.supported_output_configs(device);
    // A rate that cannot be confirmed is not an error: the default format comes back at its own
    // rate, here and when no range covers the request. Callers must therefore read the rate from
    // the result instead of assuming they got the one they asked for.
    if (!ranges) return default_format;

    const ConfigRange* chosen = nullptr;
    for (const ConfigRange& range : *ranges) {
        // Both ends are inclusive, so a one-rate range of 48000 to 48000 accepts 48000.
        if (range.min_rate > rate || rate > range.max_rate) continue;
        // A range that keeps the default's channels and sample format ends the search; otherwise
        // the first range covering the rate is used. With a stereo f32 default and 96000 asked
        // for, an eight-channel i32 range listed first still loses to a later stereo f32 one.
        if (range.channels == default_format.channels && range.sample_format == default_format.sample_format) {
            chosen = &range;
            break;
        }
        if (!chosen) chosen = &range;
    }
    if (!chosen) return default_format;
    // The rate is the one requested, not a bound of the range; everything else, the buffer range
    // included, comes from the chosen range.
    return OutputFormat{chosen->buffer_range, rate, chosen->channels, chosen->sample_format};
}

bool device_offers_input(Backend& backend, Device device) {
    const auto configs = backend.supported_input_configs(device);
    return configs.has_value() && !configs->empty();
}

void StreamStatus::set_health(StreamHealth health) noexcept {
    // Relaxed order is enough for a value that stands alone. A reader who sees the new health may
    // not assume that other data written before it is visible too.
    health_.store(static_cast<std::uint8_t>(health), std::memory_order_relaxed);
}

StreamHealth StreamStatus::health() const noexcept {
    return static_cast<StreamHealth>(health_.load(std::memory_order_relaxed));
}

std::optional<std::string_view> output_health_message(const StreamStatus& status) noexcept {
    switch (status.health()) {
        // No message means there is nothing to report, so callers can test the optional itself for
        // failure.
        case StreamHealth::Running: return std::nullopt;
        case StreamHealth::DeviceLost: return "audio output device is no longer available";
        case StreamHealth::BackendError: return "audio output backend reported a stream error";
    }
    return std::nullopt;
}

}  // namespace audio_device
