#include "toolkit/context.hpp"
#include "toolkit/viewport.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace viewport_test {

using namespace toolkit;
namespace vc = viewport_command;

TEST(ViewportCommands, ReachTheOutputInOrder) {
    Context ctx;
    const FullOutput out = ctx.run(RawInput{}, [](const Context& c) {
        send_viewport_cmd(c, vc::Title{"Gallery"});
        send_viewport_cmd(c, vc::BeginResize{ResizeDirection::SouthEast});
        send_viewport_cmd(c, vc::CancelClose{});
    });
    ASSERT_EQ(out.platform_output.viewport_commands.size(), 3u);
    EXPECT_EQ(std::get<vc::Title>(out.platform_output.viewport_commands[0]).title, "Gallery");
    EXPECT_EQ(std::get<vc::BeginResize>(out.platform_output.viewport_commands[1]).direction, ResizeDirection::SouthEast);
    EXPECT_TRUE(std::holds_alternative<vc::CancelClose>(out.platform_output.viewport_commands[2]));

    // Commands are per frame: the next frame starts with none.
    const FullOutput next = ctx.run(RawInput{}, [](const Context&) {});
    EXPECT_TRUE(next.platform_output.viewport_commands.empty());
}

TEST(ViewportCommands, ADiscardedPassKeepsItsCommandsAndARepeatCountsOnce) {
    // A close veto and a title sent only in the discarded pass must survive
    // the redo; a command both passes send is carried out once, at the place
    // of its last sending.
    Context ctx;
    const FullOutput out = ctx.run(RawInput{}, [](const Context& c) {
        if (c.current_pass_index() == 0) {
            send_viewport_cmd(c, vc::CancelClose{});
            send_viewport_cmd(c, vc::Title{"\u2022 Deep Sub \u2014 Brontavale"});
            send_viewport_cmd(c, vc::Minimized{true});
            c.request_discard("sizing");
            return;
        }
        send_viewport_cmd(c, vc::Minimized{true});
        send_viewport_cmd(c, vc::Title{"Other"});
    });
    const std::vector<ViewportCommand> expected{vc::CancelClose{}, vc::Title{"\u2022 Deep Sub \u2014 Brontavale"},
                                                vc::Minimized{true}, vc::Title{"Other"}};
    EXPECT_EQ(out.platform_output.viewport_commands, expected);
    EXPECT_EQ(out.discard_reasons.size(), 1u);
}

TEST(ViewportCommands, ResizeDirectionsKeepTheirFixedOrder) {
    // Tables elsewhere are indexed by these values.
    EXPECT_EQ(int(ResizeDirection::North), 0);
    EXPECT_EQ(int(ResizeDirection::South), 1);
    EXPECT_EQ(int(ResizeDirection::East), 2);
    EXPECT_EQ(int(ResizeDirection::West), 3);
    EXPECT_EQ(int(ResizeDirection::NorthEast), 4);
    EXPECT_EQ(int(ResizeDirection::SouthEast), 5);
    EXPECT_EQ(int(ResizeDirection::NorthWest), 6);
    EXPECT_EQ(int(ResizeDirection::SouthWest), 7);
}

}  // namespace viewport_test
