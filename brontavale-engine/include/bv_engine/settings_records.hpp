#pragma once
// The records of the settings file, as the codec reads and writes them.
// What they mean, their validation and the file handling belong to the
// application.
#include <cstdint>
#include <optional>
#include <string>

namespace bv_engine {

inline constexpr std::uint32_t SETTINGS_SCHEMA_VERSION = 1;

struct StoredAudio {
    std::optional<std::string> input;   // none: the system default input
    std::optional<std::string> output;  // none: the system default output
    std::uint32_t sample_rate = 48000;
    std::uint32_t buffer_frames = 256;
    bool operator==(const StoredAudio&) const = default;
};

// A voice by name and bank word ("factory" or "user"); no bank when the file
// did not record one.
struct StoredVoice {
    std::string name;
    std::optional<std::string> bank;
    bool operator==(const StoredVoice&) const = default;
};

struct StoredAppearance {
    std::optional<std::string> appearance;  // "system", "light" or "dark"
    std::optional<std::string> accent;      // "blue", "teal", "amber" or "graphite"
    bool operator==(const StoredAppearance&) const = default;
};

struct StoredSettings {
    std::uint32_t schema_version = SETTINGS_SCHEMA_VERSION;
    StoredAudio audio;
    std::optional<StoredVoice> last_preset;
    StoredAppearance appearance;
    bool operator==(const StoredSettings&) const = default;
};

}  // namespace bv_engine
