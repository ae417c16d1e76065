#pragma once
// A host's set-up of one plug-in instance and of one block, shared by the
// tests that drive the loaded bundle and those that drive the static object:
// only where the component comes from differs.
#include "brontavale/plugin/abi.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

namespace host_side {

// One instance with all of its interfaces, released at the end.
struct PluginInstance {
    brontavale::vst::IComponent* component = nullptr;
    brontavale::vst::IAudioProcessor* processor = nullptr;
    brontavale::vst::IEditController* controller = nullptr;
    brontavale::vst::IUnitInfo* units = nullptr;
    brontavale::vst::IProgramListData* programs = nullptr;

    // create(iid, &obj) makes the component: a factory's createInstance, or
    // the static object's entry.
    template <class Create>
    explicit PluginInstance(Create&& create) {
        using namespace brontavale::vst;
        void* obj = nullptr;
        EXPECT_EQ(create(IComponent_iid.data(), &obj), kResultOk);
        component = static_cast<IComponent*>(obj);
        EXPECT_EQ(component->initialize(nullptr), kResultOk);
        component->queryInterface(IAudioProcessor_iid.data(), &obj);
        processor = static_cast<IAudioProcessor*>(obj);
        component->queryInterface(IEditController_iid.data(), &obj);
        controller = static_cast<IEditController*>(obj);
        component->queryInterface(IUnitInfo_iid.data(), &obj);
        units = static_cast<IUnitInfo*>(obj);
        component->queryInterface(IProgramListData_iid.data(), &obj);
        programs = static_cast<IProgramListData*>(obj);
    }
    ~PluginInstance() {
        component->terminate();
        programs->release();
        units->release();
        controller->release();
        processor->release();
        EXPECT_EQ(component->release(), 0u);
    }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void activate(brontavale::vst::int32 max_block = 1024, double rate = 48000.0) {
        using namespace brontavale::vst;
        ProcessSetup setup{kRealtime, kSample32, max_block, rate};
        ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
        ASSERT_EQ(component->setActive(1), kResultOk);
        ASSERT_EQ(processor->setProcessing(1), kResultOk);
    }
};

// A stereo block in and out, real time, 32-bit.
struct Block {
    std::vector<float> in_l, in_r, out_l, out_r;
    std::array<float*, 2> in_ptrs{}, out_ptrs{};
    brontavale::vst::AudioBusBuffers in{}, out{};
    brontavale::vst::ProcessData data{};

    // The vectors keep their storage for the block's life: only copy into them.
    explicit Block(std::size_t frames) : in_l(frames), in_r(frames), out_l(frames), out_r(frames) {
        using namespace brontavale::vst;
        in_ptrs = {in_l.data(), in_r.data()};
        out_ptrs = {out_l.data(), out_r.data()};
        in.numChannels = 2;
        in.channelBuffers32 = in_ptrs.data();
        out.numChannels = 2;
        out.channelBuffers32 = out_ptrs.data();
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = static_cast<int32>(frames);
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

}  // namespace host_side
