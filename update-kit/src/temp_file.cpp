#include "update_kit/temp_file.hpp"

#include "platform/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace update_kit {
namespace {

std::string os_text(int code) { return platform::OsError{"", code}.text(); }

}  // namespace

std::string quoted_path(const std::filesystem::path& path) {
    std::string out = "\"";
    for (const char c : path.native()) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::expected<TempFile, std::string> temp_file_in(const std::filesystem::path& dir) {
    auto made = platform::create_unique_temporary(dir, ".tmp", 6, 0600);
    if (!made) return std::unexpected(made.error().text() + " at path " + quoted_path(dir));
    return TempFile(made->fd, std::move(made->path));
}

TempFile::TempFile(TempFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

std::expected<void, std::string> TempFile::write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_text(errno) + " at path " + quoted_path(path_));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> TempFile::persist(const std::filesystem::path& target, std::optional<unsigned> mode) {
    const auto fail = [this](std::string text) {
        discard();
        return std::unexpected(std::move(text));
    };
    if (::fsync(fd_) != 0) return fail(os_text(errno));
    if (mode && ::fchmod(fd_, *mode) != 0) return fail(os_text(errno));
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(os_text(errno));
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail("failed to persist temporary file: " + os_text(errno));
    path_.clear();  // it is the target now
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    if (auto synced = platform::sync_dir(dir); !synced) return std::unexpected(synced.error().text());
    return {};
}

}  // namespace update_kit
