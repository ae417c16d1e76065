// A host's two threads on one instance: its UI thread restores the state,
// sets parameters and saves the state while its audio thread processes with
// automation. No block may come out silent for want of the engine, and a
// restored rack must be the one processed within two blocks.
#include "brontavale/plugin/abi.hpp"
#include "brontavale/plugin/object.hpp"
#include "brontavale/plugin/state_chunk.hpp"
#include "host_instance.hpp"
#include "host_objects.hpp"
#include "test_support/signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace state_restore_test {

namespace {

using namespace brontavale::vst;
using brontavale::plugin::PluginObject;
using bv_engine::RackState;

constexpr int BLOCKS = 20000;
constexpr std::size_t FRAMES = 256;
constexpr int RESTORE_EVERY = 50;

// Each restore carries its number in the master level, which neither thread
// automates: 2304 steps of 1/64 dB inside −24..12, exact in the chunk's
// floats and untouched by the rack's clamps.
constexpr std::uint64_t MARKS = 2304;
float mark_level(std::uint64_t restore) { return -24.0f + static_cast<float>(restore % MARKS) / 64.0f; }
std::uint64_t mark_of(float level) { return static_cast<std::uint64_t>(std::lround((level + 24.0f) * 64.0f)); }

IBStream* abi(host_side::IBStream& stream) { return reinterpret_cast<IBStream*>(&stream); }
IParameterChanges* abi(host_side::IParameterChanges& changes) { return reinterpret_cast<IParameterChanges*>(&changes); }

std::vector<std::uint8_t> restore_bytes(std::uint64_t restore) {
    RackState rack = RackState::default_rack();
    rack.master_level_db = mark_level(restore);
    host_side::MemoryStream stream;
    EXPECT_EQ(brontavale::plugin::write_stream_chunk(abi(stream), brontavale::plugin::write_state_chunk(rack)),
              kResultOk);
    return stream.bytes;
}

// The static object, as a host that links the plug-in would make it.
struct Instance : host_side::PluginInstance {
    Instance() : PluginInstance(brontavale::plugin::create_plugin_instance) {}
    PluginObject& object() { return *static_cast<PluginObject*>(component); }
};

TEST(StateRestoreDuringPlayback, NoBlockIsSilentAndTheRestoredRackPlaysWithinTwoBlocks) {
    Instance p;
    p.activate(static_cast<int32>(FRAMES));

    // Made before the threads start: the restores themselves are the UI
    // thread's work, not the building of their bytes.
    std::vector<std::vector<std::uint8_t>> restores;
    for (std::uint64_t k = 1; k <= MARKS; ++k) restores.push_back(restore_bytes(k));

    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> restored{0};  // the newest restore that returned
    std::uint64_t ui_calls = 0;
    std::uint64_t failed_calls = 0;
    std::thread ui([&] {
        host_side::MemoryStream stream;
        host_side::MemoryStream saved;
        std::uint64_t restore = 0;
        for (std::uint64_t call = 1; !done.load(); ++call) {
            tresult result = kResultOk;
            if (call % RESTORE_EVERY == 0) {
                ++restore;
                stream.bytes = restores[(restore - 1) % MARKS];
                stream.position = 0;
                result = p.component->setState(abi(stream));
                restored.store(restore);
            } else if (call % 3 == 0) {
                saved.bytes.clear();
                saved.position = 0;
                result = p.component->getState(abi(saved));
            } else {
                const double x = static_cast<double>(call % 97) / 96.0;
                result = p.controller->setParamNormalized(call % 2 == 0 ? 12u : 40u, x);
            }
            if (result != kResultOk) ++failed_calls;
            ui_calls = call;
        }
    });

    const std::vector<float> input = test_support::noise(FRAMES * 64, 11, 0.4f);
    host_side::Block block(FRAMES);
    host_side::Changes changes;
    block.data.inputParameterChanges = abi(changes);

    int silent = 0;
    int refused = 0;
    int late = 0;          // blocks whose rack was older than a restore two blocks back
    int checked = 0;       // blocks with a restore two blocks back
    std::uint64_t two_back = 0, one_back = 0;
    for (int b = 0; b < BLOCKS; ++b) {
        const std::uint64_t before = restored.load();
        const std::size_t at = static_cast<std::size_t>(b % 64) * FRAMES;
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), FRAMES, block.in_l.begin());
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), FRAMES, block.in_r.begin());
        const double x = static_cast<double>(b % 40) / 40.0;
        changes.count = 0;
        changes.set(2, x, 1.0 - x);
        changes.set(35, 1.0 - x, x);
        if (p.processor->process(&block.data) != kResultOk) ++refused;
        if (block.out.silenceFlags == 3) ++silent;

        // The audio thread is the engine's only user while it processes, so
        // it may look at the rack it just played; a busy engine (the fault)
        // has already counted as silent.
        {
            auto& state = p.object().state();
            brontavale::plugin::BreakableLock lock(state.engine_lock, false);
            if (lock.held() && two_back != 0) {
                ++checked;
                const std::uint64_t now = restored.load();
                // The played mark must be that of a restore from two blocks
                // back or later: up to the newest that has returned, or the
                // one after it, under way.
                const std::uint64_t played = mark_of(state.engine->applied_rack().master_level_db);
                const std::uint64_t ahead = (played + MARKS - two_back % MARKS) % MARKS;
                if (ahead > now + 1 - two_back) ++late;
            }
        }
        two_back = one_back;
        one_back = before;
    }
    done.store(true);
    ui.join();

    EXPECT_EQ(silent, 0);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(failed_calls, 0u);
    EXPECT_EQ(late, 0) << "of " << checked;
    EXPECT_GT(checked, BLOCKS / 2);
    EXPECT_GT(ui_calls, static_cast<std::uint64_t>(RESTORE_EVERY));
    RecordProperty("silent_blocks", silent);
    RecordProperty("ui_calls", static_cast<int>(std::min<std::uint64_t>(ui_calls, INT32_MAX)));
    std::printf("silent blocks: %d of %d; UI calls: %llu (%llu restores)\n", silent, BLOCKS,
                static_cast<unsigned long long>(ui_calls), static_cast<unsigned long long>(ui_calls / RESTORE_EVERY));

    ASSERT_EQ(p.processor->setProcessing(0), kResultOk);
    ASSERT_EQ(p.component->setActive(0), kResultOk);
}

}  // namespace

}  // namespace state_restore_test
