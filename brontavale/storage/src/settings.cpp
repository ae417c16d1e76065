/*
 * Reads, merges and writes the settings file that several programs may share. Reading sorts the
 * file into states, and open_settings turns the state into start values, a warning and a flag
 * saying whether this run may write. A save takes the lock, reads the file again and lays just the
 * changed fields over it, so another program's changes to other fields survive. The small helpers
 * at the end check audio values and name the bank a stored voice came from.
 */
#include "brontavale/storage/settings.hpp"

#include "bv_engine/codec.hpp"
#include "brontavale/storage/file_io.hpp"
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace brontavale::storage {
namespace {

using bv_engine::StorageError;
using bv_engine::StoredSettings;

// Values outside these two lists are replaced by audio_settings_from_stored before use.
constexpr std::array<std::uint32_t, 5> SAMPLE_RATES = {44100, 48000, 88200, 96000, 192000};
constexpr std::array<std::uint32_t, 5> BUFFER_SIZES = {64, 128, 256, 512, 1024};

template <class Value>
void take_field(SettingsFields fields, SettingsFields field, Value& onto, const Value& from) {
    if (fields & field) onto = from;
}

// After a failed read the settings are the defaults SettingsRead starts with; the problem and its
// warning text are set together or not at all. The caller decides writable.
SettingsAtStart starting_from(const SettingsRead& read, bool kept_aside) {
    SettingsAtStart start;
    start.settings = read.settings;
    if (read.error) {
        start.problem = SettingsProblem{kept_aside, read.error->text()};
        start.warning = settings_problem_text(*start.problem);
    }
    return start;
}

constexpr bool KEPT_ASIDE = true;
constexpr bool LEFT_IN_PLACE = false;

}  // namespace

std::string settings_problem_text(const SettingsProblem& problem) {
    std::string text(SETTINGS_PROBLEM_HEADLINE);
    text += ". ";
    if (problem.kept_aside) {
        std::string kept(SETTINGS_KEPT_ASIDE);
        // The 6 is the length of "{file}". The kept-aside text must contain that mark, or find
        // returns npos and replace throws.
        kept.replace(kept.find("{file}"), 6, REJECTED_SETTINGS_FILE);
        text += kept;
    } else {
        text += SETTINGS_LEFT_IN_PLACE;
    }
    text += " (" + problem.reason + ")";
    return text;
}

// Builds a bit mask of the fields that differ. Going from 44100 to 48000 with a new accent gives
// FIELD_SAMPLE_RATE | FIELD_ACCENT. A new stored field needs a line here and one in
// merge_settings_fields, or its changes are not saved over a valid file.
SettingsFields changed_settings_fields(const StoredSettings& before, const StoredSettings& after) {
    SettingsFields fields = 0;
    if (before.audio.input != after.audio.input) fields |= FIELD_AUDIO_INPUT;
    if (before.audio.output != after.audio.output) fields |= FIELD_AUDIO_OUTPUT;
    if (before.audio.sample_rate != after.audio.sample_rate) fields |= FIELD_SAMPLE_RATE;
    if (before.audio.buffer_frames != after.audio.buffer_frames) fields |= FIELD_BUFFER_FRAMES;
    if (before.last_preset != after.last_preset) fields |= FIELD_LAST_PRESET;
    if (before.appearance.appearance != after.appearance.appearance) fields |= FIELD_APPEARANCE_MODE;
    if (before.appearance.accent != after.appearance.accent) fields |= FIELD_ACCENT;
    return fields;
}

// Whatever the mask does not name keeps the value in onto, so an empty mask returns onto
// unchanged.
StoredSettings merge_settings_fields(StoredSettings onto, const StoredSettings& from, SettingsFields fields) {
    take_field(fields, FIELD_AUDIO_INPUT, onto.audio.input, from.audio.input);
    take_field(fields, FIELD_AUDIO_OUTPUT, onto.audio.output, from.audio.output);
    take_field(fields, FIELD_SAMPLE_RATE, onto.audio.sample_rate, from.audio.sample_rate);
    take_field(fields, FIELD_BUFFER_FRAMES, onto.audio.buffer_frames, from.audio.buffer_frames);
    take_field(fields, FIELD_LAST_PRESET, onto.last_preset, from.last_preset);
    take_field(fields, FIELD_APPEARANCE_MODE, onto.appearance.appearance, from.appearance.appearance);
    take_field(fields, FIELD_ACCENT, onto.appearance.accent, from.appearance.accent);
    return onto;
}

SettingsRead read_settings_file(const std::filesystem::path& data_dir) {
    const std::filesystem::path path = data_dir / SETTINGS_FILE;
    SettingsRead read;
    const auto bytes = platform::read_regular_file(path, platform::DOCUMENT_CAP);
    if (!bytes) {
        // A missing file is no error: the caller gets defaults and may write.
        if (bytes.error().kind == platform::ReadErrorKind::NotFound) return read;
        read.state = SettingsFileState::Unreadable;
        read.error = StorageError::io("read", path.string(), bytes.error().text());
        return read;
    }
    auto parsed = bv_engine::parse_stored_settings(*bytes);
    if (!parsed) {
        read.state = SettingsFileState::Unparsable;
        read.error = StorageError::io("read", path.string(), "the file is not valid settings JSON: " + parsed.error().text());
        return read;
    }
    // Older and newer versions are both refused, and count as unparsable even though the JSON
    // itself was read.
    if (parsed->schema_version != bv_engine::SETTINGS_SCHEMA_VERSION) {
        read.state = SettingsFileState::Unparsable;
        read.error = StorageError::unsupported_settings_schema(parsed->schema_version, bv_engine::SETTINGS_SCHEMA_VERSION);
        return read;
    }
    read.state = SettingsFileState::Valid;
    read.settings = std::move(*parsed);
    return read;
}

std::expected<StoredSettings, StorageError> load_settings(const std::filesystem::path& data_dir) {
    SettingsRead read = read_settings_file(data_dir);
    if (read.error) return std::unexpected(std::move(*read.error));
    return std::move(read.settings);
}

// The rename stays inside the data directory and replaces a file set aside earlier, so at most one
// rejected file is kept.
std::expected<std::filesystem::path, StorageError> reject_settings_file(const std::filesystem::path& data_dir) {
    const std::filesystem::path from = data_dir / SETTINGS_FILE;
    std::filesystem::path to = data_dir / REJECTED_SETTINGS_FILE;
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) return std::unexpected(storage_io_error("move", from, platform::OsError{"rename", error.value()}));
    return to;
}

bool is_settings_temporary(std::string_view name) { return platform::is_writing_temporary_of(name, SETTINGS_FILE); }

// Valid or missing settings come back writable. An unreadable file stays in place and blocks
// writing. An unparsable one is moved aside under the lock, and the run may write only if that
// move worked.
SettingsAtStart open_settings(const std::filesystem::path& data_dir, std::chrono::milliseconds lock_wait) {
    // A write killed in an earlier run leaves its temporary; the next save
    // would remove it too, but a run may save no settings at all.
    remove_stale_temporaries_at_start(data_dir, data_dir / SETTINGS_LOCK_FILE, is_settings_temporary);
    SettingsRead read = read_settings_file(data_dir);
    if (read.state == SettingsFileState::Unparsable) {
        // Read again under the lock: the plug-in may have just replaced the
        // file, and a good file must never be moved aside. A file that stays
        // where it is (the lock busy, the move refused) may be hand-edited
        // settings the user can repair: this run then writes none.
        const auto lock = platform::lock_file(data_dir / SETTINGS_LOCK_FILE, lock_wait);
        if (!lock) {
            SettingsAtStart start = starting_from(read, LEFT_IN_PLACE);
            start.writable = false;
            return start;
        }
        // This read replaces the first, so a file repaired in the meantime falls through to the
        // common ending below and starts without a warning.
        read = read_settings_file(data_dir);
        if (read.state == SettingsFileState::Unparsable) {
            const bool moved = reject_settings_file(data_dir).has_value();
            SettingsAtStart start = starting_from(read, moved ? KEPT_ASIDE : LEFT_IN_PLACE);
            start.writable = moved;
            return start;
        }
    }
    SettingsAtStart start = starting_from(read, LEFT_IN_PLACE);
    // What could not be read might be good settings the user can repair;
    // writing over it would lose them.
    start.writable = read.state != SettingsFileState::Unreadable;
    return start;
}

// The lock is held from before the read until the write is done; otherwise two programs could
// merge into the same old file and the later write would drop the earlier one's fields.
std::expected<void, StorageError> save_settings(const std::filesystem::path& data_dir, const StoredSettings& values,
                                                SettingsFields fields) {
    if (auto made = ensure_dir(data_dir); !made) return made;
    const auto lock = lock_storage(data_dir / SETTINGS_LOCK_FILE);
    if (!lock) return std::unexpected(lock.error());
    // Under the lock no settings write of ours runs: a temporary left here
    // is a killed one's.
    platform::remove_stale_temporaries(data_dir, is_settings_temporary);

    SettingsRead current = read_settings_file(data_dir);
    // Nothing is written over a file that could not be read, as its other fields would be lost.
    if (current.state == SettingsFileState::Unreadable) return std::unexpected(std::move(*current.error));
    // With no valid file to merge into, the whole of values is written and the mask is ignored.
    // With one, a mask of FIELD_ACCENT changes the accent and leaves the audio fields as they are
    // on disk.
    const StoredSettings record =
        current.state == SettingsFileState::Valid ? merge_settings_fields(std::move(current.settings), values, fields) : values;
    return write_file_atomically(data_dir / SETTINGS_FILE, bv_engine::write_stored_settings(record));
}

// Each number is checked alone: 44100 with 300 frames becomes 44100 with 256, and 22050 with 512
// becomes 48000 with 512. The device choices pass through unchecked.
bv_engine::StoredAudio audio_settings_from_stored(const bv_engine::StoredAudio& stored) {
    bv_engine::StoredAudio audio = stored;
    if (std::find(SAMPLE_RATES.begin(), SAMPLE_RATES.end(), audio.sample_rate) == SAMPLE_RATES.end()) audio.sample_rate = 48000;
    if (std::find(BUFFER_SIZES.begin(), BUFFER_SIZES.end(), audio.buffer_frames) == BUFFER_SIZES.end()) audio.buffer_frames = 256;
    return audio;
}

void store_audio_settings(StoredSettings& settings, const bv_engine::StoredAudio& audio) { settings.audio = audio; }

std::string_view voice_bank_word(VoiceBank bank) { return bank == VoiceBank::User ? "user" : "factory"; }

bv_engine::StoredVoice stored_voice(std::string_view name, VoiceBank bank) {
    return {std::string(name), std::string(voice_bank_word(bank))};
}

// A record without a bank matches nothing, because a user voice and a factory voice may share a
// name.
bool stored_voice_matches(const bv_engine::StoredVoice& voice, std::string_view name, VoiceBank bank) {
    return voice.bank && voice.name == name && *voice.bank == voice_bank_word(bank);
}

}  // namespace brontavale::storage
