#pragma once
// The host's component handler, shared by the plug-in object and the
// editor's edit queues. The mutex guards the pointer swap only; calls into
// the host happen after it is released.
#include "brontavale/plugin/abi.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace brontavale::plugin {

class HandlerSlot {
public:
    HandlerSlot() = default;
    HandlerSlot(const HandlerSlot&) = delete;
    HandlerSlot& operator=(const HandlerSlot&) = delete;
    ~HandlerSlot() { replace(nullptr); }

    // Stores the handler (taking a reference) and releases the old one,
    // once no reader is still adding its reference to it.
    void replace(vst::IComponentHandler* handler) noexcept;
    // The stored handler with one reference added, or null.
    vst::IComponentHandler* component_handler() noexcept;

private:
    std::mutex mutex_;
    std::condition_variable readers_done_;
    vst::IComponentHandler* handler_ = nullptr;
    // Readers between taking the pointer and adding their reference: the
    // slot's own reference keeps the handler alive for them until then.
    std::size_t readers_ = 0;
};

}  // namespace brontavale::plugin
