#include "bv_engine/acceptance.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include "bv_engine/rack.hpp"
#include "bv_engine/render.hpp"
#include "bv_engine/riff.hpp"
#include "fx_core/numeric.hpp"
#include "platform/files.hpp"

namespace bv_engine {
namespace {

std::string shortest(float value) {
    std::array<char, 48> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// The form every error text of the program gives a system error in.
std::string report_errno_text(int error) { return platform::OsError{"", error}.text(); }

// Written through the platform's atomic writer: a link planted at the name
// is replaced, never written through, a reader never sees a part-written
// file, and a failed write leaves nothing behind. The error is the errno.
std::expected<void, int> write_into_place(const std::filesystem::path& dir, std::string_view name,
                                                  const void* data, std::size_t size) {
    platform::AtomicWriteOptions options;
    options.temporary_prefix = "." + std::string(name) + ".tmp";
    const auto written =
        platform::write_file_atomically(dir / name, std::string_view(static_cast<const char*>(data), size), options);
    if (!written) return std::unexpected(written.error().code);
    return {};
}

std::unexpected<AcceptanceError> failed(AcceptanceErrorKind kind, int os_error = 0) {
    return std::unexpected(AcceptanceError{kind, {}, os_error, 0.0f});
}

}  // namespace

std::string AcceptanceError::text() const {
    switch (kind) {
        case AcceptanceErrorKind::NoOutputFolder: return "output directory does not exist: " + path.string();
        case AcceptanceErrorKind::ReportNotWritten: return "failed to write acceptance report: " + report_errno_text(os_error);
        case AcceptanceErrorKind::PreviewNotWritten: return "failed to write PCM preview: " + report_errno_text(os_error);
        case AcceptanceErrorKind::Inaudible: return "rendered bass chain produced non-audible peak: " + shortest(peak);
        case AcceptanceErrorKind::NonFinite: return "rendered bass chain produced non-finite PCM sample";
    }
    return {};
}

std::expected<std::string, AcceptanceError> render_acceptance(const std::filesystem::path& output_dir) {
    std::error_code error;
    if (!std::filesystem::is_directory(output_dir, error)) {
        return std::unexpected(AcceptanceError{AcceptanceErrorKind::NoOutputFolder, output_dir, 0, 0.0f});
    }
    // The report of an earlier run goes first: a run that fails from here on
    // must not leave it standing beside its own files, claiming success.
    if (auto removed = platform::remove_file(output_dir / ACCEPTANCE_REPORT_FILE); !removed) {
        return failed(AcceptanceErrorKind::ReportNotWritten, removed.error().code);
    }

    const std::vector<float> riff = render_riff(ACCEPTANCE_SAMPLE_RATE, 0);
    const StereoBuffers rendered = render_offline(RackState::default_rack(), ACCEPTANCE_SAMPLE_RATE, riff);

    float peak = 0.0f;
    for (const auto* channel : {&rendered.left, &rendered.right}) {
        for (const float x : *channel) peak = fx_core::nan_max(peak, std::fabs(x));
    }
    if (!(peak > 0.0001f) || !std::isfinite(peak)) {
        return std::unexpected(AcceptanceError{AcceptanceErrorKind::Inaudible, {}, 0, peak});
    }

    const std::size_t frames = std::min(rendered.left.size(), rendered.right.size());
    std::vector<std::uint32_t> words(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float l = rendered.left[i];
        const float r = rendered.right[i];
        if (!std::isfinite(l) || !std::isfinite(r)) {
            return failed(AcceptanceErrorKind::NonFinite);
        }
        words[2 * i] = std::bit_cast<std::uint32_t>(l);
        words[2 * i + 1] = std::bit_cast<std::uint32_t>(r);
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (auto& w : words) w = __builtin_bswap32(w);
    }
    if (auto written = write_into_place(output_dir, ACCEPTANCE_PREVIEW_FILE, words.data(), words.size() * sizeof(std::uint32_t));
        !written) {
        return failed(AcceptanceErrorKind::PreviewNotWritten, written.error());
    }

    AcceptanceReport report;
    report.frames = rendered.left.size();
    report.peak = peak;
    // The codec's writer cannot fail, so the report always serialises.
    const std::string text = write_acceptance_report(report);
    const std::string file_text = text + "\n";
    if (auto written = write_into_place(output_dir, ACCEPTANCE_REPORT_FILE, file_text.data(), file_text.size()); !written) {
        return failed(AcceptanceErrorKind::ReportNotWritten, written.error());
    }
    return text;
}

}  // namespace bv_engine
