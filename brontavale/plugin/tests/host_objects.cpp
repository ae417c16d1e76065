#include "host_objects.hpp"

#include <algorithm>
#include <cstring>

namespace host_side {

tresult MemoryStream::queryInterface(const char*, void** obj) {
    *obj = nullptr;
    return kNoInterface;
}
uint32 MemoryStream::addRef() { return 1; }
uint32 MemoryStream::release() { return 1; }

tresult MemoryStream::read(void* buffer, int32 n, int32* done) {
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(n), bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    if (done) *done = static_cast<int32>(count);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 n, int32* done) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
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

IParamValueQueue* Changes::addParameterData(const ParamID& id, int32& index) {
    if (count >= static_cast<int32>(queues.size())) return nullptr;
    Queue& q = queues[static_cast<std::size_t>(count)];
    q.id = id;
    q.count = 0;
    index = count++;
    return &q;
}

void Changes::set(ParamID id, double first, double last) {
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    q->addPoint(0, first, index);
    q->addPoint(1, last, index);
}

// The host's own spelling of the identifiers it answers (Linux byte order).
constexpr std::array<unsigned char, 16> FUNKNOWN_IID = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::array<unsigned char, 16> COMPONENT_HANDLER_IID = {0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB,
                                                                 0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6};
constexpr std::array<unsigned char, 16> UNIT_HANDLER_IID = {0x4B, 0x51, 0x47, 0xF8, 0x46, 0x54, 0x48, 0x6B,
                                                            0x8D, 0xAB, 0x30, 0xBA, 0x16, 0x3A, 0x3C, 0x56};

bool same_iid(const char* iid, const std::array<unsigned char, 16>& known) {
    return iid && std::memcmp(iid, known.data(), 16) == 0;
}

tresult Handler::queryInterface(const char* iid, void** obj) {
    *obj = nullptr;
    if (same_iid(iid, FUNKNOWN_IID) || same_iid(iid, COMPONENT_HANDLER_IID)) {
        *obj = static_cast<IComponentHandler*>(this);
    } else if (same_iid(iid, UNIT_HANDLER_IID)) {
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
    performs.emplace_back(id, value);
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

}  // namespace host_side
