// The HTTPS client's own promises: a handler that throws fails the transfer
// inside libcurl instead of unwinding through it, and the environment's
// proxy is used.
#include "update_kit/https.hpp"

#include "tls_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace https_test {
namespace {

using namespace update_kit;
using namespace std::chrono_literals;

// Clients in both tests are built from these settings. The CA file comes from the test PKI, and
// the two 10s limits sit below the 20s each get() is given.
HttpSettings settings() {
    HttpSettings s;
    s.ca_file = update_test::test_pki().ca.string();
    s.connect_timeout = 10s;
    s.read_timeout = 10s;
    return s;
}

const HeadHandler ACCEPT_HEAD = [](const ResponseHead&) { return true; };
const BodyHandler ACCEPT_BODY = [](std::span<const std::byte>) { return true; };

// All six cases run on one client and one server, so a case also shows that the throw before it
// left the client usable. The plain int matters because it does not derive from std::exception: a
// guard that caught only that type would miss it.
TEST(HttpsClient, AThrowingHandlerFailsTheTransferInsideLibcurl) {
    struct Case {
        const char* name;
        bool in_head;
        int what;  // 0: bad_alloc, 1: runtime_error, 2: a plain int
    };
    const Case cases[] = {
        {"head, bad_alloc", true, 0}, {"head, runtime_error", true, 1}, {"head, int", true, 2},
        {"body, bad_alloc", false, 0}, {"body, runtime_error", false, 1}, {"body, int", false, 2},
    };
    update_test::TlsServer server([](const std::string&) { return update_test::reply(std::string(100'000, 'x')); });
    auto client = build_update_client(settings());
    ASSERT_TRUE(client.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raise = [&] {
            if (c.what == 0) throw std::bad_alloc();
            if (c.what == 1) throw std::runtime_error("handler");
            throw 7;
        };
        const HeadHandler head = [&](const ResponseHead&) {
            if (c.in_head) raise();
            return true;
        };
        const BodyHandler body = [&](std::span<const std::byte>) {
            if (!c.in_head) raise();
            return true;
        };
        const auto got = client->get(server.origin() + "/x", 20s, head, body);
        // Must be fatal: error() may not be called on a result that holds a value.
        ASSERT_FALSE(got.has_value());
        // libcurl's write error once the head is in: not a stop a handler asked for.
        EXPECT_EQ(got.error().kind, TransferFailure::Body);
        EXPECT_EQ(got.error().text, "error decoding response body");
    }
    // The same client still works.
    EXPECT_TRUE(client->get(server.origin() + "/x", 20s, ACCEPT_HEAD, ACCEPT_BODY).has_value());
}

// A CONNECT proxy on loopback, one tunnel at a time: it keeps each request
// line and relays bytes both ways until either side closes.
class ConnectProxy {
public:
    // Binds with port 0, so the kernel picks a free port, and getsockname reads it back for
    // address(). The thread starts last because run() uses the descriptors set up here. If a step
    // fails, the thread is never started and the destructor only closes what was opened.
    ConnectProxy() {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_fd_, 4) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "proxy set-up";
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: wake the thread, join it, then close. Closing first would pull
    // descriptors from under a running poll. Nobody reads the byte, so the pipe stays readable and
    // every later poll on it, in run(), serve() or relay(), also sees the stop.
    ~ConnectProxy() {
        if (thread_.joinable()) {
            (void)!::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (const int fd : {listen_fd_, stop_[0], stop_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy taken under the lock, since the proxy thread may append while the test looks
    // at the list.
    std::vector<std::string> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Waits for `fd` to be readable; false once the proxy stops.
    bool readable(int fd) const {
        // No timeout: the stop pipe is what ends an idle wait. A stop wins even when `fd` is
        // readable too.
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        return ::poll(p, 2, -1) > 0 && (p[1].revents & POLLIN) == 0;
    }
    // Serves each connection to its end before accepting the next; later ones wait in the listen
    // backlog.
    void run() {
        while (readable(listen_fd_)) {
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            serve(client);
            ::close(client);
        }
    }
    void serve(int client) {
        std::string head;
        char buf[16384];
        // The head may arrive in pieces, so reading goes on until the blank line. The size is
        // checked before each read: 8191 bytes so far plus a full buffer gives at most 24575.
        // Bytes after the blank line are not relayed, so the client has to wait for the 200 before
        // it starts TLS.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
            if (!readable(client)) return;
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0) return;
            head.append(buf, std::size_t(n));
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            // Recorded before the target is checked or the 200 is sent, so a refused request
            // counts too, and a client whose tunnel is open is already in the list.
            const std::lock_guard lock(mutex_);
            requests_.push_back(line);
        }
        // "CONNECT 127.0.0.1:<port> HTTP/1.1": loopback targets only.
        const std::string prefix = "CONNECT 127.0.0.1:";
        if (!line.starts_with(prefix)) return;
        const int target = std::atoi(line.c_str() + prefix.size());
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(target));
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(upstream);
            return;
        }
        const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (::write(client, ok.data(), ok.size()) == ssize_t(ok.size())) relay(client, upstream, buf, sizeof buf);
        ::close(upstream);
    }
    void relay(int a, int b, char* buf, std::size_t size) {
        for (;;) {
            pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 3, -1) <= 0 || (p[2].revents & POLLIN) != 0) return;
            for (int i = 0; i < 2; ++i) {
                // Any event leads to a read, not just POLLIN: a hang-up or error then shows as n
                // <= 0 and ends the tunnel in both directions.
                if (p[i].revents == 0) continue;
                const ssize_t n = ::read(p[i].fd, buf, size);
                if (n <= 0) return;
                for (ssize_t done = 0; done < n;) {
                    // `1 - i` picks the other side. A write may be partial: with n = 10 and 4
                    // written, the next one sends 6 bytes from offset 4.
                    const ssize_t w = ::write(p[1 - i].fd, buf + done, std::size_t(n - done));
                    if (w <= 0) return;
                    done += w;
                }
            }
        }
    }

    int listen_fd_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Sets an environment variable for one scope.
struct ScopedEnv {
    const char* name;
    // Keeps the pointer, not a copy, so the name must outlive the object; the tests pass literals.
    // At scope end the variable is unset, whatever it held before.
    ScopedEnv(const char* n, const std::string& value) : name(n) { ::setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
};

TEST(HttpsClient, TheEnvironmentsProxyIsUsedAndTlsStillReachesTheOrigin) {
    update_test::TlsServer server([](const std::string&) { return update_test::reply("through"); });
    ConnectProxy proxy;
    const std::string host = server.origin().substr(std::string("https://").size());
    const auto fetch = [&] {
        // A new client per fetch picks up the variables now in force and has no earlier tunnel to
        // reuse, which the request counts below rely on.
        auto client = build_update_client(settings());
        std::string body;
        const BodyHandler on_body = [&](std::span<const std::byte> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        };
        const auto got = client ? client->get(server.origin() + "/x", 20s, ACCEPT_HEAD, on_body)
                                : std::expected<void, TransferError>(std::unexpected(TransferError{}));
        // A failure comes back as text, so a mismatch with "through" prints the reason.
        return got ? body : std::string("failed: ") + got.error().text;
    };
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy"}) {
        SCOPED_TRACE(name);
        const std::size_t before = proxy.requests().size();
        const ScopedEnv env(name, proxy.address());
        EXPECT_EQ(fetch(), "through");
        const auto seen = proxy.requests();
        // Exactly one tunnel per fetch. Fatal, because back() needs a non-empty list.
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back(), "CONNECT " + host + " HTTP/1.1");
    }
    {
        // no_proxy names the origin: straight there.
        const ScopedEnv env("https_proxy", proxy.address());
        // https_proxy stays set here, so an unchanged request count shows that no_proxy made the
        // client go direct.
        const ScopedEnv skip("no_proxy", "127.0.0.1");
        const std::size_t before = proxy.requests().size();
        EXPECT_EQ(fetch(), "through");
        EXPECT_EQ(proxy.requests().size(), before);
    }
}

}  // namespace
}  // namespace https_test
