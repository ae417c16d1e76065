// The updater's installer path: a 256 MiB download from a loopback TLS server
// (openssl s_server -WWW, certificates from a CA made for this run) streamed,
// hashed and persisted by download_release, and installer_matches reading the
// same file back. Bytes per second are the figures to watch; the download
// also reports how far its peak resident memory rose above where it started
// (the body is streamed, so this stays near libcurl's and OpenSSL's buffers).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tls_server.hpp"
#include "update_kit/download.hpp"
#include "update_kit/sha256.hpp"

// Measures downloading a 256 MiB installer over local TLS and checking such a file against its
// record. Both benchmarks share one Fixture, built on first use: it writes and hashes the file,
// starts the server, waits until the port answers and fills in the record both benchmarks pass on.
// The download run deletes its cached copy before each iteration and samples memory around the
// call, while the matching run reads the served file directly and so needs no earlier download.
extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t SIZE = 256ull << 20;
const std::string FILE_NAME = "brontavale-9.9.9-linux-x64.AppImage";

// Returns the number after a field of the process status, or 0 when the field is absent. atol
// skips the padding and stops at the unit, so "VmRSS:   10240 kB" gives 10240.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon makes the match cover the whole field name, not just a prefix of a longer one.
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
    }
    return 0;
}

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port stays 0 and bind lets the kernel choose an unused port, which
    // getsockname then reports. The socket is closed before returning so the server can bind that
    // number.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Probes by connecting: this succeeds once something listens on the port, and the connection is
// dropped without a TLS handshake.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The served tree, the installer record and the s_server process, made once.
struct Fixture {
    std::filesystem::path root;
    std::filesystem::path cache_home;
    update_kit::Download record;
    update_kit::HttpSettings http;
    // Stays −1 until a spawn succeeds. The destructor tests for a positive value because kill with
    // −1 would signal every process it may reach.
    pid_t server = -1;

    Fixture() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "bv-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        const std::filesystem::path served = root / "www" / "downloads" / "brontavale";
        std::filesystem::create_directories(served);
        cache_home = root / "cache";
        ::setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);

        // Random bytes, so nothing on the way can compress them.
        update_kit::Sha256 hash;
        std::ofstream out(served / FILE_NAME, std::ios::binary);
        std::mt19937_64 rng(42);
        // 131,072 words of 8 bytes are 1 MiB, so 256 passes of the loop write exactly SIZE bytes.
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uint64_t written = 0; written < SIZE; written += block.size() * 8) {
            for (auto& w : block) w = rng();
            // The file and the hash take the same bytes, so the digest is ready without reading
            // the file back.
            const auto bytes = std::as_bytes(std::span(block));
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            hash.update(bytes);
        }
        // Flushes the tail to disk before the server can be asked for it.
        out.close();

        const update_test::TestPki& pki = update_test::test_pki();
        const int port = free_port();
        const std::string accept = "127.0.0.1:" + std::to_string(port);
        std::vector<std::string> args = {"openssl", "s_server", "-quiet",  "-WWW", "-accept", accept,
                                         "-cert",   pki.server_cert.string(), "-key", pki.server_key.string()};
        // The pointers refer into args, which must stay unchanged until the spawn; the list ends
        // with the null that exec-style calls need.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With -WWW the server resolves request paths against its working directory, so the
        // folders under www must mirror the URL path. The change affects the child alone.
        posix_spawn_file_actions_addchdir_np(&actions, (root / "www").c_str());
        // Input and output are detached from the benchmark's own; standard error is inherited, so
        // server errors still show.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawnp(&server, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Polls for about 5 s at most, 500 tries with 10 ms between them, and stops at the first
        // accepted connection.
        for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(10ms);

        record = {"9.9.9", FILE_NAME, SIZE, hash.hex_digest(),
                  "https://" + accept + "/downloads/brontavale/" + FILE_NAME, "linux-x64", "x86_64", "appimage"};
        http.ca_file = pki.ca.string();
    }
    ~Fixture() {
        // The server is stopped and reaped before its folder is removed.
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Fixture& fixture() {
    // Built on the first call and destroyed at program exit, so the costly setup runs once and
    // outside the timed loops.
    static Fixture f;
    return f;
}

void BM_DownloadRelease(benchmark::State& state) {
    Fixture& f = fixture();
    const auto target = f.cache_home / "varnok-software" / "brontavale" / "updates" / FILE_NAME;
    double growth_mib = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(target);
        // Restart the peak at the current resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kib("VmRSS");
        state.ResumeTiming();
        const auto path = update_kit::download_release(f.http, "brontavale", f.record, nullptr);
        if (!path) {
            state.SkipWithError(path.error().text().c_str());
            break;
        }
        // Keeps the largest growth of the iterations, in MiB: 20480 KiB before and a peak of 30720
        // give 10.
        growth_mib = std::max(growth_mib, static_cast<double>(status_kib("VmHWM") - before) / 1024.0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SIZE));
    state.counters["peak_rss_growth_MiB"] = growth_mib;
}
// Real time is used because much of the work happens in the server process, which this process's
// CPU time leaves out. Three iterations move 768 MiB.
BENCHMARK(BM_DownloadRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InstallerMatches(benchmark::State& state) {
    Fixture& f = fixture();
    const auto file = f.root / "www" / "downloads" / "brontavale" / FILE_NAME;
    for (auto _ : state) {
        if (!update_kit::installer_matches(file, f.record)) {
            state.SkipWithError("the served file does not match its record");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SIZE));
}
BENCHMARK(BM_InstallerMatches)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
