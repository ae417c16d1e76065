#pragma once
// A loopback HTTPS server for the updater's tests: one connection at a time on
// 127.0.0.1, each answered from a scripted reply, with certificates from a CA
// made for this test run by the openssl command line. It stops by itself after
// a bounded lifetime, and at the latest when it goes out of scope.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace update_test {

struct TestPki {
    std::filesystem::path dir;
    std::filesystem::path ca;           // the trusted root (give it to the client)
    std::filesystem::path server_cert;  // for 127.0.0.1, signed by `ca`
    std::filesystem::path server_key;
    std::filesystem::path foreign_cert;  // for 127.0.0.1, signed by an unrelated CA
    std::filesystem::path foreign_key;
};

// Made on first use, removed at exit.
const TestPki& test_pki();

struct Reply {
    std::string status_line = "HTTP/1.1 200 OK";
    std::vector<std::string> headers;  // "Name: value", besides the ones below
    std::string body;
    bool chunked = false;                         // Transfer-Encoding: chunked, no Content-Length
    std::optional<std::uint64_t> stated_length;   // Content-Length to state instead of the body's size
    std::size_t piece = 16384;                    // bytes per write (and per chunk)
    // After this many body bytes the server sends nothing more until
    // release() (or its stop), keeping the connection open.
    std::optional<std::size_t> stall_after;
    bool stall_head = false;                  // the same, before the head
    std::chrono::milliseconds pace{0};        // pause between pieces
};

enum class ServerMode {
    Tls,          // the test CA's certificate
    ForeignTls,   // a certificate the client does not trust
    NoHandshake,  // accepts TCP, then never speaks TLS
};

class TlsServer {
public:
    using Handler = std::function<Reply(const std::string& request_head)>;

    explicit TlsServer(Handler handler, ServerMode mode = ServerMode::Tls,
                       std::chrono::seconds lifetime = std::chrono::seconds(60));
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // "https://127.0.0.1:<port>"
    std::string origin() const;
    // The heads of the requests received so far.
    std::vector<std::string> requests() const;
    int connections() const;
    // Lets a stalled reply go on.
    void release();

private:
    void run(std::chrono::steady_clock::time_point deadline);
    void serve(int fd);
    bool wait_for_release_or_stop();

    Handler handler_;
    ServerMode mode_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    void* ctx_ = nullptr;  // SSL_CTX
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool released_ = false;
    int connections_ = 0;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A reply with a status line and a body (Content-Length stated).
Reply reply(std::string body, std::string status_line = "HTTP/1.1 200 OK");

}  // namespace update_test
