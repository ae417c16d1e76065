// Typed decoding of the persisted records over the JSON reader.
#include "bv_engine/codec.hpp"
#include "json_reader.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>

namespace bv_engine {
namespace {

using json::END;
using json::Reader;

bool is_number_start(int c) { return c == '-' || (c >= '0' && c <= '9'); }

// The declared keys of one record, in declaration order, which is also the
// order of its values in the array form.
struct RecordShape {
    std::string_view name;  // as messages name it, e.g. "struct MasterWire"
    std::span<const std::string_view> keys;
    std::span<const bool> required;
};

std::string expected_keys_text(std::span<const std::string_view> keys) {
    const auto tick = [](std::string_view k) { return "`" + std::string(k) + "`"; };
    if (keys.empty()) return "there are no fields";
    if (keys.size() == 1) return "expected " + tick(keys[0]);
    if (keys.size() == 2) return "expected " + tick(keys[0]) + " or " + tick(keys[1]);
    std::string text = "expected one of ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += ", ";
        text += tick(keys[i]);
    }
    return text;
}

std::string length_text(std::size_t found, const RecordShape& shape) {
    return "invalid length " + std::to_string(found) + ", expected " + std::string(shape.name) + " with " +
           std::to_string(shape.keys.size()) + (shape.keys.size() == 1 ? " element" : " elements");
}

class Decoder {
public:
    explicit Decoder(std::string_view text) : r_(text) {}

    Reader& reader() { return r_; }

    // One record in object or array form. The record must already hold its
    // defaults; read_field(index) reads the value of the field at index.
    template <class ReadField>
    bool record(const RecordShape& shape, ReadField&& read_field) {
        const int c = r_.peek();
        if (c == '{') return record_object(shape, read_field);
        if (c == '[') return record_array(shape, read_field);
        return r_.invalid_type(shape.name);
    }

    bool u32(std::uint32_t& out) {
        const int c = r_.peek();
        if (!is_number_start(c)) return r_.invalid_type("u32");
        json::NumberToken token;
        if (!r_.scan_number(token)) return false;
        const std::size_t end = r_.position();
        if (!token.integer) {
            // Re-read for the message, which names the value found.
            r_.rewind(end - token.text.size(), r_.depth());
            return r_.invalid_type("u32");
        }
        const std::string_view digits = token.negative ? token.text.substr(1) : token.text;
        std::uint64_t value = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        const bool fits = parsed.ec == std::errc{} && value <= std::numeric_limits<std::uint32_t>::max();
        if (!fits || (token.negative && value != 0)) {
            return r_.fail(CodecErrorKind::InvalidValue,
                           "invalid value: integer `" + std::string(token.text) + "`, expected u32", end);
        }
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    bool f32(float& out) {
        if (!is_number_start(r_.peek())) return r_.invalid_type("f32");
        json::NumberToken token;
        if (!r_.scan_number(token)) return false;
        out = json::parse_float(token.text);
        return true;
    }

    bool boolean(bool& out) {
        const int c = r_.peek();
        if (c == 't') {
            out = true;
            return r_.parse_ident("true");
        }
        if (c == 'f') {
            out = false;
            return r_.parse_ident("false");
        }
        return r_.invalid_type("a boolean");
    }

    bool text(std::string& out) {
        if (r_.peek() != '"') return r_.invalid_type("a string");
        out.clear();
        return r_.parse_string(out);
    }

    bool optional_text(std::optional<std::string>& out) {
        if (r_.peek() == 'n') {
            out.reset();
            return r_.parse_ident("null");
        }
        std::string value;
        if (!text(value)) return false;
        out = std::move(value);
        return true;
    }

    bool text_list_or_null(std::optional<std::vector<std::string>>& out) {
        const int c = r_.peek();
        if (c == 'n') {
            out.reset();
            return r_.parse_ident("null");
        }
        if (c != '[') return r_.invalid_type("a sequence");
        std::vector<std::string> items;
        const bool ok = r_.read_array([&](std::size_t) {
            std::string item;
            if (!text(item)) return false;
            items.push_back(std::move(item));
            return true;
        });
        if (!ok) return false;
        out = std::move(items);
        return true;
    }

    // A map with any text keys; a repeated key keeps its last value.
    template <class ReadEntry>
    bool map(ReadEntry&& read_entry) {
        if (r_.peek() != '{') return r_.invalid_type("a map");
        return r_.read_object(
            [&](const std::string& key, std::size_t) { return r_.expect_colon() && read_entry(key); });
    }

    bool guard_mode(PeakGuardMode& out) {
        if (r_.peek() != '"') return r_.invalid_type("enum PeakGuardMode");
        std::string word;
        if (!r_.parse_string(word)) return false;
        if (word == "live") {
            out = PeakGuardMode::Live;
        } else if (word == "truePeak") {
            out = PeakGuardMode::TruePeak;
        } else {
            return r_.fail(CodecErrorKind::UnknownVariant,
                           "unknown variant `" + word + "`, expected `live` or `truePeak`", r_.position());
        }
        return true;
    }

    bool at_end_of_input() {
        if (r_.peek() == END) return true;
        return r_.fail_syntax("trailing characters", r_.position() + 1);
    }

private:
    template <class ReadField>
    bool record_object(const RecordShape& shape, ReadField& read_field) {
        std::array<bool, 8> seen{};
        const bool ok = r_.read_object([&](const std::string& key, std::size_t key_end) {
            std::size_t index = shape.keys.size();
            for (std::size_t i = 0; i < shape.keys.size(); ++i) {
                if (shape.keys[i] == key) index = i;
            }
            if (index == shape.keys.size()) {
                return r_.fail(CodecErrorKind::UnknownField,
                               "unknown field `" + key + "`, " + expected_keys_text(shape.keys), key_end);
            }
            if (seen[index]) {
                return r_.fail(CodecErrorKind::DuplicateField, "duplicate field `" + key + "`", key_end);
            }
            seen[index] = true;
            return r_.expect_colon() && read_field(index);
        });
        if (!ok) return false;
        for (std::size_t i = 0; i < shape.keys.size(); ++i) {
            if (shape.required[i] && !seen[i]) {
                return r_.fail(CodecErrorKind::MissingField, "missing field `" + std::string(shape.keys[i]) + "`",
                               r_.position());
            }
        }
        return true;
    }

    template <class ReadField>
    bool record_array(const RecordShape& shape, ReadField& read_field) {
        std::size_t count = 0;
        const bool ok = r_.read_array([&](std::size_t index) {
            count = index + 1;
            // Extra values are read through so the message can give the length.
            return index < shape.keys.size() ? read_field(index) : r_.skip_value();
        });
        if (!ok) return false;
        bool complete = count <= shape.keys.size();
        for (std::size_t i = count; complete && i < shape.keys.size(); ++i) complete = !shape.required[i];
        if (!complete) return r_.fail(CodecErrorKind::InvalidLength, length_text(count, shape), r_.position());
        return true;
    }

    Reader r_;
};

// --- Voice document records ---

constexpr std::string_view GUARD_KEYS[] = {"mode", "ceilingDb", "releaseMs", "holdMs", "adaptivePercent"};
constexpr bool GUARD_REQUIRED[] = {false, false, false, false, false};
constexpr RecordShape GUARD_SHAPE{"struct PeakGuardSettings", GUARD_KEYS, GUARD_REQUIRED};

constexpr std::string_view MASTER_KEYS[] = {"level_db", "limiter", "guard"};
constexpr bool MASTER_REQUIRED[] = {true, true, false};
constexpr RecordShape MASTER_SHAPE{"struct MasterWire", MASTER_KEYS, MASTER_REQUIRED};

constexpr std::string_view MODULE_KEYS[] = {"enabled", "controls"};
constexpr bool MODULE_REQUIRED[] = {true, true};
constexpr RecordShape MODULE_SHAPE{"struct ModuleWire", MODULE_KEYS, MODULE_REQUIRED};

constexpr std::string_view DOCUMENT_KEYS[] = {"schemaVersion", "name", "author", "chain", "modules", "master"};
constexpr bool DOCUMENT_REQUIRED[] = {true, true, false, false, true, true};
constexpr RecordShape DOCUMENT_SHAPE{"struct PresetDocument", DOCUMENT_KEYS, DOCUMENT_REQUIRED};

bool read_guard(Decoder& d, PeakGuardSettings& out) {
    return d.record(GUARD_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.guard_mode(out.mode);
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
    if (c == 'n') {
        out.reset();
        return r.parse_ident("null");
    }
    const std::size_t start = r.position();
    const std::size_t depth = r.depth();
    if (!r.skip_value()) return false;
    const std::size_t end = r.position();
    r.rewind(start, depth);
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

template <class Record, class ReadRecord>
std::expected<Record, CodecError> parse_whole(std::string_view bytes, ReadRecord read_record) {
    Decoder d(bytes);
    Record record{};
    if (read_record(d, record) && d.at_end_of_input()) return record;
    return std::unexpected(*d.reader().error());
}

}  // namespace

std::string CodecError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<PresetDocument, CodecError> parse_preset_document(std::string_view bytes) {
    return parse_whole<PresetDocument>(bytes, read_document);
}

std::expected<StoredSettings, CodecError> parse_stored_settings(std::string_view bytes) {
    return parse_whole<StoredSettings>(bytes, read_settings);
}

}  // namespace bv_engine
