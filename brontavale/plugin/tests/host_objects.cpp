/*
 * Keeps the host's half of each interface in plain fields: a byte vector for streams, fixed arrays
 * for parameter changes, and logs and counters for edits, restarts, resizes and registrations. A
 * test sets fields or callbacks, hands the object to the plug-in and afterwards reads back what
 * was recorded. Interface queries write null before they compare the 16 identifier bytes, so a
 * refusal leaves null behind. Streams, queues and changes are not reference counted, while the
 * handler, frame and run loop count but do not delete themselves at zero.
 */
#include "host_objects.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <poll.h>
#include <cstring>

namespace host_side {

tresult MemoryStream::queryInterface(const char*, void** obj) {
    *obj = nullptr;
    return kNoInterface;
}
uint32 MemoryStream::addRef() { return 1; }
uint32 MemoryStream::release() { return 1; }

tresult MemoryStream::read(void* buffer, int32 n, int32* done) {
    // A read past the end is cut short and still succeeds: with 10 bytes, position 8 and n = 4,
    // two bytes are copied and done gets 2. The subtraction is unsigned, so position must not
    // exceed the size.
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(n), bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    if (done) *done = static_cast<int32>(count);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 n, int32* done) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // Appends whatever position is and does not move it, so a freshly written stream reads from
    // its first byte without a seek.
    bytes.insert(bytes.end(), p, p + n);
    if (done) *done = n;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32, int64* result) {
    position = static_cast<std::size_t>(pos);
    if (result) *result = pos;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    *pos = static_cast<int64>(position);
    return kResultOk;
}

tresult Queue::queryInterface(const char*, void** obj) {
    *obj = nullptr;
    return kNoInterface;
}
uint32 Queue::addRef() { return 1; }
uint32 Queue::release() { return 1; }
ParamID Queue::getParameterId() { return id; }
int32 Queue::getPointCount() { return count; }

tresult Queue::getPoint(int32 index, int32& offset, double& value) {
    if (index < 0 || index >= count) return kInvalidArgument;
    offset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    if (on_get_point) on_get_point();
    return kResultOk;
}

// Points stay in the order of the calls, not sorted by offset. The ninth is refused with
// kResultFalse, and index gets the slot used, 0 for the first.
tresult Queue::addPoint(int32 offset, double value, int32& index) {
    if (count >= static_cast<int32>(points.size())) return kResultFalse;
    points[static_cast<std::size_t>(count)] = {offset, value};
    index = count++;
    return kResultOk;
}

tresult Changes::queryInterface(const char*, void** obj) {
    *obj = nullptr;
    return kNoInterface;
}
uint32 Changes::addRef() { return 1; }
uint32 Changes::release() { return 1; }
int32 Changes::getParameterCount() { return count; }

IParamValueQueue* Changes::getParameterData(int32 index) {
    return index >= 0 && index < count ? &queues[static_cast<std::size_t>(index)] : nullptr;
}

// Slots are reused from block to block once a test sets count back to 0, so the queue's old points
// are dropped here; its on_get_point callback stays. The same id added twice gets two queues.
IParamValueQueue* Changes::addParameterData(const ParamID& id, int32& index) {
    if (count >= static_cast<int32>(queues.size())) return nullptr;
    Queue& q = queues[static_cast<std::size_t>(count)];
    q.id = id;
    q.count = 0;
    index = count++;
    return &q;
}

// The queue must have a free slot, so at most eight calls fit between resets of count. The points
// lie at sample offsets 0 and 1; index is scratch space for both kinds of call.
void Changes::set(ParamID id, double first, double last) {
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    q->addPoint(0, first, index);
    q->addPoint(1, last, index);
}

namespace {

// The identifiers the handler and the frame answer, in their Linux byte order.
bool is_iid(const char* iid, const unsigned char (&bytes)[16]) { return std::memcmp(iid, bytes, 16) == 0; }
constexpr unsigned char FUNKNOWN[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
constexpr unsigned char PLUG_FRAME[16] = {0x36, 0x7F, 0xAF, 0x01, 0xAF, 0xA9, 0x46, 0x93,
                                          0x8D, 0x4D, 0xA2, 0xA0, 0xED, 0x08, 0x82, 0xA3};
constexpr unsigned char RUN_LOOP[16] = {0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A,
                                        0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89};

constexpr unsigned char COMPONENT_HANDLER[16] = {0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB,
                                                 0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6};
constexpr unsigned char UNIT_HANDLER[16] = {0x4B, 0x51, 0x47, 0xF8, 0x46, 0x54, 0x48, 0x6B,
                                            0x8D, 0xAB, 0x30, 0xBA, 0x16, 0x3A, 0x3C, 0x56};

}  // namespace

tresult Handler::queryInterface(const char* iid, void** obj) {
    *obj = nullptr;
    // Both bases carry their own table, so the cast picks the address the caller expects. The base
    // interface is answered through the component handler side, which keeps the object's identity
    // at one address.
    if (is_iid(iid, FUNKNOWN) || is_iid(iid, COMPONENT_HANDLER)) {
        *obj = static_cast<IComponentHandler*>(this);
    } else if (is_iid(iid, UNIT_HANDLER)) {
        *obj = static_cast<IUnitHandler*>(this);
    } else {
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}
uint32 Handler::addRef() { return static_cast<uint32>(++refs); }
uint32 Handler::release() { return static_cast<uint32>(--refs); }
tresult Handler::beginEdit(ParamID) { return kResultOk; }
tresult Handler::performEdit(ParamID id, double value) {
    // Logged before the callback, so edits that a re-entering callback causes land after this one.
    performed.emplace_back(id, value);
    if (on_perform) on_perform(context, id, value);
    return kResultOk;
}
tresult Handler::endEdit(ParamID) { return kResultOk; }

tresult Handler::restartComponent(int32 flags) {
    restarts.push_back(flags);
    if (locked) ++restarts_while_locked;
    if (on_restart) on_restart(context, flags);
    return kResultOk;
}

tresult Handler::notifyUnitSelection(int32) { return kResultOk; }

tresult Handler::notifyProgramListChange(int32 list, int32 program) {
    program_list_changes.emplace_back(list, program);
    return kResultOk;
}


Frame::Frame(bool with_run_loop) {
    if (with_run_loop) run_loop = new RunLoop();
}
// Deletes the run loop whatever its count says, so the plug-in must be done with it before the
// frame goes.
Frame::~Frame() { delete run_loop; }

tresult Frame::queryInterface(const char* iid, void** obj) {
    *obj = nullptr;
    if (is_iid(iid, FUNKNOWN) || is_iid(iid, PLUG_FRAME)) {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // The reference is taken on the run loop's own count, not on the frame's, so the two can be
    // checked apart.
    if (run_loop && is_iid(iid, RUN_LOOP)) return run_loop->queryInterface(iid, obj);
    return kNoInterface;
}
uint32 Frame::addRef() { return uint32(++refs); }
uint32 Frame::release() { return uint32(--refs); }
tresult Frame::resizeView(IPlugView* view, ViewRect* rect) {
    resizes.push_back(*rect);
    if (on_resize) on_resize(view, rect);
    return kResultOk;
}

tresult RunLoop::queryInterface(const char* iid, void** obj) {
    *obj = nullptr;
    if (!is_iid(iid, RUN_LOOP) && !is_iid(iid, FUNKNOWN)) return kNoInterface;
    addRef();
    ++queried;
    *obj = static_cast<IRunLoop*>(this);
    return kResultOk;
}
uint32 RunLoop::addRef() { return uint32(++refs); }
uint32 RunLoop::release() { return uint32(--refs); }

tresult RunLoop::registerEventHandler(IEventHandler* handler, int fd) {
    if (!handler) return kInvalidArgument;
    for (const auto& w : watches) {
        // One watch per descriptor, though a handler may watch several. A refusal comes before
        // addRef, so the caller has nothing to give back.
        if (w.second == fd) return kResultFalse;
    }
    handler->addRef();
    watches.emplace_back(handler, fd);
    ++watch_registrations;
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler) {
    const auto it = std::find_if(watches.begin(), watches.end(), [&](const auto& w) { return w.first == handler; });
    if (it == watches.end()) return kResultFalse;
    // Erased before the release, which may destroy the handler, so the list holds no pointer to a
    // dead object. One call removes one registration.
    watches.erase(it);
    handler->release();
    return kResultOk;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, std::uint64_t ms) {
    if (!handler || ms == 0) return kInvalidArgument;
    if (refuse_timers) return kResultFalse;
    handler->addRef();
    timers.emplace_back(handler, ms);
    ++timer_registrations;
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler) {
    const auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& t) { return t.first == handler; });
    if (it == timers.end()) return kResultFalse;
    timers.erase(it);
    handler->release();
    return kResultOk;
}

// Each pass fires every timer once, whatever period it registered, and then sleeps at least 16 ms,
// so run_for(100) makes at most 7 passes. The poll uses a zero timeout, so an idle descriptor does
// not hold up the timers.
void RunLoop::run_for(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // Copies: a handler may unregister itself.
        const auto watched = watches;
        for (const auto& [handler, fd] : watched) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) handler->onFDIsSet(fd);
        }
        const auto ticking = timers;
        for (const auto& timer : ticking) timer.first->onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

}  // namespace host_side
