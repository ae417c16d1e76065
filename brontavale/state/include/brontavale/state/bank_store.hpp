#pragma once
// The voice store over the user voice bank on disk and the engine's factory
// voices.
#include "brontavale/state/services.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace brontavale {

// The standalone program's name for an exported voice that has none.
inline constexpr std::string_view PROGRAM_EXPORT_NAME = "Custom Voice";

class BankVoiceStore final : public VoiceStore {
public:
    // The bank of `data_dir`; exports of a nameless voice are named
    // `export_fallback_name`. Saves, imports and deletes wait at most
    // `lock_wait` for the bank lock.
    BankVoiceStore(std::filesystem::path data_dir, std::string export_fallback_name,
                   std::chrono::milliseconds lock_wait = brontavale::storage::BANK_LOCK_WAIT);

    std::vector<std::string> list_bank() override;
    std::expected<std::string, bv_engine::StorageError> bank_save(std::string_view name,
                                                                  const bv_engine::RackState& rack) override;
    std::optional<std::string> find_existing_voice(std::string_view name) override;
    std::expected<ResolvedVoice, std::string> resolve_voice(std::string_view name, bv_engine::BankKind bank) override;
    std::expected<bool, bv_engine::StorageError> delete_voice(std::string_view name) override;
    std::expected<ImportedVoice, bv_engine::StorageError> import_voice_file(const std::filesystem::path& path) override;
    std::expected<void, bv_engine::StorageError> export_voice_file(const std::filesystem::path& path,
                                                                   std::string_view voice_name,
                                                                   const bv_engine::RackState& rack) override;
    std::expected<void, bv_engine::StorageError> open_voice_folder() override;

private:
    std::filesystem::path data_dir_;
    std::string export_fallback_name_;
    std::chrono::milliseconds lock_wait_;
};

}  // namespace brontavale
