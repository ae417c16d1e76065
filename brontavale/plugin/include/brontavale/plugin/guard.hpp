#pragma once
// The fault guard of the interface methods that do real work: no exception
// leaves a method the host called; a failure answers kResultFalse (a lock
// held meanwhile is marked broken by its own guard).
#include "brontavale/plugin/abi.hpp"

namespace brontavale::plugin {

template <class F>
vst::tresult guarded(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return vst::kResultFalse;
    }
}

}  // namespace brontavale::plugin
