#pragma once
// The headless self-test of the whole sound path: the demo riff rendered
// offline through the default rack, checked for being audible and finite,
// and written as raw audio plus a small JSON report. It opens no window and
// touches no audio device.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bv_engine {

// The program's release, shown by --version and written into the report.
inline constexpr std::string_view PROGRAM_VERSION = "0.1.5";

inline constexpr std::string_view ACCEPTANCE_SCHEMA = "brontavale.acceptance-smoke.v1";
inline constexpr std::string_view ACCEPTANCE_PREVIEW_FILE = "preview.f32le";
inline constexpr std::string_view ACCEPTANCE_REPORT_FILE = "report.json";
inline constexpr std::uint32_t ACCEPTANCE_SAMPLE_RATE = 48000;

struct AcceptanceReport {
    bool audible = true;
    std::uint64_t frames = 0;
    float peak = 0.0f;  // written widened to 64 bits
    std::string product = "brontavale";
    std::uint32_t sample_rate = ACCEPTANCE_SAMPLE_RATE;
    std::string schema = std::string(ACCEPTANCE_SCHEMA);
    std::string version = std::string(PROGRAM_VERSION);
};

// The report in the codec's indented layout, keys in byte order, no final
// line break.
std::string write_acceptance_report(const AcceptanceReport& report);

enum class AcceptanceErrorKind : std::uint8_t {
    NoOutputFolder,     // path: the folder given
    ReportNotWritten,   // os_error: the old report's removal, or the new one's write
    PreviewNotWritten,  // os_error
    Inaudible,          // peak: the loudest sample's magnitude
    NonFinite,          // a sample is NaN or infinite
};

struct AcceptanceError {
    AcceptanceErrorKind kind = AcceptanceErrorKind::NoOutputFolder;
    std::filesystem::path path;
    int os_error = 0;
    float peak = 0.0f;

    std::string text() const;
};

// Renders into output_dir (an existing directory) "preview.f32le", the
// interleaved little-endian stereo floats, and "report.json", the report and
// a line break. Returns the report text, or the error of the first step that
// failed; a failed step leaves the later files unwritten. An old
// report is removed before the render, and each file is written to a
// temporary and renamed into place (the report last), so a failed run never
// leaves a report and a planted link is replaced, not followed.
std::expected<std::string, AcceptanceError> render_acceptance(const std::filesystem::path& output_dir);

}  // namespace bv_engine
