/*
 * Pushes racks onto an undo stack at chosen times and checks which edits share an entry, how far
 * the stack grows and what undo and redo give back. The top of undo is the rack as it stands, so a
 * stack of n entries allows n - 1 undos. Each push is handed its time, so no test waits on a real
 * clock.
 */
#include "brontavale/state/history.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace brontavale::history_test {
namespace {

using namespace std::chrono_literals;
using bv_engine::ModuleKind;
using bv_engine::RackState;

RackState rack_with(float comp_threshold) {
    RackState rack = RackState::default_rack();
    rack.modules[static_cast<std::size_t>(ModuleKind::Comp)].values[0] = comp_threshold;
    return rack;
}

struct Step {
    std::chrono::milliseconds at;
    EditKey key;
};

TEST(History, Coalescing) {
    const EditKey comp3 = EditKey::control(1, 3);
    const EditKey comp4 = EditKey::control(1, 4);
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::size_t entries;  // after the base entry
    };
    // Steps are 100 ms apart, so a 5 s drag stays one entry only because the 0.9 s window runs
    // from the last push, not the first. In paused, the gap from 2500 ms to 3500 ms is longer than
    // the window and starts a second entry.
    std::vector<Step> drag, paused;
    for (int i = 0; i <= 50; ++i) drag.push_back({i * 100ms, comp3});
    for (int i = 0; i <= 25; ++i) paused.push_back({i * 100ms, comp3});
    for (int i = 0; i <= 25; ++i) paused.push_back({2500ms + 1000ms + i * 100ms, comp3});
    const Case cases[] = {
        {"a 5 s drag in 100 ms steps", drag, 1},
        {"the same drag with a 1 s pause", paused, 2},
        {"two controls within 0.9 s", {{0ms, comp3}, {200ms, comp4}}, 2},
        {"master level twice within 0.9 s", {{0ms, EditKey::master_level()}, {500ms, EditKey::master_level()}}, 1},
        {"one guard field twice", {{0ms, EditKey::guard_field(1)}, {100ms, EditKey::guard_field(1)}}, 1},
        {"two guard fields", {{0ms, EditKey::guard_field(1)}, {100ms, EditKey::guard_field(2)}}, 2},
        {"exactly 0.9 s apart", {{0ms, comp3}, {900ms, comp3}}, 2},
        {"just under 0.9 s apart", {{0ms, comp3}, {899ms, comp3}}, 1},
        {"a clock that went backwards", {{1000ms, comp3}, {400ms, comp3}}, 1},
        {"other edits never fold", {{0ms, EditKey::other()}, {10ms, EditKey::other()}}, 2},
    };
    for (const Case& c : cases) {
        HistoryStack history(RackState::default_rack());
        float value = -30.0f;
        // The value moves on every step because a rack equal to the top is not recorded, and that
        // would pass for a fold.
        for (const Step& step : c.steps) history_push(history, rack_with(value += 0.1f), step.key, Instant{} + step.at);
        EXPECT_EQ(history.undo.size(), c.entries + 1) << c.what;
        EXPECT_EQ(history.undo.front(), RackState::default_rack()) << c.what;
        // A fold overwrites the top with the newest rack, while the base entry at the front stays
        // as it was.
        EXPECT_EQ(history.undo.back(), rack_with(value)) << c.what;
    }
}

TEST(History, SixtyFourEntriesAtMost) {
    HistoryStack history(rack_with(-40.0f));
    for (int i = 1; i <= 64; ++i) history_push(history, rack_with(-40.0f + static_cast<float>(i) * 0.1f), EditKey::other(), {});
    EXPECT_EQ(history.undo.size(), 64u);
    int steps = 0;
    while (history_undo(history)) ++steps;
    // 64 entries give 63 undos, since the last one left is the rack to stand on.
    EXPECT_EQ(steps, 63);
    // The base entry fell off the front; the oldest kept is the first push.
    EXPECT_EQ(history.undo.front(), rack_with(-40.0f + 0.1f));
}

TEST(History, UndoAndRedo) {
    const RackState loaded = rack_with(-20.0f);
    const RackState edited = rack_with(-10.0f);
    HistoryStack history(loaded);
    EXPECT_FALSE(history_undo(history));
    EXPECT_FALSE(history_redo(history));

    const EditKey key = EditKey::control(1, 0);
    history_push(history, edited, key, Instant{});
    EXPECT_EQ(history_undo(history), loaded);
    EXPECT_EQ(history_redo(history), edited);
    EXPECT_FALSE(history_redo(history));

    // After an undo the next edit starts its own entry even within 0.9 s,
    // and drops what could have been redone.
    EXPECT_EQ(history_undo(history), loaded);
    history_push(history, rack_with(-5.0f), key, Instant{} + 100ms);
    EXPECT_EQ(history.undo.size(), 2u);
    EXPECT_TRUE(history.redo.empty());
    // The same key 100 ms later folds into the entry just made, so the count stays at 2.
    history_push(history, rack_with(-4.0f), key, Instant{} + 200ms);
    EXPECT_EQ(history.undo.size(), 2u);

    // A rack equal to the top records nothing and keeps the time.
    const auto time = history.last_push_time;
    // EditKey::other() does not fold, so only the equal rack can explain why nothing is added.
    history_push(history, rack_with(-4.0f), EditKey::other(), Instant{} + 5s);
    EXPECT_EQ(history.undo.size(), 2u);
    EXPECT_EQ(history.last_push_time, time);
}

}  // namespace
}  // namespace brontavale::history_test
