#include "brontavale/plugin/units.hpp"

#include "bv_engine/presets.hpp"
#include "bv_storage/voice_bank.hpp"

namespace brontavale::plugin {
namespace {

constexpr auto FACTORY_COUNT = static_cast<std::int32_t>(bv_engine::FACTORY_VOICE_COUNT);

// The user voice at a program index, or none; the listing it points into is
// held along with it.
struct UserVoice {
    std::shared_ptr<const std::vector<bv_storage::BankEntry>> listing;
    const bv_storage::BankEntry* entry = nullptr;
};

std::optional<UserVoice> user_voice(std::int32_t index) {
    if (index < FACTORY_COUNT) return std::nullopt;
    UserVoice voice{bv_storage::list_user_voices()};
    const auto i = static_cast<std::size_t>(index - FACTORY_COUNT);
    if (i >= voice.listing->size()) return std::nullopt;
    voice.entry = &(*voice.listing)[i];
    return voice;
}

}  // namespace

std::optional<std::string_view> unit_name(std::int32_t unit_id) noexcept {
    if (unit_id == 0) return "Brontavale";
    if (unit_id == 10) return "Master";
    if (unit_id >= 1 && unit_id <= 9) return bv_engine::MODULE_CATALOG[static_cast<std::size_t>(unit_id - 1)].name;
    if (unit_id >= 11 && unit_id <= 17) return bv_engine::MODULE_CATALOG[static_cast<std::size_t>(unit_id - 2)].name;
    return std::nullopt;
}

std::int32_t program_count() {
    return FACTORY_COUNT + static_cast<std::int32_t>(bv_storage::list_user_voices()->size());
}

std::optional<std::string> program_name(std::int32_t index) {
    if (index < 0) return std::nullopt;
    if (index < FACTORY_COUNT) return std::string(bv_engine::factory_voice_names()[static_cast<std::size_t>(index)]);
    if (const auto voice = user_voice(index)) return voice->entry->name;
    return std::nullopt;
}

std::optional<std::string> program_category(std::int32_t index) {
    if (index < 0) return std::nullopt;
    if (index < FACTORY_COUNT) {
        const auto group = bv_engine::factory_voice_group(bv_engine::factory_voice_names()[static_cast<std::size_t>(index)]);
        return std::string(bv_engine::FACTORY_GROUP_LABELS[group < bv_engine::FACTORY_GROUP_COUNT ? group : 5]);
    }
    if (user_voice(index)) return std::string("User");
    return std::nullopt;
}

std::expected<bv_engine::RackState, ProgramError> program_rack(std::int32_t index) {
    if (index < 0) return std::unexpected(ProgramError::NoSuchProgram);
    if (index < FACTORY_COUNT) {
        auto rack = bv_engine::factory_voice_rack(bv_engine::factory_voice_names()[static_cast<std::size_t>(index)]);
        if (!rack) return std::unexpected(ProgramError::Unreadable);
        return *rack;
    }
    const auto voice = user_voice(index);
    if (!voice) return std::unexpected(ProgramError::NoSuchProgram);
    const auto document = bv_storage::read_voice_file(voice->entry->path);
    if (!document) return std::unexpected(ProgramError::Unreadable);
    auto rack = document->to_rack();
    if (!rack) return std::unexpected(ProgramError::Unreadable);
    return *rack;
}

}  // namespace brontavale::plugin
