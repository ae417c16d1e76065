#pragma once
// Catalog look-ups the control tests share.

#include <string_view>

#include "bv_engine/catalog.hpp"
#include "bv_engine/rack.hpp"

namespace brontavale::test {

inline const bv_engine::ModuleSpec& spec_of(bv_engine::ModuleKind k) { return bv_engine::module_spec(k); }
// The index of a key the catalog is known to hold.
inline std::size_t index_of(bv_engine::ModuleKind k, std::string_view key) { return *spec_of(k).control_index(key); }
// The module's slot of a fresh rack, switched on or off.
inline bv_engine::ModuleSlot default_slot(bv_engine::ModuleKind k, bool enabled = true) {
    bv_engine::ModuleSlot s = bv_engine::RackState::default_rack().modules[bv_engine::kind_index(k)];
    s.enabled = enabled;
    return s;
}

}  // namespace brontavale::test
