// The update service's reply is outside input. Whatever bytes arrive, the
// judgement either refuses them with its one fixed text or offers a record
// that names this product's installer at the download origin, newer than the
// running version, with a well-formed digest and a bounded size.
#include "update_kit/feed.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::string_view PRODUCT = "brontavale";
constexpr std::string_view RUNNING = "0.1.5";
constexpr std::string_view ORIGIN = "https://downloads.example.test";

bool lower_hex(std::string_view s) {
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (const auto platform : {update_kit::ReleasePlatform::LinuxX64, update_kit::ReleasePlatform::WindowsX64}) {
        const auto outcome = update_kit::validate_reply(body, PRODUCT, RUNNING, platform, ORIGIN);
        if (!outcome) {
            check(outcome.error().kind == update_kit::UpdateErrorKind::InconsistentRelease);
            continue;
        }
        const auto* offer = std::get_if<update_kit::Download>(&*outcome);
        if (!offer) continue;
        const update_kit::PlatformRow& row = update_kit::platform_row(platform);
        check(offer->platform == row.platform && offer->arch == row.arch && offer->kind == row.kind);
        check(offer->size >= 1 && offer->size <= (std::uint64_t{1} << 32));
        check(offer->sha256.size() == 64 && lower_hex(offer->sha256));
        check(offer->version != RUNNING);
        check(offer->version.find_first_of("-+") == std::string::npos);
        const std::string file = std::string(PRODUCT) + "-" + offer->version + "-" + std::string(row.file_suffix);
        check(offer->file_name == file);
        const std::string plain = std::string(ORIGIN) + "/downloads/" + std::string(PRODUCT) + "/" + file;
        const std::string repair = std::string(ORIGIN) + "/repairs/" + std::string(PRODUCT) + "/" + offer->version + "/" +
                                   offer->sha256 + "/" + file;
        check(offer->url == plain || (platform == update_kit::ReleasePlatform::LinuxX64 && offer->url == repair));
    }
    return 0;
}
