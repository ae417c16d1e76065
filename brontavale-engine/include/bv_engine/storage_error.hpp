#pragma once
// The one error value of preset, voice-bank and settings storage, with the
// texts the notices show.
#include <cstdint>
#include <string>
#include <string_view>

namespace bv_engine {

enum class StorageErrorKind : std::uint8_t {
    UnknownModule,              // module id
    UnknownControl,             // module id, control key
    UnsupportedPresetSchema,    // found, expected
    InvalidJson,                // file path, reader's message
    Io,                         // operation word, file path, system error
    UnsupportedSettingsSchema,  // found, expected
    FactoryNameTaken,
};

struct StorageError {
    StorageErrorKind kind = StorageErrorKind::Io;
    // The text parts in the order the message names them; unused ones stay empty.
    std::string first;
    std::string second;
    std::string third;
    std::uint32_t found = 0;
    std::uint32_t expected = 0;

    static StorageError unknown_module(std::string_view id);
    static StorageError unknown_control(std::string_view module_id, std::string_view key);
    static StorageError unsupported_preset_schema(std::uint32_t found, std::uint32_t expected);
    static StorageError invalid_json(std::string_view path, std::string_view message);
    static StorageError io(std::string_view operation, std::string_view path, std::string_view system_error);
    static StorageError unsupported_settings_schema(std::uint32_t found, std::uint32_t expected);
    static StorageError factory_name_taken();

    // The full text, naming the operation and the file.
    std::string text() const;

    bool operator==(const StorageError&) const = default;
};

// The short form the notices append after their own words: the system's
// message alone for a file failure, the reader's message for bad JSON.
std::string preset_error_text(const StorageError& error);

}  // namespace bv_engine
