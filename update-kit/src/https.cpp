/*
 * Runs HTTPS GET requests over one reused libcurl easy handle and streams each reply to two
 * handlers given by the caller, one for the finished head and one for the blocks of the body.
 * build_update_client sets the options that hold for the handle's whole life; get adds those of
 * one request, points libcurl's callbacks at a Transfer on its own stack and turns the outcome
 * into a TransferError. The callbacks share that Transfer: data coming in renews its time stamp,
 * and the progress callback ends the transfer once the stamp is too old or the cancel flag is set.
 */
#include "update_kit/https.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

#include "platform/ascii_case.hpp"

namespace update_kit {
namespace {

using Clock = std::chrono::steady_clock;

CURL* easy(void* p) { return static_cast<CURL*>(p); }

// Text for failures where no request could be built: no handle, an option libcurl refuses, or a
// URL it cannot use.
const std::string BUILDER_ERROR = "builder error";

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
    // Both handlers are borrowed from get's arguments, which outlive the curl_easy_perform call
    // that uses them.
    const HeadHandler* on_head = nullptr;
    const BodyHandler* on_body = nullptr;
    // Lets the header callback ask libcurl for the status and the body length.
    CURL* handle = nullptr;
    // Longest silence allowed once connected; a gap of exactly this length still passes.
    std::chrono::milliseconds read_timeout{0};
    // Null when the caller gave no flag; the transfer then has no outside way to be cancelled.
    const std::atomic<bool>* cancel = nullptr;
    Clock::time_point last_read{};
    // False while connecting, a phase that the connect time-out bounds instead of the read
    // time-out.
    bool connected = false;
    // Tells a failure in the body from one before the final head was complete.
    bool head_done = false;
    // Set when a handler returned false, so that get reports Stopped and not a broken transfer.
    bool stopped = false;
    ResponseHead head;
};

// Runs once the connection (TLS included) stands, just before the request is
// sent: from here on every wait for data is bounded by the read time-out.
int on_prereq(void* user, char*, char*, int, int) noexcept {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    // last_read starts at the clock's epoch; without this stamp the next progress call could see a
    // huge gap and end a transfer that has just connected.
    t->last_read = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl's frames are C: nothing may unwind through them. A handler that
// throws (an allocation that fails, say) ends the transfer with libcurl's own
// error for that callback, as a failed read would.
template <class F, class R>
R guarded(F&& f, R on_throw) noexcept {
    try {
        return f();
    } catch (...) {
        // stopped stays false on this path, so get reports a Body or Send failure and not Stopped.
        return on_throw;
    }
}

// Gets one header line per call, line end included. A status line starts a new head, the blank
// line completes it and calls on_head, and other lines only renew last_read.
std::size_t header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    t->last_read = Clock::now();
    if (line.starts_with("HTTP/")) {
        // A new status line (an interim 1xx reply comes before the real one).
        t->head = ResponseHead{};
        const std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            long status = 0;
            std::size_t i = 0;
            // Three digits at most, so status cannot overflow. "HTTP/1.1 404 Not Found" gives 404
            // and, once trimmed, the reason "Not Found"; "HTTP/2 200" leaves the reason empty.
            for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && i < 3; ++i) status = status * 10 + (rest[i] - '0');
            t->head.status = status;
            rest = rest.substr(i);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) rest.remove_suffix(1);
            t->head.reason = std::string(rest);
        }
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        // The blank line after an interim reply such as 100 ends that reply alone; on_head waits
        // for the head that follows.
        if (t->head.status >= 100 && t->head.status < 200) return n;
        long code = 0;
        // libcurl's own reading of the status wins; the digits parsed above stay only when it has
        // none to give.
        if (curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0) t->head.status = code;
        // libcurl reports an unknown length as -1, and content_length is then left unset by this
        // code.
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            t->head.content_length = static_cast<std::uint64_t>(length);
        }
        // Set before the handler runs, so a handler that throws counts as a Body failure, not a
        // Send failure.
        t->head_done = true;
        if (!(*t->on_head)(t->head)) {
            t->stopped = true;
            return 0;
        }
    }
    return n;
}

// Any count but the line's length fails the transfer (CURLE_WRITE_ERROR).
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    return guarded([&] { return header_line(data, size, count, user); }, std::size_t(0));
}

// Passes each block on as it arrives; nothing is collected here, so the body's size does not
// affect memory use in this layer.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    return guarded(
        [&]() -> std::size_t {
            auto* t = static_cast<Transfer*>(user);
            const std::size_t n = size * count;
            t->last_read = Clock::now();
            if (!(*t->on_body)(std::as_bytes(std::span(data, n)))) {
                t->stopped = true;
                // Fails the transfer whatever the block's length; returning 0 would count as
                // success for an empty block.
                return CURL_WRITEFUNC_ERROR;
            }
            return n;
        },
        std::size_t(CURL_WRITEFUNC_ERROR));
}

// libcurl calls this at least about once a second, also while nothing
// arrives; our own clock decides when a silent connection has waited too long.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    // A non-zero return makes libcurl abort. stopped is not set here, so a cancelled or silent
    // transfer comes out of get as a Body or Send failure.
    const auto* t = static_cast<const Transfer*>(user);
    if (t->cancel != nullptr && t->cancel->load(std::memory_order_relaxed)) return 1;
    if (t->connected && Clock::now() - t->last_read > t->read_timeout) return 1;
    return 0;
}

// Fixed phrases keep the error text the same whatever wording a server uses, and supply one where
// the protocol sends none, as in HTTP/2. A status not listed gives an empty view, and
// status_error_text then falls back to the server's phrase.
std::string_view standard_reason(long status) {
    switch (status) {
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return {};
    }
}

}  // namespace

// Sets up libcurl's process-wide state; call it at program start, before other threads use
// libcurl.
void init_https() { curl_global_init(CURL_GLOBAL_DEFAULT); }

// A handler that returned false had its own reason, which get does not know; the caller passes it
// as stop_reason. Other failures keep the text that get made.
UpdateError transfer_failure(const TransferError& error, UpdateError stop_reason) {
    if (error.kind == TransferFailure::Stopped) return stop_reason;
    return UpdateError::of(UpdateErrorKind::Transfer, error.text);
}

// The chain ends at the first option that is refused, and the handle is then dropped, so a client
// exists only with certificate checks on and TLS 1.2 as the minimum.
std::expected<HttpsClient, UpdateError> build_update_client(const HttpSettings& settings) {
    CURL* h = curl_easy_init();
    if (!h) return std::unexpected(UpdateError::of(UpdateErrorKind::Transfer, BUILDER_ERROR));
    const auto ms = [](std::chrono::milliseconds d) { return static_cast<long>(d.count()); };
    // Redirects are not followed: a 3xx reply goes to the handlers like any other. NOSIGNAL keeps
    // libcurl from using signals for time-outs, which would disturb a program with threads. The
    // low-speed window is raised to at least 1, because 0 would switch that check off.
    bool ok = curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms(settings.connect_timeout)) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.low_speed_bytes_per_second)) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::int64_t>(settings.low_speed_window.count(), 1))) == CURLE_OK;
    if (ok && !settings.ca_file.empty()) ok = curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_file.c_str()) == CURLE_OK;
    if (!ok) {
        // No HttpsClient owns the handle yet, so this path has to free it; on success the client
        // takes it over.
        curl_easy_cleanup(h);
        return std::unexpected(UpdateError::of(UpdateErrorKind::Transfer, BUILDER_ERROR));
    }
    return HttpsClient(h, settings);
}

// Frees its own handle before taking the other's and leaves null behind, so a handle is cleaned up
// once. Moving a client onto itself changes nothing.
HttpsClient& HttpsClient::operator=(HttpsClient&& other) noexcept {
    if (this != &other) {
        if (handle_) curl_easy_cleanup(easy(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
        settings_ = std::move(other.settings_);
    }
    return *this;
}

HttpsClient::~HttpsClient() {
    if (handle_) curl_easy_cleanup(easy(handle_));
}

// Blocks until the transfer ends. The easy handle is reused, so one client must not run two calls
// at once. Success means that the transfer completed, whatever the status: a 404 also ends here as
// success unless on_head turns it down.
std::expected<void, TransferError> HttpsClient::get(const std::string& url, std::chrono::milliseconds total_timeout,
                                                    const HeadHandler& on_head, const BodyHandler& on_body) {
    const std::string for_url = " for url (" + url + ")";
    if (!platform::starts_with_ignoring_ascii_case(url, "https://")) return std::unexpected(TransferError{TransferFailure::Builder, BUILDER_ERROR + for_url});

    CURL* h = easy(handle_);
    Transfer t;
    t.on_head = &on_head;
    t.on_body = &on_body;
    t.handle = h;
    t.read_timeout = settings_.read_timeout;
    t.cancel = settings_.cancel;

    // Without an empty "Accept:" libcurl would add "Accept: */*".
    curl_slist* headers = curl_slist_append(nullptr, "Accept:");
    // NOPROGRESS must be 0, or libcurl never calls on_progress and neither the cancel flag nor the
    // read time-out works. A total_timeout of 0 means no limit to libcurl.
    const bool ok =
        headers && curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout.count())) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_prereq) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &t) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok) {
        curl_slist_free_all(headers);
        return std::unexpected(TransferError{TransferFailure::Builder, BUILDER_ERROR + for_url});
    }
    const CURLcode result = curl_easy_perform(h);
    // The handle must not keep pointers into this frame.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    // libcurl does not copy the list, so it can be freed only after the transfer has ended and the
    // handle has let go of it.
    curl_slist_free_all(headers);

    if (result == CURLE_OK) return {};
    // Tested before the result codes, since a handler's stop reaches this point as an ordinary
    // libcurl write error.
    if (t.stopped) return std::unexpected(TransferError{TransferFailure::Stopped, {}});
    if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL) {
        return std::unexpected(TransferError{TransferFailure::Builder, BUILDER_ERROR + for_url});
    }
    // How far the transfer got decides the kind: time-outs and cancellations are Body failures
    // after the head and Send failures before it.
    if (t.head_done) return std::unexpected(TransferError{TransferFailure::Body, "error decoding response body"});
    return std::unexpected(TransferError{TransferFailure::Send, "error sending request" + for_url});
}

// For a 404 the text is "HTTP status client error (404 Not Found) for url (...)". Every status
// below 500 is worded as a client error, so call this for 4xx and 5xx replies. With no phrase
// known, the number stands alone.
std::string status_error_text(const ResponseHead& head, std::string_view url) {
    std::string text = head.status < 500 ? "HTTP status client error (" : "HTTP status server error (";
    const std::string_view reason = standard_reason(head.status);
    text += std::to_string(head.status);
    const std::string_view phrase = reason.empty() ? std::string_view(head.reason) : reason;
    if (!phrase.empty()) {
        text += ' ';
        text += phrase;
    }
    text += ") for url (";
    text += url;
    text += ')';
    return text;
}

// Encodes pairs as a web form does, in the order given: the pair "a b" and "1&2" becomes
// "a+b=1%262". No pairs give an empty string.
std::string form_urlencode(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
    const auto encode = [](std::string& out, std::string_view s) {
        constexpr char HEX[] = "0123456789ABCDEF";
        for (const char ch : s) {
            // A plain char may be negative above 0x7F and would then index HEX out of range; as
            // unsigned, 0xC3 gives "%C3".
            const auto c = static_cast<unsigned char>(ch);
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               c == '*' || c == '-' || c == '.' || c == '_';
            if (plain) {
                out += ch;
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
            }
        }
    };
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) out += '&';
        encode(out, pairs[i].first);
        out += '=';
        encode(out, pairs[i].second);
    }
    return out;
}

}  // namespace update_kit
