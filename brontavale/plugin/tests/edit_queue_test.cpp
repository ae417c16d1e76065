/*
 * Follows edits from the editor's bridge through the queue to the host's handler, which a recorder
 * stands in for. With deferring on, edits wait in the queue, are merged and bounded there, and
 * reach the handler in the slot at the next drain. With deferring off, they reach it during the
 * bridge call itself, so those tests read the recorder without draining. The store holds the
 * parameter values and the selected program, which the bridge tests check beside the calls.
 */
#include "brontavale/plugin/edit_queue.hpp"
#include "edit_recorder.hpp"
#include "bv_engine/presets.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace edit_queue_test {

namespace {

using namespace brontavale::plugin;
namespace vst = brontavale::vst;

using Recorder = test::EditRecorder;

struct Fixture : ::testing::Test {
    std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>(48000);
    std::shared_ptr<HandlerSlot> slot = std::make_shared<HandlerSlot>();
    EditQueue queue{store, slot};
    Recorder recorder;
};

using EditQueueTest = Fixture;

TEST_F(EditQueueTest, CoalescesOnlyTheLastPerformOfTheSameId) {
    queue.set_deferred(true);
    const HostEdit begin{HostEditKind::Begin, 5, 0.0}, end{HostEditKind::End, 5, 0.0};
    queue.push_host_edit(begin);
    // Each Perform directly follows another of id 5, so the newest value overwrites the last: 0.1,
    // then 0.2, then 0.3 leaves one entry with 0.3 between Begin and End.
    for (double v : {0.1, 0.2, 0.3}) queue.push_host_edit({HostEditKind::Perform, 5, v});
    queue.push_host_edit(end);
    EXPECT_EQ(queue.queued(), (std::vector<HostEdit>{begin, {HostEditKind::Perform, 5, 0.3}, end}));

    EditQueue other(store, slot);
    other.set_deferred(true);
    other.push_host_edit({HostEditKind::Perform, 5, 0.1});
    // This Perform of id 6 stands between the two of id 5, so 0.2 has no neighbour to merge into
    // and all three entries stay.
    other.push_host_edit({HostEditKind::Perform, 6, 0.1});
    other.push_host_edit({HostEditKind::Perform, 5, 0.2});
    EXPECT_EQ(other.queued().size(), 3u);
}

TEST_F(EditQueueTest, BoundDropsTheOldestPerform) {
    queue.set_deferred(true);
    queue.push_host_edit({HostEditKind::Perform, 1, 0.5});
    // One Perform and HOST_EDIT_BOUND - 1 Begins fill the queue exactly, which makes the End below
    // one too many. The Perform gives way to it, so the size stays at the bound and a Begin moves
    // to the front.
    for (std::uint32_t i = 1; i < HOST_EDIT_BOUND; ++i) queue.push_host_edit({HostEditKind::Begin, i, 0.0});
    queue.push_host_edit({HostEditKind::End, 9, 0.0});
    const auto edits = queue.queued();
    ASSERT_EQ(edits.size(), HOST_EDIT_BOUND);
    EXPECT_EQ(edits.front().kind, HostEditKind::Begin);
    EXPECT_EQ(edits.back(), (HostEdit{HostEditKind::End, 9, 0.0}));
}

TEST_F(EditQueueTest, DrainWithoutHandlerDiscards) {
    queue.set_deferred(true);
    queue.push_host_edit({HostEditKind::Begin, 3, 0.0});
    // The slot is still empty here; the drain drops the Begin rather than keeping it for a handler
    // set later.
    queue.drain_host_edits();
    EXPECT_TRUE(queue.queued().empty());
}

TEST_F(EditQueueTest, BridgeDriveToggleReportsPerformThenRestart) {
    slot->replace(&recorder);
    VST3_HOST_BRIDGE.bridge_begin_edit(queue, 11);
    // 0x1000B is 0x10000 + 11, and the host is told of id 11: the upper bit is gone by then.
    VST3_HOST_BRIDGE.bridge_perform_edit(queue, 0x1000B, 1.0f);
    VST3_HOST_BRIDGE.bridge_end_edit(queue, 11);
    // In the restart entry, 8 is the flags argument of restartComponent, which the recorder keeps
    // in the id field. The restart falls inside the gesture, before its End.
    const std::vector<HostEdit> expected = {{HostEditKind::Begin, 11, 0.0},
                                            {HostEditKind::Perform, 11, 1.0},
                                            {HostEditKind::LatencyRestart, 8, 0.0},
                                            {HostEditKind::End, 11, 0.0}};
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(store->read_param_normalized(11), 1.0f);
    EXPECT_EQ(VST3_HOST_BRIDGE.host_kind(), "VST3");
    EXPECT_EQ(*VST3_HOST_BRIDGE.bridge_guard_latency(queue), 0u);
    // The recorder is the fixture's last member and is destroyed first, so the slot must let go of
    // it before the test ends.
    slot->replace(nullptr);
}

TEST_F(EditQueueTest, BridgeReplaceRackRestartsOnlyWhenLatencyChanges) {
    slot->replace(&recorder);
    auto rack = bv_engine::RackState::default_rack();
    rack.master_level_db = 3.0f;
    VST3_HOST_BRIDGE.bridge_replace_rack(queue, rack);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(VST3_HOST_BRIDGE.bridge_snapshot(queue).rack.master_level_db, 3.0f);
    rack.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
    VST3_HOST_BRIDGE.bridge_replace_rack(queue, rack);
    EXPECT_EQ(recorder.calls.size(), 1u);
    slot->replace(nullptr);
}

// A voice of the list loaded in the editor becomes the program selected; a
// rack that is no voice leaves the selection; no edit is sent for it.
TEST_F(EditQueueTest, BridgeReplaceRackSelectsTheVoiceLoaded) {
    // Unless this is set, the recorder refuses IUnitHandler, the one interface through which it
    // records a ProgramChange.
    recorder.answers_units = true;
    slot->replace(&recorder);
    const auto voice = bv_engine::factory_voice_rack(bv_engine::factory_voice_names()[7]);
    ASSERT_TRUE(voice);
    VST3_HOST_BRIDGE.bridge_replace_rack(queue, *voice);
    EXPECT_EQ(store->program_selection().index(), 7);
    // The host hears that its program list changed, and reads the program.
    EXPECT_EQ(recorder.calls, (std::vector<HostEdit>{{HostEditKind::ProgramChange, 7, 0.0}}));
    // Drained together with the values the voice brought, it comes last.
    recorder.calls.clear();
    queue.set_deferred(true);
    // The rack is replaced before the Perform is made, so call order alone would put the program
    // change first.
    VST3_HOST_BRIDGE.bridge_replace_rack(queue, *voice);
    VST3_HOST_BRIDGE.bridge_perform_edit(queue, PARAM_MASTER_LEVEL, 0.5f);
    queue.drain_host_edits();
    // Back to immediate delivery, so that an empty recorder below means nothing was sent, not that
    // something is still queued.
    queue.set_deferred(false);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls.back(), (HostEdit{HostEditKind::ProgramChange, 7, 0.0}));
    recorder.calls.clear();
    auto edited = *voice;
    edited.master_level_db = -11.0f;
    VST3_HOST_BRIDGE.bridge_replace_rack(queue, edited);
    EXPECT_EQ(store->program_selection().index(), 7);
    EXPECT_TRUE(recorder.calls.empty());
    for (const HostEdit& call : recorder.calls) EXPECT_NE(call.kind, HostEditKind::Perform);
    slot->replace(nullptr);
}

}  // namespace

}  // namespace edit_queue_test
