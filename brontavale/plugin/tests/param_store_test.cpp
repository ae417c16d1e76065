/*
 * Checks how the parameter store merges single edits with whole-rack replacements and hands the
 * result to an engine. Edits arrive as normalized positions from the host or from processing, and
 * replacements arrive as complete racks; stamps from a shared sequence decide which is newer. The
 * tests look at the outcome from two sides: the store's own reads and snapshots, and the rack of a
 * fake engine after a pull. Parameter 56 serves as the usual probe, since its level in dB is 36
 * times the position minus 24, which gives exact expected values.
 */
#include "brontavale/plugin/param_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace param_store_test {

namespace {

using namespace brontavale::plugin;
using bv_engine::RackState;

// Engine with nothing but a rack, so a test can compare what reached it with what the store
// reports. Each reapply sanitises the rack and raises the counter, which lets a test tell a pull
// that applied something from one that did not. The latency comes from the store's own calculation
// on the current rack.
struct FakeEngine final : EngineAccess {
    RackState rack = RackState::default_rack();
    int applies = 0;
    RackState& applied_rack() noexcept override { return rack; }
    void reapply_rack() noexcept override {
        rack.sanitize();
        ++applies;
    }
    std::uint32_t chain_latency() const noexcept override { return ParamStore::rack_latency(rack); }
    std::uint8_t latched_guard_mode() const noexcept override { return GUARD_MODE_NONE; }
    EngineStatus meter_status() const noexcept override { return {}; }
};

// The newest write counts whichever side it came from: after the host's 0.2 and 0.4, the 0.9 from
// processing is what both the read and the snapshot show, here 36 * 0.9 - 24 = 8.4 dB.
TEST(ParamStore, LaterWritesWinAndProcessCannotOverwriteThem) {
    ParamStore store(48000);
    store.store_param_from_host(56, 0.2f);
    store.store_param_from_host(56, 0.4f);
    EXPECT_EQ(store.read_param_normalized(56), 0.4f);
    store.store_param_from_process(56, 0.9f);
    EXPECT_EQ(store.read_param_normalized(56), 0.9f);
    EXPECT_EQ(store.rack_snapshot().master_level_db, 36.0f * 0.9f - 24.0f);
}

// The first write puts the drive toggle on its off side whatever the default is, so that 0.7 is
// sure to cross to on and return true. Toggling parameter 0 returns false in both directions. Once
// Drive is out of the chain, its toggle returns false as well, because a module that is not in the
// chain adds no latency.
TEST(ParamStore, DriveToggleReportsALatencyCrossing) {
    ParamStore store(48000);
    store.store_param_from_host(11, 0.2f);
    EXPECT_TRUE(store.store_param_from_host(11, 0.7f));
    EXPECT_FALSE(store.store_param_from_host(0, 0.0f));
    EXPECT_FALSE(store.store_param_from_host(0, 0.9f));
    RackState rack = RackState::default_rack();
    rack.chain.remove(bv_engine::ModuleKind::Drive);
    store.replace_rack_state(rack);
    EXPECT_FALSE(store.store_param_from_host(11, 0.1f));
}

TEST(ParamStore, ReplacementThenEditReachesTheEngineInOrder) {
    ParamStore store(48000);
    FakeEngine engine;
    RackState rack = RackState::default_rack();
    rack.master_level_db = 6.0f;
    rack.modules[0].enabled = true;
    store.replace_rack_state(rack);
    store.store_param_from_host(56, 0.0f);
    // The pull runs before the counter is read, so the check passes if the pull returns true or if
    // it caused exactly one reapply. The edit came after the replacement and must land on top of
    // it: 6 dB gives way to -24 dB, while the enabled module stays.
    EXPECT_TRUE(store.pull_param_changes(engine) || engine.applies == 1);
    EXPECT_TRUE(engine.rack.modules[0].enabled);
    EXPECT_EQ(engine.rack.master_level_db, -24.0f);
    EXPECT_FALSE(store.pull_param_changes(engine));  // nothing new
}

// While the lock is held, a pull must return false and change nothing, not even the edit, so the
// engine keeps the default limiter and 0 dB. After the release one pull brings both: the limiter
// setting from the replacement and -24 dB from the later edit.
TEST(ParamStore, HeldPendingLockDefersBothReplacementAndEdits) {
    ParamStore store(48000);
    FakeEngine engine;
    RackState rack = RackState::default_rack();
    rack.limiter = false;
    store.replace_rack_state(rack);
    store.store_param_from_host(56, 0.0f);
    {
        const auto hold = store.hold_pending_lock_for_test();
        EXPECT_FALSE(store.pull_param_changes(engine));
        EXPECT_TRUE(engine.rack.limiter);
        EXPECT_EQ(engine.rack.master_level_db, 0.0f);
    }
    store.pull_param_changes(engine);
    EXPECT_FALSE(engine.rack.limiter);
    EXPECT_EQ(engine.rack.master_level_db, -24.0f);
}

// One point per parameter, as a host's automation sends it for a block.
class OnePointChanges final : public brontavale::vst::IParameterChanges {
public:
    // The reference counts are constant because the vector in the enclosing object owns the
    // queues; a release must not delete them.
    struct Queue final : brontavale::vst::IParamValueQueue {
        Queue(brontavale::vst::ParamID id_, double value_) : id(id_), value(value_) {}
        brontavale::vst::ParamID id = 0;
        double value = 0.0;
        brontavale::vst::tresult queryInterface(const char*, void** obj) override {
            *obj = nullptr;
            return brontavale::vst::kNoInterface;
        }
        brontavale::vst::uint32 addRef() override { return 1; }
        brontavale::vst::uint32 release() override { return 1; }
        brontavale::vst::ParamID getParameterId() override { return id; }
        brontavale::vst::int32 getPointCount() override { return 1; }
        // The single point sits at offset 0, the start of the block, and any index but 0 is
        // refused.
        brontavale::vst::tresult getPoint(brontavale::vst::int32 index, brontavale::vst::int32& offset,
                                          double& v) override {
            if (index != 0) return brontavale::vst::kInvalidArgument;
            offset = 0;
            v = value;
            return brontavale::vst::kResultOk;
        }
        brontavale::vst::tresult addPoint(brontavale::vst::int32, double, brontavale::vst::int32&) override {
            return brontavale::vst::kResultFalse;
        }
    };

    explicit OnePointChanges(std::vector<std::pair<std::uint32_t, double>> points) {
        for (const auto& [id, value] : points) queues_.emplace_back(id, value);
    }
    brontavale::vst::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return brontavale::vst::kNoInterface;
    }
    brontavale::vst::uint32 addRef() override { return 1; }
    brontavale::vst::uint32 release() override { return 1; }
    brontavale::vst::int32 getParameterCount() override { return static_cast<brontavale::vst::int32>(queues_.size()); }
    brontavale::vst::IParamValueQueue* getParameterData(brontavale::vst::int32 index) override {
        // The index must lie below getParameterCount, as nothing checks it here. The pointer stays
        // valid as long as this object does, since the vector grows only in the constructor.
        return &queues_[static_cast<std::size_t>(index)];
    }
    brontavale::vst::IParamValueQueue* addParameterData(const brontavale::vst::ParamID&,
                                                         brontavale::vst::int32&) override {
        return nullptr;
    }

private:
    std::vector<Queue> queues_;
};

// The host restores a state during playback automation: the audio thread
// finds the replacement waiting but cannot take it (the UI thread is still
// inside the pending lock), so the automated point lands on the old rack.
// Once the replacement goes in, the point must win over it in the engine as
// it already does in the store.
TEST(ParamStore, AutomationAppliedBehindAWaitingReplacementSurvivesIt) {
    constexpr std::uint32_t MASTER_LEVEL = 56;
    ParamStore store(48000);
    FakeEngine engine;
    RackState rack = RackState::default_rack();
    // The replacement's 6 dB differs from both the default 0 dB and the automated -24 dB, so the
    // final level shows which write won.
    rack.master_level_db = 6.0f;
    rack.limiter = false;

    // The audio thread runs apart from the UI thread, as a host's does.
    const auto on_audio_thread = [](auto&& body) { std::thread(body).join(); };
    store.replace_rack_state(rack);
    {
        const auto ui_inside_pending_lock = store.hold_pending_lock_for_test();
        // The thread is joined before the next statement, so the steps keep a fixed order and the
        // engine can be read from the test thread without a lock.
        on_audio_thread([&] {
            EXPECT_FALSE(store.pull_param_changes(engine));
            OnePointChanges automation({{MASTER_LEVEL, 0.0}});
            store.apply_param_changes(engine, &automation);
        });
        EXPECT_EQ(engine.rack.master_level_db, -24.0f);
    }
    // With the lock free, the replacement goes in and would bring its 6 dB along; the automated
    // point has to be laid over it again.
    on_audio_thread([&] { store.pull_param_changes(engine); });

    EXPECT_FALSE(engine.rack.limiter);  // the replacement did land
    EXPECT_EQ(engine.rack.master_level_db, -24.0f);
    EXPECT_EQ(store.rack_snapshot().master_level_db, -24.0f);
    EXPECT_EQ(store.read_param_normalized(MASTER_LEVEL), 0.0f);
    const int applies = engine.applies;
    on_audio_thread([&] { store.pull_param_changes(engine); });
    EXPECT_EQ(engine.applies, applies);  // nothing left over
}

TEST(ParamStore, SequenceStampsWrapWithoutLosingOrder) {
    ParamStore store(48000);
    FakeEngine engine;
    RackState rack = RackState::default_rack();
    rack.master_level_db = 6.0f;
    store.replace_rack_state(rack);  // base stamp 2
    store.pull_param_changes(engine);

    // The counter holds the last stamp given out, so after 0xFFFFFFFD the next two edits get
    // 0xFFFFFFFE and 0xFFFFFFFF, the last values before the low 32 bits wrap.
    store.set_sequence_for_test(0xFFFFFFFFull - 2);
    store.store_param_from_host(56, 0.1f);  // stamp 0xFFFFFFFE
    EXPECT_EQ(store.slot_sequence_word(56), 0xFFFFFFFEu);
    store.store_param_from_host(1, 0.6f);   // stamp 0xFFFFFFFF
    // Across the wrap: stamp 0 is skipped, and so is the base's stamp 2.
    EXPECT_EQ(static_cast<std::uint32_t>(store.take_sequence_for_test()), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(store.take_sequence_for_test()), 3u);
    store.store_param_from_host(56, 0.75f);
    // The two stamps taken just above were 1 and 3, so this edit gets 4.
    EXPECT_EQ(store.slot_sequence_word(56), 4u);
    EXPECT_EQ(store.read_param_normalized(56), 0.75f);
    store.store_param_from_process(56, 0.5f);
    EXPECT_EQ(store.read_param_normalized(56), 0.5f);

    // Both the pre-wrap and the post-wrap edits are newer than the base.
    const RackState snapshot = store.rack_snapshot();
    EXPECT_EQ(snapshot.master_level_db, 36.0f * 0.5f - 24.0f);
    // Parameter 1 was written just before the wrap and not since, so a difference from the base
    // shows that its old stamp still counts as newer than stamp 2.
    EXPECT_NE(snapshot.modules[0].values[0], rack.modules[0].values[0]);
    store.pull_param_changes(engine);
    EXPECT_EQ(engine.rack.master_level_db, 36.0f * 0.5f - 24.0f);

    // A replacement after the wrap still beats every earlier slot.
    rack.master_level_db = -3.0f;
    store.replace_rack_state(rack);
    EXPECT_EQ(store.rack_snapshot().master_level_db, -3.0f);
    // An edit after the new base wins again: 36 * 1.0 - 24 = 12 dB.
    store.store_param_from_host(56, 1.0f);
    EXPECT_EQ(store.rack_snapshot().master_level_db, 12.0f);
    store.pull_param_changes(engine);
    EXPECT_EQ(engine.rack.master_level_db, 12.0f);
}

// Only 0 and the base's own stamp are passed over. With the base at 2, the stamp after 0xFFFFFFFF
// skips 0 and may be 1.
TEST(ParamStore, FirstStampAfterTheWrapIsOneWhenTheBaseHoldsAnother) {
    ParamStore store(48000);
    store.replace_rack_state(RackState::default_rack());  // base stamp 2
    store.set_sequence_for_test(0xFFFFFFFFull);
    EXPECT_EQ(static_cast<std::uint32_t>(store.take_sequence_for_test()), 1u);
}

// An id past the last parameter, such as 500, reads as 0 rather than failing.
TEST(ParamStore, ReadOfATogglePassesThroughTheSanitisedRack) {
    ParamStore store(48000);
    store.store_param_from_host(4, 1.0f);
    EXPECT_EQ(store.read_param_normalized(4), 1.0f);
    EXPECT_EQ(store.read_param_normalized(500), 0.0f);
}

// The two kinds of parameter treat NaN differently. The module control takes it as position 0, and
// the expected value goes through the control's law, clamp and back to match the rounding of a
// real read. The guard control falls back to its default position.
TEST(ParamStore, NaNWrites) {
    ParamStore store(48000);
    store.store_param_from_host(1, NAN);
    const auto& threshold = bv_engine::MODULE_CATALOG[0].controls[0];
    EXPECT_EQ(store.read_param_normalized(1), threshold.to_position(threshold.clamp(threshold.from_position(0.0f))));
    store.store_param_from_host(98, NAN);
    EXPECT_EQ(store.read_param_normalized(98), param_default_normalized(98));
}

}  // namespace

}  // namespace param_store_test
