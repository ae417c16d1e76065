// The indented writer of the persisted records: two spaces per level, one
// member per line, ": " after keys, "{}"/"[]" when empty and nothing after
// the closing brace.
#include "bv_engine/acceptance.hpp"
#include "bv_engine/codec.hpp"
#include "json_core/reader.hpp"

#include <string>

namespace bv_engine {
namespace {

// Builds the text in one string while `level_` tracks the nesting. The caller keeps the grammar:
// inside an object each key() must be followed by exactly one value, since nothing here checks for
// a missing or doubled one.
class Writer {
public:
    // Moves the text out, so this must be the last call on a writer.
    std::string take() { return std::move(out_); }

    void string(std::string_view text) { json_core::append_string(out_, text); }
    // The overloads are picked by the argument's type, so a float and a double go through
    // different formatters.
    void number(float value) { out_ += json_core::format_float(value); }
    void number(double value) { out_ += json_core::format_double(value); }
    void number(std::uint32_t value) { out_ += std::to_string(value); }
    void number(std::uint64_t value) { out_ += std::to_string(value); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void null() { out_ += "null"; }
    void optional_string(const std::optional<std::string>& text) {
        if (text) {
            string(*text);
        } else {
            null();
        }
    }

    // body(members) writes the members through members.key(...) followed by
    // the value.
    template <class Body>
    void object(Body&& body) {
        // Each object has its own Members, so a nested object's commas do not disturb those of its
        // parent. The level drops before the closing newline to line the brace up with the parent.
        // With no member `first` stays true, the newline is skipped and the result is `{}`.
        Members members{*this};
        out_ += '{';
        ++level_;
        body(members);
        --level_;
        if (!members.first) newline();
        out_ += '}';
    }

    template <class Range, class Element>
    void array(const Range& items, Element&& element) {
        out_ += '[';
        ++level_;
        // The separators are written here, so `element` must write one value and nothing else. The
        // comma goes before each item but the first, which leaves none trailing.
        bool first = true;
        for (const auto& item : items) {
            if (!first) out_ += ',';
            first = false;
            newline();
            element(item);
        }
        --level_;
        if (!first) newline();
        out_ += ']';
    }

    struct Members {
        Writer& w;
        bool first = true;
        void key(std::string_view k) {
            if (!first) w.out_ += ',';
            first = false;
            w.newline();
            w.string(k);
            w.out_ += ": ";
        }
    };

private:
    void newline() {
        out_ += '\n';
        // A member of the outermost object is written at level 1 and gets two spaces; one in an
        // object inside it gets four.
        out_.append(2 * level_, ' ');
    }

    std::string out_;
    std::size_t level_ = 0;
};

void write_guard(Writer& w, const PeakGuardSettings& guard) {
    w.object([&](Writer::Members& m) {
        // Only the true-peak mode is written. On reading, a missing mode leaves the one
        // PeakGuardSettings starts with, so the round trip depends on that being Live.
        if (guard.mode == PeakGuardMode::TruePeak) {
            m.key("mode");
            w.string("truePeak");
        }
        m.key("ceilingDb");
        w.number(guard.ceiling_db);
        m.key("releaseMs");
        w.number(guard.release_ms);
        m.key("holdMs");
        w.number(guard.hold_ms);
        m.key("adaptivePercent");
        w.number(guard.adaptive_percent);
    });
}

void write_module(Writer& w, const ModuleWire& module) {
    w.object([&](Writer::Members& m) {
        m.key("enabled");
        w.boolean(module.enabled);
        m.key("controls");
        w.object([&](Writer::Members& controls) {
            for (const auto& [key, value] : module.controls) {
                controls.key(key);
                w.number(value);
            }
        });
    });
}

}  // namespace

std::string format_json_float(float value) { return json_core::format_float(value); }


std::string write_preset_document(const PresetDocument& document) {
    Writer w;
    w.object([&](Writer::Members& m) {
        m.key("schemaVersion");
        w.number(document.schema_version);
        m.key("name");
        w.string(document.name);
        m.key("author");
        w.string(document.author);
        // An unset chain is left out while an empty one is written as `[]`, so the two states stay
        // distinct in the file.
        if (document.chain) {
            m.key("chain");
            w.array(*document.chain, [&](const std::string& id) { w.string(id); });
        }
        m.key("modules");
        w.object([&](Writer::Members& modules) {
            for (const auto& [id, module] : document.modules) {
                modules.key(id);
                write_module(w, module);
            }
        });
        m.key("master");
        w.object([&](Writer::Members& master) {
            master.key("level_db");
            w.number(document.master.level_db);
            master.key("limiter");
            w.boolean(document.master.limiter);
            // A guard at its defaults is omitted, and the reader accepts a master record without
            // it. If the defaults change, documents stored without a guard take on the new ones
            // when read.
            if (!document.master.guard.is_default()) {
                master.key("guard");
                write_guard(w, document.master.guard);
            }
        });
    });
    return w.take();
}

std::string write_stored_settings(const StoredSettings& settings) {
    Writer w;
    w.object([&](Writer::Members& m) {
        m.key("schemaVersion");
        w.number(settings.schema_version);
        m.key("audio");
        w.object([&](Writer::Members& audio) {
            audio.key("input");
            // The device keys are written even when unset, as null, which optional_text reads back
            // as no value.
            w.optional_string(settings.audio.input);
            audio.key("output");
            w.optional_string(settings.audio.output);
            audio.key("sampleRate");
            w.number(settings.audio.sample_rate);
            audio.key("bufferFrames");
            w.number(settings.audio.buffer_frames);
        });
        m.key("lastPreset");
        // A voice is written as a record, even if it was read as a bare name: `"X"` comes back as
        // an object with the name X. The bank is left out when unset because its reader expects a
        // string.
        if (settings.last_preset) {
            w.object([&](Writer::Members& voice) {
                voice.key("name");
                w.string(settings.last_preset->name);
                if (settings.last_preset->bank) {
                    voice.key("bank");
                    w.string(*settings.last_preset->bank);
                }
            });
        } else {
            w.null();
        }
        m.key("appearance");
        w.object([&](Writer::Members& appearance) {
            appearance.key("appearance");
            w.optional_string(settings.appearance.appearance);
            appearance.key("accent");
            w.optional_string(settings.appearance.accent);
        });
    });
    return w.take();
}

// The members are written in alphabetical order of their keys, which comes only from the order of
// these calls. A new key has to be placed by hand to keep it.
std::string write_acceptance_report(const AcceptanceReport& report) {
    Writer w;
    w.object([&](Writer::Members& m) {
        m.key("audible");
        w.boolean(report.audible);
        m.key("frames");
        w.number(report.frames);
        m.key("peak");
        // The cast selects the double overload. A float 0.1 widens to about 0.10000000149, so the
        // digits can differ from those format_float would give.
        w.number(static_cast<double>(report.peak));
        m.key("product");
        w.string(report.product);
        m.key("sampleRate");
        w.number(report.sample_rate);
        m.key("schema");
        w.string(report.schema);
        m.key("version");
        w.string(report.version);
    });
    return w.take();
}

}  // namespace bv_engine
