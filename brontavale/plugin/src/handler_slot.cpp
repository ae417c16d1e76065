#include "brontavale/plugin/handler_slot.hpp"

namespace brontavale::plugin {

void HandlerSlot::replace(vst::IComponentHandler* handler) noexcept {
    if (handler) handler->addRef();
    vst::IComponentHandler* old = nullptr;
    {
        std::lock_guard lock(mutex_);
        old = handler_;
        handler_ = handler;
    }
    if (old) old->release();
}

vst::IComponentHandler* HandlerSlot::component_handler() noexcept {
    std::lock_guard lock(mutex_);
    if (handler_) handler_->addRef();
    return handler_;
}

}  // namespace brontavale::plugin
