// The program's dispatcher and the plug-in editor apply the same rack edits:
// each test runs one script of actions through both front ends and expects
// the same rack, the same view state and the same message.
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/state/dispatcher.hpp"
#include "edit_recorder.hpp"
#include "fakes.hpp"
#include "test_support/ui_frames.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace front_ends_test {
namespace {

using namespace brontavale;
using bv_engine::ModuleKind;
using bv_engine::RackState;
namespace fs = std::filesystem;

// Gives the position of a kind in the rack's modules and in the view's module_drawers; the tests
// index both with it.
std::size_t slot(ModuleKind kind) { return bv_engine::kind_index(kind); }
// The view keeps the focused and revealed modules as bytes, so a kind is narrowed before it is
// compared with them.
std::uint8_t byte(ModuleKind kind) { return static_cast<std::uint8_t>(kind); }

// The standalone program: the dispatcher over faked services.
struct Program {
    brontavale::testing::Harness h;

    // The whole script goes to the dispatcher as one list in one call, as the editor gets its
    // script within one frame. Edits that must be seen separately need separate calls.
    void run(const std::vector<UiAction>& actions) {
        ActionList list;
        for (const UiAction& action : actions) push_action(list, action);
        apply_action(h.app, h.services, list);
    }
    RackState rack() const { return h.rack(); }
    ViewState& view() { return h.app.view; }
    std::string message() const { return h.notice_text(); }
};

// The views stand in for the editor: each frame hands back what is queued here.
ActionList scripted;
// The exchange empties the queue as it hands it over, so a later call of the views yields no
// action instead of applying the script twice.
ActionList scripted_views(const toolkit::Context&, const ShellView&, ViewState&) { return std::exchange(scripted, {}); }

// The plug-in editor over a parameter store; the host's rack is the store's.
struct Editor {
    // The process id keeps test processes that run at the same time out of each other's folders,
    // which matters because both ends of the fixture delete the folder.
    fs::path data = fs::path(::testing::TempDir()) / ("front-ends-" + std::to_string(::getpid()));
    std::shared_ptr<plugin::ParamStore> store = std::make_shared<plugin::ParamStore>(48000);
    std::shared_ptr<plugin::HandlerSlot> handler = std::make_shared<plugin::HandlerSlot>();
    // Built from the two members above, so it must stay declared after them: members are
    // initialised in declaration order.
    std::shared_ptr<plugin::EditQueue> queue = std::make_shared<plugin::EditQueue>(store, handler);
    plugin::test::EditRecorder host;
    toolkit::test::Frames f;
    std::unique_ptr<plugin::EditorState> editor;

    Editor() {
        fs::remove_all(data);
        fs::create_directories(data);
        // The recorder takes the host's place before the editor exists, so edits made from the
        // first frame on already have a handler.
        handler->replace(&host);
        editor = std::make_unique<plugin::EditorState>(
            queue, plugin::BankEnvironment{data, platform::DialogJob::start, FileJobMode::Inline}, scripted_views);
        run({});  // the first frame fills the other compare slot
    }
    ~Editor() {
        // The editor goes first, while the handler and the folder it was given still exist. The
        // slot then lets go of the recorder, which is a member and dies right after this body.
        editor.reset();
        handler->replace(nullptr);
        fs::remove_all(data);
    }
    void run(const std::vector<UiAction>& actions) {
        // The queue is shared by the whole file, so anything left from an earlier run is dropped
        // before this script is queued.
        scripted = {};
        for (const UiAction& action : actions) push_action(scripted, action);
        // One frame carries the script: the editor calls scripted_views for its actions and
        // applies what comes back.
        f.frame([&](const toolkit::Context& ctx) { editor->editor_frame_ui(ctx); });
    }
    RackState rack() const { return store->rack_snapshot(); }
    ViewState& view() { return editor->ui(); }
    std::string message() const { return editor->caption(); }
};

template <class FrontEnd>
struct FrontEnds : ::testing::Test {
    // The test framework builds a new fixture for each test, so every script starts from a fresh
    // front end and no edit leaks into the next test.
    FrontEnd front;
};

using Both = ::testing::Types<Program, Editor>;
TYPED_TEST_SUITE(FrontEnds, Both);

TYPED_TEST(FrontEnds, InsertAndRemoveWithTheirViews) {
    // The base class depends on the template parameter, so the member is only found through this.
    auto& front = this->front;
    ASSERT_FALSE(front.rack().chain.contains(ModuleKind::Expander));
    front.run({UiAction::insert_module(ModuleKind::Expander)});
    EXPECT_TRUE(front.rack().chain.contains(ModuleKind::Expander));
    EXPECT_TRUE(front.rack().modules[slot(ModuleKind::Expander)].enabled);
    EXPECT_EQ(front.view().focused_module, byte(ModuleKind::Expander));
    EXPECT_EQ(front.view().reveal_module, byte(ModuleKind::Expander));
    EXPECT_EQ(front.view().module_drawers[slot(ModuleKind::Expander)], DRAWER_EXPANDED);

    // Removing the focused module: off, its drawer following its switch, and
    // the focus on the new first of the chain.
    front.run({UiAction::remove_module(ModuleKind::Expander)});
    EXPECT_FALSE(front.rack().chain.contains(ModuleKind::Expander));
    EXPECT_FALSE(front.rack().modules[slot(ModuleKind::Expander)].enabled);
    EXPECT_EQ(front.view().module_drawers[slot(ModuleKind::Expander)], DRAWER_FOLLOWS_ENABLED);
    EXPECT_EQ(front.view().focused_module, byte(front.rack().chain.entries().front()));

    // A module outside the chain: no change, but the drawer follows again.
    const RackState before = front.rack();
    // The drawer is written straight into the view, with no action, so that the removal below has
    // something to put back although the rack stays the same.
    front.view().module_drawers[slot(ModuleKind::Expander)] = DRAWER_COLLAPSED;
    front.run({UiAction::remove_module(ModuleKind::Expander)});
    EXPECT_EQ(front.rack(), before);
    EXPECT_EQ(front.view().module_drawers[slot(ModuleKind::Expander)], DRAWER_FOLLOWS_ENABLED);
}

TYPED_TEST(FrontEnds, InsertingAChainedModuleSwitchedOffSwitchesItOn) {
    auto& front = this->front;
    ASSERT_TRUE(front.rack().chain.contains(ModuleKind::Comp));
    front.run({UiAction::set_module_enabled(false, ModuleKind::Comp)});
    ASSERT_FALSE(front.rack().modules[slot(ModuleKind::Comp)].enabled);
    // Kept to show that inserting a module already in the chain neither moves it nor adds it a
    // second time.
    const auto chain = front.rack().chain;
    front.run({UiAction::insert_module(ModuleKind::Comp)});
    EXPECT_TRUE(front.rack().modules[slot(ModuleKind::Comp)].enabled);
    EXPECT_EQ(front.rack().chain, chain);
}

TYPED_TEST(FrontEnds, ChainOrderAndGuardMode) {
    auto& front = this->front;
    RackState expected = front.rack();
    // The expected rack is made with the chain's own operations on a copy, in the same order as
    // the actions below; a move and a swap in the other order could end in a different chain.
    ASSERT_TRUE(expected.chain.move_to(ModuleKind::Gate, 5));
    ASSERT_TRUE(expected.chain.swap(ModuleKind::Eq, ModuleKind::Drive));
    expected.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
    front.run({UiAction::move_module(5, ModuleKind::Gate), UiAction::swap_modules(ModuleKind::Eq, ModuleKind::Drive),
               UiAction::set_guard_mode(bv_engine::GUARD_MODE_TRUE_PEAK)});
    EXPECT_EQ(front.rack(), expected);
    // After three actions in one run the focus is on the first module named by the swap, not on
    // the Gate moved before it.
    EXPECT_EQ(front.view().focused_module, byte(ModuleKind::Eq));
}

TYPED_TEST(FrontEnds, ResetModuleAndResetRack) {
    auto& front = this->front;
    const RackState start = front.rack();
    const bv_engine::ModuleSpec& comp = bv_engine::module_spec(ModuleKind::Comp);
    // Opposite ends of two ranges, so that a reset which only lowers or only raises values would
    // be noticed. The check below makes sure that control 0 really left its default.
    front.run({UiAction::set_control(0, comp.controls[0].maximum, ModuleKind::Comp),
               UiAction::set_control(1, comp.controls[1].minimum, ModuleKind::Comp)});
    ASSERT_NE(front.rack().modules[slot(ModuleKind::Comp)].values[0], comp.controls[0].default_value);
    front.run({UiAction::reset_module(ModuleKind::Comp)});
    const RackState reset = front.rack();
    const auto& values = reset.modules[slot(ModuleKind::Comp)].values;
    for (std::size_t i = 0; i < comp.controls.size(); ++i) {
        // The host's copy has been through the parameter's normalised value.
        const float d = comp.controls[i].default_value;
        // The tolerance grows with the default: a default of 200 may be off by 0.02, while one
        // between -1 and 1 may be off by 0.0001.
        EXPECT_NEAR(values[i], d, 1e-4f * std::max(1.0f, std::abs(d))) << comp.controls[i].key;
    }

    // Changes the chain, a module's switch and the master level, so the exact comparison after the
    // reset covers more than control values.
    front.run({UiAction::insert_module(ModuleKind::Expander), UiAction::set_master_level(-6.0f)});
    front.run({UiAction::of(UiActionKind::ResetRack)});
    EXPECT_EQ(front.rack(), start);
}

TYPED_TEST(FrontEnds, CompareAndCopy) {
    auto& front = this->front;
    const RackState a = front.rack();
    front.run({UiAction::set_master_level(-6.0f)});
    const RackState edited = front.rack();
    ASSERT_NE(edited, a);

    front.run({UiAction::of(UiActionKind::SwapCompareSlots)});
    EXPECT_EQ(front.message(), "Comparing Slot B");
    // The edit at -6 went into slot A only; slot B still holds the starting rack.
    EXPECT_EQ(front.rack(), a);
    front.run({UiAction::of(UiActionKind::CopyToOtherSlot)});
    EXPECT_EQ(front.message(), "Copied Slot B → Slot A");
    front.run({UiAction::of(UiActionKind::SwapCompareSlots)});
    EXPECT_EQ(front.message(), "Comparing Slot A");
    // Without the copy, slot A would come back with its master level at -6, so equality with the
    // starting rack proves that B was written over it.
    EXPECT_EQ(front.rack(), a);  // slot A now holds B's copy
}

}  // namespace
}  // namespace front_ends_test
