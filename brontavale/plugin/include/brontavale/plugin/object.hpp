#pragma once
// The plug-in instance: one object that is the component, the audio
// processor, the edit controller, the unit info, the program list data and
// the process-context requirements. Its seven interface pointers lie one
// after another at the start of the object, all counted on one reference
// count.
#include "brontavale/plugin/abi.hpp"
#include "brontavale/plugin/engine.hpp"
#include "brontavale/plugin/handler_slot.hpp"
#include "brontavale/plugin/param_store.hpp"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

namespace brontavale::plugin {

// "BrontavaleEffect" as four words of four characters; on Linux the bytes
// read in text order.
inline constexpr vst::Uid CLASS_ID = vst::Uid::from_words(0x42726F6E, 0x74617661, 0x6C654566, 0x66656374);

inline constexpr std::uint32_t MAX_PROCESS_BLOCK = 8192;

// The process context is not read (the engine keeps no tempo or transport),
// so no field of it is asked for.
inline constexpr vst::uint32 PROCESS_CONTEXT_REQUIREMENTS = 0;

struct PluginState {
    std::shared_ptr<ParamStore> store;
    std::shared_ptr<HandlerSlot> handlers;
    BreakableMutex engine_lock;
    std::unique_ptr<PluginEngine> engine;  // under engine_lock
    std::atomic<std::uint32_t> max_block{MAX_PROCESS_BLOCK};
    std::atomic<std::int32_t> selected_unit{0};
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<std::uint8_t> input_mode{2};  // 1 mono input bus, 2 stereo
    std::atomic<bool> latency_changed{false};
    // A reset that setProcessing(false) could not take because the engine
    // was busy; taken by the next holder of the engine.
    std::atomic<bool> reset_pending{false};
    // Above 0 while a program loads: the host's calls back into the
    // controller from its edit handler send no restart.
    std::atomic<int> notices_held{0};
    // The parameters a program the host chose reported as edits, until a
    // state the host sets reports them again. UI thread only.
    std::bitset<PARAM_COUNT> program_edits;

    PluginState();
};

class NoticesHeld {
public:
    explicit NoticesHeld(std::atomic<int>& count) noexcept : count_(count) { count_.fetch_add(1); }
    ~NoticesHeld() { count_.fetch_sub(1); }
    NoticesHeld(const NoticesHeld&) = delete;
    NoticesHeld& operator=(const NoticesHeld&) = delete;

private:
    std::atomic<int>& count_;
};

// The first interface pointer, standing for IPluginBase and FUnknown.
class PluginBaseFacet : public vst::IPluginBase {
protected:
    ~PluginBaseFacet() = default;
};

class PluginObject final : public PluginBaseFacet,
                           public vst::IComponent,
                           public vst::IAudioProcessor,
                           public vst::IEditController,
                           public vst::IUnitInfo,
                           public vst::IProgramListData,
                           public vst::IProcessContextRequirements {
public:
    PluginObject() = default;
    virtual ~PluginObject();

    // FUnknown, shared by all seven interfaces.
    vst::tresult queryInterface(const char* iid, void** obj) override;
    vst::uint32 addRef() override;
    vst::uint32 release() override;

    // IPluginBase
    vst::tresult initialize(vst::FUnknown* context) override;
    vst::tresult terminate() override;

    // IComponent
    vst::tresult getControllerClassId(char* class_id) override;
    vst::tresult setIoMode(vst::int32 mode) override;
    vst::int32 getBusCount(vst::int32 type, vst::int32 dir) override;
    vst::tresult getBusInfo(vst::int32 type, vst::int32 dir, vst::int32 index, vst::BusInfo* bus) override;
    vst::tresult getRoutingInfo(vst::RoutingInfo* in_info, vst::RoutingInfo* out_info) override;
    vst::tresult activateBus(vst::int32 type, vst::int32 dir, vst::int32 index, vst::TBool state) override;
    vst::tresult setActive(vst::TBool state) override;
    vst::tresult setState(vst::IBStream* stream) override;
    vst::tresult getState(vst::IBStream* stream) override;

    // IAudioProcessor
    vst::tresult setBusArrangements(vst::SpeakerArrangement* inputs, vst::int32 num_ins,
                                    vst::SpeakerArrangement* outputs, vst::int32 num_outs) override;
    vst::tresult getBusArrangement(vst::int32 dir, vst::int32 index, vst::SpeakerArrangement* arr) override;
    vst::tresult canProcessSampleSize(vst::int32 size) override;
    vst::uint32 getLatencySamples() override;
    vst::tresult setupProcessing(vst::ProcessSetup* setup) override;
    vst::tresult setProcessing(vst::TBool state) override;
    vst::tresult process(vst::ProcessData* data) override;
    vst::uint32 getTailSamples() override;

    // IEditController
    vst::tresult setComponentState(vst::IBStream* stream) override;
    vst::tresult setControllerState(vst::IBStream* stream) override;
    vst::tresult getControllerState(vst::IBStream* stream) override;
    vst::int32 getParameterCount() override;
    vst::tresult getParameterInfo(vst::int32 index, vst::ParameterInfo* info) override;
    vst::tresult getParamStringByValue(vst::ParamID id, vst::ParamValue value, vst::char16* string) override;
    vst::tresult getParamValueByString(vst::ParamID id, vst::char16* string, vst::ParamValue* value) override;
    vst::ParamValue normalizedParamToPlain(vst::ParamID id, vst::ParamValue value) override;
    vst::ParamValue plainParamToNormalized(vst::ParamID id, vst::ParamValue plain) override;
    vst::ParamValue getParamNormalized(vst::ParamID id) override;
    vst::tresult setParamNormalized(vst::ParamID id, vst::ParamValue value) override;
    vst::tresult setComponentHandler(vst::IComponentHandler* handler) override;
    vst::IPlugView* createView(const char* name) override;

    // IUnitInfo
    vst::int32 getUnitCount() override;
    vst::tresult getUnitInfo(vst::int32 index, vst::UnitInfo* info) override;
    vst::int32 getProgramListCount() override;
    vst::tresult getProgramListInfo(vst::int32 index, vst::ProgramListInfo* info) override;
    vst::tresult getProgramName(vst::ProgramListID list, vst::int32 program, vst::char16* name) override;
    vst::tresult getProgramInfo(vst::ProgramListID list, vst::int32 program, const char* attribute,
                                vst::char16* value) override;
    vst::tresult hasProgramPitchNames(vst::ProgramListID list, vst::int32 program) override;
    vst::tresult getProgramPitchName(vst::ProgramListID list, vst::int32 program, vst::int16 pitch,
                                     vst::char16* name) override;
    vst::UnitID getSelectedUnit() override;
    vst::tresult selectUnit(vst::UnitID unit) override;
    vst::tresult getUnitByBus(vst::int32 type, vst::int32 dir, vst::int32 bus, vst::int32 channel,
                              vst::UnitID* unit) override;
    vst::tresult setUnitProgramData(vst::int32 list_or_unit, vst::int32 program, vst::IBStream* data) override;

    // IProgramListData
    vst::tresult programDataSupported(vst::ProgramListID list) override;
    vst::tresult getProgramData(vst::ProgramListID list, vst::int32 program, vst::IBStream* data) override;
    vst::tresult setProgramData(vst::ProgramListID list, vst::int32 program, vst::IBStream* data) override;

    // IProcessContextRequirements
    vst::uint32 getProcessContextRequirements() override;

    PluginState& state() noexcept { return state_; }
    // Hands the latency change found on the audio thread to the host.
    void flush_latency_restart() noexcept;
    // The latency change and any change of the bank's listing, on the UI
    // thread's controller calls.
    void flush_host_notices() noexcept;

private:
    vst::tresult set_state_body(vst::IBStream* stream);
    vst::tresult get_state_body(vst::IBStream* stream);
    vst::tresult process_body(vst::ProcessData& data);
    // The rack as a whole, from the controller side: set for the audio side,
    // and taken into the engine at once only while no blocks are processed.
    void replace_rack(const bv_engine::RackState& rack);
    vst::tresult load_program_from_host(vst::ParamValue value);
    void reassert_program_edits();
    void restart_host(vst::int32 flags) noexcept;
    void announce_program_list_change();
    std::int32_t host_program_count();
    // With the engine held: the chain reset a busy setProcessing(false) left.
    void take_pending_reset() noexcept;

    std::atomic<std::uint64_t> ref_count_{1};
    PluginState state_;
};

// createInstance's work after the class id check.
vst::tresult create_plugin_instance(const char* iid, void** obj);


}  // namespace brontavale::plugin
