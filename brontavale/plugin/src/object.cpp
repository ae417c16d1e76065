#include "brontavale/plugin/object.hpp"

#include "brontavale/plugin/guard.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "brontavale/plugin/view.hpp"
#include "brontavale/plugin/state_chunk.hpp"
#include "brontavale/plugin/text_fields.hpp"
#include "brontavale/plugin/units.hpp"
#include "fx_core/numeric.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <bitset>
#include <cmath>
#include <cstring>
#include <new>

namespace brontavale::plugin {
namespace {

using bv_engine::ModuleKind;
using bv_engine::RackState;

constexpr std::uint32_t INITIAL_RATE = 48000;

bool channel_usable(const float* p, std::int32_t frames) noexcept {
    if (!p) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    if (address % alignof(float) != 0) return false;
    const auto bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
    return address <= UINTPTR_MAX - bytes;
}

bool ranges_overlap(const float* a, const float* b, std::int32_t frames) noexcept {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

bool all_zero(const float* p, std::int32_t frames) noexcept {
    for (std::int32_t i = 0; i < frames; ++i) {
        if (!(p[i] == 0.0f)) return false;
    }
    return true;
}

}  // namespace


PluginState::PluginState()
    : store(std::make_shared<ParamStore>(INITIAL_RATE)),
      handlers(std::make_shared<HandlerSlot>()),
      engine(std::make_unique<PluginEngine>(INITIAL_RATE, RackState::default_rack())) {}

PluginObject::~PluginObject() {
    state_.active.store(false);
    state_.processing.store(false);
    state_.handlers->replace(nullptr);
}

vst::tresult create_plugin_instance(const char* iid, void** obj) {
    PluginObject* object = nullptr;
    try {
        object = new PluginObject();
    } catch (const std::bad_alloc&) {
        return vst::kOutOfMemory;
    }
    const vst::tresult result = object->queryInterface(iid, obj);
    object->release();
    return result;
}

// --- FUnknown ---

vst::tresult PluginObject::queryInterface(const char* iid, void** obj) {
    if (!obj) return vst::kInvalidArgument;
    *obj = nullptr;
    if (!iid) return vst::kInvalidArgument;
    void* facet = nullptr;
    if (vst::FUnknown_iid.matches(iid) || vst::IPluginBase_iid.matches(iid)) {
        facet = static_cast<PluginBaseFacet*>(this);
    } else if (vst::IComponent_iid.matches(iid)) {
        facet = static_cast<vst::IComponent*>(this);
    } else if (vst::IAudioProcessor_iid.matches(iid)) {
        facet = static_cast<vst::IAudioProcessor*>(this);
    } else if (vst::IEditController_iid.matches(iid)) {
        facet = static_cast<vst::IEditController*>(this);
    } else if (vst::IUnitInfo_iid.matches(iid)) {
        facet = static_cast<vst::IUnitInfo*>(this);
    } else if (vst::IProgramListData_iid.matches(iid)) {
        facet = static_cast<vst::IProgramListData*>(this);
    } else if (vst::IProcessContextRequirements_iid.matches(iid)) {
        facet = static_cast<vst::IProcessContextRequirements*>(this);
    } else {
        return vst::kNoInterface;
    }
    addRef();
    *obj = facet;
    return vst::kResultOk;
}

vst::uint32 PluginObject::addRef() { return static_cast<vst::uint32>(ref_count_.fetch_add(1) + 1); }

vst::uint32 PluginObject::release() {
    const std::uint64_t count = ref_count_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return static_cast<vst::uint32>(count);
}

// --- IPluginBase ---

vst::tresult PluginObject::initialize(vst::FUnknown*) { return vst::kResultOk; }

vst::tresult PluginObject::terminate() {
    state_.active.store(false);
    state_.processing.store(false);
    state_.handlers->replace(nullptr);
    return vst::kResultOk;
}

// --- IComponent ---

vst::tresult PluginObject::getControllerClassId(char* class_id) {
    if (!class_id) return vst::kInvalidArgument;
    std::memcpy(class_id, CLASS_ID.data(), 16);
    return vst::kResultOk;
}

vst::tresult PluginObject::setIoMode(vst::int32) { return vst::kResultOk; }

vst::int32 PluginObject::getBusCount(vst::int32 type, vst::int32) { return type == vst::kAudio ? 1 : 0; }

vst::tresult PluginObject::getBusInfo(vst::int32 type, vst::int32 dir, vst::int32 index, vst::BusInfo* bus) {
    if (type != vst::kAudio || index != 0 || !bus) return vst::kInvalidArgument;
    const bool mono = dir == vst::kInput && state_.input_mode.load() == 1;
    bus->mediaType = type;
    bus->direction = dir;
    bus->channelCount = mono ? 1 : 2;
    utf8_to_string128(mono ? "Bass In" : "Stereo", bus->name);
    bus->busType = vst::kMain;
    bus->flags = vst::kDefaultActive;
    return vst::kResultOk;
}

vst::tresult PluginObject::getRoutingInfo(vst::RoutingInfo*, vst::RoutingInfo*) { return vst::kNotImplemented; }

vst::tresult PluginObject::activateBus(vst::int32 type, vst::int32, vst::int32 index, vst::TBool) {
    return (type != vst::kAudio || index != 0) ? vst::kInvalidArgument : vst::kResultOk;
}

vst::tresult PluginObject::setActive(vst::TBool state) {
    if (!state) {
        state_.processing.store(false);
        state_.active.store(false);
        return vst::kResultOk;
    }
    if (state_.active.load()) return vst::kResultOk;
    {
        BreakableLock lock(state_.engine_lock, true);
        if (!lock.held()) return vst::kResultFalse;
        PluginEngine& engine = *state_.engine;
        ParamStore& store = *state_.store;
        store.pull_param_changes(engine);
        take_pending_reset();
        const std::uint8_t mode = store.rack_snapshot().guard_mode;
        engine.latch_guard_mode(mode);
        engine.reapply_rack();
        store.set_latency(engine.chain_latency());
        store.set_guard_latency(mode == bv_engine::GUARD_MODE_TRUE_PEAK ? TRUE_PEAK_GUARD_LATENCY : 0);
    }
    state_.active.store(true);
    return vst::kResultOk;
}

vst::tresult PluginObject::setState(vst::IBStream* stream) {
    return guarded([&] { return set_state_body(stream); });
}

vst::tresult PluginObject::getState(vst::IBStream* stream) {
    return guarded([&] { return get_state_body(stream); });
}

vst::tresult PluginObject::set_state_body(vst::IBStream* stream) {
    const auto bytes = read_stream_chunk(stream);
    if (!bytes) return vst::kInvalidArgument;
    ParamStore& store = *state_.store;
    const auto rack = read_state_chunk(*bytes, store.rack_snapshot());
    if (!rack) return vst::kInvalidArgument;
    replace_rack(*rack);
    // A chunk that is a voice of the list (a host loading program data)
    // selects that voice; any other leaves the selection where it is.
    if (const auto program = program_index_of(*rack)) store.program_selection().select(*program);
    return vst::kResultOk;
}

// While the host processes, the UI side only publishes: the audio thread
// takes the replacement at the start of its next block. Holding the engine
// here, even briefly, would make that block silent.
void PluginObject::replace_rack(const RackState& rack) {
    ParamStore& store = *state_.store;
    if (store.replace_rack_state(rack) && state_.active.load()) state_.latency_changed.store(true);
    if (state_.processing.load()) return;
    BreakableLock lock(state_.engine_lock, false);
    if (lock.held()) store.pull_param_changes(*state_.engine);
}

vst::tresult PluginObject::get_state_body(vst::IBStream* stream) {
    const auto bytes = write_state_chunk(state_.store->rack_snapshot());
    return write_stream_chunk(stream, bytes);
}

// --- IAudioProcessor ---

vst::tresult PluginObject::setBusArrangements(vst::SpeakerArrangement* inputs, vst::int32 num_ins,
                                              vst::SpeakerArrangement* outputs, vst::int32 num_outs) {
    if (!inputs || !outputs || num_ins != 1 || num_outs != 1 || outputs[0] != vst::kSpeakerArrStereo) {
        return vst::kResultFalse;
    }
    if (inputs[0] == vst::kSpeakerArrStereo) {
        state_.input_mode.store(2);
    } else if (inputs[0] == vst::kSpeakerArrMono) {
        state_.input_mode.store(1);
    } else {
        return vst::kResultFalse;
    }
    return vst::kResultOk;
}

vst::tresult PluginObject::getBusArrangement(vst::int32 dir, vst::int32 index, vst::SpeakerArrangement* arr) {
    if (index != 0 || !arr) return vst::kInvalidArgument;
    if (dir == vst::kOutput) {
        *arr = vst::kSpeakerArrStereo;
    } else if (dir == vst::kInput) {
        *arr = state_.input_mode.load() == 1 ? vst::kSpeakerArrMono : vst::kSpeakerArrStereo;
    } else {
        return vst::kInvalidArgument;
    }
    return vst::kResultOk;
}

vst::tresult PluginObject::canProcessSampleSize(vst::int32 size) {
    return size == vst::kSample32 ? vst::kResultTrue : vst::kResultFalse;
}

// Computed from the parameters the host has set, not from the chain, which
// the audio thread may not have brought up to date yet: a host that reads the
// latency when told of a change reads that of the state it just set. The
// guard's part is the one latched at activation, as the audio path uses it.
vst::uint32 PluginObject::getLatencySamples() {
    const RackState rack = state_.store->rack_snapshot();
    if (state_.active.load()) return ParamStore::module_latency(rack) + state_.store->guard_latency();
    return ParamStore::rack_latency(rack);
}

vst::tresult PluginObject::setupProcessing(vst::ProcessSetup* setup) {
    if (!setup || state_.active.load()) return vst::kInvalidArgument;
    if (setup->symbolicSampleSize != vst::kSample32) return vst::kResultFalse;
    if (setup->maxSamplesPerBlock < 1 || setup->maxSamplesPerBlock > static_cast<vst::int32>(MAX_PROCESS_BLOCK)) {
        return vst::kInvalidArgument;
    }
    const double rate = setup->sampleRate;
    if (!std::isfinite(rate) || rate < 8000.0 || rate > 384000.0) return vst::kInvalidArgument;
    const auto rounded = static_cast<std::uint32_t>(std::round(rate));
    // Nothing changes until every argument has been checked and the chain
    // for the rate is built: a refused set-up leaves the previous one whole.
    return guarded([&] {
        BreakableLock lock(state_.engine_lock, true);
        if (!lock.held()) return vst::kResultFalse;
        PluginEngine& engine = *state_.engine;
        ParamStore& store = *state_.store;
        store.pull_param_changes(engine);
        // A failed rebuild keeps the previous rate and chain, still usable.
        if (!engine.rebuild_at_rate(rounded)) return vst::kResultFalse;
        state_.max_block.store(static_cast<std::uint32_t>(setup->maxSamplesPerBlock));
        take_pending_reset();
        store.set_sample_rate(rounded);
        store.set_latency(engine.chain_latency());
        std::uint8_t mode = engine.latched_guard_mode();
        if (mode == GUARD_MODE_NONE) mode = engine.applied_rack().guard_mode;
        store.set_guard_latency(mode == bv_engine::GUARD_MODE_TRUE_PEAK ? TRUE_PEAK_GUARD_LATENCY : 0);
        store.publish_engine_status(engine);
        return vst::kResultOk;
    });
}

// Hosts may call this on the audio thread, so the engine is only tried: a
// busy engine leaves the reset to whoever holds it next.
vst::tresult PluginObject::setProcessing(vst::TBool state) {
    state_.processing.store(state != 0);
    if (!state) {
        BreakableLock lock(state_.engine_lock, false);
        if (lock.held()) {
            state_.reset_pending.store(false);
            state_.store->pull_param_changes(*state_.engine);
            state_.engine->reset();
            state_.store->publish_engine_status(*state_.engine);
        } else if (!state_.engine_lock.broken()) {
            state_.reset_pending.store(true);
        }
    }
    return vst::kResultOk;
}

void PluginObject::take_pending_reset() noexcept {
    if (state_.reset_pending.exchange(false)) state_.engine->reset();
}

vst::tresult PluginObject::process(vst::ProcessData* data) {
    if (!data) return vst::kInvalidArgument;
    return guarded([&] { return process_body(*data); });
}

vst::tresult PluginObject::process_body(vst::ProcessData& data) {
    const std::int32_t frames = data.numSamples;
    if (frames < 0 || data.symbolicSampleSize != vst::kSample32 || frames > static_cast<std::int32_t>(MAX_PROCESS_BLOCK) ||
        static_cast<std::uint32_t>(frames) > state_.max_block.load()) {
        return vst::kInvalidArgument;
    }
    ParamStore& store = *state_.store;
    const bool active = state_.active.load();

    if (frames == 0) {
        BreakableLock lock(state_.engine_lock, false);
        if (!lock.held()) {
            store.store_param_changes(data.inputParameterChanges);
            return vst::kResultOk;
        }
        store.pull_param_changes(*state_.engine);
        if (store.apply_param_changes(*state_.engine, data.inputParameterChanges) && active) {
            state_.latency_changed.store(true);
        }
        take_pending_reset();
        store.publish_engine_status(*state_.engine);
        return vst::kResultOk;
    }

    if (data.numOutputs != 1 || !data.outputs) return vst::kInvalidArgument;
    vst::AudioBusBuffers& out = data.outputs[0];
    if (out.numChannels != 2 || !out.channelBuffers32) return vst::kInvalidArgument;
    float* left = out.channelBuffers32[0];
    float* right = out.channelBuffers32[1];
    if (!channel_usable(left, frames) || !channel_usable(right, frames) || ranges_overlap(left, right, frames)) {
        return vst::kInvalidArgument;
    }

    const float* in_left = nullptr;
    const float* in_right = nullptr;
    if (data.numInputs > 0 && data.inputs) {
        const vst::AudioBusBuffers& in = data.inputs[0];
        if (in.numChannels < 1 || !in.channelBuffers32) return vst::kInvalidArgument;
        in_left = in.channelBuffers32[0];
        if (!channel_usable(in_left, frames)) return vst::kInvalidArgument;
        in_right = in_left;
        if (in.numChannels >= 2) {
            in_right = in.channelBuffers32[1];
            if (!channel_usable(in_right, frames)) return vst::kInvalidArgument;
        }
    }

    const bool silent = !state_.processing.load() || !active;
    const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);
    const auto silence = [&] {
        std::memset(left, 0, bytes);
        std::memset(right, 0, bytes);
        out.silenceFlags = 3;
    };

    BreakableLock lock(state_.engine_lock, false);
    if (!lock.held()) {
        store.store_param_changes(data.inputParameterChanges);
        silence();
        return vst::kResultOk;
    }
    PluginEngine& engine = *state_.engine;
    store.pull_param_changes(engine);
    if (store.apply_param_changes(engine, data.inputParameterChanges) && active) state_.latency_changed.store(true);
    take_pending_reset();
    if (silent) {
        silence();
        return vst::kResultOk;
    }

    if (in_left) {
        // The right input may be the left output (in place, or mono input
        // read twice), so it is copied first and the left one after.
        if (in_right != right) std::memmove(right, in_right, bytes);
        if (in_left != left) std::memmove(left, in_left, bytes);
    } else {
        std::memset(left, 0, bytes);
        std::memset(right, 0, bytes);
    }
    engine.process(left, right, static_cast<std::size_t>(frames));
    store.publish_engine_status(engine);
    out.silenceFlags = (all_zero(left, frames) ? 1u : 0u) | (all_zero(right, frames) ? 2u : 0u);
    return vst::kResultOk;
}

vst::uint32 PluginObject::getTailSamples() {
    return bv_engine::rack_has_tail(state_.store->rack_snapshot()) ? vst::kInfiniteTail : vst::kNoTail;
}

// --- IEditController ---

void PluginObject::flush_latency_restart() noexcept {
    if (!state_.latency_changed.exchange(false)) return;
    restart_host(vst::kLatencyChanged);
}

void PluginObject::restart_host(vst::int32 flags) noexcept {
    if (vst::IComponentHandler* handler = state_.handlers->component_handler()) {
        handler->restartComponent(flags);
        handler->release();
    }
}

void PluginObject::flush_host_notices() noexcept {
    if (state_.notices_held.load() > 0) return;
    // The host has come back since its program: what it restores now is
    // no reload of a project any more.
    state_.program_edits.reset();
    flush_latency_restart();
    try {
        announce_program_list_change();
    } catch (...) {
        // The bank could not be listed: nothing to announce this time.
    }
}

// The program parameter's values are list positions for as many programs as
// the host was last shown (its step count, the list's length): a host that
// keeps the count it first read, as Ardour does, then still maps a value to
// the voice it means, and one that reads again after a change is told of
// gets the new count.
std::int32_t PluginObject::host_program_count() {
    return state_.store->program_selection().shown_count().value_or(program_count());
}

// The list follows the user's bank: when its listing changed, the host hears
// that the list and the program parameter (its steps and value texts) did.
void PluginObject::announce_program_list_change() {
    if (!state_.store->program_selection().follow_listing()) return;
    vst::IComponentHandler* handler = state_.handlers->component_handler();
    if (!handler) return;
    void* unit_handler = nullptr;
    if (handler->queryInterface(vst::IUnitHandler_iid.data(), &unit_handler) == vst::kResultOk && unit_handler) {
        auto* units = static_cast<vst::IUnitHandler*>(unit_handler);
        units->notifyProgramListChange(PROGRAM_LIST_ID, vst::kAllProgramInvalid);
        units->release();
    }
    handler->restartComponent(vst::kParamTitlesChanged);
    handler->release();
}

vst::tresult PluginObject::setComponentState(vst::IBStream* stream) {
    return guarded([&] {
        const vst::tresult result = set_state_body(stream);
        if (result == vst::kResultOk) reassert_program_edits();
        if (result == vst::kResultOk) flush_host_notices();
        return result;
    });
}

vst::tresult PluginObject::setControllerState(vst::IBStream* stream) { return setComponentState(stream); }

vst::tresult PluginObject::getControllerState(vst::IBStream* stream) {
    return guarded([&] {
        flush_host_notices();
        return get_state_body(stream);
    });
}

vst::int32 PluginObject::getParameterCount() { return static_cast<vst::int32>(HOST_PARAM_COUNT); }

vst::tresult PluginObject::getParameterInfo(vst::int32 index, vst::ParameterInfo* info) {
    if (!info || index < 0 || index >= static_cast<vst::int32>(HOST_PARAM_COUNT)) return vst::kInvalidArgument;
    return guarded([&] {
        const auto id = static_cast<std::uint32_t>(index);
        if (id == PROGRAM_PARAM_ID) {
            info->id = id;
            utf8_to_string128(PROGRAM_PARAM_TITLE, info->title);
            utf8_to_string128(PROGRAM_PARAM_TITLE, info->shortTitle);
            utf8_to_string128("", info->units);
            info->stepCount = std::max(state_.store->program_selection().show_count(program_count()) - 1, 0);
            info->defaultNormalizedValue = 0.0;
            info->unitId = vst::kRootUnitId;
            info->flags = vst::kIsProgramChange | vst::kIsList;
            return vst::kResultOk;
        }
        info->id = id;
        utf8_to_string128(param_title(id), info->title);
        utf8_to_string128(param_short_title(id), info->shortTitle);
        utf8_to_string128(param_units(id), info->units);
        info->stepCount = param_step_count(id);
        info->defaultNormalizedValue = param_default_normalized(id);
        info->unitId = param_unit_id(id);
        info->flags = vst::kCanAutomate;
        return vst::kResultOk;
    });
}

vst::tresult PluginObject::getParamStringByValue(vst::ParamID id, vst::ParamValue value, vst::char16* string) {
    if (!string || id >= HOST_PARAM_COUNT) return vst::kInvalidArgument;
    return guarded([&] {
        if (id == PROGRAM_PARAM_ID) {
            const auto name = program_name(program_from_normalized(value, host_program_count()));
            utf8_to_string128(name ? *name : std::string("\u2014"), string);
            return vst::kResultOk;
        }
        RackState rack = state_.store->rack_snapshot();
        set_param_in_rack(id, rack, host_value_to_f32(value));
        utf8_to_string128(format_param_value(id, rack), string);
        return vst::kResultOk;
    });
}

vst::tresult PluginObject::getParamValueByString(vst::ParamID id, vst::char16* string, vst::ParamValue* value) {
    if (!string || !value || id >= HOST_PARAM_COUNT) return vst::kInvalidArgument;
    return guarded([&] {
        const auto text = string128_to_utf8(string);
        if (!text) return vst::kInvalidArgument;
        if (id == PROGRAM_PARAM_ID) {
            const auto program = program_named(*text);
            if (!program) return vst::kResultFalse;
            *value = program_normalized(*program, host_program_count());
            return vst::kResultOk;
        }
        const auto parsed = param_value_from_text(id, *text);
        if (!parsed) return vst::kResultFalse;
        *value = *parsed;
        return vst::kResultOk;
    });
}

// The program parameter's plain value is the program's index.
vst::ParamValue PluginObject::normalizedParamToPlain(vst::ParamID id, vst::ParamValue value) {
    if (id == PROGRAM_PARAM_ID) {
        try {
            return program_from_normalized(value, host_program_count());
        } catch (...) {
            return 0.0;
        }
    }
    return normalized_param_to_plain(id, value);
}

vst::ParamValue PluginObject::plainParamToNormalized(vst::ParamID id, vst::ParamValue plain) {
    if (id == PROGRAM_PARAM_ID) {
        try {
            const auto count = host_program_count();
            return program_normalized(program_from_normalized(plain / std::max(count - 1, 1), count), count);
        } catch (...) {
            return 0.0;
        }
    }
    return plain_param_to_normalized(id, plain);
}

vst::ParamValue PluginObject::getParamNormalized(vst::ParamID id) {
    if (id >= HOST_PARAM_COUNT) return 0.0;
    flush_host_notices();
    if (id == PROGRAM_PARAM_ID) {
        try {
            return program_normalized(state_.store->program_selection().index(), host_program_count());
        } catch (...) {
            return 0.0;
        }
    }
    return state_.store->read_param_normalized(id);
}

vst::tresult PluginObject::setParamNormalized(vst::ParamID id, vst::ParamValue value) {
    if (id >= HOST_PARAM_COUNT) return vst::kInvalidArgument;
    if (id == PROGRAM_PARAM_ID) return guarded([&] { return load_program_from_host(value); });
    const bool crossed = state_.store->store_param_from_host(id, host_value_to_f32(value));
    if (crossed && state_.active.load()) state_.latency_changed.store(true);
    flush_host_notices();
    return vst::kResultOk;
}

// The host chose a program: its voice replaces the rack as a voice loaded in
// the editor does, and every parameter that moved reaches the host as an
// edit, so the host's own copy of the values follows at once. The program
// parameter itself is never sent back. Choosing the program already
// selected changes nothing, so a host that restores every parameter after a
// project's chunk keeps the project.
//
// A host that reloads a project sets the program first, then the saved
// values and the state; edits it heard during the program may reach its
// parameters after all that (Ardour applies them later), so a state that
// follows the program directly tells the host its values again
// (`reassert_program_edits`).
//
// Hosts may hold their processing lock while they set a program and take it
// again in restartComponent (Ardour does), so no restart is sent until the
// load has returned: a latency change reaches the host at its next
// controller call, and the latency it reads is right at any time.
vst::tresult PluginObject::load_program_from_host(vst::ParamValue value) {
    flush_host_notices();
    const NoticesHeld held(state_.notices_held);
    ParamStore& store = *state_.store;
    ProgramSelection& selection = store.program_selection();
    const std::int32_t program = program_from_normalized(value, host_program_count());
    if (program == selection.index()) return vst::kResultOk;
    const auto rack = program_rack(program);
    if (!rack) return vst::kResultFalse;
    std::array<float, PARAM_COUNT> before{};
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) before[id] = store.read_param_normalized(id);
    replace_rack(*rack);
    selection.select(program);
    if (vst::IComponentHandler* handler = state_.handlers->component_handler()) {
        for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
            const float after = store.read_param_normalized(id);
            if (fx_core::bits_equal(after, before[id])) continue;
            handler->beginEdit(id);
            handler->performEdit(id, after);
            handler->endEdit(id);
            state_.program_edits.set(id);
        }
        handler->release();
    }
    return vst::kResultOk;
}

// After a state the host set: the parameters a host program reported are
// reported again with the state's values, so they are the last the host
// heard of.
void PluginObject::reassert_program_edits() {
    if (state_.program_edits.none()) return;
    const std::bitset<PARAM_COUNT> ids = std::exchange(state_.program_edits, {});
    vst::IComponentHandler* handler = state_.handlers->component_handler();
    if (!handler) return;
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        if (!ids.test(id)) continue;
        handler->beginEdit(id);
        handler->performEdit(id, state_.store->read_param_normalized(id));
        handler->endEdit(id);
    }
    handler->release();
}

vst::tresult PluginObject::setComponentHandler(vst::IComponentHandler* handler) {
    return guarded([&] {
        state_.handlers->replace(handler);
        return vst::kResultOk;
    });
}

// Any name: hosts ask for "editor", and there is only the one view.
vst::IPlugView* PluginObject::createView(const char*) {
    try {
        return EditorView::create(state_.store, state_.handlers);
    } catch (...) {
        return nullptr;
    }
}

// --- IUnitInfo ---

vst::int32 PluginObject::getUnitCount() { return UNIT_COUNT; }

vst::tresult PluginObject::getUnitInfo(vst::int32 index, vst::UnitInfo* info) {
    if (!info || index < 0 || index >= UNIT_COUNT) return vst::kInvalidArgument;
    info->id = index;
    info->parentUnitId = index == 0 ? vst::kNoParentUnitId : vst::kRootUnitId;
    utf8_to_string128(*unit_name(index), info->name);
    info->programListId = index == 0 ? PROGRAM_LIST_ID : vst::kNoProgramListId;
    return vst::kResultOk;
}

vst::int32 PluginObject::getProgramListCount() { return 1; }

vst::tresult PluginObject::getProgramListInfo(vst::int32 index, vst::ProgramListInfo* info) {
    if (index != 0 || !info) return vst::kInvalidArgument;
    return guarded([&] {
        announce_program_list_change();
        info->id = PROGRAM_LIST_ID;
        utf8_to_string128(PROGRAM_LIST_NAME, info->name);
        info->programCount = state_.store->program_selection().show_count(program_count());
        return vst::kResultOk;
    });
}

vst::tresult PluginObject::getProgramName(vst::ProgramListID list, vst::int32 program, vst::char16* name) {
    if (list != PROGRAM_LIST_ID || !name || program < 0) return vst::kInvalidArgument;
    return guarded([&] {
        const auto text = program_name(program);
        if (!text) return vst::kInvalidArgument;
        utf8_to_string128(*text, name);
        return vst::kResultOk;
    });
}

vst::tresult PluginObject::getProgramInfo(vst::ProgramListID list, vst::int32 program, const char* attribute,
                                          vst::char16* value) {
    if (list != PROGRAM_LIST_ID || !attribute || !value || program < 0) return vst::kInvalidArgument;
    return guarded([&] {
        const std::string_view id(attribute);
        if (id != "Style" && id != "Category" && id != "Instrument") return vst::kResultFalse;
        const auto category = program_category(program);
        if (!category) return vst::kInvalidArgument;
        utf8_to_string128(*category, value);
        return vst::kResultOk;
    });
}

vst::tresult PluginObject::hasProgramPitchNames(vst::ProgramListID, vst::int32) { return vst::kResultFalse; }

vst::tresult PluginObject::getProgramPitchName(vst::ProgramListID, vst::int32, vst::int16, vst::char16*) {
    return vst::kInvalidArgument;
}

vst::UnitID PluginObject::getSelectedUnit() { return state_.selected_unit.load(); }

vst::tresult PluginObject::selectUnit(vst::UnitID unit) {
    if (!unit_name(unit)) return vst::kInvalidArgument;
    state_.selected_unit.store(unit);
    return vst::kResultOk;
}

vst::tresult PluginObject::getUnitByBus(vst::int32, vst::int32, vst::int32, vst::int32, vst::UnitID* unit) {
    if (!unit) return vst::kInvalidArgument;
    *unit = vst::kRootUnitId;
    return vst::kResultOk;
}

vst::tresult PluginObject::setUnitProgramData(vst::int32, vst::int32, vst::IBStream*) { return vst::kInvalidArgument; }

// --- IProgramListData ---

vst::tresult PluginObject::programDataSupported(vst::ProgramListID list) {
    return list == PROGRAM_LIST_ID ? vst::kResultTrue : vst::kResultFalse;
}

vst::tresult PluginObject::getProgramData(vst::ProgramListID list, vst::int32 program, vst::IBStream* data) {
    if (list != PROGRAM_LIST_ID || !data || program < 0) return vst::kInvalidArgument;
    return guarded([&] {
        const auto rack = program_rack(program);
        if (!rack) return rack.error() == ProgramError::NoSuchProgram ? vst::kInvalidArgument : vst::kResultFalse;
        return write_stream_chunk(data, write_state_chunk(*rack));
    });
}

vst::tresult PluginObject::setProgramData(vst::ProgramListID, vst::int32, vst::IBStream*) {
    return vst::kNotImplemented;
}

// --- IProcessContextRequirements ---

vst::uint32 PluginObject::getProcessContextRequirements() { return PROCESS_CONTEXT_REQUIREMENTS; }

}  // namespace brontavale::plugin
