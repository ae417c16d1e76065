/*
 * Runs render_acceptance against real folders and checks what it leaves there: a raw float
 * preview, a JSON report and the report text it returns. The cases go from refused targets,
 * through two good runs over stale files, to a small disk that fills up between two runs. Folder
 * listings matter as much as file contents, because a leftover temporary or an outdated report
 * shows up there. The last case checks the report writer alone, without rendering.
 */
#include "bv_engine/acceptance.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bv_engine/render.hpp"
#include "bv_engine/riff.hpp"
#include "scratch.hpp"
#include "test_support/small_disk.hpp"

namespace bv_engine::acceptance_test {
namespace {

namespace fs = std::filesystem;

// The process id keeps parallel test processes apart and the name keeps the tests of one process
// apart. What an earlier process with the same id left is removed first, since the tests count
// entries.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("bv-acceptance-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so it shows up in the caller's size or text comparison.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts direct children, hidden names included, so a temporary left beside the outputs raises the
// number.
std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(Acceptance, MissingDirectoryOrRegularFileFailsAtTheFirstStepAndWritesNothing) {
    const fs::path dir = fresh_dir("refused");
    const fs::path missing = dir / "missing";
    const fs::path file = dir / "file.txt";
    // The unnamed stream is destroyed at the end of this statement, so the byte is on file before
    // the render looks at it.
    std::ofstream(file) << "x";

    // A regular file exists as a path, yet it must give the same message as a path with nothing
    // behind it.
    for (const fs::path& target : {missing, file}) {
        const auto result = render_acceptance(target);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), "output directory does not exist: " + target.string());
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(entries_in(dir), 1u);
    EXPECT_EQ(read_all(file), "x");
    fs::remove_all(dir);
}

TEST(Acceptance, WritesThePreviewAndTheReportAndReplacesThemOnTheNextRun) {
    const fs::path dir = fresh_dir("run");
    // Stale, larger files must be replaced, not partly overwritten.
    std::ofstream(dir / "preview.f32le", std::ios::binary) << std::string(3'000'000, 'z');
    std::ofstream(dir / "report.json") << std::string(5000, 'z');

    std::string first_preview;
    // Run 0 replaces the stale files and run 1 replaces the output of run 0. Equal bytes from both
    // show that no state carries over from one render to the next.
    for (int run = 0; run < 2; ++run) {
        const auto result = render_acceptance(dir);
        ASSERT_TRUE(result.has_value()) << result.error().text();

        const std::string preview = read_all(dir / "preview.f32le");
        // 256000 frames × 2 channels × 4 bytes. A write without truncation would keep the tail of
        // the 3,000,000 stale bytes and fail here.
        ASSERT_EQ(preview.size(), 2'048'000u);
        float peak = 0.0f;
        for (std::size_t i = 0; i < preview.size(); i += 4) {
            float x;
            std::memcpy(&x, preview.data() + i, 4);  // the platform is little-endian
            // Checked before the maximum: std::max(peak, NaN) returns peak, so a NaN sample would
            // otherwise go unnoticed.
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_GT(peak, 0.0001f);

        char digits[64];
        // Without a precision argument to_chars writes the shortest digits that read back as the
        // same double. It adds no terminator, so the text is built from the range up to end.ptr.
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(peak));
        const std::string expected = std::string("{\n") +
                                     "  \"audible\": true,\n"
                                     "  \"frames\": 256000,\n"
                                     "  \"peak\": " + std::string(digits, end.ptr) + ",\n" +
                                     "  \"product\": \"brontavale\",\n"
                                     "  \"sampleRate\": 48000,\n"
                                     "  \"schema\": \"brontavale.acceptance-smoke.v1\",\n"
                                     "  \"version\": \"0.1.5\"\n"
                                     "}";
        EXPECT_EQ(*result, expected);
        // The file ends in a newline that the returned text does not have.
        EXPECT_EQ(read_all(dir / "report.json"), expected + "\n");
        EXPECT_EQ(entries_in(dir), 2u);

        if (run == 0) {
            // The preview is the offline render of the demo riff through the
            // default rack, frame by frame, left before right.
            const StereoBuffers expected_audio = render_offline(RackState::default_rack(), ACCEPTANCE_SAMPLE_RATE,
                                                                render_riff(ACCEPTANCE_SAMPLE_RATE, 0));
            // A stereo frame takes 8 bytes. This must stop the test on a mismatch, because the
            // loop below reads the preview by the index of the expected audio.
            ASSERT_EQ(expected_audio.left.size(), preview.size() / 8);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < expected_audio.left.size(); ++i) {
                float l, r;
                std::memcpy(&l, preview.data() + 8 * i, 4);
                std::memcpy(&r, preview.data() + 8 * i + 4, 4);
                // Comparing bit patterns tells 0.0 from -0.0. Counting the differences gives one
                // failure with a number instead of up to 256000 messages.
                differing += std::bit_cast<std::uint32_t>(l) != std::bit_cast<std::uint32_t>(expected_audio.left[i]) ||
                             std::bit_cast<std::uint32_t>(r) != std::bit_cast<std::uint32_t>(expected_audio.right[i]);
            }
            EXPECT_EQ(differing, 0u);
            first_preview = preview;
        } else {
            EXPECT_EQ(preview, first_preview);
        }
    }
    fs::remove_all(dir);
}

using test_support::SmallDisk;

TEST(Acceptance, AFullDiskOrAPlantedLinkNeverLeavesAReportClaimingSuccess) {
    const bv_test::ScratchDir scratch;
    const fs::path disk = scratch / "disk";
    // Declared after scratch, so it is destroyed first, while the folder around the mount point
    // still exists.
    const SmallDisk small(disk, "5m");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (it needs root): " << small.why();

    // Links planted at both names: their targets stay as they are and the
    // links are replaced by the run's own files.
    const fs::path report_target = scratch / "elsewhere-report";
    const fs::path preview_target = scratch / "elsewhere-preview";
    bv_test::write_text(report_target, "keep");
    bv_test::write_text(preview_target, "keep");
    fs::create_symlink(report_target, disk / "report.json");
    fs::create_symlink(preview_target, disk / "preview.f32le");
    const auto good = render_acceptance(disk);
    ASSERT_TRUE(good.has_value()) << good.error().text();
    // Compared as a flag: a written-through preview would print 2 MB.
    EXPECT_TRUE(bv_test::read_text(report_target) == "keep");
    EXPECT_TRUE(bv_test::read_text(preview_target) == "keep");
    // is_symlink looks at the entry itself and does not follow it, so this tells a replaced link
    // from one that was written through.
    EXPECT_FALSE(fs::is_symlink(disk / "report.json"));
    EXPECT_FALSE(fs::is_symlink(disk / "preview.f32le"));
    EXPECT_EQ(read_all(disk / "report.json"), *good + "\n");
    EXPECT_EQ(bv_test::folder_names(disk), (std::vector<std::string>{"preview.f32le", "report.json"}));

    // The disk fills: the next run fails writing its preview, removes the
    // old report first and leaves no partial file.
    bv_test::write_text(disk / "filler", std::string(2'500'000, 'f'));
    const auto full = render_acceptance(disk);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().text(), "failed to write PCM preview: No space left on device (os error 28)");
    EXPECT_EQ(bv_test::folder_names(disk), (std::vector<std::string>{"filler", "preview.f32le"}));
    EXPECT_EQ(fs::file_size(disk / "preview.f32le"), 2'048'000u);  // the old one, whole
}

// The float nearest 0.3 lies slightly above it, and widening it to double exposes the extra
// digits. Formatting the float directly would give 0.3 and change the report.
TEST(Acceptance, ReportWritesThePeakInTheShortestDoubleForm) {
    AcceptanceReport report;
    report.frames = 3;
    report.peak = 0.3f;
    EXPECT_EQ(write_acceptance_report(report),
              "{\n  \"audible\": true,\n  \"frames\": 3,\n  \"peak\": 0.30000001192092896,\n"
              "  \"product\": \"brontavale\",\n  \"sampleRate\": 48000,\n"
              "  \"schema\": \"brontavale.acceptance-smoke.v1\",\n  \"version\": \"0.1.5\"\n}");
}

}  // namespace
}  // namespace bv_engine::acceptance_test
