#pragma once
// The class factory: one class, the Brontavale effect. Every request for a
// factory gets a new one; it is freed when its count drops to zero.
#include "brontavale/plugin/abi.hpp"

#include <atomic>
#include <cstdint>

namespace brontavale::plugin {

class PluginFactory final : public vst::IPluginFactory2 {
public:
    PluginFactory() = default;
    virtual ~PluginFactory() = default;

    vst::tresult queryInterface(const char* iid, void** obj) override;
    vst::uint32 addRef() override;
    vst::uint32 release() override;
    vst::tresult getFactoryInfo(vst::PFactoryInfo* info) override;
    vst::int32 countClasses() override;
    vst::tresult getClassInfo(vst::int32 index, vst::PClassInfo* info) override;
    vst::tresult createInstance(const char* cid, const char* iid, void** obj) override;
    vst::tresult getClassInfo2(vst::int32 index, vst::PClassInfo2* info) override;

private:
    std::atomic<std::uint64_t> ref_count_{1};
};

// A new factory with one reference for the caller, or null when it cannot
// be allocated.
vst::IPluginFactory* create_factory() noexcept;

}  // namespace brontavale::plugin
