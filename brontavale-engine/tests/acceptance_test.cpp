#include "bv_engine/acceptance.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bv_engine {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("bv-acceptance-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(Acceptance, MissingDirectoryOrRegularFileFailsAtTheFirstStepAndWritesNothing) {
    const fs::path dir = fresh_dir("refused");
    const fs::path missing = dir / "missing";
    const fs::path file = dir / "file.txt";
    std::ofstream(file) << "x";

    for (const fs::path& target : {missing, file}) {
        const auto result = render_acceptance(target);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "output directory does not exist: " + target.string());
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
    for (int run = 0; run < 2; ++run) {
        const auto result = render_acceptance(dir);
        ASSERT_TRUE(result.has_value()) << result.error();

        const std::string preview = read_all(dir / "preview.f32le");
        ASSERT_EQ(preview.size(), 2'048'000u);
        float peak = 0.0f;
        for (std::size_t i = 0; i < preview.size(); i += 4) {
            float x;
            std::memcpy(&x, preview.data() + i, 4);  // the platform is little-endian
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_GT(peak, 0.0001f);

        char digits[64];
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
        EXPECT_EQ(read_all(dir / "report.json"), expected + "\n");
        EXPECT_EQ(entries_in(dir), 2u);

        if (run == 0) first_preview = preview;
        else EXPECT_EQ(preview, first_preview);
    }
    fs::remove_all(dir);
}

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
}  // namespace bv_engine
