#include "toolkit/context.hpp"

#include "platform/wake.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace context_test {

using namespace toolkit;

namespace {
RawInput frame_at(double t, std::vector<Event> events = {}) {
    RawInput raw;
    raw.time = t;
    raw.screen_rect = Rect::from_min_size({0, 0}, {800, 600});
    raw.events = std::move(events);
    return raw;
}
Event press(Key k) { return event::KeyEvent{k, true, false, {}}; }
}  // namespace

TEST(Context, DiscardRunsASecondPassWithoutRepeatingEvents) {
    Context ctx;
    std::vector<std::pair<int, bool>> seen;  // pass index, Escape pressed
    std::vector<bool> will_discard;
    const FullOutput out = ctx.run(frame_at(0.0, {press(Key::Escape)}), [&](const Context& c) {
        seen.emplace_back(c.current_pass_index(), c.input([](const InputState& i) { return i.key_pressed(Key::Escape); }));
        if (c.current_pass_index() == 0) c.request_discard("sizing pass");
        will_discard.push_back(c.will_discard());
        // Held keys persist into the repeated pass.
        EXPECT_TRUE(c.input([](const InputState& i) { return i.key_down(Key::Escape); }));
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0, true));
    EXPECT_EQ(seen[1], std::make_pair(1, false));
    EXPECT_EQ(will_discard, (std::vector<bool>{true, false}));
    EXPECT_EQ(out.discard_reasons, std::vector<std::string>{"sizing pass"});
    EXPECT_EQ(ctx.cumulative_pass_nr(), 2u);
    EXPECT_TRUE(std::isinf(out.repaint_delay));

    // A frame without discards runs once; the counter keeps counting.
    int passes = 0;
    const FullOutput quiet = ctx.run(frame_at(0.1), [&](const Context&) { ++passes; });
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(quiet.discard_reasons.empty());
    EXPECT_EQ(ctx.cumulative_pass_nr(), 3u);
}

TEST(Context, FrameCounterIgnoresRedonePasses) {
    Context ctx;
    std::vector<std::uint64_t> frames;
    for (int i = 0; i < 3; ++i) {
        ctx.run(frame_at(i * 0.016), [&](const Context& c) {
            frames.push_back(c.frame_nr());
            if (i == 1 && c.current_pass_index() == 0) c.request_discard("measure");
        });
    }
    // Four passes, three frames: the redone pass does not shorten a count of frames.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2, 2, 3}));
    EXPECT_EQ(ctx.cumulative_pass_nr(), 4u);
    EXPECT_EQ(ctx.frame_nr(), 3u);
}

TEST(Context, PassesAreCappedAndAnUnansweredDiscardRepaints) {
    Context ctx;
    ctx.set_max_passes(3);
    int passes = 0;
    const FullOutput out = ctx.run(frame_at(0.0), [&](const Context& c) {
        ++passes;
        c.request_discard("again");
        EXPECT_EQ(c.will_discard(), c.current_pass_index() < 2);
    });
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(out.discard_reasons.size(), 3u);
    EXPECT_EQ(out.repaint_delay, 0.0);
}

TEST(Context, StoreEntriesSurviveFramesAndTemporaryOnesClear) {
    Context ctx;
    const Id id = Id::from_text("counter");
    for (int frame = 0; frame < 3; ++frame) {
        ctx.run(frame_at(frame * 0.016), [&](const Context& c) {
            c.data_mut([&](IdTypeMap& d) { ++d.get_temp_mut_or_default<int>(id); });
        });
    }
    EXPECT_EQ(ctx.data([&](const IdTypeMap& d) { return d.get_temp<int>(id); }), 3);
    ctx.data_mut([](IdTypeMap& d) { d.clear_temp(); });
    EXPECT_FALSE(ctx.data([&](const IdTypeMap& d) { return d.get_temp<int>(id); }));
}

// What a repaint callback saw, for tests that wait for it.
struct WakeLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> delays;
    std::vector<std::thread::id> threads;

    Context::RepaintCallback callback() {
        return [this](double delay) {
            std::lock_guard lock(mutex);
            delays.push_back(delay);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return delays.size() >= count; });
    }
    // Until a wake-up at most `delay` away arrives: the wake thread may
    // deliver a longer request first and the shorter one just after.
    bool wait_for_delay(double delay) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::ranges::any_of(delays, [&](double d) { return d <= delay; });
        });
    }
};

TEST(Context, RepaintRequestsFromOtherThreadsWakeAndKeepTheShortestDelay) {
    Context ctx;
    WakeLog log;
    ctx.set_request_repaint_callback(log.callback());
    std::thread::id requester;
    const FullOutput out = ctx.run(frame_at(0.0), [&](const Context& c) {
        std::thread a([&] { c.request_repaint_after(0.5); });
        std::thread b([&] { c.request_repaint_after(0.25); });
        requester = a.get_id();
        a.join();
        b.join();
        c.request_repaint_after(2.0);
    });
    EXPECT_EQ(out.repaint_delay, 0.25);
    ASSERT_TRUE(log.wait_for_delay(0.25));
    ctx.set_request_repaint_callback(nullptr);
    // Wake-ups coalesce; the shortest delay is always among the ones delivered,
    // on the context's wake thread rather than a requesting one.
    EXPECT_EQ(*std::min_element(log.delays.begin(), log.delays.end()), 0.25);
    for (const auto id : log.threads) {
        EXPECT_NE(id, requester);
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // Answered: the next frame starts idle.
    EXPECT_TRUE(std::isinf(ctx.run(frame_at(1.0), [](const Context&) {}).repaint_delay));
}

// The frame loop reads a frame's own requests from its output: waking the
// wake thread (and through it the loop) for them would only interrupt the
// frame being drawn. Outside a frame the same thread wakes as any other.
TEST(Context, TheFrameThreadsOwnRequestsInsideAFrameComeOnlyThroughItsOutput) {
    Context ctx;
    WakeLog log;
    ctx.set_request_repaint_callback(log.callback());
    const FullOutput out = ctx.run(frame_at(0.0), [](const Context& c) {
        c.request_repaint_after(0.125);
        c.request_repaint_after(0.0625);
    });
    EXPECT_EQ(out.repaint_delay, 0.0625);
    ctx.request_repaint_after(0.5);
    ASSERT_TRUE(log.wait_for_delay(0.5));
    ctx.set_request_repaint_callback(nullptr);
    // Coalesced with the frame's, the delivery would have said 0.0625.
    for (const double d : log.delays) EXPECT_EQ(d, 0.5);
    // Asked outside a frame, it is not the next frame's output either.
    EXPECT_TRUE(std::isinf(ctx.run(frame_at(1.0), [](const Context&) {}).repaint_delay));
}

// The audio engine's wake-up reaches the frames through the context's own
// wake thread: no relay thread of its own, and only when the source says a
// repaint is due.
TEST(Context, ARepaintSourceWakesThroughTheContextsOwnThread) {
    Context ctx;
    auto wake = platform::WakeFd::create();
    ASSERT_TRUE(wake.has_value());
    std::atomic<bool> pending{false};
    std::atomic<int> asked{0};
    ctx.set_repaint_source({wake->fd(), [&] {
                                wake->drain();
                                ++asked;
                                return pending.exchange(false);
                            }});
    WakeLog log;
    ctx.set_request_repaint_callback(log.callback());
    ctx.request_repaint();
    ASSERT_TRUE(log.wait_for(1));
    const std::thread::id wake_thread = log.threads.front();
    // Readable but nothing due: asked, and no repaint.
    std::thread([&] { wake->notify(); }).join();
    // Then due, from an "audio" thread.
    std::thread([&] {
        pending = true;
        wake->notify();
    }).join();
    ASSERT_TRUE(log.wait_for(2));
    ctx.set_request_repaint_callback(nullptr);
    EXPECT_EQ(log.delays.size(), 2u);
    EXPECT_EQ(log.delays.back(), 0.0);
    EXPECT_EQ(log.threads.back(), wake_thread);
    EXPECT_GE(asked.load(), 1);
    ctx.set_repaint_source({});
}

TEST(Context, ARequestBeforeTheCallbackIsSetIsDeliveredWhenItIs) {
    Context ctx;
    ctx.request_repaint_after(0.125);
    WakeLog log;
    ctx.set_request_repaint_callback(log.callback());
    ASSERT_TRUE(log.wait_for(1));
    ctx.set_request_repaint_callback(nullptr);
    EXPECT_EQ(log.delays.front(), 0.125);
}

// Requests keep coming from "audio" threads while the frame thread swaps and
// clears the callback: no request allocates, and once a clear returns the old
// callback (and what it points to) may go at once. Run under ThreadSanitizer
// and AddressSanitizer this is the lifetime check.
TEST(Context, RequestsRaceCallbackChangesSafely) {
    Context ctx;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> allocations{0};
    std::vector<std::thread> requesters;
    for (int t = 0; t < 3; ++t) {
        requesters.emplace_back([&, t] {
            std::size_t n = 0;
            while (!done.load()) {
                n += test_support::allocations_in([&] { ctx.request_repaint_after(0.001 * t); });
            }
            allocations += n;
        });
    }
    for (int round = 0; round < 200; ++round) {
        auto calls = std::make_unique<std::atomic<int>>(0);
        ctx.set_request_repaint_callback([p = calls.get()](double) { p->fetch_add(1); });
        if (round % 2 == 0) std::this_thread::yield();
        ctx.set_request_repaint_callback(nullptr);
        calls.reset();  // a callback still running, or called later, would touch freed memory
    }
    done.store(true);
    for (auto& t : requesters) t.join();
    EXPECT_EQ(allocations.load(), 0u);
}

TEST(InputState, ConsumesKeyPressesByLogicalModifiers) {
    InputState input;
    Modifiers ctrl;
    ctrl.ctrl = true;
    ctrl.command = true;
    Modifiers shift;
    shift.shift = true;
    RawInput raw;
    raw.events = {event::KeyEvent{Key::S, true, false, ctrl}, event::Text{"s"}, event::KeyEvent{Key::S, true, false, {}},
                  event::KeyEvent{Key::S, false, false, {}}, event::KeyEvent{Key::S, true, true, shift}};
    input.begin_frame(std::move(raw));
    Modifiers command;
    command.command = true;
    EXPECT_EQ(input.count_and_consume_key(command, Key::S), 1u);
    EXPECT_EQ(input.count_and_consume_key(shift, Key::S), 1u);  // Shift required: only the Shift one
    EXPECT_EQ(input.count_and_consume_key({}, Key::S), 1u);     // not the release
    ASSERT_EQ(input.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<event::Text>(input.events[0]));
    EXPECT_TRUE(input.key_down(Key::S));  // the last event is a (repeated) press
}

TEST(Context, ARedonePassKeepsTheClipboardAndAddressOfTheDiscardedOne) {
    Context ctx;
    const FullOutput out = ctx.run(frame_at(1.0), [](Context& c) {
        if (c.current_pass_index() != 0) return;
        c.write([](ContextState& s) {
            s.platform_output.copied_text = "diagnostics";
            s.platform_output.open_url = "https://example.org/";
            s.platform_output.cursor_icon = CursorIcon::PointingHand;
        });
        c.request_discard("measure");
    });
    EXPECT_EQ(out.platform_output.copied_text, "diagnostics");
    EXPECT_EQ(out.platform_output.open_url, std::optional<std::string>("https://example.org/"));
    // What the pass draws is its own: the cursor is set again by whoever wants it.
    EXPECT_EQ(out.platform_output.cursor_icon, CursorIcon::Default);
}

}  // namespace context_test
