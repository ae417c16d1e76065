/*
 * Runs a function on a named thread that is joined before its handle is destroyed or overwritten.
 * The name is cut to the kernel's limit without splitting a UTF-8 character, and the new thread
 * applies it to itself before running the body.
 */
#include "audio_device/thread.hpp"

#include <pthread.h>

#include <system_error>

namespace audio_device {

std::string_view truncate_thread_name(std::string_view name, std::size_t max_bytes) noexcept {
    if (name.size() <= max_bytes) return name;
    // With the bytes 61 C3 A9 and a limit of 2, name[2] is the continuation byte A9, so the cut
    // moves back to 1 and leaves "a".
    std::size_t cut = max_bytes;
    // Back up over continuation bytes so the cut lands on a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

void set_current_thread_name(std::string_view name) noexcept {
    char buffer[KERNEL_THREAD_NAME_BYTES + 1] = {};
    const std::string_view cut = truncate_thread_name(name);
    cut.copy(buffer, cut.size());
    (void)pthread_setname_np(pthread_self(), buffer);
}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        // Assigning over a running thread would terminate; join it first.
        if (thread_.joinable()) thread_.join();
        name_ = std::move(other.name_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

NamedThread::~NamedThread() {
    if (thread_.joinable()) thread_.join();
}

std::expected<NamedThread, std::string> NamedThread::spawn(std::string name, std::function<void()> body) {
    NamedThread out;
    out.name_ = std::move(name);
    try {
        // The lambda owns its copy of the name because the handle is moved to the caller while the
        // thread may already run.
        out.thread_ = std::thread([kernel_name = std::string(truncate_thread_name(out.name_)),
                                   body = std::move(body)]() mutable {
            set_current_thread_name(kernel_name);
            body();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return out;
}

void NamedThread::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace audio_device
