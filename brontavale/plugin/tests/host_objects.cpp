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

tresult Handler::queryInterface(const char*, void** obj) {
    *obj = nullptr;
    return kNoInterface;
}
uint32 Handler::addRef() { return static_cast<uint32>(++refs); }
uint32 Handler::release() { return static_cast<uint32>(--refs); }
tresult Handler::beginEdit(ParamID) { return kResultOk; }
tresult Handler::performEdit(ParamID, double) { return kResultOk; }
tresult Handler::endEdit(ParamID) { return kResultOk; }

tresult Handler::restartComponent(int32 flags) {
    restarts.push_back(flags);
    return kResultOk;
}

}  // namespace host_side
