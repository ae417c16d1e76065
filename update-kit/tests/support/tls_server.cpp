/*
 * Runs a small HTTPS server on the loopback address for tests, with certificates made on the spot
 * by the openssl command. One thread accepts connections and serves them one after another: it
 * records the request head, asks the handler for a Reply, and sends it with the pacing, stalls and
 * framing the Reply asks for. The mutex guards the flags, the request list and the connection
 * count shared with the test's threads. Stopping uses both a condition variable, for a stalled
 * reply, and a pipe, for a thread waiting in poll.
 */
#include "tls_server.hpp"

#include "update_kit/https.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace update_test {
namespace {

void run_or_throw(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A CA, and a server certificate for 127.0.0.1 signed by it.
void make_ca_and_server(const std::filesystem::path& dir, const std::string& name) {
    const std::string d = dir.string() + "/" + name;
    // The key is left without a passphrase, so that the server can load it without a prompt.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    run_or_throw("openssl req -x509" + ec + "-keyout '" + d + "-ca.key' -out '" + d + "-ca.pem' -days 2 -subj /CN=" +
                 name + "-ca 2>/dev/null");
    run_or_throw("openssl req" + ec + "-keyout '" + d + ".key' -out '" + d + ".csr' -subj /CN=127.0.0.1 2>/dev/null");
    {
        // The block closes the file, and so flushes it, before openssl reads it below. The address
        // goes into subjectAltName because that is where clients look for an IP address.
        std::ofstream ext(d + ".ext");
        ext << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    }
    run_or_throw("openssl x509 -req -in '" + d + ".csr' -CA '" + d + "-ca.pem' -CAkey '" + d + "-ca.key' -CAcreateserial -out '" +
                 d + ".pem' -days 2 -extfile '" + d + ".ext' 2>/dev/null");
}

struct PkiHolder {
    TestPki pki;
    PkiHolder() {
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "bv-pki-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        pki.dir = pattern;
        make_ca_and_server(pki.dir, "test");
        // This certificate comes from a CA of its own, so a client that trusts only pki.ca has to
        // refuse it although it is otherwise made the same way.
        make_ca_and_server(pki.dir, "foreign");
        pki.ca = pki.dir / "test-ca.pem";
        pki.server_cert = pki.dir / "test.pem";
        pki.server_key = pki.dir / "test.key";
        pki.foreign_cert = pki.dir / "foreign.pem";
        pki.foreign_key = pki.dir / "foreign.key";
    }
    ~PkiHolder() {
        std::error_code ignored;
        std::filesystem::remove_all(pki.dir, ignored);
    }
};

// Before any test runs: the client library once per process, and no proxy
// from the environment between the tests and their loopback servers.
[[maybe_unused]] const bool https_ready = [] {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    update_kit::init_https();
    return true;
}();

SSL_CTX* ctx_of(void* p) { return static_cast<SSL_CTX*>(p); }

// Sends everything or reports false once the connection fails. SSL_write takes its length as an
// int, so each call is limited to 1 MiB.
bool write_all(SSL* ssl, const char* data, std::size_t n) {
    while (n > 0) {
        const int w = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// The certificates are made on the first call, once per process even if several threads ask, and
// the folder is removed at exit.
const TestPki& test_pki() {
    static const PkiHolder holder;
    return holder.pki;
}

Reply reply(std::string body, std::string status_line) {
    Reply r;
    r.status_line = std::move(status_line);
    r.body = std::move(body);
    return r;
}

// The port is left at 0 so that the system picks a free one, which getsockname then reads back;
// servers can thus run side by side. The thread starts last, when the sockets, the pipe and the
// TLS context it uses are all in place.
TlsServer::TlsServer(Handler handler, ServerMode mode, std::chrono::seconds lifetime)
    : handler_(std::move(handler)), mode_(mode) {
    // A client that gives up mid-reply must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (mode_ != ServerMode::NoHandshake) {
        const TestPki& pki = test_pki();
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        const bool foreign = mode_ == ServerMode::ForeignTls;
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, (foreign ? pki.foreign_cert : pki.server_cert).c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, (foreign ? pki.foreign_key : pki.server_key).c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("server TLS set-up");
        }
        ctx_ = ctx;
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("server socket");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, deadline = std::chrono::steady_clock::now() + lifetime] { run(deadline); });
}

// The flag is set before either wake-up, so a woken thread sees it. The byte in the pipe is never
// read, which keeps the pipe readable for each later poll. The descriptors are closed only after
// the join, while nothing can still be using them.
TlsServer::~TlsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(stop_pipe_[1], &byte, 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
    if (ctx_) SSL_CTX_free(ctx_of(ctx_));
}

std::string TlsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts accepted connections, including those whose handshake fails; such a connection adds
// nothing to requests().
int TlsServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

// The release is permanent: later stalls, in this reply or the next, pass straight through.
void TlsServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    wake_.notify_all();
}

// Returns false when the server is stopping, even if it was also released, and the caller then
// drops the connection.
bool TlsServer::wait_for_release_or_stop() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return released_ || stopping_; });
    return !stopping_;
}

void TlsServer::run(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        // A timeout or an interrupted call goes back to the top, where the deadline is checked
        // again.
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        if (fds[1].revents) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        serve(fd);
        ::close(fd);
    }
}

void TlsServer::serve(int fd) {
    if (mode_ == ServerMode::NoHandshake) {
        // Hold the connection silent until the client gives up or we stop.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        // Whatever the client sends is read and thrown away, because only by reading can its
        // hang-up be noticed.
        for (;;) {
            if (::poll(fds, 2, -1) < 0) return;
            if (fds[1].revents) return;
            char sink[4096];
            if (::read(fd, sink, sizeof sink) <= 0) return;
        }
    }
    // A client that stops talking must not hold the server forever.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(ctx_of(ctx_));
    SSL_set_fd(ssl, fd);
    // Frees the session on every return below. The descriptor itself is left open for run() to
    // close.
    struct Freer {
        SSL* ssl;
        ~Freer() { SSL_free(ssl); }
    } freer{ssl};
    // A client that rejects the certificate ends here. The error queue belongs to the thread, so
    // it is emptied before the next connection uses it.
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        return;
    }
    std::string head;
    char buffer[4096];
    // Reads up to the blank line that ends the head, or to about 64 KiB. A request body is not
    // waited for.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
    }
    // The handler runs on the server thread with the mutex free, so it may call requests(), which
    // already includes this request.
    const Reply r = handler_(head);
    if (r.stall_head && !wait_for_release_or_stop()) return;
    std::string out = r.status_line + "\r\n";
    for (const std::string& h : r.headers) out += h + "\r\n";
    if (r.chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else {
        // A stated length may differ from the real one, which lets a test promise more bytes than
        // arrive.
        out += "Content-Length: " + std::to_string(r.stated_length.value_or(r.body.size())) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!write_all(ssl, out.data(), out.size())) return;

    // A piece size of 0 would never advance the loop below.
    const std::size_t piece = std::max<std::size_t>(r.piece, 1);
    for (std::size_t at = 0; at < r.body.size();) {
        if (r.stall_after && at >= *r.stall_after) {
            if (!wait_for_release_or_stop()) return;
        }
        std::size_t n = std::min(piece, r.body.size() - at);
        // Cuts the piece so that the stall falls exactly where asked. With 10 bytes, pieces of 4
        // and a stall after 6, it sends 4, then 2, waits, then sends the last 4.
        if (r.stall_after && at < *r.stall_after) n = std::min(n, *r.stall_after - at);
        std::string frame;
        if (r.chunked) {
            char size[32];
            // Chunk sizes are written in hexadecimal, so 26 bytes are announced as 1a.
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            frame = size + r.body.substr(at, n) + "\r\n";
        } else {
            frame = r.body.substr(at, n);
        }
        if (!write_all(ssl, frame.data(), frame.size())) return;
        at += n;
        if (r.pace.count() > 0) {
            std::unique_lock lock(mutex_);
            // Waits on the condition variable instead of sleeping, so that stopping cuts the pause
            // short; a release does not.
            if (wake_.wait_for(lock, r.pace, [&] { return stopping_; })) return;
        }
    }
    // A stall at or past the end is never met inside the loop, which finishes first. Waiting here
    // sends the whole body but holds back the final chunk and the close.
    if (r.stall_after && *r.stall_after >= r.body.size() && !r.body.empty()) {
        if (!wait_for_release_or_stop()) return;
    }
    if (r.chunked && !write_all(ssl, "0\r\n\r\n", 5)) return;
    // Tells the client that the end of the data is intended. The early returns above skip this, so
    // there the connection just breaks off.
    SSL_shutdown(ssl);
}

}  // namespace update_test
