/*
 * Answers the Backend queries from a vector of scripted rows, so device rules can be tested
 * without audio hardware. A test fills the rows, sets the optional defaults and passes the object
 * on as a Backend. Each Device is made from its row index, so the per-device queries find their
 * script again through row(), and an empty optional there comes back as an error string. Rows must
 * keep their positions while a Device made from them is in use.
 */
#pragma once
// A scripted platform for the device rules: devices are rows in enumeration
// order, each able to fail on the reads the real library can fail on.
#include <optional>
#include <string>
#include <vector>

#include "audio_device/device.hpp"

namespace audio_device::testing {

inline ConfigRange stereo_range(std::uint32_t lo, std::uint32_t hi, SampleFormat format,
                                std::optional<FrameRange> frames = std::nullopt) {
    return {lo, hi, 2, format, frames};
}

struct FakeDevice {
    std::optional<std::string> name;  // none: the name cannot be read
    std::optional<std::vector<ConfigRange>> outputs = std::vector<ConfigRange>{stereo_range(48000, 48000, SampleFormat::F32)};
    // An empty list is a successful read of no configs, unlike nullopt, which makes the read fail.
    std::optional<std::vector<ConfigRange>> inputs = std::vector<ConfigRange>{};
    std::optional<OutputFormat> default_output = OutputFormat{std::nullopt, 48000, 2, SampleFormat::F32};
};

class FakeBackend final : public Backend {
public:
    std::vector<FakeDevice> rows;
    std::optional<std::string> enumeration_error;
    // Indices into rows, unchecked here: one past the end still yields a Device and throws only
    // once row() looks it up.
    std::optional<std::size_t> default_output;
    std::optional<std::size_t> default_input;

    std::size_t add(FakeDevice device) {
        rows.push_back(std::move(device));
        return rows.size() - 1;
    }
    std::size_t add_named(std::string name) { return add(FakeDevice{std::move(name)}); }

    std::expected<std::vector<Device>, std::string> devices() override {
        // The scripted error wins even when there are rows.
        if (enumeration_error) return std::unexpected(*enumeration_error);
        std::vector<Device> out;
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(Device{static_cast<std::int64_t>(i)});
        return out;
    }
    std::optional<Device> default_output_device() override { return as_device(default_output); }
    std::optional<Device> default_input_device() override { return as_device(default_input); }
    std::expected<std::string, std::string> device_name(Device d) override {
        if (const auto& n = row(d).name) return *n;
        return std::unexpected(std::string("name unreadable"));
    }
    std::expected<std::vector<ConfigRange>, std::string> supported_output_configs(Device d) override {
        if (const auto& c = row(d).outputs) return *c;
        return std::unexpected(std::string("outputs unreadable"));
    }
    std::expected<std::vector<ConfigRange>, std::string> supported_input_configs(Device d) override {
        if (const auto& c = row(d).inputs) return *c;
        return std::unexpected(std::string("inputs unreadable"));
    }
    std::expected<OutputFormat, std::string> default_output_config(Device d) override {
        if (const auto& f = row(d).default_output) return *f;
        return std::unexpected(std::string("device busy"));
    }

private:
    static std::optional<Device> as_device(std::optional<std::size_t> i) {
        if (!i) return std::nullopt;
        return Device{static_cast<std::int64_t>(*i)};
    }
    // at() throws on an id outside rows; a negative id casts to a huge index and throws too.
    const FakeDevice& row(Device d) const { return rows.at(static_cast<std::size_t>(d.id)); }
};

}  // namespace audio_device::testing
