/*
 * Builds a full control array from a module's catalog defaults, overwrites single entries by key
 * and hands the array to the module.
 */
#pragma once
// Control values for the module adapter tests, by catalog key.
#include <array>
#include <string_view>

#include <gtest/gtest.h>

#include "bv_engine/modules.hpp"

namespace bv_engine::test {

using K = ModuleKind;
using Values = std::array<float, MAX_CONTROLS>;

inline Values defaults_of(K kind) {
    Values v{};
    const auto& controls = module_spec(kind).controls;
    for (std::size_t i = 0; i < controls.size(); ++i) v[i] = controls[i].default_value;
    return v;
}

// The assertion returns only from this helper, so after an unknown key the calling test runs on
// with v unchanged.
inline void set(Values& v, K kind, std::string_view key, float value) {
    const auto index = module_spec(kind).control_index(key);
    ASSERT_TRUE(index.has_value()) << key;
    v[*index] = value;
}

inline void apply(BassModule& m, K kind, const Values& v) { m.apply(v, module_spec(kind)); }

}  // namespace bv_engine::test
