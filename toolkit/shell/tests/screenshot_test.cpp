// The screenshot file: whole or an error, never a cut-off PNG reported as
// written, and never written through what was planted at its path.
#include "screenshot.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support/no_hang.hpp"
#include "test_support/small_disk.hpp"

namespace screenshot_test {

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path path;
    Scratch() {
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable string. If
        // it fails the path stays empty, which the tests assert against before using it.
        std::string pattern = (fs::temp_directory_path() / "screenshot-test.XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~Scratch() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing, as a destructor must
        // not throw.
        fs::remove_all(path, ignored);
    }
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as an empty string, which is_whole_png then refuses.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A noisy picture, so its PNG does not compress to almost nothing.
std::vector<std::uint8_t> noise(int w, int h) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
    // A fixed seed gives the same picture on each run.
    std::uint32_t x = 12345;
    for (auto& b : rgba) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps, which would compress well.
        b = std::uint8_t(x >> 24);
    }
    return rgba;
}

bool is_whole_png(const std::string& bytes) {
    static const std::string SIGNATURE = "\x89PNG\r\n\x1a\n";
    // The type and checksum of the empty chunk that closes a PNG. A file cut off anywhere lacks
    // them at its end; what lies between the two marks is not checked.
    static const std::string END = std::string("IEND\xae\x42\x60\x82", 8);
    return bytes.starts_with(SIGNATURE) && bytes.ends_with(END);
}

TEST(Screenshot, APlantedLinkOrFifoIsReplacedNotWrittenThrough) {
    const Scratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::vector<std::uint8_t> pixels = noise(4, 4);

    std::ofstream(scratch.path / "target") << "keep";
    fs::create_symlink(scratch.path / "target", scratch.path / "link.png");
    ASSERT_TRUE(toolkit::shell::write_png((scratch.path / "link.png").string(), {4, 4}, pixels).has_value());
    EXPECT_EQ(read_all(scratch.path / "target"), "keep");
    // The link itself gave way to a regular file; its target kept its content.
    EXPECT_FALSE(fs::is_symlink(scratch.path / "link.png"));
    EXPECT_TRUE(is_whole_png(read_all(scratch.path / "link.png")));

    ASSERT_EQ(::mkfifo((scratch.path / "fifo.png").c_str(), 0644), 0);
    // Opening a FIFO for writing normally blocks until someone reads it, and nobody does here. A
    // write_png that opened the path directly would hang, so the watch is set up first.
    const test_support::HangWatch watch;
    ASSERT_TRUE(toolkit::shell::write_png((scratch.path / "fifo.png").string(), {4, 4}, pixels).has_value());
    EXPECT_TRUE(watch.returned());
    EXPECT_TRUE(fs::is_regular_file(scratch.path / "fifo.png"));
    EXPECT_TRUE(is_whole_png(read_all(scratch.path / "fifo.png")));
}

TEST(Screenshot, AFullDiskIsAnError) {
    const Scratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    const fs::path disk = scratch.path / "disk";
    const test_support::SmallDisk small(disk, "64k");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (it needs root): " << small.why();
    // 256 x 256 pixels of 4 bytes make 256 KiB of noise, which hardly shrinks, against a disk of
    // 64 KiB.
    const auto written = toolkit::shell::write_png((disk / "shot.png").string(), {256, 256}, noise(256, 256));
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find("No space left on device"), std::string::npos) << written.error();
    EXPECT_TRUE(fs::is_empty(disk)) << "no part of the picture stays";
}

}  // namespace

}  // namespace screenshot_test
