// A session against a real audio server: a private JACK server with the
// dummy driver, reached through PortAudio's JACK host. The server gets a
// name of its own per test process, so parallel runs never share one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_device/portaudio_backend.hpp"
#include "bv_engine/audio_session.hpp"

// POSIX leaves this declaration to the program; start() copies the list to build the server's
// environment.
extern char** environ;

namespace bv_engine {
namespace {

using namespace std::chrono_literals;

// Owns one jackd child and its log file. pid_ is positive while the child still has to be reaped
// and -1 otherwise; whoever reaps it resets pid_, because the system may give the number to
// another process afterwards. The destructor stops the server, so an ASSERT that leaves the test
// early does not leave it running.
class JackServer {
public:
    JackServer() : name_("brontavale-test-" + std::to_string(getpid())), log_("/tmp/" + name_ + ".log") {}
    ~JackServer() { stop(); }

    const std::string& name() const { return name_; }

    // Empty on success, else why the server could not start.
    std::string start() {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // Inherited settings are left out before the new ones are appended: with two entries
            // of one name, a lookup usually finds the first, which would be the inherited one.
            if (entry.rfind("JACK_DEFAULT_SERVER=", 0) == 0 || entry.rfind("JACK_NO_AUDIO_RESERVATION=", 0) == 0) {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("JACK_DEFAULT_SERVER=" + name_);
        env.push_back("JACK_NO_AUDIO_RESERVATION=1");  // no D-Bus device reservation as root
        // Rate and period match the 48000 and 256 the session asks for below. The dummy driver
        // needs no sound card.
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000",
                                         "-p", "256"};

        // These pointers refer into the strings of args and env, so neither vector may change
        // before the spawn call. Both lists must end in a null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order they were added, so stderr is duplicated after stdout
        // already points at the log.
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        const int rc = posix_spawnp(&pid_, "jackd", &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        // posix_spawnp returns the error number instead of setting errno, and pid_ has no defined
        // value after a failure. Success means that the process was launched, not that the server
        // is ready, so the test goes on to poll.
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
        // With WNOHANG the call returns 0 while the child runs. A match has also reaped it, so
        // stop() must find no pid to signal.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

    // Has to be read before stop(), which deletes the file. If it cannot be opened the text is
    // empty.
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Asks with SIGTERM, polls for about 2 s (100 × 20 ms), then kills and waits without a limit.
    // A second call, as the destructor makes after the test's own, finds no pid and just tries the
    // unlink again.
    void stop() {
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
    }

private:
    // Must stay before log_: members are initialised in declaration order, and the log path is
    // built from the name.
    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
};

TEST(LiveAudioJack, SessionPlaysTheDemoRiffThroughAJackServer) {
    JackServer server;
    const std::string spawn_error = server.start();
    ASSERT_TRUE(spawn_error.empty()) << spawn_error;
    // This process's JACK clients reach the private server, and never start one.
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    std::shared_ptr<audio_device::PortAudioBackend> backend;
    std::string last_error = "the JACK host listed no output device";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The server accepts clients some time after the spawn. A backend that lists no output device
    // is dropped at the end of its round and a fresh one is created in the next. If jackd dies
    // meanwhile, the test ends with its log instead of waiting out the 10 s.
    while (!backend && std::chrono::steady_clock::now() < deadline) {
        ASSERT_FALSE(server.exited()) << "jackd could not start:\n" << server.log();
        auto created = audio_device::PortAudioBackend::create(audio_device::PortAudioHost::Jack);
        if (created && audio_device::find_output_device(**created, std::nullopt)) {
            backend = std::move(*created);
        } else {
            if (!created) last_error = created.error();
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_TRUE(backend) << "jackd did not come up within 10 s (" << last_error << "):\n" << server.log();

    auto repaint = RepaintSignal::create();
    EngineHandles handles{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(true),
                          std::make_shared<std::atomic<std::uint64_t>>(1)};
    auto session = AudioSession::start(backend, StoredAudio{std::nullopt, std::nullopt, 48000, 256},
                                       RackState::default_rack(), 1, repaint, handles);
    ASSERT_TRUE(session.has_value()) << session.error().text() << "\n" << server.log();
    EXPECT_EQ(session->sample_rate(), 48000u);
    EXPECT_EQ(session->output().info().device_name, "system");

    std::size_t tuner_samples = 0;
    bool woken = false;
    float loudest_output = METER_FLOOR_DB;
    std::vector<float> drained;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(50ms);
        session->drain_tuner(drained);
        tuner_samples += drained.size();
        // take() stands first so that it still runs once woken is true; the other order would skip
        // it.
        woken = repaint->take() || woken;
        loudest_output = std::max(loudest_output, session->meters()->output_db.load(std::memory_order_relaxed));
    }

    // About a second at 48 kHz went through the output callback.
    EXPECT_GT(tuner_samples, 24000u);
    EXPECT_TRUE(woken);
    EXPECT_GT(loudest_output, -40.0f);
    EXPECT_EQ(audio_device::output_health_message(session->output().status()), std::nullopt);

    // Taken down from the client towards the server, so the session closes while jackd is still
    // running.
    session->close();
    backend.reset();
    server.stop();
}

}  // namespace
}  // namespace bv_engine
