#pragma once
// Services this build does not have yet: each answers that it is not
// available, in the words its notices show, and changes nothing. The voice
// bank, the file dialogs and the VST3 bundle export replace them.
#include <filesystem>

#include "brontavale/state/services.hpp"

namespace brontavale {

inline constexpr std::string_view VOICE_BANK_UNAVAILABLE = "the voice bank is not available in this build";
inline constexpr std::string_view FILE_DIALOGS_UNAVAILABLE = "File dialogs are not available in this build";
inline constexpr std::string_view BUNDLE_EXPORT_UNAVAILABLE = "The VST3 bundle export is not available in this build";

// An empty bank that can neither save, read nor delete a voice.
class UnavailableVoiceStore final : public VoiceStore {
public:
    explicit UnavailableVoiceStore(std::filesystem::path voice_folder) : folder_(std::move(voice_folder)) {}

    std::vector<std::string> list_bank() override { return {}; }
    std::expected<std::string, bv_engine::StorageError> bank_save(std::string_view name,
                                                                  const bv_engine::RackState& rack) override;
    std::optional<std::string> find_existing_voice(std::string_view) override { return std::nullopt; }
    std::expected<ResolvedVoice, std::string> resolve_voice(std::string_view name, bv_engine::BankKind bank) override;
    std::expected<bool, bv_engine::StorageError> delete_voice(std::string_view name) override;
    std::expected<ImportedVoice, bv_engine::StorageError> import_voice_file(const std::filesystem::path& path) override;
    std::expected<void, bv_engine::StorageError> export_voice_file(const std::filesystem::path& path,
                                                                   std::string_view voice_name,
                                                                   const bv_engine::RackState& rack) override;
    std::expected<void, bv_engine::StorageError> open_voice_folder() override;

private:
    std::filesystem::path folder_;
};

class UnavailableFileDialogs final : public FileDialogs {
public:
    std::expected<void, std::string> open_file_dialog(const FileDialogRequest&) override {
        return std::unexpected(std::string(FILE_DIALOGS_UNAVAILABLE));
    }
};

class UnavailableBundleExporter final : public BundleExporter {
public:
    std::expected<std::string, std::string> export_vst3_bundle(std::string_view, std::string_view,
                                                               const std::filesystem::path&) override {
        return std::unexpected(std::string(BUNDLE_EXPORT_UNAVAILABLE));
    }
};

}  // namespace brontavale
