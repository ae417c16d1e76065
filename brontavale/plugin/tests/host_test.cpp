// A host of our own: loads the built bundle with dlopen and drives it only
// through the exported entry points and the interfaces.
#include "brontavale/plugin/abi.hpp"
#include "brontavale/plugin/object.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "brontavale/plugin/state_chunk.hpp"
#include "bv_engine/presets.hpp"
#include "brontavale/storage/data_dir.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "host_instance.hpp"
#include "host_objects.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/lock_counter.hpp"
#include "test_support/signals.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>
#include "test_support/tree_paths.hpp"

namespace {

using namespace brontavale::vst;

// Stops at the first zero or after 128 units, so an unterminated name cannot run on. A unit
// outside ASCII becomes one '?', which is enough for comparing the plain names these tests expect.
std::string utf8(const char16* units) {
    std::string out;
    for (int i = 0; i < 128 && units[i]; ++i) out.push_back(units[i] < 0x80 ? static_cast<char>(units[i]) : '?');
    return out;
}

// Clears all 128 units first and copies at most 127, so the text stays terminated however long it
// is. The target must hold 128 units.
void to_string128(std::string_view text, char16* units) {
    std::fill(units, units + 128, u'\0');
    for (std::size_t i = 0; i < text.size() && i < 127; ++i) units[i] = static_cast<char16>(text[i]);
}

// --- Host-side objects ---

using host_side::Changes;
using host_side::Handler;
using host_side::MemoryStream;

// A host object as the plug-in sees it: the same table, the plug-in's own
// declaration of the interface.
IBStream* abi(host_side::IBStream& stream) { return reinterpret_cast<IBStream*>(&stream); }
IParameterChanges* abi(host_side::IParameterChanges& changes) {
    return reinterpret_cast<IParameterChanges*>(&changes);
}
IComponentHandler* abi(host_side::IComponentHandler& handler) {
    return reinterpret_cast<IComponentHandler*>(&handler);
}

// --- The loaded bundle ---

// The build's bundle, or another copy of it (an exported one) named by
// BV_HOST_BUNDLE.
const char* bundle_library() {
    // A variable that is set but empty counts as unset and gives the build's own bundle.
    const char* other = std::getenv("BV_HOST_BUNDLE");
    return other && *other ? other : test_support::in_tree(BV_BUNDLE_LIBRARY);
}

// When dlopen fails the function pointers stay null; the fixture's SetUp checks handle before a
// test body calls through them.
struct Bundle {
    void* handle = nullptr;
    GetFactoryProc get_factory = nullptr;
    bool (*module_entry)(void*) = nullptr;
    bool (*module_exit)() = nullptr;
    bool (*init_dll)() = nullptr;
    bool (*exit_dll)() = nullptr;

    Bundle() {
        // RTLD_NOW resolves the bundle's symbols here, so a missing function fails the load
        // instead of ending a test halfway. RTLD_LOCAL keeps its exports from satisfying libraries
        // loaded later.
        handle = dlopen(bundle_library(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        get_factory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
        module_entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        module_exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
        init_dll = reinterpret_cast<bool (*)()>(dlsym(handle, "InitDll"));
        exit_dll = reinterpret_cast<bool (*)()>(dlsym(handle, "ExitDll"));
    }
    ~Bundle() {
        if (handle) dlclose(handle);
    }
};

Bundle& bundle() {
    // Loaded at the first call and shared by the whole process; it is unloaded when statics are
    // destroyed, after the tests have run.
    static Bundle b;
    return b;
}

const Uid& class_id() {
    static const Uid uid = [] {
        Uid u;
        // The text is exactly 16 characters, 10 and 6, so it fills the identifier and its
        // terminator is not copied.
        std::memcpy(u.bytes.data(), "BrontavaleEffect", 16);
        return u;
    }();
    return uid;
}

// The factory an instance is made by, held for the instance's life (a base,
// so that it is taken before the instance and released after it).
struct HeldFactory {
    IPluginFactory* factory = bundle().get_factory();
    ~HeldFactory() { factory->release(); }
};

// An instance of the loaded bundle's class.
struct Instance : HeldFactory, host_side::PluginInstance {
    Instance()
        : PluginInstance([this](const char* iid, void** obj) {
              return factory->createInstance(class_id().data(), iid, obj);
          }) {}
};

using host_side::Block;

class HostTest : public ::testing::Test {
protected:
    // CTest runs every test in a process of its own, so each process makes
    // its own data folder and removes it again.
    static std::filesystem::path data_home() {
        // Computed anew at each call, yet the same throughout, since the process id does not
        // change; the id keeps tests that run side by side out of each other's folders.
        return std::filesystem::temp_directory_path() / ("bv_plugin_host_test_" + std::to_string(getpid()));
    }
    static void SetUpTestSuite() {
        // A process that ended without its teardown may have left a folder under the same id, and
        // leftover voices would change the program counts.
        std::filesystem::remove_all(data_home());
        std::filesystem::create_directories(data_home());
        // Replaces an inherited value. The tests write and erase voice files below this folder, so
        // it has to be set before the first instance is made.
        setenv("BRONTAVALE_DATA_HOME", data_home().c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the suite.
        std::filesystem::remove_all(data_home(), ignored);
    }
    // A failed assertion in SetUp skips the test body, and dlerror gives the loader's reason in
    // the message.
    void SetUp() override { ASSERT_NE(bundle().handle, nullptr) << dlerror(); }
};

TEST_F(HostTest, ExportsOnlyTheEntryPoints) {
    // Lists the dynamic symbols the library defines. The comparison below is between whole sets,
    // so a symbol too many fails as surely as one missing.
    const std::string command = std::string(BV_NM) + " -D --defined-only " + bundle_library();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto space = text.find_last_of(' ');
        // The name follows the last space: a line ending in \"T InitDll\" gives \"InitDll\". With
        // no space, npos + 1 wraps to 0 and the whole line is taken.
        names.insert(text.substr(space + 1));
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll", "ModuleEntry", "ModuleExit"}));

    const auto dir = std::filesystem::path(bundle_library()).parent_path();
    // The library has to sit in x86_64-linux, two levels below the Brontavale.vst3 folder, where a
    // Linux host looks for it.
    EXPECT_EQ(dir.filename(), "x86_64-linux");
    EXPECT_EQ(dir.parent_path().parent_path().filename(), "Brontavale.vst3");
    EXPECT_TRUE(bundle().module_entry(bundle().handle));
    EXPECT_TRUE(bundle().init_dll());
    EXPECT_TRUE(bundle().exit_dll());
    EXPECT_TRUE(bundle().module_exit());
}

TEST_F(HostTest, FactoryAndClassInfo) {
    IPluginFactory* a = bundle().get_factory();
    IPluginFactory* b = bundle().get_factory();
    ASSERT_NE(a, nullptr);
    // Each call gives a separate object holding one reference for its caller. That is why addRef
    // on a reports 2, and the single release of b reports 0.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->addRef(), 2u);
    EXPECT_EQ(a->release(), 1u);
    EXPECT_EQ(b->release(), 0u);

    // Starts as a non-null value, so that the null seen after a refused query proves the plug-in
    // wrote it.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(a->queryInterface(IPluginFactory2_iid.data(), &obj), kResultOk);
    EXPECT_EQ(obj, a);
    // Gives back the reference the successful query took; without it the last release of a would
    // not reach 0.
    static_cast<FUnknown*>(obj)->release();
    EXPECT_EQ(a->queryInterface(IPluginFactory3_iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(a->queryInterface(nullptr, &obj), kInvalidArgument);

    PFactoryInfo info;
    // Filled with a non-zero byte, so the empty email and the zero at the end of url must come
    // from the plug-in and not from memory that happened to be clear.
    std::memset(&info, 0x7F, sizeof info);
    ASSERT_EQ(a->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Varnok Software");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(info.url[sizeof info.url - 1], '\0');
    EXPECT_EQ(a->countClasses(), 1);

    PClassInfo ci;
    ASSERT_EQ(a->getClassInfo(0, &ci), kResultOk);
    EXPECT_TRUE(class_id().matches(ci.cid));
    EXPECT_EQ(ci.cardinality, kManyInstances);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "Brontavale");
    EXPECT_EQ(a->getClassInfo(1, &ci), kInvalidArgument);

    // The cast is valid because the query above returned a's own address for the second interface.
    auto* factory2 = static_cast<IPluginFactory2*>(a);
    PClassInfo2 ci2;
    ASSERT_EQ(factory2->getClassInfo2(0, &ci2), kResultOk);
    EXPECT_TRUE(class_id().matches(ci2.cid));
    EXPECT_EQ(ci2.classFlags, 0u);
    EXPECT_STREQ(ci2.subCategories, "Fx");
    EXPECT_STREQ(ci2.vendor, "Varnok Software");
    EXPECT_STREQ(ci2.version, "0.1.5");
    EXPECT_STREQ(ci2.sdkVersion, "VST 3.8.1");
    EXPECT_EQ(factory2->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(a->release(), 0u);
}

TEST_F(HostTest, CreateInstanceAnswersEachInterface) {
    IPluginFactory* factory = bundle().get_factory();
    const Uid supported[] = {FUnknown_iid,         IPluginBase_iid,     IComponent_iid,
                             IAudioProcessor_iid,  IEditController_iid, IUnitInfo_iid,
                             IProgramListData_iid, IProcessContextRequirements_iid};
    for (const Uid& iid : supported) {
        void* obj = nullptr;
        ASSERT_EQ(factory->createInstance(class_id().data(), iid.data(), &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        // Creation through any of these interfaces must leave one reference, the caller's. A count
        // above 0 here would mean the factory kept or leaked one.
        EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
    }
    for (const Uid& iid : {IEditController2_iid, IConnectionPoint_iid, IMidiMapping_iid}) {
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->createInstance(class_id().data(), iid.data(), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    Uid wrong = class_id();
    // Flips a single bit in the last byte, which shows that the class lookup compares the
    // identifier to its end.
    wrong.bytes[15] ^= 1;
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(wrong.data(), IComponent_iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory->createInstance(nullptr, IComponent_iid.data(), &obj), kInvalidArgument);

    // One object: the controller lies three pointers past the base, on one count.
    ASSERT_EQ(factory->createInstance(class_id().data(), FUnknown_iid.data(), &obj), kResultOk);
    auto* base = static_cast<FUnknown*>(obj);
    void* controller = nullptr;
    ASSERT_EQ(base->queryInterface(IEditController_iid.data(), &controller), kResultOk);
    EXPECT_EQ(static_cast<char*>(controller) - static_cast<char*>(obj), 3 * static_cast<std::ptrdiff_t>(sizeof(void*)));
    void* again = nullptr;
    ASSERT_EQ(static_cast<FUnknown*>(controller)->queryInterface(FUnknown_iid.data(), &again), kResultOk);
    EXPECT_EQ(again, obj);
    // The count so far: 1 from creation, 2 with the controller, 3 with the second base pointer.
    // Releasing through different interfaces must lower the same count, to 2 and then 1.
    EXPECT_EQ(base->release(), 2u);
    EXPECT_EQ(static_cast<FUnknown*>(again)->release(), 1u);

    void* component = nullptr;
    ASSERT_EQ(static_cast<FUnknown*>(controller)->queryInterface(IComponent_iid.data(), &component), kResultOk);
    char cid[16];
    ASSERT_EQ(static_cast<IComponent*>(component)->getControllerClassId(cid), kResultOk);
    EXPECT_TRUE(class_id().matches(cid));
    static_cast<FUnknown*>(component)->release();
    // The component query raised the count to 2 and its release brought it back to 1, so this one
    // is the last. The object may not be touched afterwards.
    EXPECT_EQ(static_cast<FUnknown*>(controller)->release(), 0u);
    factory->release();
}

// The reference validator's order of calls for a single-component effect,
// with the host's own objects throughout: the process-context requirements
// are asked once, after initialize and before set-up and activation.
TEST_F(HostTest, TheValidatorsSequenceAsksForTheProcessContextRequirements) {
    IPluginFactory* factory = bundle().get_factory();
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(class_id().data(), IComponent_iid.data(), &obj), kResultOk);
    auto* component = static_cast<IComponent*>(obj);
    // Initialized without a host context, which the plug-in has to accept.
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    ASSERT_EQ(component->queryInterface(IEditController_iid.data(), &obj), kResultOk);
    auto* controller = static_cast<IEditController*>(obj);
    ASSERT_EQ(component->queryInterface(IAudioProcessor_iid.data(), &obj), kResultOk);
    auto* processor = static_cast<IAudioProcessor*>(obj);
    Handler handler;
    ASSERT_EQ(controller->setComponentHandler(abi(handler)), kResultOk);

    SpeakerArrangement stereo = kSpeakerArrStereo;
    SpeakerArrangement stereo_out = kSpeakerArrStereo;
    ASSERT_EQ(processor->setBusArrangements(&stereo, 1, &stereo_out, 1), kResultOk);
    ParameterInfo info{};
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ASSERT_EQ(controller->getParameterInfo(i, &info), kResultOk);
    }
    MemoryStream saved;
    ASSERT_EQ(component->getState(abi(saved)), kResultOk);
    saved.position = 0;
    ASSERT_EQ(component->setState(abi(saved)), kResultOk);
    // setState has moved the position by what it read, so the stream is rewound for the controller
    // to see the same bytes from the start.
    saved.position = 0;
    ASSERT_EQ(controller->setComponentState(abi(saved)), kResultOk);
    ASSERT_EQ(component->activateBus(kAudio, kInput, 0, 1), kResultOk);
    ASSERT_EQ(component->activateBus(kAudio, kOutput, 0, 1), kResultOk);

    ASSERT_EQ(component->queryInterface(IProcessContextRequirements_iid.data(), &obj), kResultOk);
    auto* requirements = static_cast<IProcessContextRequirements*>(obj);
    // Two checks on purpose: this one ties the bundle to the constant in the source, the next pins
    // the constant's value, so a change to it shows up here.
    EXPECT_EQ(requirements->getProcessContextRequirements(), brontavale::plugin::PROCESS_CONTEXT_REQUIREMENTS);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);  // no field of the context is read
    // One object: its identity is the same through the new interface.
    void* identity = nullptr;
    void* again = nullptr;
    ASSERT_EQ(component->queryInterface(FUnknown_iid.data(), &identity), kResultOk);
    ASSERT_EQ(requirements->queryInterface(FUnknown_iid.data(), &again), kResultOk);
    EXPECT_EQ(again, identity);
    static_cast<FUnknown*>(again)->release();
    static_cast<FUnknown*>(identity)->release();

    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
    ASSERT_EQ(component->setActive(1), kResultOk);
    (void)processor->getLatencySamples();
    (void)processor->getTailSamples();
    ASSERT_EQ(processor->setProcessing(1), kResultOk);
    Block block(256);
    std::ranges::copy(test_support::sine(55.0, 48000.0, 256, 0.5f), block.in_l.begin());
    block.in_r = block.in_l;
    Changes changes;
    // The queue moves from 0.5 to 0.25 within the block. The value read back after process must be
    // that of the last point.
    changes.set(56, 0.5, 0.25);
    block.data.inputParameterChanges = abi(changes);
    ASSERT_EQ(block.data.processContext, nullptr);  // the host sends none
    ASSERT_EQ(processor->process(&block.data), kResultOk);
    EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(56)), 0.25f);
    ASSERT_EQ(processor->setProcessing(0), kResultOk);
    ASSERT_EQ(component->setActive(0), kResultOk);
    ASSERT_EQ(component->terminate(), kResultOk);
    // Terminate must have given back what setComponentHandler took; the 1 that remains is the
    // handler's own starting count.
    EXPECT_EQ(handler.refs.load(), 1);

    requirements->release();
    processor->release();
    controller->release();
    // Creation plus the three interfaces still held made four references. With the other three
    // released above, the component's is the last.
    EXPECT_EQ(component->release(), 0u);
    factory->release();
}

TEST_F(HostTest, BusesAndSetup) {
    Instance p;
    EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(p.component->getBusCount(kEvent, kOutput), 0);
    BusInfo bus{};
    ASSERT_EQ(p.component->getBusInfo(kAudio, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(utf8(bus.name), "Stereo");
    EXPECT_EQ(bus.flags, kDefaultActive);
    EXPECT_EQ(p.component->getBusInfo(kEvent, kInput, 0, &bus), kInvalidArgument);

    SpeakerArrangement mono = kSpeakerArrMono, stereo = kSpeakerArrStereo;
    // A mono output is refused. The mono input accepted next changes both the channel count and
    // the name the input bus reports.
    EXPECT_EQ(p.processor->setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
    EXPECT_EQ(p.processor->setBusArrangements(&mono, 1, &stereo, 1), kResultOk);
    ASSERT_EQ(p.component->getBusInfo(kAudio, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 1);
    EXPECT_EQ(utf8(bus.name), "Bass In");
    SpeakerArrangement arr = 0;
    ASSERT_EQ(p.processor->getBusArrangement(kInput, 0, &arr), kResultOk);
    EXPECT_EQ(arr, kSpeakerArrMono);
    EXPECT_EQ(p.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p.processor->canProcessSampleSize(kSample64), kResultFalse);

    struct Case {
        ProcessSetup setup;
        tresult expected;
    };
    // 8193 frames is one above the largest block and 7999 Hz lies below the lowest rate.
    // Unsupported 64-bit samples give kResultFalse, not kInvalidArgument. The accepted case stands
    // last, so the instance is set up when it is activated below.
    const Case cases[] = {
        {{kRealtime, kSample32, 8193, 48000.0}, kInvalidArgument},
        {{kRealtime, kSample32, 0, 48000.0}, kInvalidArgument},
        {{kRealtime, kSample64, 512, 48000.0}, kResultFalse},
        {{kRealtime, kSample32, 512, 7999.0}, kInvalidArgument},
        {{kRealtime, kSample32, 512, NAN}, kInvalidArgument},
        {{kRealtime, kSample32, 512, 44100.0}, kResultOk},
    };
    for (Case c : cases) EXPECT_EQ(p.processor->setupProcessing(&c.setup), c.expected);
    EXPECT_EQ(p.processor->setupProcessing(nullptr), kInvalidArgument);
    ASSERT_EQ(p.component->setActive(1), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    // The same kind of set-up was accepted while inactive; between setActive(1) and setActive(0)
    // it must be refused.
    EXPECT_EQ(p.processor->setupProcessing(&setup), kInvalidArgument);
    EXPECT_EQ(p.component->setActive(0), kResultOk);
}

// Out of memory while the chain for a new rate is built: the set-up is
// refused, and the instance still sets up, activates and processes.
TEST_F(HostTest, ASetupThatRunsOutOfMemoryLeavesTheInstanceUsable) {
    Instance p;
    // With 0 the very first allocation fails; with 40 the failure comes when part of the chain is
    // already built and has to be given up again.
    for (const std::size_t successes : {std::size_t{0}, std::size_t{40}}) {
        // The rates differ so that both rounds ask for a chain at another rate: 96000 in the
        // first, 44100 in the second.
        ProcessSetup setup{kRealtime, kSample32, 512, successes == 0 ? 96000.0 : 44100.0};
        test_support::FailingAllocations failing(successes);
        EXPECT_EQ(p.processor->setupProcessing(&setup), kResultFalse) << successes;
        // Shows that memory did run out, so the refusal above cannot have had another cause.
        EXPECT_TRUE(failing.failed());
    }
    // Activates at 96000, the rate whose first attempt failed, now that allocations succeed again.
    p.activate(512, 96000.0);
    Block block(512);
    std::ranges::copy(test_support::sine(110.0, 96000.0, 512, 0.5f), block.in_l.begin());
    block.in_r = block.in_l;
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    EXPECT_EQ(block.out.silenceFlags, 0u);
    EXPECT_NE(block.out_l[300], 0.0f);
}

// A refused set-up changes nothing, its block size included: a bad rate,
// and a good one whose chain cannot be built.
TEST_F(HostTest, ARefusedSetupKeepsTheBlockSizeOfTheLastAcceptedOne) {
    struct Case {
        double rate;
        std::size_t allocations;  // before running out; SIZE_MAX never does
        tresult expected;
    };
    const Case cases[] = {{NAN, SIZE_MAX, kInvalidArgument}, {96000.0, 0, kResultFalse}};
    for (const Case& c : cases) {
        Instance p;
        ProcessSetup accepted{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(p.processor->setupProcessing(&accepted), kResultOk);
        // Asks for 8192 frames after 512 was accepted, so a block size that stuck would show
        // below.
        ProcessSetup refused{kRealtime, kSample32, 8192, c.rate};
        {
            // The inner scope ends the shortage before activation, which may need memory itself.
            test_support::FailingAllocations failing(c.allocations);
            EXPECT_EQ(p.processor->setupProcessing(&refused), c.expected) << c.rate;
        }
        ASSERT_EQ(p.component->setActive(1), kResultOk);
        ASSERT_EQ(p.processor->setProcessing(1), kResultOk);
        // 4096 lies between the accepted 512 and the refused 8192: it is turned down if the old
        // limit holds and would pass if the refused one had been stored.
        Block block(4096);
        EXPECT_EQ(p.processor->process(&block.data), kInvalidArgument) << c.rate;
        block.data.numSamples = 512;
        EXPECT_EQ(p.processor->process(&block.data), kResultOk) << c.rate;
    }
}

TEST_F(HostTest, ProcessChecksItsBuffersAndIsSilentUntilActive) {
    Instance p;
    Block block(256);
    std::ranges::copy(test_support::sine(110.0, 48000.0, 256, 0.5f), block.in_l.begin());
    block.in_r = block.in_l;
    // Filled with ones, so the zeros checked below must have been written by the plug-in.
    block.out_l.assign(256, 1.0f);
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    // One bit for each of the two channels, so 3 marks both as silent.
    EXPECT_EQ(block.out.silenceFlags, 3u);
    EXPECT_EQ(block.out_l[17], 0.0f);

    EXPECT_EQ(p.processor->process(nullptr), kInvalidArgument);
    block.data.numSamples = 8193;
    EXPECT_EQ(p.processor->process(&block.data), kInvalidArgument);
    block.data.numSamples = 256;
    // The right output now starts ten samples inside the left one. Buffers that overlap in part
    // must be refused.
    block.out_ptrs[1] = block.out_l.data() + 10;
    EXPECT_EQ(p.processor->process(&block.data), kInvalidArgument);
    // One byte past the start of a float buffer, so the pointer is no longer aligned for float.
    // The valid pointer is put back before the next checks.
    block.out_ptrs[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(block.out_r.data()) + 1);
    EXPECT_EQ(p.processor->process(&block.data), kInvalidArgument);
    block.out_ptrs[1] = block.out_r.data();

    p.activate(128);
    EXPECT_EQ(p.processor->process(&block.data), kInvalidArgument);  // above the set-up maximum
    block.data.numSamples = 128;
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);

    // A parameter flush carries no buffers.
    Changes changes;
    changes.set(56, 0.5, 0.25);
    // Apart from these two fields everything keeps its initial value. The call must still succeed
    // and apply the change, ending on the last point, 0.25.
    ProcessData flush{};
    flush.symbolicSampleSize = kSample32;
    flush.inputParameterChanges = abi(changes);
    ASSERT_EQ(p.processor->process(&flush), kResultOk);
    EXPECT_FLOAT_EQ(static_cast<float>(p.controller->getParamNormalized(56)), 0.25f);
}

TEST_F(HostTest, MonoInputFeedsBothChannels) {
    Instance p;
    SpeakerArrangement mono = kSpeakerArrMono, stereo = kSpeakerArrStereo;
    ASSERT_EQ(p.processor->setBusArrangements(&mono, 1, &stereo, 1), kResultOk);
    p.activate();
    Block block(512);
    std::ranges::copy(test_support::sine(82.4, 48000.0, 512, 0.3f), block.in_l.begin());
    // The input bus now offers one channel, so the right output can get its signal from the left
    // input alone; the loop below asks for exact equality sample by sample.
    block.in.numChannels = 1;
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    EXPECT_EQ(block.out.silenceFlags, 0u);
    for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(block.out_l[i], block.out_r[i]) << i;
    // The engine shapes the signal: it is neither silent nor passed through.
    bool changed = false;
    for (std::size_t i = 0; i < 512; ++i) changed = changed || block.out_l[i] != block.in_l[i];
    EXPECT_TRUE(changed);
}

// Set by the queue callback below: the instance whose process is re-entered
// from another thread while the first call holds the engine.
IAudioProcessor* g_busy_processor = nullptr;
// Holds the inner block's silence flags, with 0x100 added if a sample was not zero, so a single
// comparison with 3 covers both.
std::uint64_t g_busy_flags = 0;
// Starts as an error, so the test fails if the callback did not run.
tresult g_busy_result = kInternalError;

void process_on_other_thread() {
    // The callback runs at each getPoint that succeeds, but one inner call is enough. The flag
    // lasts for the process, so this function serves a single test run.
    static bool once = false;
    if (once) return;
    once = true;
    // Joined before getPoint returns, so the outer process call holds the engine for the whole
    // inner call. An inner call that waited for the engine would hang here.
    std::thread([] {
        Block inner(64);
        inner.in_l.assign(64, 0.5f);
        inner.in_r = inner.in_l;
        inner.out_l.assign(64, 1.0f);
        Changes later;
        // Ends at 0.0, the value the test reads back for parameter 57 both before and after the
        // next block.
        later.set(57, 1.0, 0.0);
        inner.data.inputParameterChanges = abi(later);
        g_busy_result = g_busy_processor->process(&inner.data);
        g_busy_flags = inner.out.silenceFlags;
        for (float v : inner.out_l) {
            if (v != 0.0f) g_busy_flags |= 0x100;
        }
    }).join();
}

TEST_F(HostTest, BusyEngineGivesSilenceAndKeepsTheChanges) {
    Instance p;
    p.activate();
    g_busy_processor = p.processor;
    Block block(64);
    Changes changes;
    changes.set(56, 0.5, 0.5);
    // changes.set has just filled queue 0, so reading its points triggers the callback from inside
    // process.
    changes.queues[0].on_get_point = process_on_other_thread;
    block.data.inputParameterChanges = abi(changes);
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    // A busy engine is not an error: the inner call reports success, and its output is flagged and
    // filled as silence.
    EXPECT_EQ(g_busy_result, kResultOk);
    EXPECT_EQ(g_busy_flags, 3u);
    // The busy block's change waits in the store and is taken next block.
    EXPECT_EQ(p.controller->getParamNormalized(57), 0.0);
    block.data.inputParameterChanges = nullptr;
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    EXPECT_EQ(p.controller->getParamNormalized(57), 0.0);
}

// Set by the queue callback below: stops processing from another thread
// while the first call holds the engine, and notes whether that returned.
IAudioProcessor* g_stopping_processor = nullptr;
bool g_stop_returned = false;
std::thread g_stopper;

void stop_processing_on_other_thread() {
    // The wait below is bounded: if setProcessing blocks until the engine is free, a join here
    // would deadlock, whereas the future lets the callback return after two seconds with
    // g_stop_returned false.
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    // g_stopper must not hold an unjoined thread at this point, because assigning over one ends
    // the process; the test joins it after the block.
    g_stopper = std::thread([promise = std::move(returned)]() mutable {
        g_stopping_processor->setProcessing(0);
        promise.set_value();
    });
    g_stop_returned = done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

TEST_F(HostTest, StoppingWhileTheEngineIsBusyNeverWaitsAndResetsLater) {
    Instance p;
    p.activate(512);
    ASSERT_EQ(p.controller->setParamNormalized(36, 1.0), kResultOk);  // reverb on
    Block block(512);
    // Eight blocks of noise fill the reverb. The silent block after them must still give sound, or
    // the reset tested below would have nothing to clear.
    for (int i = 0; i < 8; ++i) {
        std::ranges::copy(test_support::noise(512, 20 + i, 0.5f), block.in_l.begin());
        block.in_r = block.in_l;
        ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    }
    std::ranges::fill(block.in_l, 0.0f);
    std::ranges::fill(block.in_r, 0.0f);
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    ASSERT_NE(block.out.silenceFlags, 3u);  // the reverb rings on

    g_stopping_processor = p.processor;
    Changes changes;
    // 2/3 is the level's default, 0 dB, so this change leaves the level alone; it is there to make
    // the plug-in read a point and run the callback.
    changes.set(56, 2.0 / 3.0, 2.0 / 3.0);
    changes.queues[0].on_get_point = stop_processing_on_other_thread;
    block.data.inputParameterChanges = abi(changes);
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    // Joined only once process has returned, so a stopper that did have to wait can finish now
    // that the engine is free.
    g_stopper.join();
    EXPECT_TRUE(g_stop_returned);

    // The reset the busy engine could not take is taken before the next
    // rendered block: the reverb's tail is gone.
    block.data.inputParameterChanges = nullptr;
    ASSERT_EQ(p.processor->setProcessing(1), kResultOk);
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    // The input is still silence, so both flags are set only if nothing of the old tail is left.
    EXPECT_EQ(block.out.silenceFlags, 3u);
}

TEST_F(HostTest, DriveToggleChangesLatencyAndRestartsTheHost) {
    Instance p;
    Handler handler;
    ASSERT_EQ(p.controller->setComponentHandler(abi(handler)), kResultOk);
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);
    p.activate();
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);

    Block block(128);
    Changes changes;
    // The points go from off to on within one block, and the last one decides, so the latency must
    // be above 0 right after process.
    changes.set(11, 0.0, 1.0);  // drive on
    block.data.inputParameterChanges = abi(changes);
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    const uint32 latency = p.processor->getLatencySamples();
    EXPECT_GT(latency, 0u);
    EXPECT_TRUE(handler.restarts.empty());  // only on the host's UI thread
    (void)p.controller->getParamNormalized(0);
    // The controller call just above is what delivers the notice: process left it pending, and it
    // arrives once.
    EXPECT_EQ(handler.restarts, std::vector<int32>{kLatencyChanged});

    // Off again from the controller side.
    ASSERT_EQ(p.controller->setParamNormalized(11, 0.0), kResultOk);
    // A change made through the controller is announced inside setParamNormalized, without waiting
    // for another call.
    EXPECT_EQ(handler.restarts.size(), 2u);
    block.data.inputParameterChanges = nullptr;
    ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);

    p.component->terminate();
    // Terminate must drop the plug-in's reference to the handler, leaving the test's own.
    EXPECT_EQ(handler.refs.load(), 1);
}

TEST_F(HostTest, ParameterEnumeration) {
    Instance p;
    // 196 rack parameters at indices 0 to 195, and the program parameter at 196.
    ASSERT_EQ(p.controller->getParameterCount(), 197);
    std::set<ParamID> ids;
    for (int32 i = 0; i < 196; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(p.controller->getParameterInfo(i, &info), kResultOk);
        EXPECT_EQ(info.flags, kCanAutomate);
        EXPECT_FALSE(utf8(info.title).empty());
        ids.insert(info.id);
    }
    // A set drops duplicates, so a size of 196 proves that no two parameters share an id.
    EXPECT_EQ(ids.size(), 196u);
    // The program parameter follows every rack parameter: a list in the
    // root unit, which owns the program list, one position per program.
    ParameterInfo info{};
    ASSERT_EQ(p.controller->getParameterInfo(196, &info), kResultOk);
    EXPECT_EQ(info.id, 196u);
    EXPECT_EQ(utf8(info.title), "Voice");
    EXPECT_EQ(info.flags, kIsProgramChange | kIsList);
    // Steps are one fewer than positions: 32 programs give 31.
    EXPECT_EQ(info.stepCount, 31);
    EXPECT_EQ(info.unitId, 0);
    UnitInfo root{};
    ASSERT_EQ(p.units->getUnitInfo(info.unitId, &root), kResultOk);
    EXPECT_EQ(root.programListId, 0);
    EXPECT_EQ(p.controller->getParameterInfo(197, &info), kInvalidArgument);

    struct Expect {
        int32 id;
        const char* title;
        int32 unit;
        int32 steps;
    };
    const Expect expects[] = {
        {56, "Master / Level", 10, 0},
        {57, "Master / Limiter", 10, 1},
        {98, "Master / Peak Guard / Ceiling", 10, 0},
        {195, "Stereo Image / Output Trim", 17, 0},
    };
    for (const Expect& e : expects) {
        ASSERT_EQ(p.controller->getParameterInfo(e.id, &info), kResultOk);
        EXPECT_EQ(utf8(info.title), e.title);
        EXPECT_EQ(info.unitId, e.unit);
        EXPECT_EQ(info.stepCount, e.steps);
    }
    // The expected values fit a straight line from -24 dB at 0 to +12 dB at 1: 0.5 gives -24 + 18
    // = -6, and 2/3 gives 0. A plain value of -30 is below the range and is held at 0.0.
    EXPECT_DOUBLE_EQ(p.controller->normalizedParamToPlain(56, 0.5), -6.0);
    EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(56, 12.0), 1.0);
    EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(56, -30.0), 0.0);

    // Value text and back.
    const std::pair<ParamID, double> round_trips[] = {{56, 0.5}, {57, 1.0}, {0, 1.0}, {1, 0.3},
                                                      {3, 1.0},  {98, 0.7}, {100, 0.25}, {14, 0.6}};
    for (const auto& [id, value] : round_trips) {
        char16 text[128];
        ASSERT_EQ(p.controller->getParamStringByValue(id, value, text), kResultOk);
        double parsed = -1.0;
        ASSERT_EQ(p.controller->getParamValueByString(id, text, &parsed), kResultOk) << id << " " << utf8(text);
        char16 again[128];
        ASSERT_EQ(p.controller->getParamStringByValue(id, parsed, again), kResultOk);
        // Compares texts and not values, since a text is rounded: the parsed value may differ
        // slightly from the one shown, but it must print the same.
        EXPECT_EQ(utf8(text), utf8(again)) << id;
    }
    char16 text[128];
    ASSERT_EQ(p.controller->getParamStringByValue(56, 2.0 / 3.0, text), kResultOk);
    EXPECT_EQ(utf8(text), "+0.0 dB");
    // For parameter 4 the word is accepted and read as 0.0, while the negative time tried on
    // parameter 98 is refused, so not all text turns into a value.
    to_string128("yes", text);
    double value = -1.0;
    EXPECT_EQ(p.controller->getParamValueByString(4, text, &value), kResultOk);
    EXPECT_EQ(value, 0.0);
    to_string128("-1 ms", text);
    EXPECT_EQ(p.controller->getParamValueByString(98, text, &value), kResultFalse);
}

TEST_F(HostTest, StateRoundTripAndDefaultChunkBytes) {
    Instance p;
    MemoryStream saved;
    ASSERT_EQ(p.component->getState(abi(saved)), kResultOk);
    ASSERT_EQ(saved.bytes.size(), 431u);
    // The first four bytes are the length, low byte first: 0x1AB = 427, which with the four
    // themselves makes the 431 above. Four letters, a two-byte 2 and the number of chain entries,
    // 12, follow.
    const std::vector<std::uint8_t> prefix = {0xAB, 0x01, 0x00, 0x00, 'B', 'V', '0', '1', 0x02, 0x00, 12};
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), saved.bytes.begin()));
    const std::vector<std::uint8_t> chain = {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11};
    EXPECT_TRUE(std::equal(chain.begin(), chain.end(), saved.bytes.begin() + 11));
    const auto reference = brontavale::plugin::write_state_chunk(bv_engine::RackState::default_rack());
    // write_state_chunk gives the chunk without the stream's length, so the comparison starts at
    // byte 4.
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), saved.bytes.begin() + 4));
    // Values follow the length (4 bytes) and the header (7 bytes plus 12 chain entries = 19), four
    // bytes each: id 56 starts at 4 + 19 + 224 = 247. Copied with memcpy, because such an offset
    // is not aligned for float.
    const auto value_at = [&](std::size_t id) {
        float v;
        std::memcpy(&v, saved.bytes.data() + 4 + 19 + 4 * id, 4);
        return v;
    };
    EXPECT_EQ(value_at(56), 2.0f / 3.0f);
    EXPECT_EQ(value_at(4), 1.0f);
    EXPECT_EQ(value_at(0), 0.0f);

    ASSERT_EQ(p.controller->setParamNormalized(56, 0.25), kResultOk);
    MemoryStream changed;
    // Saved through the controller and loaded through the component, which shows that both sides
    // use one format.
    ASSERT_EQ(p.controller->getControllerState(abi(changed)), kResultOk);
    Instance q;
    ASSERT_EQ(q.component->setState(abi(changed)), kResultOk);
    EXPECT_FLOAT_EQ(static_cast<float>(q.controller->getParamNormalized(56)), 0.25f);
    MemoryStream echoed;
    ASSERT_EQ(q.component->getState(abi(echoed)), kResultOk);
    EXPECT_EQ(echoed.bytes, changed.bytes);

    MemoryStream bad;
    // A length with no chunk behind it. It must be refused with an error and not read as a state.
    bad.bytes = {0x01, 0x00, 0x01, 0x00};  // 65537
    EXPECT_EQ(q.component->setState(abi(bad)), kInvalidArgument);
    EXPECT_EQ(q.component->setState(nullptr), kInvalidArgument);
}

TEST_F(HostTest, UnitsAndPrograms) {
    Instance p;
    ASSERT_EQ(p.units->getUnitCount(), 18);
    UnitInfo unit{};
    ASSERT_EQ(p.units->getUnitInfo(0, &unit), kResultOk);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(unit.programListId, 0);
    ASSERT_EQ(p.units->getUnitInfo(10, &unit), kResultOk);
    EXPECT_EQ(utf8(unit.name), "Master");
    EXPECT_EQ(unit.parentUnitId, 0);
    // 18 units have the indices 0 to 17, so 18 is the first one out of range.
    EXPECT_EQ(p.units->getUnitInfo(18, &unit), kInvalidArgument);
    EXPECT_EQ(p.units->selectUnit(17), kResultOk);
    EXPECT_EQ(p.units->getSelectedUnit(), 17);
    EXPECT_EQ(p.units->selectUnit(18), kInvalidArgument);

    ASSERT_EQ(p.units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(p.units->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(utf8(list.name), "Voices");
    EXPECT_EQ(list.programCount, 32);
    char16 name[128];
    ASSERT_EQ(p.units->getProgramName(0, 0, name), kResultOk);
    EXPECT_EQ(utf8(name), "Studio DI");
    ASSERT_EQ(p.units->getProgramName(0, 31, name), kResultOk);
    EXPECT_EQ(utf8(name), "Dub Echo Space");
    EXPECT_EQ(p.units->getProgramName(0, 32, name), kInvalidArgument);
    ASSERT_EQ(p.units->getProgramInfo(0, 0, "Category", name), kResultOk);
    EXPECT_EQ(utf8(name), "Studio");
    // An attribute without an answer gives kResultFalse, whereas a program index out of range gave
    // kInvalidArgument above.
    EXPECT_EQ(p.units->getProgramInfo(0, 0, "Character", name), kResultFalse);

    MemoryStream program;
    ASSERT_EQ(p.programs->getProgramData(0, 0, abi(program)), kResultOk);
    // Program data goes straight into setState, so it has to carry the same length prefix as a
    // saved state; the four extra bytes are accounted for below.
    ASSERT_EQ(p.component->setState(abi(program)), kResultOk);
    MemoryStream state;
    ASSERT_EQ(p.component->getState(abi(state)), kResultOk);
    const auto expected = brontavale::plugin::write_state_chunk(*bv_engine::factory_voice_rack("Studio DI"));
    ASSERT_EQ(state.bytes.size(), expected.size() + 4);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), state.bytes.begin() + 4));

    // A user voice file follows the factory voices; a broken one cannot be read.
    const std::filesystem::path presets = std::filesystem::path(std::getenv("BRONTAVALE_DATA_HOME")) /
                                          "Varnok Software" / "Brontavale" / "presets";
    // The voice is added while the instance lives. The next look at the list must find it, as
    // entry 32 after the factory's 0 to 31.
    std::filesystem::create_directories(presets);
    std::ofstream(presets / "Broken.bvpreset.json") << "{ not json";
    ASSERT_EQ(p.units->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(list.programCount, 33);
    ASSERT_EQ(p.units->getProgramName(0, 32, name), kResultOk);
    // The name comes from the file's name, so even a file that cannot be parsed is listed; its
    // content matters first when the program data is asked for.
    EXPECT_EQ(utf8(name), "Broken");
    ASSERT_EQ(p.units->getProgramInfo(0, 32, "Style", name), kResultOk);
    EXPECT_EQ(utf8(name), "User");
    MemoryStream broken;
    EXPECT_EQ(p.programs->getProgramData(0, 32, abi(broken)), kResultFalse);
    // Removed so that a later test in the same process finds the 32 factory programs alone.
    std::filesystem::remove(presets / "Broken.bvpreset.json");
}

TEST_F(HostTest, ProcessWithAutomationAllocatesNothing) {
    Instance p;
    p.activate(1024);
    Block block(1024);
    std::ranges::copy(test_support::noise(1024, 7, 0.4f), block.in_l.begin());
    std::ranges::copy(test_support::noise(1024, 8, 0.4f), block.in_r.begin());
    Changes changes;
    block.data.inputParameterChanges = abi(changes);
    std::size_t allocations = 0;
    std::size_t waits = 0;
    int round = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t frames : test_support::kBlockSizes) {
            // Setting the count back reuses the fixed queues, so the host's side adds no
            // allocation of its own.
            changes.count = 0;
            // Runs through 0.0, 0.1 and so on to 0.9 and starts over. The increment happens here,
            // so the later uses of round in this pass see the next number.
            const double x = static_cast<double>(round++ % 10) / 10.0;
            changes.set(56, x, 1.0 - x);
            changes.set(2, x, x);
            changes.set(35, x, 0.5);
            // Ends the block with the drive off in odd rounds and on in even ones, so it switches
            // from block to block, which is the change that also alters the latency.
            changes.set(11, 0.0, round % 2 == 0 ? 1.0 : 0.0);
            block.data.numSamples = static_cast<int32>(frames);
            // The two counters are nested around the same calls and hand their results out by
            // reference. No assertion stands inside, since it could allocate itself.
            waits += test_support::waits_in([&] {
                allocations += test_support::allocations_in([&] {
                    // Every 17th block also stops and restarts processing, so the reset is held to
                    // the same rule.
                    if (round % 17 == 0) {
                        (void)p.processor->setProcessing(0);
                        (void)p.processor->setProcessing(1);
                    }
                    (void)p.processor->process(&block.data);
                });
            });
        }
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(waits, 0u);
}

// The counters above must see into the loaded bundle, whatever its link: an
// allocation and a lock taken there, on the UI side, are counted. A bundle
// that bound the allocation functions or the locks to copies of its own
// would make the zero counts above pass without measuring.
TEST_F(HostTest, TheCountersSeeAllocationsAndLocksInsideTheBundle) {
    Instance p;
    MemoryStream saved;
    saved.bytes.reserve(1 << 20);  // the host's side allocates nothing
    std::size_t allocations = 0;
    const std::size_t waits = test_support::waits_in([&] {
        // The inner result is assigned, not added, since there is one call. The reserve above
        // keeps the stream's vector from growing, so what is counted comes from the plug-in's
        // side.
        allocations = test_support::allocations_in([&] { ASSERT_EQ(p.component->getState(abi(saved)), kResultOk); });
    });
    EXPECT_GT(allocations, 0u);  // the chunk's bytes
    EXPECT_GT(waits, 0u);        // the rack's lock, for its copy
    // And the C allocator on its own, as a library calls it.
    EXPECT_EQ(test_support::allocations_in([] {
                  // A volatile pointer keeps the compiler from dropping a block that is never
                  // used. The malloc and the realloc count as two; the free does not count.
                  void* volatile q = std::malloc(24);
                  q = std::realloc(q, 4096);
                  std::free(q);
              }),
              2u);
}

// --- Programs a host can choose ---

double program_value(int32 index, int32 count = 32) { return static_cast<double>(index) / (count - 1); }

std::vector<std::uint8_t> saved_state(Instance& p) {
    MemoryStream saved;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(p.component->getState(abi(saved)), kResultOk);
    return saved.bytes;
}

// Loads a chunk the way a host loads a project: component, then controller.
void load_state(Instance& p, const std::vector<std::uint8_t>& bytes) {
    MemoryStream stream;
    stream.bytes = bytes;
    ASSERT_EQ(p.component->setState(abi(stream)), kResultOk);
    // Both calls must see the whole chunk, and the first has moved the position.
    stream.position = 0;
    ASSERT_EQ(p.controller->setComponentState(abi(stream)), kResultOk);
}

// Turns a bare chunk into the bytes a host's stream holds, with the length in front, by letting
// the plug-in's own writer fill a MemoryStream.
std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& chunk) {
    MemoryStream stream;
    EXPECT_EQ(brontavale::plugin::write_stream_chunk(abi(stream), chunk), kResultOk);
    return stream.bytes;
}

std::string program_name_of(Instance& p, int32 index) {
    char16 name[128];
    EXPECT_EQ(p.units->getProgramName(0, index, name), kResultOk);
    return utf8(name);
}

TEST_F(HostTest, TheProgramParameterLoadsAVoiceAsLoadingItByName) {
    Instance p;
    Handler handler;
    ASSERT_EQ(p.controller->setComponentHandler(abi(handler)), kResultOk);
    p.activate();
    EXPECT_EQ(p.controller->getParamNormalized(196), 0.0);

    std::vector<double> before;
    for (ParamID id = 0; id < 196; ++id) before.push_back(p.controller->getParamNormalized(id));
    // Program 5 of 32 lies at 5/31, about 0.161.
    ASSERT_EQ(p.controller->setParamNormalized(196, program_value(5)), kResultOk);
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(196), program_value(5));
    // The host hears of every parameter that moved, as edits, and of none
    // that did not; the program parameter is never sent back.
    std::vector<std::pair<ParamID, double>> moved;
    // Collected in ascending id order, so the comparison below also fixes the order of the edits,
    // their exact values and that each comes once.
    for (ParamID id = 0; id < 196; ++id) {
        const double now = p.controller->getParamNormalized(id);
        if (now != before[id]) moved.emplace_back(id, now);
    }
    EXPECT_FALSE(moved.empty());
    EXPECT_EQ(handler.performed, moved);

    // The same voice loaded by name, as a host passes program data.
    const std::string name = program_name_of(p, 5);
    const auto voice = bv_engine::factory_voice_rack(name);
    ASSERT_TRUE(voice);
    Instance q;
    load_state(q, framed(brontavale::plugin::write_state_chunk(*voice)));
    const auto chunk = saved_state(p);
    EXPECT_EQ(chunk, saved_state(q));
    for (ParamID id = 0; id < 196; ++id) {
        ASSERT_EQ(p.controller->getParamNormalized(id), q.controller->getParamNormalized(id)) << id;
    }
    // A chunk that is a voice of the list selects it; the chunk itself holds
    // no program.
    EXPECT_DOUBLE_EQ(q.controller->getParamNormalized(196), program_value(5));
    EXPECT_EQ(chunk.size(), 4 + brontavale::plugin::write_state_chunk(*voice).size());

    // The program's texts are its names.
    char16 text[128];
    ASSERT_EQ(p.controller->getParamStringByValue(196, program_value(5), text), kResultOk);
    EXPECT_EQ(utf8(text), name);
    double value = -1.0;
    ASSERT_EQ(p.controller->getParamValueByString(196, text, &value), kResultOk);
    EXPECT_DOUBLE_EQ(value, program_value(5));
    // The plain value of a program is its index: 5/31 goes to 5.0, and 5.0 back to 5/31.
    EXPECT_DOUBLE_EQ(p.controller->normalizedParamToPlain(196, program_value(5)), 5.0);
    EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(196, 5.0), program_value(5));

    // Edits of other parameters, and a chunk that is no voice, leave it;
    // choosing the selected program again changes nothing.
    ASSERT_EQ(p.controller->setParamNormalized(56, 0.3), kResultOk);
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(196), program_value(5));
    const auto edited = saved_state(p);
    Instance r;
    load_state(r, edited);
    // The edited chunk matches no voice in the list, so a new instance stays at its starting
    // program, 0.
    EXPECT_EQ(r.controller->getParamNormalized(196), 0.0);
    const std::size_t edits = handler.performed.size();
    // If choosing the selected program loaded it again, the edit of parameter 56 would be lost;
    // the log and the saved bytes must both stay as they were.
    ASSERT_EQ(p.controller->setParamNormalized(196, program_value(5)), kResultOk);
    EXPECT_EQ(handler.performed.size(), edits);
    EXPECT_EQ(saved_state(p), edited);

    // The program of a loaded factory voice follows it whatever path loaded
    // it, and no edit is sent for it.
    const std::size_t performs = handler.performed.size();
    MemoryStream program;
    ASSERT_EQ(p.programs->getProgramData(0, 9, abi(program)), kResultOk);
    load_state(p, program.bytes);
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(196), program_value(9));
    // Loading a state selects program 9 without an edit to the host, unlike a choice through the
    // program parameter.
    EXPECT_EQ(handler.performed.size(), performs);
    p.component->terminate();
}

// A session saved after a program the host chose and edits on top of it
// reloads as saved when the host restores it as Ardour does: the program
// first, then the saved values (to the processor, as parameter changes),
// then the saved state; and the host applies, after all that, every edit
// the plug-in sent it meanwhile, in order. The state's own values are the
// last it heard.
TEST_F(HostTest, ASessionAfterAHostProgramReloadsAsSaved) {
    std::vector<std::uint8_t> chunk;
    std::vector<double> values;
    const int32 funk = 12;
    {
        Instance p;
        Handler handler;
        ASSERT_EQ(p.controller->setComponentHandler(abi(handler)), kResultOk);
        p.activate();
        std::vector<double> before;
        for (ParamID id = 0; id < 196; ++id) before.push_back(p.controller->getParamNormalized(id));
        ASSERT_EQ(p.controller->setParamNormalized(196, program_value(funk)), kResultOk);
        // The user edits what the program set.
        int edited = 0;
        for (ParamID id = 0; id < 196; ++id) {
            const double v = p.controller->getParamNormalized(id);
            if (v == before[id]) continue;
            // Sends each value to the far end, 0.2 to 1.0 and 0.8 to 0.0, so it surely differs
            // from what the program set and a program loaded too late would show.
            ASSERT_EQ(p.controller->setParamNormalized(id, v < 0.5 ? 1.0 : 0.0), kResultOk);
            ++edited;
        }
        ASSERT_GT(edited, 2);
        chunk = saved_state(p);
        // Taken with the chunk, as a host keeps its own copy of the values beside the plug-in's
        // state.
        for (ParamID id = 0; id < 196; ++id) values.push_back(p.controller->getParamNormalized(id));
    }

    Instance q;
    Handler handler;
    ASSERT_EQ(q.controller->setComponentHandler(abi(handler)), kResultOk);
    q.activate(256);
    ASSERT_EQ(q.controller->setParamNormalized(196, program_value(funk)), kResultOk);
    Block block(256);
    Changes changes;
    block.data.inputParameterChanges = abi(changes);
    const auto deliver = [&](const std::vector<std::pair<ParamID, double>>& edits) {
        // A block carries as many changes as there are queues, 8, so the 196 saved values take 25
        // blocks: 24 full ones and a last one with 4.
        for (std::size_t i = 0; i < edits.size(); i += changes.queues.size()) {
            changes.count = 0;
            for (std::size_t j = i; j < std::min(edits.size(), i + changes.queues.size()); ++j) {
                changes.set(edits[j].first, edits[j].second, edits[j].second);
            }
            ASSERT_EQ(q.processor->process(&block.data), kResultOk);
        }
        // Leaves no changes behind in the shared block for whoever calls process next.
        changes.count = 0;
    };
    std::vector<std::pair<ParamID, double>> saved;
    for (ParamID id = 0; id < 196; ++id) saved.emplace_back(id, values[id]);
    deliver(saved);
    load_state(q, chunk);
    // Without recorded edits the replay below would do nothing and the test would pass without
    // testing it.
    ASSERT_FALSE(handler.performed.empty());
    deliver(handler.performed);
    EXPECT_EQ(saved_state(q), chunk);
    for (ParamID id = 0; id < 196; ++id) EXPECT_EQ(q.controller->getParamNormalized(id), values[id]) << id;
}

// The program list holds the user's bank: when its listing changes the host
// hears that the list and the parameter's titles changed, and a selected
// user voice keeps its place by name.
TEST_F(HostTest, AChangedBankIsAnnouncedAndTheSelectedUserVoiceFollowsItsName) {
    const auto data = brontavale::storage::data_home();
    // Starts from an empty bank, so the list holds the 32 factory voices and the positions below
    // can be counted from them.
    std::filesystem::remove_all(brontavale::storage::bank_dir(data));
    Instance p;
    Handler handler;
    ASSERT_EQ(p.controller->setComponentHandler(abi(handler)), kResultOk);
    ParameterInfo info{};
    // Reading the parameter's info tells the plug-in which count the host knows; until the next
    // read, values are scaled by that count.
    ASSERT_EQ(p.controller->getParameterInfo(196, &info), kResultOk);
    ASSERT_EQ(p.controller->setParamNormalized(196, program_value(18)), kResultOk);
    EXPECT_TRUE(handler.program_list_changes.empty());

    bv_engine::RackState zed = bv_engine::RackState::default_rack();
    zed.master_level_db = -7.0f;
    ASSERT_TRUE(brontavale::storage::bank_save(data, "Zed", zed));
    // Until the host reads the parameter again, its values keep the count
    // the host knows, so a host that never does still means voice 18.
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(196), program_value(18));
    // The entry names list 0 and gives -1 as the program, which stands for the list as a whole.
    // The controller call just above is where the changed folder was noticed.
    EXPECT_EQ(handler.program_list_changes, (std::vector<std::pair<int32, int32>>{{0, -1}}));
    EXPECT_EQ(handler.restarts, std::vector<int32>{kParamTitlesChanged});
    ASSERT_EQ(p.controller->getParameterInfo(196, &info), kResultOk);
    EXPECT_EQ(info.stepCount, 32);
    // The same voice has moved from 18/31, about 0.581, to 18/32 = 0.5625, because the host has
    // now read the new count.
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(196), program_value(18, 33));

    // Position 32 of 33 is the new user voice, the value 1.0. Its level of -7 dB read back proves
    // that the user's file was loaded.
    ASSERT_EQ(p.controller->setParamNormalized(196, program_value(32, 33)), kResultOk);
    EXPECT_FLOAT_EQ(static_cast<float>(p.controller->normalizedParamToPlain(56, p.controller->getParamNormalized(56))),
                    -7.0f);
    bv_engine::RackState alpha = bv_engine::RackState::default_rack();
    alpha.master_level_db = 2.0f;
    // This name sorts before the selected voice's, so it takes position 32 and pushes that one to
    // 33.
    ASSERT_TRUE(brontavale::storage::bank_save(data, "Alpha", alpha));
    (void)p.controller->getParamNormalized(0);
    ASSERT_EQ(p.controller->getParameterInfo(196, &info), kResultOk);
    // 33/33 is again 1.0, the same number as before the move, so the name check below is needed to
    // show which voice stands there.
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(196), program_value(33, 34));
    EXPECT_EQ(handler.program_list_changes.size(), 2u);
    EXPECT_EQ(program_name_of(p, 33), "Zed");
    for (const auto& [id, value] : handler.performed) EXPECT_NE(id, 196u);

    std::filesystem::remove_all(brontavale::storage::bank_dir(data));
    p.component->terminate();
}

// A project saved before the program parameter existed loads bit for bit.
TEST_F(HostTest, AProjectSavedBeforeTheProgramParameterLoadsBitForBit) {
    std::ifstream file(std::string(test_support::in_tree(BV_PLUGIN_FIXTURES)) + "/saved_project_v9.bin", std::ios::binary);
    const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(file), {}};
    // 808 bytes: a length of 4, a header of 19, one byte for the guard's mode, and 196 values of 4
    // bytes, 784.
    ASSERT_EQ(saved.size(), 808u);
    ASSERT_EQ(saved[8], 9);   // version 9
    ASSERT_EQ(saved[23], 1);  // the guard in true peak
    Instance p;
    load_state(p, saved);
    EXPECT_EQ(saved_state(p), saved);
    for (ParamID id = 0; id < 196; ++id) {
        float stored;
        std::memcpy(&stored, saved.data() + 24 + 4 * id, 4);
        const auto read = static_cast<float>(p.controller->getParamNormalized(id));
        // Compared as bit patterns, which tells -0.0 from 0.0 and leaves no room for rounding on
        // the way through the controller.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(stored)) << id;
    }
    EXPECT_EQ(p.controller->getParamNormalized(196), 0.0);
}

// Host automation of the Peak Guard saves values that reload as themselves.
// The release positions are ones whose value reads back as another position
// under the knob law.
TEST_F(HostTest, SaveReloadSaveIsStableAfterGuardAutomation) {
    struct Case {
        ParamID id;
        float position;
    };
    const Case cases[] = {{99, 0.08579f}, {99, 0.09345f}, {99, 0.09433f}, {98, 0.3712f}, {100, 0.6180339f}, {101, 0.0333f}};
    for (const Case& c : cases) {
        // Automation and the controller are separate ways into the stored values, so every
        // position is tried through both.
        for (const bool automated : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.id << " " << c.position << (automated ? " automated" : " set"));
            Instance p;
            p.activate(256);
            if (automated) {
                Block block(256);
                Changes changes;
                // Starts at 0.5 and ends at the position under test, so the block has a real
                // change to follow and the last point is the one saved.
                changes.set(c.id, 0.5, c.position);
                block.data.inputParameterChanges = abi(changes);
                ASSERT_EQ(p.processor->process(&block.data), kResultOk);
            } else {
                ASSERT_EQ(p.controller->setParamNormalized(c.id, c.position), kResultOk);
            }
            const auto first = saved_state(p);
            Instance q;
            load_state(q, first);
            // The second save must match byte for byte. A value that was converted and read back
            // as a neighbouring position would show up here.
            EXPECT_EQ(saved_state(q), first);
        }
    }
}

// --- Latency as a host reads it ---

// A host that reads the latency the moment it is told of a change.
struct LatencyWatch {
    // Must be set before the handler can be told of a restart, as the callback uses it unchecked.
    IAudioProcessor* processor = nullptr;
    std::vector<uint32> at_restart;
};

void read_latency_on_restart(void* context, int32 flags) {
    auto* watch = static_cast<LatencyWatch*>(context);
    // Reads from inside the notification, so the test sees what a host sees that reacts at once;
    // restarts for other reasons are not recorded.
    if (flags & kLatencyChanged) watch->at_restart.push_back(watch->processor->getLatencySamples());
}

// Only the drive runs, mixed fully dry, so an impulse leaves exactly as late
// as the chain makes it.
void isolate_drive(Instance& p) {
    for (const ParamID toggle : {4u, 16u, 29u, 48u}) ASSERT_EQ(p.controller->setParamNormalized(toggle, 0.0), kResultOk);
    ASSERT_EQ(p.controller->setParamNormalized(14, 0.0), kResultOk);  // drive blend
}

// Where an impulse peaks on the audio path, from a reset chain.
uint32 measured_delay(Instance& p) {
    // Stopping and starting clears what earlier blocks left in the chain, which could otherwise
    // outweigh the impulse.
    EXPECT_EQ(p.processor->setProcessing(0), kResultOk);
    EXPECT_EQ(p.processor->setProcessing(1), kResultOk);
    Block block(1024);
    std::size_t peak = 0;
    float peak_value = 0.0f;
    // Two blocks reach delays up to 2047 samples, well beyond the largest one expected, 42 + 384 =
    // 426.
    for (std::size_t b = 0; b < 2; ++b) {
        std::ranges::fill(block.in_l, 0.0f);
        if (b == 0) block.in_l[0] = 0.25f;
        block.in_r = block.in_l;
        EXPECT_EQ(p.processor->process(&block.data), kResultOk);
        for (std::size_t i = 0; i < 1024; ++i) {
            // The strict comparison keeps the earliest of equal peaks. The impulse sits at sample
            // 0, so the peak's index is the delay itself; index 5 of the second block would give
            // 1029.
            if (std::fabs(block.out_l[i]) > peak_value) {
                peak_value = std::fabs(block.out_l[i]);
                peak = b * 1024 + i;
            }
        }
    }
    return static_cast<uint32>(peak);
}

void run_blocks(Instance& p, int count) {
    Block block(1024);
    for (int i = 0; i < count; ++i) {
        std::ranges::copy(test_support::noise(1024, 40 + i, 0.1f), block.in_l.begin());
        block.in_r = block.in_l;
        ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    }
}

// The rack of the instance's state with a change, as a chunk for setState.
std::vector<std::uint8_t> state_with(Instance& p, void (*change)(bv_engine::RackState&)) {
    // The saved bytes begin with the stream's length, so the reader gets them from byte 4 on, and
    // the changed rack is framed again at the end. The change is a plain function pointer, so a
    // lambda passed here cannot capture.
    const auto bytes = saved_state(p);
    auto rack = brontavale::plugin::read_state_chunk(std::span(bytes).subspan(4), bv_engine::RackState::default_rack());
    EXPECT_TRUE(rack);
    change(*rack);
    return framed(brontavale::plugin::write_state_chunk(*rack));
}

// In a host's order: set, read the value back, let audio run, read the
// latency; it is the one of the state just set, also when read inside the
// restart, and it is the delay an impulse meets. The guard's true peak counts
// only from the next activation, on the audio path as in the report.
TEST_F(HostTest, TheLatencyReadAfterEachSwitchIsThatOfTheStateJustSet) {
    Instance p;
    Handler handler;
    LatencyWatch watch{p.processor, {}};
    handler.on_restart = read_latency_on_restart;
    handler.context = &watch;
    ASSERT_EQ(p.controller->setComponentHandler(abi(handler)), kResultOk);
    isolate_drive(p);
    p.activate(1024);
    // With the drive off the chain must add no delay, or the later measurements would not be the
    // drive's and the guard's alone.
    ASSERT_EQ(measured_delay(p), 0u);
    const uint32 drive = brontavale::plugin::drive_latency();
    ASSERT_EQ(drive, 42u);

    // Sends the value as both points of a queue, so the parameter holds it for the whole block.
    const auto automate = [&](ParamID id, double value) {
        Block block(1024);
        Changes changes;
        changes.set(id, value, value);
        block.data.inputParameterChanges = abi(changes);
        ASSERT_EQ(p.processor->process(&block.data), kResultOk);
    };
    // Goes down and up in the reverse order: processing stops before the instance is deactivated
    // and starts after it is active again.
    const auto reactivate = [&] {
        ASSERT_EQ(p.processor->setProcessing(0), kResultOk);
        ASSERT_EQ(p.component->setActive(0), kResultOk);
        ASSERT_EQ(p.component->setActive(1), kResultOk);
        ASSERT_EQ(p.processor->setProcessing(1), kResultOk);
    };
    const auto without_drive = [](bv_engine::RackState& r) {
        std::vector<bv_engine::ModuleKind> kinds;
        for (std::size_t i = 0; i < r.chain.len; ++i) {
            if (r.chain.kinds[i] != bv_engine::ModuleKind::Drive) kinds.push_back(r.chain.kinds[i]);
        }
        r.chain = bv_engine::chain_order_from_kinds(kinds);
    };
    // Puts the drive in front without looking for an existing one, so it relies on the step before
    // having taken it out.
    const auto with_drive_first = [](bv_engine::RackState& r) {
        std::vector<bv_engine::ModuleKind> kinds{bv_engine::ModuleKind::Drive};
        for (std::size_t i = 0; i < r.chain.len; ++i) kinds.push_back(r.chain.kinds[i]);
        r.chain = bv_engine::chain_order_from_kinds(kinds);
    };

    struct Step {
        const char* what;
        std::function<void()> set;
        // Left empty for steps that load a chunk or reactivate, where the toggle is not what is
        // being checked.
        std::optional<double> drive_toggle;  // the value read back, where the step sets it
        uint32 latency;
        bool restarts;  // the host is told at once, or at its next controller call
    };
    // The steps build on each other. The drive adds 42 at once, but the guard's 384 waits for an
    // activation: 42 stays 42 when the mode changes, becomes 426 after the next activation, 384
    // without the drive, and 0 after the activation that follows the change back.
    const Step steps[] = {
        {"drive on from the controller", [&] { p.controller->setParamNormalized(11, 1.0); }, 1.0, drive, true},
        {"drive off by automation", [&] { automate(11, 0.0); }, 0.0, 0, true},
        {"drive on by automation", [&] { automate(11, 1.0); }, 1.0, drive, true},
        {"drive off from the controller", [&] { p.controller->setParamNormalized(11, 0.0); }, 0.0, 0, true},
        {"drive on again", [&] { p.controller->setParamNormalized(11, 1.0); }, 1.0, drive, true},
        {"drive out of the chain by a chunk", [&] { load_state(p, state_with(p, without_drive)); }, {}, 0, true},
        {"drive back in the chain by a chunk", [&] { load_state(p, state_with(p, with_drive_first)); }, {}, drive, true},
        {"guard to true peak while active",
         [&] { load_state(p, state_with(p, [](bv_engine::RackState& r) { r.guard_mode = 1; })); }, {}, drive, true},
        {"the next activation", reactivate, {}, drive + 384, false},
        {"drive off with the guard in true peak", [&] { p.controller->setParamNormalized(11, 0.0); }, 0.0, 384, true},
        {"guard back to live while active",
         [&] { load_state(p, state_with(p, [](bv_engine::RackState& r) { r.guard_mode = 0; })); }, {}, 384, true},
        {"the activation after", reactivate, {}, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        watch.at_restart.clear();
        step.set();
        // Also serves as the host's next controller call, the point at which a restart caused by
        // automation is delivered.
        const double back = p.controller->getParamNormalized(11);
        if (step.drive_toggle) {
            EXPECT_EQ(back, *step.drive_toggle);
        }
        // 28 blocks of 1024 frames at 48000 Hz are about 0.6 s, time for a switch to settle before
        // the latency is read again and measured.
        run_blocks(p, 28);  // 0.6 s
        EXPECT_EQ(p.processor->getLatencySamples(), step.latency);
        // The host reactivates the instance itself, so those two steps expect no notice; the
        // others expect at least one, and the latency read inside it must already be the new one.
        EXPECT_EQ(watch.at_restart.empty(), !step.restarts);
        for (const uint32 latency : watch.at_restart) EXPECT_EQ(latency, step.latency);
        EXPECT_EQ(measured_delay(p), step.latency);
    }
    // handler and watch are declared after p and so destroyed before it; terminating here ends the
    // plug-in's use of them first.
    p.component->terminate();
}

// A voice chosen through the program parameter, in a host that holds a lock
// across the program change, sets each edited value back at once and reads
// the latency when told: no restart comes while the host holds its lock, the
// latency it reads is the voice's at once, and it is told at its next call.
struct LockingHost {
    // Both callbacks share the handler's single context pointer, so this holds what either needs:
    // the controller to write to and the watch to record in.
    IEditController* controller = nullptr;
    LatencyWatch* watch = nullptr;
};

// Enters the controller again from inside performEdit, while the program change that sent the edit
// is still under way.
void set_back(void* context, ParamID id, double value) {
    static_cast<LockingHost*>(context)->controller->setParamNormalized(id, value);
}

// Unwraps the shared context, since read_latency_on_restart expects the watch itself.
void watch_latency(void* context, int32 flags) { read_latency_on_restart(static_cast<LockingHost*>(context)->watch, flags); }

TEST_F(HostTest, AProgramChangeReportsTheLatencyOfTheVoice) {
    Instance p;
    Handler handler;
    LatencyWatch watch{p.processor, {}};
    LockingHost host{p.controller, &watch};
    handler.on_restart = watch_latency;
    handler.on_perform = set_back;
    handler.context = &host;
    ASSERT_EQ(p.controller->setComponentHandler(abi(handler)), kResultOk);
    p.activate();
    std::optional<int32> with_drive;
    for (int32 i = 0; i < 32 && !with_drive; ++i) {
        // Takes the first factory voice whose rack reports a latency, so the test does not depend
        // on a fixed position in the list.
        if (brontavale::plugin::ParamStore::rack_latency(*bv_engine::factory_voice_rack(program_name_of(p, i))) > 0) {
            with_drive = i;
        }
    }
    ASSERT_TRUE(with_drive);
    // Marks the time the host would hold its lock. A restart in this span is counted by the
    // handler and would fail the check below.
    handler.locked = true;
    ASSERT_EQ(p.controller->setParamNormalized(196, program_value(*with_drive)), kResultOk);
    handler.locked = false;
    EXPECT_FALSE(handler.performed.empty());
    EXPECT_EQ(handler.restarts_while_locked, 0);
    // Read before any block has run, so the latency has to follow from the chosen voice and not
    // from what the audio path has taken up.
    EXPECT_EQ(p.processor->getLatencySamples(), 42u);
    (void)p.controller->getParamNormalized(0);
    // One notice for the whole program change, however many edits were sent and set back during
    // it, and the latency read inside it is already 42.
    EXPECT_EQ(handler.restarts, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(watch.at_restart, std::vector<uint32>{42});
    run_blocks(p, 4);
    EXPECT_EQ(p.processor->getLatencySamples(), 42u);
    p.component->terminate();
}

}  // namespace
