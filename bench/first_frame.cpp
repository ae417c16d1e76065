// The program from exec to its first presented frame: `brontavale
// --screenshot PATH --frames 1` started as a user starts it, on the display
// DISPLAY names (run it under a virtual X server, for example
// test-support/with_xvfb.sh "-screen 0 1280x800x24" bench_first_frame), with
// a data folder of its own and no audio server (BV_PROGRAM names another
// build to compare with). Each iteration is one run; its time is the wall
// time from exec to the moment the picture of the first frame is in place
// (that frame drawn, shown and encoded as PNG, which alone takes some 100 ms),
// `exit_ms` to the program's exit and `cpu_ms` the CPU it used to then, all
// its threads. Pin it to
// one processor to read what a start costs there; the first iteration is the
// cold one (the program's files and the driver's may not be in memory yet).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

void BM_ExecToFirstFrame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: run under a (virtual) X server");
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bv-first-frame-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "home");
    const std::string shot = (dir / "shot.png").string();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0) continue;
        env.push_back(entry);
    }
    for (const char* var : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME="}) {
        env.push_back(var + (dir / "home").string());
    }
    const char* program = std::getenv("BV_PROGRAM");
    std::vector<std::string> args = {program != nullptr ? program : BRONTAVALE_PROGRAM, "--screenshot", shot, "--frames",
                                     "1"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    double cpu_ms = 0.0, exit_ms = 0.0;
    for (auto _ : state) {
        std::filesystem::remove(shot);
        // The picture is written aside and renamed into place.
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (rc != 0) {
            state.SkipWithError("the program could not be started");
            break;
        }
        std::chrono::steady_clock::time_point shown{};
        for (bool seen = false; !seen;) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            alignas(inotify_event) char events[4096];
            const ssize_t n = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len > 0 && std::string(e->name) == "shot.png") seen = true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
            shown = std::chrono::steady_clock::now();
        }
        close(watch);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        exit_ms += 1e3 * std::chrono::duration<double>(end - start).count();
        cpu_ms += 1e3 * (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    state.counters["exit_ms"] = benchmark::Counter(exit_ms, benchmark::Counter::kAvgIterations);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_ExecToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
