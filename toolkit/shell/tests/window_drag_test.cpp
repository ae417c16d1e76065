// Which viewport commands become a window-manager move or resize, and when.
#include "window_system.hpp"

#include <gtest/gtest.h>

namespace window_drag_test {

using namespace toolkit;
using namespace toolkit::shell;

TEST(MoveResizeRequest, MovesAndResizesOnlyWhileOurWindowHasFocus) {
    struct Case {
        ViewportCommand command;
        bool focused;
        std::optional<MoveResizeRequest> request;
    };
    const Case cases[] = {
        {viewport_command::StartDrag{}, true, MoveResizeRequest{}},
        {viewport_command::BeginResize{ResizeDirection::West}, true, MoveResizeRequest{ResizeDirection::West}},
        {viewport_command::BeginResize{ResizeDirection::SouthEast}, true, MoveResizeRequest{ResizeDirection::SouthEast}},
        // Focus moved away between the press and the end of the frame.
        {viewport_command::StartDrag{}, false, std::nullopt},
        {viewport_command::BeginResize{ResizeDirection::North}, false, std::nullopt},
        // Other commands are not window-manager requests at all.
        {viewport_command::Maximized{true}, true, std::nullopt},
        {viewport_command::Close{}, true, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(move_resize_request(cases[i].command, cases[i].focused), cases[i].request) << "case " << i;
    }
}

}  // namespace window_drag_test
