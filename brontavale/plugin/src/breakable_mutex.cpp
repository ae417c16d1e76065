/*
 * Hands out a mutex until its broken flag is set; only Take::Held leaves the caller owning the
 * lock.
 */
#include "brontavale/plugin/breakable_mutex.hpp"

namespace brontavale::plugin {

BreakableMutex::Take BreakableMutex::lock() noexcept {
    if (broken_.load()) return Take::Broken;
    mutex_.lock();
    // The flag may have been set while this call waited.
    if (broken_.load()) {
        mutex_.unlock();
        return Take::Broken;
    }
    return Take::Held;
}

BreakableMutex::Take BreakableMutex::try_lock() noexcept {
    if (broken_.load()) return Take::Broken;
    if (!mutex_.try_lock()) return Take::Busy;
    if (broken_.load()) {
        mutex_.unlock();
        return Take::Broken;
    }
    return Take::Held;
}

}  // namespace brontavale::plugin
