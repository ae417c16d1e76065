#pragma once
// Paths the build hands to test code (programs to start, pictures to write,
// fixtures to read) come relative to the build tree: an absolute path in a
// definition would differ between clones, and every file that sees it would
// miss the compiler cache in each fresh one.

#include <string_view>

namespace test_support {

// `relative` (to the build tree) made absolute. The tree is the nearest folder
// above the running program that holds a CMakeCache.txt. The text lasts as
// long as the process.
const char* in_tree(std::string_view relative);

}  // namespace test_support
