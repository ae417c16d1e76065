#include "brontavale/plugin/handler_slot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace handler_slot_test {

namespace {

using namespace brontavale;
using namespace std::chrono_literals;

// Counts its references like a host's handler; "destroyed" once the count
// reaches zero, after which any call is a use after free.
class CountedHandler final : public vst::IComponentHandler {
public:
    std::atomic<int> refs{1};
    std::atomic<bool> destroyed{false};
    std::atomic<int> calls_after_destruction{0};
    std::function<void()> during_add_ref;

    vst::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return vst::kNoInterface;
    }
    vst::uint32 addRef() override {
        if (during_add_ref) during_add_ref();
        // Checked after the call's work: the handler must live through it.
        if (destroyed.load()) ++calls_after_destruction;
        return static_cast<vst::uint32>(++refs);
    }
    vst::uint32 release() override {
        const int left = --refs;
        if (left == 0) destroyed.store(true);
        return static_cast<vst::uint32>(left);
    }
    vst::tresult beginEdit(vst::ParamID) override { return vst::kResultOk; }
    vst::tresult performEdit(vst::ParamID, double) override { return vst::kResultOk; }
    vst::tresult endEdit(vst::ParamID) override { return vst::kResultOk; }
    vst::tresult restartComponent(vst::int32) override { return vst::kResultOk; }
};

// The host's addRef runs with the slot free: another thread can read the
// slot meanwhile instead of waiting for the host.
TEST(HandlerSlot, TheHostsAddRefRunsOutsideTheSlotsLock) {
    plugin::HandlerSlot slot;
    CountedHandler handler;
    slot.replace(&handler);
    bool nested = false;
    std::future_status other_reader = std::future_status::deferred;
    handler.during_add_ref = [&] {
        if (nested) return;
        nested = true;
        auto done = std::async(std::launch::async, [&] {
            if (vst::IComponentHandler* h = slot.component_handler()) h->release();
        });
        other_reader = done.wait_for(5s);
    };
    vst::IComponentHandler* h = slot.component_handler();
    ASSERT_EQ(h, &handler);
    h->release();
    EXPECT_EQ(other_reader, std::future_status::ready);
    slot.replace(nullptr);
    EXPECT_EQ(handler.refs.load(), 1);  // only the test's own reference is left
}

// A replacement while a reader is inside the host's addRef keeps the old
// handler's last reference until that addRef has returned.
TEST(HandlerSlot, AReplacementDoesNotReleaseTheHandlerUnderAReader) {
    plugin::HandlerSlot slot;
    auto* old_handler = new CountedHandler;
    slot.replace(old_handler);
    old_handler->release();  // the slot holds the only reference
    std::atomic<bool> inside{false};
    old_handler->during_add_ref = [&] {
        inside.store(true);
        std::this_thread::sleep_for(50ms);
    };
    std::thread reader([&] {
        if (vst::IComponentHandler* h = slot.component_handler()) h->release();
    });
    while (!inside.load()) std::this_thread::yield();
    slot.replace(nullptr);
    reader.join();
    EXPECT_EQ(old_handler->calls_after_destruction.load(), 0);
    EXPECT_TRUE(old_handler->destroyed.load());
    EXPECT_EQ(old_handler->refs.load(), 0);
    delete old_handler;
}

}  // namespace

}  // namespace handler_slot_test
