/*
 * Gives a VST3 host its way in: the host reads the vendor and class details, then asks for an
 * instance by class ID. One class is offered, so index 0 is the sole valid index, and both class
 * info calls draw on the same helper to stay in agreement. The factory is reference counted and
 * deletes itself when the last reference is released.
 */
#include "brontavale/plugin/factory.hpp"

#include "brontavale/plugin/object.hpp"
#include "brontavale/plugin/text_fields.hpp"

#include <cstring>
#include <new>

#ifndef BRONTAVALE_VENDOR_URL
// Fallback for builds that don't define the macro themselves.
#define BRONTAVALE_VENDOR_URL "https://varnok.software"
#endif

namespace brontavale::plugin {
namespace {

constexpr std::string_view VENDOR = "Varnok Software";
constexpr std::string_view CATEGORY = "Audio Module Class";
constexpr std::string_view CLASS_NAME = "Brontavale";

void fill_class_info(vst::PClassInfo* info) noexcept {
    // The class ID is 16 raw bytes, not text, so it is copied whole with no terminator.
    std::memcpy(info->cid, CLASS_ID.data(), 16);
    info->cardinality = vst::kManyInstances;
    copy_char8_field(info->category, CATEGORY);
    copy_char8_field(info->name, CLASS_NAME);
}

}  // namespace

vst::tresult PluginFactory::queryInterface(const char* iid, void** obj) {
    if (!obj) return vst::kInvalidArgument;
    *obj = nullptr;
    if (!iid) return vst::kInvalidArgument;
    if (vst::FUnknown_iid.matches(iid) || vst::IPluginFactory_iid.matches(iid) || vst::IPluginFactory2_iid.matches(iid)) {
        // The caller receives its own reference and must release it.
        addRef();
        *obj = static_cast<vst::IPluginFactory2*>(this);
        return vst::kResultOk;
    }
    return vst::kNoInterface;
}

vst::uint32 PluginFactory::addRef() { return static_cast<vst::uint32>(ref_count_.fetch_add(1) + 1); }

vst::uint32 PluginFactory::release() {
    // fetch_sub returns the value before the subtraction, so 1 becomes 0 here. The result is kept
    // in a local because ref_count_ is gone after the delete.
    const std::uint64_t count = ref_count_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return static_cast<vst::uint32>(count);
}

vst::tresult PluginFactory::getFactoryInfo(vst::PFactoryInfo* info) {
    if (!info) return vst::kInvalidArgument;
    copy_char8_field(info->vendor, VENDOR);
    copy_char8_field(info->url, BRONTAVALE_VENDOR_URL);
    copy_char8_field(info->email, "");
    info->flags = vst::kFactoryUnicode;
    return vst::kResultOk;
}

vst::int32 PluginFactory::countClasses() { return 1; }

vst::tresult PluginFactory::getClassInfo(vst::int32 index, vst::PClassInfo* info) {
    if (index != 0 || !info) return vst::kInvalidArgument;
    fill_class_info(info);
    return vst::kResultOk;
}

vst::tresult PluginFactory::getClassInfo2(vst::int32 index, vst::PClassInfo2* info) {
    if (index != 0 || !info) return vst::kInvalidArgument;
    vst::PClassInfo base{};
    fill_class_info(&base);
    std::memcpy(info->cid, base.cid, 16);
    info->cardinality = base.cardinality;
    // Copies the whole destination field, terminator included, so the two structs' fields must
    // have equal sizes.
    std::memcpy(info->category, base.category, sizeof info->category);
    std::memcpy(info->name, base.name, sizeof info->name);
    info->classFlags = 0;
    copy_char8_field(info->subCategories, "Fx");
    copy_char8_field(info->vendor, VENDOR);
    copy_char8_field(info->version, "0.1.5");
    copy_char8_field(info->sdkVersion, "VST 3.8.1");
    return vst::kResultOk;
}

vst::tresult PluginFactory::createInstance(const char* cid, const char* iid, void** obj) {
    if (!cid || !iid || !obj) return vst::kInvalidArgument;
    *obj = nullptr;
    if (!CLASS_ID.matches(cid)) return vst::kNoInterface;
    try {
        // An interface the object lacks comes back as an error, and the new object is released
        // before the call returns.
        return create_plugin_instance(iid, obj);
    } catch (...) {
        // Exceptions must not cross into the host, so they become a plain failure code.
        return vst::kResultFalse;
    }
}

vst::IPluginFactory* create_factory() noexcept {
    auto* factory = new (std::nothrow) PluginFactory();
    return factory ? static_cast<vst::IPluginFactory2*>(factory) : nullptr;
}

}  // namespace brontavale::plugin

#undef BRONTAVALE_VENDOR_URL
