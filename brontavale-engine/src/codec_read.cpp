// Typed decoding of the persisted records over the JSON reader.
#include "bv_engine/codec.hpp"
#include "json_core/records.hpp"

#include <cstdint>
#include <span>

namespace bv_engine {
namespace {

using json_core::Decoder;
using json_core::END;
using json_core::RecordShape;
using json_core::Reader;

// The opening quote is checked before the word is parsed, so a number or object is reported as a
// wrong type and only a string can reach the unknown-variant error. Spellings match exactly, so
// `Live` is refused. `out` is written only on a match and keeps its old value on each failure.
bool guard_mode(Decoder& d, PeakGuardMode& out) {
    Reader& r = d.reader();
    if (r.peek() != '"') return r.invalid_type("enum PeakGuardMode");
    std::string word;
    if (!r.parse_string(word)) return false;
    if (word == "live") {
        out = PeakGuardMode::Live;
    } else if (word == "truePeak") {
        out = PeakGuardMode::TruePeak;
    } else {
        return r.fail(CodecErrorKind::UnknownVariant, "unknown variant `" + word + "`, expected `live` or `truePeak`",
                      r.position());
    }
    return true;
}

// --- Voice document records ---

constexpr std::string_view GUARD_KEYS[] = {"mode", "ceilingDb", "releaseMs", "holdMs", "adaptivePercent"};
// These flags run parallel to GUARD_KEYS, position by position, and a key's position is also the
// number the record callback receives. With none required, a guard object may leave out any
// setting, and that setting keeps the value it had before the read.
constexpr bool GUARD_REQUIRED[] = {false, false, false, false, false};
constexpr RecordShape GUARD_SHAPE{"struct PeakGuardSettings", GUARD_KEYS, GUARD_REQUIRED};

constexpr std::string_view MASTER_KEYS[] = {"level_db", "limiter", "guard"};
// Only the guard may be absent, which the writer relies on when it leaves out a default one. The
// spelling `level_db` differs from the camel case of the other records but is what the writer
// emits, so the two must change together.
constexpr bool MASTER_REQUIRED[] = {true, true, false};
constexpr RecordShape MASTER_SHAPE{"struct MasterWire", MASTER_KEYS, MASTER_REQUIRED};

constexpr std::string_view MODULE_KEYS[] = {"enabled", "controls"};
constexpr bool MODULE_REQUIRED[] = {true, true};
constexpr RecordShape MODULE_SHAPE{"struct ModuleWire", MODULE_KEYS, MODULE_REQUIRED};

constexpr std::string_view DOCUMENT_KEYS[] = {"schemaVersion", "name", "author", "chain", "modules", "master"};
// In key order: author and chain may be missing, while schemaVersion, name, modules and master
// must be there. A new key needs a flag at the same position and a matching case in read_document.
constexpr bool DOCUMENT_REQUIRED[] = {true, true, false, false, true, true};
constexpr RecordShape DOCUMENT_SHAPE{"struct PresetDocument", DOCUMENT_KEYS, DOCUMENT_REQUIRED};

bool read_guard(Decoder& d, PeakGuardSettings& out) {
    // The cases are indices into GUARD_KEYS, so reordering the keys without the cases would put
    // values in the wrong members without a compile error. The default case serves the last key,
    // index 4; a sixth key would fall into it too unless it got its own case.
    return d.record(GUARD_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return guard_mode(d, out.mode);
            case 1: return d.f32(out.ceiling_db);
            case 2: return d.f32(out.release_ms);
            case 3: return d.f32(out.hold_ms);
            default: return d.f32(out.adaptive_percent);
        }
    });
}

bool read_master(Decoder& d, MasterWire& out) {
    return d.record(MASTER_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.f32(out.level_db);
            case 1: return d.boolean(out.limiter);
            default: return read_guard(d, out.guard);
        }
    });
}

bool read_module(Decoder& d, ModuleWire& out) {
    return d.record(MODULE_SHAPE, [&](std::size_t field) {
        if (field == 0) return d.boolean(out.enabled);
        // Entries already in `out` are dropped, so the result holds only what this object lists.
        // If a key comes twice, the later value wins: 1 followed by 2 leaves 2. A value that fails
        // to parse ends the map before its key is stored.
        out.controls.clear();
        return d.map([&](const std::string& key) {
            float value = 0.0f;
            if (!d.f32(value)) return false;
            out.controls.insert_or_assign(key, value);
            return true;
        });
    });
}

bool read_document(Decoder& d, PresetDocument& out) {
    return d.record(DOCUMENT_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.u32(out.schema_version);
            case 1: return d.text(out.name);
            case 2: return d.text(out.author);
            case 3: return d.text_list_or_null(out.chain);
            case 4:
                out.modules.clear();
                return d.map([&](const std::string& id) {
                    // Each module is read into a fresh ModuleWire, so nothing carries over from
                    // the one before, and it enters the map only once the whole record has been
                    // read.
                    ModuleWire wire;
                    if (!read_module(d, wire)) return false;
                    out.modules.insert_or_assign(id, std::move(wire));
                    return true;
                });
            default: return read_master(d, out.master);
        }
    });
}

// --- Settings records ---

constexpr std::string_view AUDIO_KEYS[] = {"input", "output", "sampleRate", "bufferFrames"};
// Device names may be absent, but the sample rate and buffer size must be given.
constexpr bool AUDIO_REQUIRED[] = {false, false, true, true};
constexpr RecordShape AUDIO_SHAPE{"struct StoredAudio", AUDIO_KEYS, AUDIO_REQUIRED};

constexpr std::string_view VOICE_KEYS[] = {"name", "bank"};
constexpr bool VOICE_REQUIRED[] = {true, false};
constexpr RecordShape VOICE_SHAPE{"struct StoredVoice", VOICE_KEYS, VOICE_REQUIRED};

constexpr std::string_view APPEARANCE_KEYS[] = {"appearance", "accent"};
constexpr bool APPEARANCE_REQUIRED[] = {false, false};
constexpr RecordShape APPEARANCE_SHAPE{"struct StoredAppearance", APPEARANCE_KEYS, APPEARANCE_REQUIRED};

constexpr std::string_view SETTINGS_KEYS[] = {"schemaVersion", "audio", "lastPreset", "appearance"};
constexpr bool SETTINGS_REQUIRED[] = {true, true, false, false};
constexpr RecordShape SETTINGS_SHAPE{"struct StoredSettings", SETTINGS_KEYS, SETTINGS_REQUIRED};

bool read_audio(Decoder& d, StoredAudio& out) {
    return d.record(AUDIO_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.optional_text(out.input);
            case 1: return d.optional_text(out.output);
            case 2: return d.u32(out.sample_rate);
            default: return d.u32(out.buffer_frames);
        }
    });
}

bool read_voice_record(Decoder& d, StoredVoice& out) {
    return d.record(VOICE_SHAPE, [&](std::size_t field) {
        if (field == 0) return d.text(out.name);
        // The bank is read into a plain string first, so the optional in `out` is set only when
        // the text was read in full.
        std::string bank;
        if (!d.text(bank)) return false;
        out.bank = std::move(bank);
        return true;
    });
}

bool read_appearance(Decoder& d, StoredAppearance& out) {
    return d.record(APPEARANCE_SHAPE, [&](std::size_t field) {
        return field == 0 ? d.optional_text(out.appearance) : d.optional_text(out.accent);
    });
}

// The last voice: null, a bare name, or a voice record. The value is read
// through first, so a malformed one reports its own syntax error; a
// well-formed value of neither form gets the one message for both.
bool read_last_preset(Decoder& d, std::optional<StoredVoice>& out) {
    Reader& r = d.reader();
    const int c = r.peek();
    // No other JSON value starts with `n`, so one character settles the choice, and parse_ident
    // rejects anything that is not the full word. An explicit null also clears a voice that `out`
    // already held.
    if (c == 'n') {
        out.reset();
        return r.parse_ident("null");
    }
    // The value is passed over twice, first to check its syntax and then to decode it. Position
    // and nesting depth are saved together because the second pass must start from the same state
    // as the first.
    const std::size_t start = r.position();
    const std::size_t depth = r.depth();
    if (!r.skip_value()) return false;
    const std::size_t end = r.position();
    r.rewind(start, depth);
    // Decoding into a local keeps `out` unchanged if either form fails. For a bare string only the
    // name is filled in.
    StoredVoice voice;
    if (c == '"') {
        if (!d.text(voice.name)) return false;
        out = std::move(voice);
        return true;
    }
    if (read_voice_record(d, voice)) {
        out = std::move(voice);
        return true;
    }
    // The record attempt may have stopped part way with its own error, for instance on a missing
    // name. That error is dropped and the reader put at the end of the value, where the shared
    // message is reported. The number 42 takes this path: it passes skip_value, then fails as a
    // record.
    r.clear_error();
    r.rewind(end, depth);
    return r.fail(CodecErrorKind::NoVariantMatch, "data did not match any variant of untagged enum Written", end);
}

bool read_settings(Decoder& d, StoredSettings& out) {
    return d.record(SETTINGS_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.u32(out.schema_version);
            case 1: return read_audio(d, out.audio);
            case 2: return read_last_preset(d, out.last_preset);
            default: return read_appearance(d, out.appearance);
        }
    });
}

}  // namespace

// The readers check shape and type, not meaning: any schemaVersion that fits 32 bits is stored as
// it stands, and module ids and control keys are taken as plain strings. Checking them against the
// catalog is left to the caller.
std::expected<PresetDocument, CodecError> parse_preset_document(std::string_view bytes) {
    return json_core::parse_whole<PresetDocument>(bytes, read_document);
}

std::expected<StoredSettings, CodecError> parse_stored_settings(std::string_view bytes) {
    return json_core::parse_whole<StoredSettings>(bytes, read_settings);
}

}  // namespace bv_engine
