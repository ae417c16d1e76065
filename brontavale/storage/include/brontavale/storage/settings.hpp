#pragma once
// The settings file "settings.json" in the data directory: reading it at
// start (moving an unparsable one aside), and writing it. The standalone
// program and the plug-in both write it, so every write takes the exclusive
// ".settings.lock", re-reads the file and replaces only the fields the writer
// changed: neither reverts the other's change.
#include "bv_engine/settings_records.hpp"
#include "bv_engine/storage_error.hpp"

#include <cstdint>
#include <expected>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brontavale::storage {

inline constexpr std::string_view SETTINGS_FILE = "settings.json";
inline constexpr std::string_view REJECTED_SETTINGS_FILE = "settings.rejected.json";
inline constexpr std::string_view SETTINGS_LOCK_FILE = ".settings.lock";
// How long the start waits for the settings lock before it leaves an
// unparsable file where it is.
inline constexpr std::chrono::milliseconds SETTINGS_LOCK_WAIT{2000};

// The fields a writer may replace, one bit each.
using SettingsFields = std::uint8_t;
inline constexpr SettingsFields FIELD_AUDIO_INPUT = 1 << 0;
inline constexpr SettingsFields FIELD_AUDIO_OUTPUT = 1 << 1;
inline constexpr SettingsFields FIELD_SAMPLE_RATE = 1 << 2;
inline constexpr SettingsFields FIELD_BUFFER_FRAMES = 1 << 3;
inline constexpr SettingsFields FIELD_LAST_PRESET = 1 << 4;
inline constexpr SettingsFields FIELD_APPEARANCE_MODE = 1 << 5;
inline constexpr SettingsFields FIELD_ACCENT = 1 << 6;
inline constexpr SettingsFields APPEARANCE_FIELDS = FIELD_APPEARANCE_MODE | FIELD_ACCENT;
inline constexpr SettingsFields ALL_SETTINGS_FIELDS = 0x7f;

// The fields whose values differ between the two records.
SettingsFields changed_settings_fields(const bv_engine::StoredSettings& before, const bv_engine::StoredSettings& after);

// `onto` with the given fields taken from `from`.
bv_engine::StoredSettings merge_settings_fields(bv_engine::StoredSettings onto, const bv_engine::StoredSettings& from,
                                                SettingsFields fields);

enum class SettingsFileState : std::uint8_t {
    Missing,     // no file: the defaults, nothing to report
    Valid,
    Unparsable,  // bytes were read but are not settings of this schema; moving them aside loses nothing
    Unreadable,  // the file could not be read (permission, I/O error, a folder, FIFO or oversized file)
};

struct SettingsRead {
    SettingsFileState state = SettingsFileState::Missing;
    bv_engine::StoredSettings settings;            // the defaults unless Valid
    std::optional<bv_engine::StorageError> error;  // for Unparsable and Unreadable
};

// Reads the settings file of `data_dir` (regular files of at most 1 MiB
// only; a FIFO never blocks).
SettingsRead read_settings_file(const std::filesystem::path& data_dir);

// The record in the file, the defaults when there is none, or the error.
std::expected<bv_engine::StoredSettings, bv_engine::StorageError> load_settings(const std::filesystem::path& data_dir);

// Moves "settings.json" to "settings.rejected.json", replacing an older
// rejected copy; gives the new path, or operation "move" on settings.json.
std::expected<std::filesystem::path, bv_engine::StorageError> reject_settings_file(const std::filesystem::path& data_dir);

// A settings file that could not be used at start: moved aside as
// "settings.rejected.json", or left where it was (and then nothing of this
// run is saved), and why.
struct SettingsProblem {
    bool kept_aside = false;
    std::string reason;
    bool operator==(const SettingsProblem&) const = default;
};

// The English texts of the start-up warning, in its order: what happened,
// where the file went (kept aside as {file}, or left in place), the reason.
inline constexpr std::string_view SETTINGS_PROBLEM_HEADLINE = "Settings could not be read; started from defaults";
inline constexpr std::string_view SETTINGS_KEPT_ASIDE = "The old file is kept as {file}.";
inline constexpr std::string_view SETTINGS_LEFT_IN_PLACE =
    "The file is left as it is; changes will not be saved this time.";

// The whole warning in English: "<headline>. <where> (<reason>)".
std::string settings_problem_text(const SettingsProblem& problem);

// The settings a run starts from.
struct SettingsAtStart {
    bv_engine::StoredSettings settings;
    // False when a file is there that could not be read: it is kept as it is
    // and this run writes no settings at all.
    bool writable = true;
    std::optional<SettingsProblem> problem;  // when the file was not usable
    std::optional<std::string> warning;      // the problem's whole text
};

// Whether `name` is a temporary of a settings write.
bool is_settings_temporary(std::string_view name);

// Reads the settings at start, after removing the temporaries of writes an
// earlier run's kill cut short. Only an unparsable file is moved aside (under
// the settings lock, after reading it again); an unreadable one is left in
// place and the run's writes are switched off. Either way the run starts
// from the defaults with a warning.
SettingsAtStart open_settings(const std::filesystem::path& data_dir,
                              std::chrono::milliseconds lock_wait = SETTINGS_LOCK_WAIT);

// Writes `values` into the settings file of `data_dir`: creates the folder,
// takes ".settings.lock" (a bounded wait), re-reads the file and replaces the
// `fields` of a valid one, or writes `values` whole when there is no valid
// file. A file that cannot be read is not overwritten: its read error is
// returned.
std::expected<void, bv_engine::StorageError> save_settings(const std::filesystem::path& data_dir,
                                                           const bv_engine::StoredSettings& values,
                                                           SettingsFields fields = ALL_SETTINGS_FIELDS);

// The audio record the audio side uses: device names as stored, a sample
// rate outside 44100, 48000, 88200, 96000, 192000 read as 48000 and a buffer
// size outside 64..1024 (powers of two) read as 256. The file keeps its values.
bv_engine::StoredAudio audio_settings_from_stored(const bv_engine::StoredAudio& stored);
void store_audio_settings(bv_engine::StoredSettings& settings, const bv_engine::StoredAudio& audio);

enum class VoiceBank : std::uint8_t { Factory, User };

std::string_view voice_bank_word(VoiceBank bank);  // "factory" or "user"
bv_engine::StoredVoice stored_voice(std::string_view name, VoiceBank bank);
// Equal names byte for byte and the reference's bank naming `bank`; a
// reference without a bank matches no voice.
bool stored_voice_matches(const bv_engine::StoredVoice& voice, std::string_view name, VoiceBank bank);

}  // namespace brontavale::storage
