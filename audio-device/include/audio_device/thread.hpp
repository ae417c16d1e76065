#pragma once
// A joinable thread that carries its full name. Linux keeps at most 15 bytes
// of a thread name, so the kernel gets a truncation (cut on a UTF-8 character
// boundary) while logs and tests can still read the whole name.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace audio_device {

inline constexpr std::size_t KERNEL_THREAD_NAME_BYTES = 15;

// The longest prefix of `name` within `max_bytes` that does not split a
// UTF-8 sequence.
std::string_view truncate_thread_name(std::string_view name, std::size_t max_bytes = KERNEL_THREAD_NAME_BYTES) noexcept;

class NamedThread {
public:
    NamedThread() = default;
    NamedThread(NamedThread&&) noexcept = default;
    NamedThread& operator=(NamedThread&&) noexcept;
    ~NamedThread();

    // The error is the system's text when no thread could be started.
    static std::expected<NamedThread, std::string> spawn(std::string name, std::function<void()> body);

    const std::string& name() const noexcept { return name_; }
    bool joinable() const noexcept { return thread_.joinable(); }
    void join();

private:
    std::string name_;
    std::thread thread_;
};

// Gives the calling thread's kernel name the truncation of `name`; failures
// are ignored since the name only helps debugging.
void set_current_thread_name(std::string_view name) noexcept;

}  // namespace audio_device
