#pragma once
// The updater's HTTPS client: one blocking GET at a time over libcurl, run on
// a job thread. HTTPS only, redirects handed back as they are, peer and host
// verified, TLS 1.2 at least, no headers of its own, no signals, the
// environment's proxy. Its failure texts reach the user unchanged, so they
// are fixed here.
#include "update_kit/update_error.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace update_kit {

// Injected by the caller. The one thing taken from the environment is the
// proxy, on purpose: users behind one need it, so libcurl reads https_proxy
// (or HTTPS_PROXY), all_proxy (ALL_PROXY) and no_proxy (NO_PROXY) as it
// does for its own tools. Through a proxy TLS still runs end to end with the
// origin (a CONNECT tunnel), verified as without one.
struct HttpSettings {
    std::string ca_file;  // PEM roots to trust; empty: the system's store
    std::chrono::milliseconds connect_timeout{10'000};  // TCP and TLS handshake
    std::chrono::milliseconds read_timeout{45'000};     // longest wait for any read after connecting
    // A transfer that stays below this many bytes a second for the whole
    // window fails as a stalled one does: a server trickling a byte now and
    // then keeps the read time-out from ever ending it. Zero bytes: no limit.
    std::uint32_t low_speed_bytes_per_second = 1024;
    std::chrono::seconds low_speed_window{60};
    // Raised when the program quits: a transfer in any phase, connecting
    // included, stops within about a second. None: never stopped.
    const std::atomic<bool>* cancel = nullptr;
};

struct ResponseHead {
    long status = 0;
    std::optional<std::uint64_t> content_length;  // as the response states it
    std::string reason;                           // the reply's own phrase, if it sent one
};

enum class TransferFailure : std::uint8_t {
    Builder,  // "builder error…": bad client set-up or an address that is not HTTPS
    Send,     // "error sending request for url (…)": anything before the response head
    Body,     // "error decoding response body": anything after it
    Stopped,  // a handler returned false; the caller holds its own reason
};

struct TransferError {
    TransferFailure kind = TransferFailure::Builder;
    std::string text;  // empty for Stopped
};

// A failed exchange as the job reports it: the reason the caller's handler
// stopped it for, else Transfer with the client's text.
UpdateError transfer_failure(const TransferError& error, UpdateError stop_reason);

// Called once with the response head; false stops the transfer before any
// body is read.
using HeadHandler = std::function<bool(const ResponseHead&)>;
// Called for each piece of the body as it arrives; false stops the transfer.
using BodyHandler = std::function<bool(std::span<const std::byte>)>;

class HttpsClient;

// A new client for every check and every download; Transfer, "builder
// error", when libcurl cannot be set up.
std::expected<HttpsClient, UpdateError> build_update_client(const HttpSettings& settings);

class HttpsClient {
public:
    HttpsClient(HttpsClient&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), settings_(std::move(other.settings_)) {}
    HttpsClient& operator=(HttpsClient&& other) noexcept;
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;
    ~HttpsClient();

    // GET `url`. `total_timeout` bounds the whole exchange (zero: no bound,
    // the read time-out alone ends a stalled transfer). An address whose
    // scheme is not https fails before anything is sent.
    std::expected<void, TransferError> get(const std::string& url, std::chrono::milliseconds total_timeout,
                                           const HeadHandler& on_head, const BodyHandler& on_body);

private:
    friend std::expected<HttpsClient, UpdateError> build_update_client(const HttpSettings& settings);
    HttpsClient(void* handle, HttpSettings settings) : handle_(handle), settings_(std::move(settings)) {}
    void* handle_;  // CURL easy handle
    HttpSettings settings_;
};

// Once per process, before any client is built and while no other thread
// runs (the program's main).
void init_https();

// "HTTP status server error (503 Service Unavailable) for url (…)" from 500
// up, "HTTP status client error (…)" below (404, and also the redirects and
// other codes a caller refuses).
std::string status_error_text(const ResponseHead& head, std::string_view url);

// application/x-www-form-urlencoded pairs joined by "&".
std::string form_urlencode(std::span<const std::pair<std::string_view, std::string_view>> pairs);

}  // namespace update_kit
