#include "brontavale/plugin/handler_slot.hpp"

namespace brontavale::plugin {

void HandlerSlot::replace(vst::IComponentHandler* handler) noexcept {
    if (handler) handler->addRef();
    vst::IComponentHandler* old = nullptr;
    {
        std::unique_lock lock(mutex_);
        old = handler_;
        handler_ = handler;
        // A reader that took the old pointer is adding its reference now;
        // the slot's reference must outlast that call.
        readers_done_.wait(lock, [&] { return readers_ == 0; });
    }
    if (old) old->release();
}

vst::IComponentHandler* HandlerSlot::component_handler() noexcept {
    vst::IComponentHandler* handler = nullptr;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
        if (!handler) return nullptr;
        ++readers_;
    }
    handler->addRef();
    std::lock_guard lock(mutex_);
    // Notified under the lock: a waiting replace may destroy the slot as
    // soon as it sees the count at zero.
    if (--readers_ == 0) readers_done_.notify_all();
    return handler;
}

}  // namespace brontavale::plugin
