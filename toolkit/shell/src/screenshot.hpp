#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace toolkit::shell {

// Straight RGBA rows, top first, encoded in memory and then written through
// the atomic writer: a full disk is an error rather than a cut-off file, and
// a link or FIFO at the path is replaced, never written through or waited on.
// The error is the text to show after "could not write PATH".
std::expected<void, std::string> write_png(const std::string& path, std::array<int, 2> size,
                                           const std::vector<std::uint8_t>& rgba);

}  // namespace toolkit::shell
