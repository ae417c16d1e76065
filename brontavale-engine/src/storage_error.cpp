/*
 * Builds storage errors as plain values and turns them into messages. The kind decides what the
 * general-purpose fields mean, so each factory function and the matching case in text() must agree
 * on which field holds what. The strings are copied in, so an error can outlive the arguments it
 * was made from.
 */
#include "bv_engine/storage_error.hpp"

namespace bv_engine {

StorageError StorageError::unknown_module(std::string_view id) {
    return {StorageErrorKind::UnknownModule, std::string(id), {}, {}, 0, 0};
}

StorageError StorageError::unknown_control(std::string_view module_id, std::string_view key) {
    return {StorageErrorKind::UnknownControl, std::string(module_id), std::string(key), {}, 0, 0};
}

// Only the two version numbers carry detail; the text fields stay empty.
StorageError StorageError::unsupported_preset_schema(std::uint32_t found, std::uint32_t expected) {
    return {StorageErrorKind::UnsupportedPresetSchema, {}, {}, {}, found, expected};
}

// The path goes first and the parser's message second; preset_error_text relies on this to leave
// the path out.
StorageError StorageError::invalid_json(std::string_view path, std::string_view message) {
    return {StorageErrorKind::InvalidJson, std::string(path), std::string(message), {}, 0, 0};
}

// The operation is placed after "could not", so it should be a bare verb: read gives "could not
// read", then the path and the system's message.
StorageError StorageError::io(std::string_view operation, std::string_view path, std::string_view system_error) {
    return {StorageErrorKind::Io, std::string(operation), std::string(path), std::string(system_error), 0, 0};
}

StorageError StorageError::unsupported_settings_schema(std::uint32_t found, std::uint32_t expected) {
    return {StorageErrorKind::UnsupportedSettingsSchema, {}, {}, {}, found, expected};
}

StorageError StorageError::factory_name_taken() { return {StorageErrorKind::FactoryNameTaken, {}, {}, {}, 0, 0}; }

std::string StorageError::text() const {
    // Without a default case, compilers can warn when a new kind has no message here.
    switch (kind) {
        case StorageErrorKind::UnknownModule: return "unknown rack module `" + first + "`";
        case StorageErrorKind::UnknownControl: return "module `" + first + "` declares no control `" + second + "`";
        case StorageErrorKind::UnsupportedPresetSchema:
            return "rack preset schema version " + std::to_string(found) + " is not supported (expected " +
                   std::to_string(expected) + ")";
        case StorageErrorKind::InvalidJson: return "the file is not valid rack JSON: `" + first + "`: " + second;
        case StorageErrorKind::Io: return "could not " + first + " `" + second + "`: " + third;
        case StorageErrorKind::UnsupportedSettingsSchema:
            return "settings schema version " + std::to_string(found) + " is not supported (expected " +
                   std::to_string(expected) + ")";
        case StorageErrorKind::FactoryNameTaken: return "Choose a name other than a factory preset name.";
    }
    // Reached only if the kind holds a value outside the cases above.
    return {};
}

// A shorter wording for presets: I/O errors give just the system's message, and JSON errors drop
// the path. Other kinds use the full text.
std::string preset_error_text(const StorageError& error) {
    switch (error.kind) {
        case StorageErrorKind::Io: return error.third;
        case StorageErrorKind::InvalidJson: return "not valid preset JSON: " + error.second;
        default: return error.text();
    }
}

}  // namespace bv_engine
