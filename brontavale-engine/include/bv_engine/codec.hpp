#pragma once
// The JSON reader and writer every persisted record goes through: voice
// documents and the settings file. Reading is strict (one value, bounded
// nesting, no unknown or repeated record keys, exact types) and a failure is
// a value naming where reading stopped; writing uses one indented layout.
// The codec only turns text into records and back: schema versions, module
// ids and control keys are judged by the caller.
#include "bv_engine/presets.hpp"
#include "bv_engine/settings_records.hpp"
#include "json_core/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace bv_engine {

// The strict reader's failure, as the engine's readers report it.
using json_core::CodecError;
using json_core::CodecErrorKind;

std::expected<PresetDocument, CodecError> parse_preset_document(std::string_view bytes);
std::string write_preset_document(const PresetDocument& document);

std::expected<StoredSettings, CodecError> parse_stored_settings(std::string_view bytes);
std::string write_stored_settings(const StoredSettings& settings);

// The shortest decimal text that reads back to the same float, always with a
// decimal point or an exponent: plain notation for magnitudes 1e-5 up to
// below 1e16 ("60.0", "0.4", "-0.445528", "0.00001"), otherwise exponent form
// with a bare signed exponent ("1e16", "1.5e-7", "3.4028235e38"). Non-finite
// values give "null".
std::string format_json_float(float value);

}  // namespace bv_engine
