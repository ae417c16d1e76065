#pragma once
// The host side of the in-repo host: the objects a host hands a plug-in (a
// memory stream, parameter queues and changes, a component handler). They
// are built on the host's own declarations of those interfaces, in a library
// of their own, so that their vtable types are not the plug-in's, as with a
// real host: the plug-in reaches them only through the binary interface.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace host_side {

using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using tresult = int32;
using ParamID = uint32;

inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;

class FUnknown {
public:
    virtual tresult queryInterface(const char* iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

protected:
    ~FUnknown() = default;
};

class IBStream : public FUnknown {
public:
    virtual tresult read(void* buffer, int32 bytes, int32* read) = 0;
    virtual tresult write(void* buffer, int32 bytes, int32* written) = 0;
    virtual tresult seek(int64 position, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* position) = 0;

protected:
    ~IBStream() = default;
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& offset, double& value) = 0;
    virtual tresult addPoint(int32 offset, double value, int32& index) = 0;

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

protected:
    ~IParameterChanges() = default;
};

class IComponentHandler : public FUnknown {
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, double value) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

protected:
    ~IComponentHandler() = default;
};

struct ViewRect {
    int32 left, top, right, bottom;
};

class IPlugView;

class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* rect) = 0;

protected:
    ~IPlugFrame() = default;
};

class IEventHandler : public FUnknown {
public:
    virtual void onFDIsSet(int fd) = 0;

protected:
    ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;

protected:
    ~ITimerHandler() = default;
};

class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, std::uint64_t ms) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

protected:
    ~IRunLoop() = default;
};

class MemoryStream final : public IBStream {
public:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;

    tresult queryInterface(const char* iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult read(void* buffer, int32 n, int32* done) override;
    tresult write(void* buffer, int32 n, int32* done) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;
};

// Fixed storage, so a block's automation allocates nothing.
class Queue final : public IParamValueQueue {
public:
    ParamID id = 0;
    int32 count = 0;
    std::array<std::pair<int32, double>, 8> points{};
    // Called inside getPoint, for tests that act while the plug-in reads.
    void (*on_get_point)() = nullptr;

    tresult queryInterface(const char* iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    ParamID getParameterId() override;
    int32 getPointCount() override;
    tresult getPoint(int32 index, int32& offset, double& value) override;
    tresult addPoint(int32 offset, double value, int32& index) override;
};

class Changes final : public IParameterChanges {
public:
    std::array<Queue, 8> queues{};
    int32 count = 0;

    tresult queryInterface(const char* iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    int32 getParameterCount() override;
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;
    // A queue of two points for the parameter.
    void set(ParamID id, double first, double last);
};

class IUnitHandler : public FUnknown {
public:
    virtual tresult notifyUnitSelection(int32 unit) = 0;
    virtual tresult notifyProgramListChange(int32 list, int32 program) = 0;

protected:
    ~IUnitHandler() = default;
};

// Answers IUnitHandler too, as hosts that show program lists do.
class Handler final : public IComponentHandler, public IUnitHandler {
public:
    std::vector<int32> restarts;
    std::vector<std::pair<ParamID, double>> performed;
    std::vector<std::pair<int32, int32>> program_list_changes;
    std::atomic<int> refs{1};
    // Called inside restartComponent, for a host that acts on the restart
    // at once (reads the latency, the values).
    void (*on_restart)(void* context, int32 flags) = nullptr;
    // Called inside performEdit, for a host that sets the value back at once.
    void (*on_perform)(void* context, ParamID id, double value) = nullptr;
    void* context = nullptr;
    // Set by a test while the host holds a lock that restartComponent takes
    // too (Ardour while it sets a program): a restart then would deadlock.
    bool locked = false;
    int restarts_while_locked = 0;

    tresult queryInterface(const char* iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, double value) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32 flags) override;
    tresult notifyUnitSelection(int32 unit) override;
    tresult notifyProgramListChange(int32 list, int32 program) override;
};

// A host's frame for one view, answering the run loop as the SDK's hosts
// do (one object, the run loop found through the frame). It counts every
// reference and keeps a counted reference to each registered handler, as a
// host does, and can run its timers and descriptor watches for a while.
class RunLoop;

class Frame final : public IPlugFrame {
public:
    explicit Frame(bool with_run_loop);
    ~Frame();

    tresult queryInterface(const char* iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult resizeView(IPlugView* view, ViewRect* rect) override;

    std::vector<ViewRect> resizes;
    std::atomic<int> refs{1};
    RunLoop* run_loop = nullptr;
    // Called inside resizeView, as hosts call the view's onSize there.
    void (*on_resize)(IPlugView* view, ViewRect* rect) = nullptr;
};

class RunLoop final : public IRunLoop {
public:
    tresult queryInterface(const char* iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult registerEventHandler(IEventHandler* handler, int fd) override;
    tresult unregisterEventHandler(IEventHandler* handler) override;
    tresult registerTimer(ITimerHandler* handler, std::uint64_t ms) override;
    tresult unregisterTimer(ITimerHandler* handler) override;

    // Fires the timers and the readable descriptors' handlers for `ms`.
    void run_for(int ms);

    std::atomic<int> refs{1};
    int queried = 0;  // references handed out by queryInterface
    bool refuse_timers = false;
    std::vector<std::pair<ITimerHandler*, std::uint64_t>> timers;
    std::vector<std::pair<IEventHandler*, int>> watches;
    int timer_registrations = 0;
    int watch_registrations = 0;
};

}  // namespace host_side
