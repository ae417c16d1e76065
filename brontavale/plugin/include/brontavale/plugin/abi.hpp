/*
 * Lets a host and the plug-in, built apart, call each other by agreeing on ids, table slots and
 * field offsets. A host gets an IPluginFactory from the exported entry point, creates objects
 * through it by class id and moves between their interfaces with queryInterface. Audio passes
 * through IAudioProcessor in ProcessData blocks, while IEditController describes the parameters
 * and hands out the IPlugView. The static_asserts stop the build when a checked size or offset
 * shifts. No such check covers the order of virtual methods, so inserting or moving one breaks
 * calls at run time.
 */
#pragma once
// Our own declarations of the VST 3 binary interface as it is on Linux
// x86-64: the interfaces as classes of pure virtual methods in slot order,
// the identifiers in their 16-byte form, the result codes, the structures
// with their natural layout and the constants we use. Interfaces carry no
// data and no virtual destructor, so their tables match the host's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brontavale::vst {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using String128 = char16[128];
using ParamID = uint32;
using ParamValue = double;
using UnitID = int32;
using ProgramListID = int32;
using SpeakerArrangement = uint64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;

// Result codes of the non-COM platforms.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
// The same value as kResultOk, so a yes cannot be told from a plain success.
inline constexpr tresult kResultTrue = 0;
// A no is positive, like the error codes below it, so success has to be tested by comparing with 0
// and not by sign.
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A class or interface identifier: on Linux the four words written out
// most significant byte first.
struct Uid {
    std::array<char, 16> bytes{};

    // The shifts are 24, 16, 8 and 0, so 0x22888DDB becomes the bytes 22 88 8D DB whatever the
    // machine's own byte order. The second word starts at byte 4.
    static constexpr Uid from_words(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        Uid uid;
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int w = 0; w < 4; ++w) {
            for (int b = 0; b < 4; ++b) {
                uid.bytes[static_cast<std::size_t>(w * 4 + b)] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
            }
        }
        return uid;
    }
    const char* data() const noexcept { return bytes.data(); }
    // The incoming pointer carries no alignment guarantee.
    bool matches(const char* other) const noexcept { return other && std::memcmp(bytes.data(), other, 16) == 0; }
};

// In memory this is eight zero bytes, then C0, six zeros and 46. A wrong digit in one of these ids
// still compiles; the interface just appears to be unsupported.
inline constexpr Uid FUnknown_iid = Uid::from_words(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid IPluginBase_iid = Uid::from_words(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid IPluginFactory_iid = Uid::from_words(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid IPluginFactory2_iid = Uid::from_words(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid IPluginFactory3_iid = Uid::from_words(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid IComponent_iid = Uid::from_words(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid IAudioProcessor_iid = Uid::from_words(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid IEditController_iid = Uid::from_words(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid IEditController2_iid = Uid::from_words(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid IUnitInfo_iid = Uid::from_words(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid IProgramListData_iid = Uid::from_words(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
inline constexpr Uid IMidiMapping_iid = Uid::from_words(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid IConnectionPoint_iid = Uid::from_words(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid IBStream_iid = Uid::from_words(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid IComponentHandler_iid = Uid::from_words(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid IUnitHandler_iid = Uid::from_words(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
inline constexpr Uid IProcessContextRequirements_iid =
    Uid::from_words(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid IPlugView_iid = Uid::from_words(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid IPlugViewContentScaleSupport_iid =
    Uid::from_words(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Uid IPlugFrame_iid = Uid::from_words(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid IRunLoop_iid = Uid::from_words(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Uid IEventHandler_iid = Uid::from_words(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Uid ITimerHandler_iid = Uid::from_words(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

// --- Enumerations and flags ---
inline constexpr int32 kAudio = 0;
inline constexpr int32 kEvent = 1;
inline constexpr int32 kInput = 0;
inline constexpr int32 kOutput = 1;
inline constexpr int32 kMain = 0;
inline constexpr uint32 kDefaultActive = 1;
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
inline constexpr int32 kRealtime = 0;
inline constexpr SpeakerArrangement kSpeakerArrEmpty = 0;
// Arrangements are bit masks with one bit per speaker. Mono has a bit of its own, so it is not
// half of the stereo mask, whose two bits are left and right.
inline constexpr SpeakerArrangement kSpeakerArrMono = 0x80000;
inline constexpr SpeakerArrangement kSpeakerArrStereo = 0x3;
inline constexpr int32 kRootUnitId = 0;
// The root unit has id 0, so having no parent needs a value outside the valid ids; the same goes
// for having no program list.
inline constexpr int32 kNoParentUnitId = -1;
inline constexpr int32 kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;
// This flag and the two after it are single bits of ParameterInfo's flags, worth 1, 8 and 32768,
// and are combined with or.
inline constexpr int32 kCanAutomate = 1;
inline constexpr int32 kIsList = 1 << 3;
inline constexpr int32 kIsProgramChange = 1 << 15;
// These three are bits for restartComponent and may be sent together: changed values and changed
// latency make 0xC.
inline constexpr int32 kParamValuesChanged = 0x4;
inline constexpr int32 kLatencyChanged = 0x8;
inline constexpr int32 kParamTitlesChanged = 0x10;
inline constexpr uint32 kNoTail = 0;
// All 32 bits set, so it only works as an unsigned value; adding to it would wrap around to a
// short tail.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr int32 kFactoryUnicode = 1 << 4;
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;
// The platform type of an X11 parent: the window id travels in the pointer
// value itself.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditor = "editor";

// --- Structures (natural alignment is the platform's layout) ---
struct PFactoryInfo {
    // The text fields have fixed sizes that include the closing zero, which leaves 63 characters
    // here. The three of them take 448 bytes, where the flags begin.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    // Sixteen raw bytes with no closing zero. They may contain zeros themselves, so string
    // functions must not be used on them.
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2 {
    // This field and the next three repeat PClassInfo exactly, so the additions start at byte 116,
    // the size of that structure.
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    // Three 32-bit fields end at byte 12, and the double needs a multiple of 8, so 4 bytes of
    // padding put it at 16.
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, the lowest for channel 0. It sits at byte 8 because of 4 bytes of
    // padding after the channel count.
    uint64 silenceFlags;
    // Which pointer holds is told by symbolicSampleSize in the ProcessData, not by anything in
    // this structure; reading the other one would take floats for doubles.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// ProcessData only holds pointers to these three, so it needs no more than their names.
class IParameterChanges;
class IEventList;
struct ProcessContext;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0 when a host only wants to pass on parameter changes; the audio buffers are then not
    // to be relied on.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // Five 32-bit fields end at byte 20 and padding moves this to 24. Seven pointers of 8 bytes
    // follow, which gives the total of 80.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct BusInfo {
    int32 mediaType;
    int32 direction;
    int32 channelCount;
    // A String128 takes 256 bytes, since its units are 16 bits wide: 12 + 256 puts busType at 268.
    String128 name;
    int32 busType;
    uint32 flags;
};

struct RoutingInfo {
    int32 mediaType;
    int32 busIndex;
    int32 channel;
};

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts the steps between values and not the values: 0 is continuous, 1 a switch, and 4 a
    // list of five entries. It lies at 4 + 3 * 256 = 772.
    int32 stepCount;
    // Runs from 0 to 1 whatever the plain range is. Byte 776 is already a multiple of 8, so there
    // is no padding before it.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// In physical pixels on Linux.
struct ViewRect {
    int32 left;
    int32 top;
    // An edge and not a width: the width is right minus left, and the height is bottom minus top.
    int32 right;
    int32 bottom;
};

// These numbers hold for 8-byte pointers and natural alignment; under another packing the build
// stops here instead of misreading the host's memory.
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4 && offsetof(ViewRect, right) == 8 &&
              offsetof(ViewRect, bottom) == 12);
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);

// --- Interfaces, methods in slot order ---
// Reference parameters travel as pointers; the methods we implement take
// them as pointers so that a null from the host can be refused.
// The protected non-virtual destructors keep the tables free of destructor
// slots while stopping deletes through an interface pointer.

class FUnknown {
public:
    // On success the object arrives with a reference added for the caller, who has to release it.
    // The id is 16 raw bytes, which Uid::matches compares.
    virtual tresult queryInterface(const char* iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    // Takes away one reference and returns how many are left. The object may be gone once this
    // returns 0, so it must not be touched after that.
    virtual uint32 release() = 0;

protected:
    ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
public:
    // Takes the fourth slot of the table, after the three of FUnknown; each derived interface
    // continues where its base stops.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

protected:
    ~IPluginBase() = default;
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    // Valid indices run from 0 to one less than countClasses.
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Takes two ids: the class to make and the interface wanted on it. The new object comes back
    // with a reference that belongs to the caller.
    virtual tresult createInstance(const char* cid, const char* iid, void** obj) = 0;

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

class IBStream : public FUnknown {
public:
    // Fewer bytes than asked for may arrive, so a reader has to go by the count that comes back
    // and not by the result alone.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;

protected:
    ~IBStream() = default;
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    // The host implements this interface, so the references stay as they are; in the binary
    // interface a reference is passed just like a pointer.
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    // Counts the queues, one for each parameter that changed in the block, not the parameters the
    // plug-in has.
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

protected:
    ~IParameterChanges() = default;
};

class IComponentHandler : public FUnknown {
public:
    // Opens a gesture that performEdit fills and endEdit closes. The host may group everything
    // between them, so each begin needs its end even when the editor is closed halfway.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    // Takes a mask of the changed flags above, so several changes can be reported in one call.
    virtual tresult restartComponent(int32 flags) = 0;

protected:
    ~IComponentHandler() = default;
};

// Asked of the component handler; hosts without it simply do not answer.
class IUnitHandler : public FUnknown {
public:
    virtual tresult notifyUnitSelection(int32 unitId) = 0;
    virtual tresult notifyProgramListChange(int32 listId, int32 programIndex) = 0;

protected:
    ~IUnitHandler() = default;
};

class IPlugView;

class IComponent : public IPluginBase {
public:
    // Writes 16 raw bytes into a buffer of the caller's, in the same form as a Uid.
    virtual tresult getControllerClassId(char* classId) = 0;
    virtual tresult setIoMode(int32 mode) = 0;
    virtual int32 getBusCount(int32 type, int32 dir) = 0;
    virtual tresult getBusInfo(int32 type, int32 dir, int32 index, BusInfo* bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    // The state is a byte and not a bool because the host fills it: a bool holding something other
    // than 0 or 1 would be undefined, while here any non-zero value can count as on.
    virtual tresult activateBus(int32 type, int32 dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};

class IAudioProcessor : public FUnknown {
public:
    // The two counts give the lengths of the arrays, one mask for each bus, and a count may be 0.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(int32 dir, int32 index, SpeakerArrangement* arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    // When this number changes, the host learns of it through kLatencyChanged and then asks again.
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    // Called for each block on the host's audio thread, so an implementation must not wait for
    // locks, files or the editor.
    virtual tresult process(ProcessData* data) = 0;
    virtual uint32 getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

// Slots 6 and 7 share IComponent's signatures but carry the controller's own
// state, so they get names of their own here.
class IEditController : public IPluginBase {
public:
    // Receives what the component wrote with its getState, so the controller can show the values
    // of a state it did not save itself.
    virtual tresult setComponentState(IBStream* state) = 0;
    // If this were also called setState, a class deriving from both interfaces would fill both
    // slots with one method and could not tell the two states apart.
    virtual tresult setControllerState(IBStream* state) = 0;
    virtual tresult getControllerState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo* info) = 0;
    // The buffer is a String128 of the caller's: at most 127 units of text and the closing zero.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
    virtual tresult getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized) = 0;
    // This and the next method undo each other: one goes from 0 to 1 into the parameter's own
    // range, the other goes back.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The name asked for is kEditor. The view comes back with a reference for the caller, and null
    // means that there is none.
    virtual IPlugView* createView(const char* name) = 0;

protected:
    ~IEditController() = default;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo* info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo* info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, char16* name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, const char* attributeId,
                                   char16* attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, char16* name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(int32 type, int32 dir, int32 busIndex, int32 channel, UnitID* unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

protected:
    ~IUnitInfo() = default;
};

// Asked once between initialize and setActive: the process-context fields
// the plug-in reads, as a bit mask. A plug-in of interface version 3.7 or
// later that lacks it may be sent no process context at all.
class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 getProcessContextRequirements() = 0;

protected:
    ~IProcessContextRequirements() = default;
};

class IProgramListData : public FUnknown {
public:
    virtual tresult programDataSupported(ProgramListID listId) = 0;
    virtual tresult getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
    virtual tresult setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;

protected:
    ~IProgramListData() = default;
};

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(const char* type) = 0;
    // What parent means depends on the type: with kPlatformTypeX11EmbedWindowID the pointer's
    // value is the window id itself and must not be followed.
    virtual tresult attached(void* parent, const char* type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // The rectangle goes both ways: the host proposes a size and the view may change it in place
    // to one it can take.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

protected:
    ~IPlugView() = default;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    // Not part of IPlugView, so a host has to ask the view for this interface first.
    virtual tresult setContentScaleFactor(float factor) = 0;

protected:
    ~IPlugViewContentScaleSupport() = default;
};

class IPlugFrame : public FUnknown {
public:
    // The view only asks here. The host decides, and reports the size through the view's onSize.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
    ~IPlugFrame() = default;
};

// The host's run loop on Linux, reached through the frame; its callbacks
// come on the UI thread.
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
    // The run loop calls the handler until it is unregistered, so that has to happen before the
    // handler or the descriptor goes away.
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    // The interval is in milliseconds and the timer repeats until unregisterTimer is called with
    // the same handler.
    virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

protected:
    ~IRunLoop() = default;
};

// The exported entry point's signature.
using GetFactoryProc = IPluginFactory* (*)();

}  // namespace brontavale::vst
