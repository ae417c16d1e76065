#pragma once
// A private JACK server with the dummy driver for tests against a real audio
// server, reached through the device layer's JACK backend.
//
// The machine's JACK registry holds eight servers, and a server that was
// killed keeps its entry until a server of the same name starts. So the
// servers here take their names from a few slots, each held by a lock for as
// long as its server object and any jackd it started live: tests run in
// parallel never share a server, never hold more than SLOTS entries, and
// reclaim the entries of killed ones.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_device/jack_backend.hpp"

extern char** environ;

namespace test_support {

class JackServer {
public:
    static constexpr int SLOTS = 4;

    // `period`: the server's frames per cycle. Waits up to two minutes for a
    // free slot; start() reports it if none came.
    explicit JackServer(unsigned period = 256) : period_(period) {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        do {
            for (int slot = 0; slot < SLOTS && lock_ < 0; ++slot) take_slot(slot);
            if (lock_ >= 0) return;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
    }
    ~JackServer() {
        stop();
        if (lock_ >= 0) close(lock_);
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }

    // Empty on success, else why the server could not start.
    std::string start() {
        if (lock_ < 0) return "no JACK test slot came free within two minutes";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("JACK_DEFAULT_SERVER=", 0) == 0 || entry.rfind("JACK_NO_AUDIO_RESERVATION=", 0) == 0) {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("JACK_DEFAULT_SERVER=" + name_);
        env.push_back("JACK_NO_AUDIO_RESERVATION=1");  // no D-Bus device reservation as root
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000",
                                         "-p", std::to_string(period_)};

        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        // The server inherits the slot's lock: one left running after its
        // test died keeps the name from the next test.
        posix_spawn_file_actions_adddup2(&files, lock_, lock_);
        const int rc = posix_spawnp(&pid_, "jackd", &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (rc != 0) {
            pid_ = -1;
            return "could not run jackd: " + std::string(strerror(rc));
        }
        return {};
    }

    // Whether the server process has ended; its log then says why.
    bool exited() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

    std::string log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // SIGTERM, then SIGKILL after 2 s. A killed server keeps its slot in the
    // machine's JACK registry, which holds eight: enough of them and no
    // server starts any more until /dev/shm is cleared.
    void stop() {
        using namespace std::chrono_literals;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            if (pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
            }
        }
        unlink(log_.c_str());
        // A client that never closed (one a test gave up on) leaves its
        // semaphore file behind.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("jack_sem.", 0) == 0 && file.find("_" + name_ + "_") != std::string::npos) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }

private:
    void take_slot(int slot) {
        const std::string name = "brontavale-test-" + std::to_string(slot);
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        const std::string path = (folder / (name + ".lock")).string();
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return;
        }
        lock_ = fd;
        name_ = name;
        log_ = (folder / (name + ".log")).string();
    }

    std::string name_;
    std::string log_;
    unsigned period_ = 256;
    pid_t pid_ = -1;
    int lock_ = -1;
};

// Waits up to 10 s for the server this process's JACK clients point at to
// list an output device, and gives the backend that saw it.
inline std::expected<std::shared_ptr<audio_device::JackBackend>, std::string> wait_for_jack_output(
    JackServer& server) {
    using namespace std::chrono_literals;
    std::string last_error = "the JACK host listed no output device";
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // A registry full of other servers' entries frees up as they end.
    const auto registry_deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (server.exited()) {
            const std::string log = server.log();
            if (log.find("Too many servers already active") == std::string::npos ||
                std::chrono::steady_clock::now() > registry_deadline) {
                return std::unexpected("jackd could not start:\n" + log);
            }
            std::this_thread::sleep_for(250ms);
            if (std::string error = server.start(); !error.empty()) return std::unexpected(error);
            deadline = std::chrono::steady_clock::now() + 10s;
            continue;
        }
        auto created = audio_device::JackBackend::create();
        if (created && audio_device::find_output_device(**created, std::nullopt)) {
            return std::shared_ptr<audio_device::JackBackend>(std::move(*created));
        }
        if (!created) last_error = created.error().text();
        std::this_thread::sleep_for(100ms);
    }
    return std::unexpected("jackd did not come up within 10 s (" + last_error + "):\n" + server.log());
}

// Points this process's JACK clients at the server (never starting one) and
// waits for it as above. Call before other threads exist: it sets the
// environment.
inline std::expected<std::shared_ptr<audio_device::JackBackend>, std::string> connect_jack_backend(
    JackServer& server) {
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    return wait_for_jack_output(server);
}

}  // namespace test_support
