#pragma once
// The two lines of a stereo delay-line node, built from its planned layout so
// the node holds exactly what storage planning counted.
#include <array>

#include "fx_core/history.hpp"

namespace fx_core {

// Left then right, zero-filled, write index 0.
inline std::array<HistoryLine, 2> stereo_history_pair(const HistoryLayout<2>& layout) {
    return {HistoryLine(layout.lines[0].frames), HistoryLine(layout.lines[1].frames)};
}

}  // namespace fx_core
