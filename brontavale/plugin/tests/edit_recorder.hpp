#pragma once
// A component handler that records every call the plug-in makes, in order;
// safe to call from any thread. Header-only, for the plug-in's tests.
#include "brontavale/plugin/edit_queue.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace brontavale::plugin::test {

struct EditRecorder final : vst::IComponentHandler {
    std::vector<HostEdit> calls;
    std::mutex mutex;  // held while a call is recorded
    // Whether it answers IUnitHandler, as hosts that show program lists do;
    // a program list change is recorded as ProgramChange of that program.
    bool answers_units = false;

    struct Units final : vst::IUnitHandler {
        explicit Units(EditRecorder* o) : owner(o) {}
        EditRecorder* owner;
        vst::tresult queryInterface(const char*, void** obj) override {
            *obj = nullptr;
            return vst::kNoInterface;
        }
        vst::uint32 addRef() override { return 2; }
        vst::uint32 release() override { return 1; }
        vst::tresult notifyUnitSelection(vst::int32) override { return vst::kResultOk; }
        vst::tresult notifyProgramListChange(vst::int32, vst::int32 program) override {
            return owner->record(HostEditKind::ProgramChange, static_cast<std::uint32_t>(program), 0.0);
        }
    } units{this};

    vst::tresult queryInterface(const char* iid, void** obj) override {
        if (answers_units && std::equal(iid, iid + 16, vst::IUnitHandler_iid.bytes.begin())) {
            *obj = &units;
            return vst::kResultOk;
        }
        *obj = nullptr;
        return vst::kNoInterface;
    }
    vst::uint32 addRef() override { return 2; }
    vst::uint32 release() override { return 1; }
    vst::tresult beginEdit(vst::ParamID id) override { return record(HostEditKind::Begin, id, 0.0); }
    vst::tresult performEdit(vst::ParamID id, double v) override { return record(HostEditKind::Perform, id, v); }
    vst::tresult endEdit(vst::ParamID id) override { return record(HostEditKind::End, id, 0.0); }
    vst::tresult restartComponent(vst::int32 flags) override {
        return record(HostEditKind::LatencyRestart, static_cast<std::uint32_t>(flags), 0.0);
    }
    vst::tresult record(HostEditKind k, std::uint32_t id, double v) {
        std::lock_guard lock(mutex);
        calls.push_back({k, id, v});
        return vst::kResultOk;
    }
    int count(HostEditKind k) {
        std::lock_guard lock(mutex);
        return int(std::count_if(calls.begin(), calls.end(), [&](const HostEdit& e) { return e.kind == k; }));
    }
};

}  // namespace brontavale::plugin::test
