#pragma once
// The factory voices as compiled recipes: a few changes applied to the
// default rack. Private to the engine; the lookup is in factory_voices.cpp.
#include "bv_engine/catalog.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace bv_engine::factory {

struct ControlSetting {
    ModuleKind kind;
    std::string_view key;
    float value;
};

struct ModuleSwitch {
    ModuleKind kind;
    bool on;
};

// A short list held in place, so the recipe tables stay constant data.
template <class T, std::size_t N>
struct FixedList {
    std::array<T, N> items{};
    std::size_t count = 0;

    // A longer list indexes past the array, which fails constant evaluation.
    constexpr FixedList(std::initializer_list<T> list) {
        for (const T& item : list) items[count++] = item;
    }
    constexpr std::span<const T> view() const { return {items.data(), count}; }
};

struct Recipe {
    std::string_view name;
    std::uint8_t group;
    std::optional<float> master_level_db;
    FixedList<ModuleSwitch, 4> switches;
    FixedList<ControlSetting, 20> settings;
};

// A recipe naming a key its module lacks, or a value outside the control's
// range, is a defect of the table; the sets check themselves with this.
consteval bool recipes_are_valid(std::span<const Recipe> recipes) {
    for (const Recipe& recipe : recipes) {
        if (recipe.group > 5) return false;
        for (const ControlSetting& s : recipe.settings.view()) {
            if (!is_valid_kind(s.kind)) return false;
            // By index: a pointer compared with null is not a constant
            // expression under GCC's sanitizers.
            const ModuleSpec& spec = MODULE_CATALOG[kind_index(s.kind)];
            const auto index = spec.control_index(s.key);
            if (!index) return false;
            const ControlSpec& control = spec.controls[*index];
            if (s.value < control.minimum || s.value > control.maximum) return false;
        }
    }
    return true;
}

std::span<const Recipe> studio_vintage_recipes() noexcept;
std::span<const Recipe> rock_synth_recipes() noexcept;

}  // namespace bv_engine::factory
