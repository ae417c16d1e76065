/*
 * Turns a factory voice's name into a rack by laying its recipe over the default rack. Names,
 * groups and racks come from the same two recipe sets, searched in the same order, so a listed
 * name can be looked up again.
 */
#include "bv_engine/presets.hpp"
#include "factory_recipes.hpp"

#include <array>

namespace bv_engine {
namespace {

using factory::Recipe;

// The first exact match wins, so a name repeated in a later recipe would be unreachable. The
// pointer refers into the recipe set and is not owned.
const Recipe* find_recipe(std::string_view name) noexcept {
    for (const auto set : {factory::studio_vintage_recipes(), factory::rock_synth_recipes()}) {
        for (const Recipe& recipe : set) {
            if (recipe.name == name) return &recipe;
        }
    }
    return nullptr;
}

std::array<std::string_view, FACTORY_VOICE_COUNT> collect_names() noexcept {
    std::array<std::string_view, FACTORY_VOICE_COUNT> names{};
    std::size_t i = 0;
    for (const auto set : {factory::studio_vintage_recipes(), factory::rock_synth_recipes()}) {
        for (const Recipe& recipe : set) {
            // Recipes beyond FACTORY_VOICE_COUNT are dropped, and too few would leave empty names
            // at the end.
            if (i < names.size()) names[i++] = recipe.name;
        }
    }
    return names;
}

}  // namespace

std::span<const std::string_view> factory_voice_names() noexcept {
    static const std::array<std::string_view, FACTORY_VOICE_COUNT> names = collect_names();
    return names;
}

std::optional<RackState> factory_voice_rack(std::string_view name) noexcept {
    const Recipe* recipe = find_recipe(name);
    if (recipe == nullptr) return std::nullopt;
    RackState rack = RackState::default_rack();
    for (const factory::ModuleSwitch& s : recipe->switches.view()) rack.modules[kind_index(s.kind)].enabled = s.on;
    if (recipe->master_level_db) rack.master_level_db = *recipe->master_level_db;
    for (const factory::ControlSetting& s : recipe->settings.view()) rack.set_control(s.kind, s.key, s.value);
    // Runs last so that it covers the recipe's changes as well as the defaults.
    rack.sanitize();
    return rack;
}

std::uint8_t factory_voice_group(std::string_view name) noexcept {
    const Recipe* recipe = find_recipe(name);
    return recipe != nullptr ? recipe->group : std::uint8_t{5};
}

}  // namespace bv_engine
