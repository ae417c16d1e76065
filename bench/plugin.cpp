// The plug-in's process call on the default rack at 48 kHz, with and without
// one automated parameter per block; a host walking a program list of 2,000
// user voices.
#include "brontavale/plugin/factory.hpp"
#include "brontavale/plugin/object.hpp"
#include "brontavale/storage/voice_bank.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace brontavale;

struct OnePoint final : vst::IParamValueQueue {
    double value = 0.5;
    vst::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return vst::kNoInterface;
    }
    vst::uint32 addRef() override { return 1; }
    vst::uint32 release() override { return 1; }
    vst::ParamID getParameterId() override { return plugin::PARAM_MASTER_LEVEL; }
    vst::int32 getPointCount() override { return 1; }
    vst::tresult getPoint(vst::int32, vst::int32& offset, double& v) override {
        offset = 0;
        v = value;
        return vst::kResultOk;
    }
    vst::tresult addPoint(vst::int32, double, vst::int32&) override { return vst::kResultFalse; }
};

struct OneQueue final : vst::IParameterChanges {
    OnePoint queue;
    vst::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return vst::kNoInterface;
    }
    vst::uint32 addRef() override { return 1; }
    vst::uint32 release() override { return 1; }
    vst::int32 getParameterCount() override { return 1; }
    vst::IParamValueQueue* getParameterData(vst::int32) override { return &queue; }
    vst::IParamValueQueue* addParameterData(const vst::ParamID&, vst::int32&) override { return nullptr; }
};

void process_block(benchmark::State& state, bool automate) {
    const auto frames = static_cast<vst::int32>(state.range(0));
    void* obj = nullptr;
    plugin::create_plugin_instance(vst::IAudioProcessor_iid.data(), &obj);
    auto* processor = static_cast<vst::IAudioProcessor*>(obj);
    void* comp = nullptr;
    processor->queryInterface(vst::IComponent_iid.data(), &comp);
    auto* component = static_cast<vst::IComponent*>(comp);
    vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, 1024, 48000.0};
    processor->setupProcessing(&setup);
    component->setActive(1);
    processor->setProcessing(1);

    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    float* channels[2] = {left.data(), right.data()};
    vst::AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    OneQueue changes;
    vst::ProcessData data{};
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &bus;
    data.outputs = &bus;
    data.inputParameterChanges = automate ? &changes : nullptr;
    double phase = 0.0;
    int block = 0;
    for (auto _ : state) {
        for (vst::int32 i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = 0.3f * static_cast<float>(std::sin(phase));
            phase += 2.0 * M_PI * 55.0 / 48000.0;
        }
        changes.queue.value = 0.5 + 0.1 * (block++ % 4);
        processor->process(&data);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    component->setActive(0);
    component->release();
    processor->release();
}

void BM_PluginProcess(benchmark::State& state) { process_block(state, false); }
void BM_PluginProcessAutomated(benchmark::State& state) { process_block(state, true); }

// What a host pays to create instances, as it does for each track of a
// session it loads (and once per plug-in when it scans): N instances made
// one after the other in a process that already made one (the first one's
// process-wide set-up is not in the figure). Their release is not timed.
void BM_PluginCreateInstances(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto create = [] {
        void* obj = nullptr;
        plugin::create_plugin_instance(vst::IAudioProcessor_iid.data(), &obj);
        return static_cast<vst::IAudioProcessor*>(obj);
    };
    create()->release();
    std::vector<vst::IAudioProcessor*> made;
    made.reserve(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) made.push_back(create());
        benchmark::DoNotOptimize(made.data());
        state.PauseTiming();
        for (vst::IAudioProcessor* p : made) p->release();
        made.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PluginCreateInstances)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK(BM_PluginProcess)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_PluginProcessAutomated)->Arg(64)->Arg(256)->Arg(1024);

// A bank of user voices in a data folder of its own; its folder time is set
// an hour back, as for a bank nobody saved into in the last seconds.
struct VoiceBankFolder {
    std::filesystem::path home;
    explicit VoiceBankFolder(int voices) {
        home = std::filesystem::temp_directory_path() / ("bv_bench_program_list_" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        ::setenv("BRONTAVALE_DATA_HOME", home.c_str(), 1);
        const auto folder = brontavale::storage::voice_folder();
        std::filesystem::create_directories(folder);
        for (int i = 0; i < voices; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Voice %04d.bvpreset.json", (i * 7919) % voices);
            std::ofstream(folder / name) << "{}";
        }
        struct stat st {};
        ::stat(folder.c_str(), &st);
        const timespec back[2] = {{st.st_mtim.tv_sec - 3600, 0}, {st.st_mtim.tv_sec - 3600, 0}};
        ::utimensat(AT_FDCWD, folder.c_str(), back, 0);
    }
    ~VoiceBankFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        ::unsetenv("BRONTAVALE_DATA_HOME");
    }
};

// What a host does to show the list: its size, then every name and category.
void BM_ProgramListEnumeration(benchmark::State& state) {
    const VoiceBankFolder bank(static_cast<int>(state.range(0)));
    void* obj = nullptr;
    plugin::create_plugin_instance(vst::IUnitInfo_iid.data(), &obj);
    auto* units = static_cast<vst::IUnitInfo*>(obj);
    vst::ProgramListInfo info{};
    vst::String128 text{};
    for (auto _ : state) {
        units->getProgramListInfo(0, &info);
        for (vst::int32 i = 0; i < info.programCount; ++i) {
            units->getProgramName(0, i, text);
            units->getProgramInfo(0, i, "Category", text);
        }
        benchmark::DoNotOptimize(text);
    }
    state.counters["programs"] = info.programCount;
    units->release();
}

BENCHMARK(BM_ProgramListEnumeration)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
