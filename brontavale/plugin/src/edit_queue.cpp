#include "brontavale/plugin/edit_queue.hpp"

#include "brontavale/plugin/units.hpp"

#include <algorithm>

namespace brontavale::plugin {

EditQueue::EditQueue(std::shared_ptr<ParamStore> store, std::shared_ptr<HandlerSlot> handlers)
    : store_(std::move(store)), handlers_(std::move(handlers)) {}

void EditQueue::push_host_edit(const HostEdit& edit) {
    {
        std::lock_guard lock(mutex_);
        if (edit.kind == HostEditKind::Perform && !edits_.empty() && edits_.back().kind == HostEditKind::Perform &&
            edits_.back().id == edit.id) {
            edits_.back().value = edit.value;
        } else {
            if (edits_.size() >= HOST_EDIT_BOUND) {
                // Only performs are dropped: a begin or end without its pair
                // would confuse the host's gesture tracking.
                for (auto it = edits_.begin(); it != edits_.end(); ++it) {
                    if (it->kind == HostEditKind::Perform) {
                        edits_.erase(it);
                        break;
                    }
                }
            }
            edits_.push_back(edit);
        }
    }
    if (!deferred_.load() && !tick_deferred_.load()) drain_host_edits();
}

namespace {

// Hosts that show the program list hear of the change through their unit
// handler and read the program parameter back; others have no such handler.
void announce_program(vst::IComponentHandler& handler, std::int32_t program) {
    void* unit_handler = nullptr;
    if (handler.queryInterface(vst::IUnitHandler_iid.data(), &unit_handler) != vst::kResultOk || !unit_handler) return;
    auto* units = static_cast<vst::IUnitHandler*>(unit_handler);
    units->notifyProgramListChange(PROGRAM_LIST_ID, program);
    units->release();
}

}  // namespace

void EditQueue::drain_host_edits() {
    std::deque<HostEdit> drained;
    {
        std::lock_guard lock(mutex_);
        drained.swap(edits_);
    }
    // A program is announced after the values it brought: a host marks its
    // program as edited when it hears of a value change after it.
    std::stable_partition(drained.begin(), drained.end(),
                          [](const HostEdit& e) { return e.kind != HostEditKind::ProgramChange; });
    for (const HostEdit& edit : drained) {
        vst::IComponentHandler* handler = handlers_->component_handler();
        if (!handler) return;
        switch (edit.kind) {
            case HostEditKind::Begin: handler->beginEdit(edit.id); break;
            case HostEditKind::Perform: handler->performEdit(edit.id, edit.value); break;
            case HostEditKind::End: handler->endEdit(edit.id); break;
            case HostEditKind::LatencyRestart: handler->restartComponent(vst::kLatencyChanged); break;
            case HostEditKind::ProgramChange: announce_program(*handler, std::int32_t(edit.id)); break;
        }
        handler->release();
    }
}

std::vector<HostEdit> EditQueue::queued() const {
    std::lock_guard lock(mutex_);
    return {edits_.begin(), edits_.end()};
}

namespace {

ControlsSnapshot bridge_snapshot(EditQueue& q) { return q.store().controls_snapshot(); }
std::optional<std::uint32_t> bridge_guard_latency(EditQueue& q) { return q.store().guard_latency(); }

void bridge_perform_edit(EditQueue& q, std::uint32_t id, float value) {
    const std::uint32_t param = id & 0xFFFF;
    const bool latency_may_change = q.store().store_param_from_host(param, value);
    q.push_host_edit({HostEditKind::Perform, param, static_cast<double>(value)});
    if (latency_may_change) q.push_host_edit({HostEditKind::LatencyRestart, 0, 0.0});
}

void bridge_begin_edit(EditQueue& q, std::uint32_t id) { q.push_host_edit({HostEditKind::Begin, id & 0xFFFF, 0.0}); }
void bridge_end_edit(EditQueue& q, std::uint32_t id) { q.push_host_edit({HostEditKind::End, id & 0xFFFF, 0.0}); }
std::uint64_t bridge_attach_count(EditQueue& q) { return q.attach_count(); }

void bridge_replace_rack(EditQueue& q, const bv_engine::RackState& rack) {
    if (q.store().replace_rack_state(rack)) q.push_host_edit({HostEditKind::LatencyRestart, 0, 0.0});
    // A voice of the list loaded in the editor becomes the program selected,
    // and the host's selection follows.
    if (const auto program = program_index_of(rack)) {
        q.store().program_selection().select(*program);
        q.push_host_edit({HostEditKind::ProgramChange, std::uint32_t(*program), 0.0});
    }
}

std::string_view host_kind() { return "VST3"; }

}  // namespace

const HostBridge VST3_HOST_BRIDGE = {bridge_snapshot,     bridge_guard_latency, bridge_perform_edit,
                                     bridge_begin_edit,   bridge_end_edit,      bridge_attach_count,
                                     bridge_replace_rack, host_kind};

}  // namespace brontavale::plugin
