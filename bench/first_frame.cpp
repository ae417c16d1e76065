// The program from exec to its first frame on the screen: `brontavale
// --screenshot PATH --frames 1` started as a user starts it, on the display
// DISPLAY names (run it under a virtual X server, for example
// test-support/with_xvfb.sh "-screen 0 1280x800x24" taskset -c 6
// bench_first_frame, the server pinned elsewhere), with a data folder of its
// own and no audio server (BV_PROGRAM names another build to compare with).
//
// Each iteration is one run. Its time runs from exec to the moment the first
// frame is shown: the program, asked through BRONTAVALE_FIRST_FRAME_FD, tells
// the monotonic time once that frame was presented and the X server has
// taken it in (a round trip after the present), and its CPU time then
// (`shown_cpu_ms`, all its threads). `file_ms` runs to the moment the
// picture's file is in place (the frame read back and encoded as PNG after
// the present), `exit_ms` to the program's exit and `cpu_ms` is the CPU it
// used to then. Pin it to one processor to read what a start costs there.
//
// cold:0 starts the program again and again: its files and the driver's stay
// in memory, as on a second start. cold:1 first evicts from the page cache
// every file the last run had mapped (the program, its libraries, the GL
// driver), the fonts, the X locale files and the GL shader cache
// (posix_fadvise, as vmtouch -e does; pages another process has mapped stay,
// so the C and C++ libraries stay warm): as after a reboot, short of
// dropping the whole machine's caches.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int REPORT_FD = 3;  // the descriptor the program is told to write to
constexpr int PATIENCE_MS = 20000;

std::int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double ms(std::int64_t ns) { return double(ns) * 1e-6; }

struct StartFigures {
    std::int64_t shown_ns = 0;  // exec to the first frame on the screen
    std::int64_t shown_cpu_ns = 0;
    std::int64_t file_ns = 0;
    std::int64_t exit_ns = 0;
    std::int64_t cpu_ns = 0;
};

// Every regular file the process maps now.
std::set<std::string> mapped_files(pid_t pid) {
    std::set<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos || line.ends_with("(deleted)")) continue;
        files.insert(line.substr(slash));
    }
    return files;
}

void evict(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

void evict_tree(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) evict(it->path());
    }
}

class ProgramStart {
public:
    ProgramStart() : dir_(fs::temp_directory_path() / ("bv-first-frame-" + std::to_string(getpid()))) {
        fs::create_directories(dir_ / "home");
        shot_ = (dir_ / "shot.png").string();
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
            env_.push_back(entry);
        }
        for (const char* var : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME="}) {
            env_.push_back(var + (dir_ / "home").string());
        }
        env_.push_back("BRONTAVALE_FIRST_FRAME_FD=" + std::to_string(REPORT_FD));
        const char* program = std::getenv("BV_PROGRAM");
        args_ = {program != nullptr ? program : BRONTAVALE_PROGRAM, "--screenshot", shot_, "--frames", "1"};
    }
    ~ProgramStart() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    void evict_last_run_files() const {
        evict(args_[0]);
        for (const std::string& file : mapped_) evict(file);
        for (const char* folder : {"/usr/share/fonts/truetype/inter-vf", "/usr/share/fonts/truetype/dejavu",
                                   "/usr/share/fonts/opentype/noto", "/usr/share/X11/locale", "/usr/share/drirc.d"}) {
            evict_tree(folder);
        }
        evict_tree(dir_ / "home");
    }

    // One start; an error text when the program failed or never showed its frame.
    std::optional<std::string> run(StartFigures& figures) {
        std::error_code ignored;
        fs::remove(shot_, ignored);
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return "no pipe";
        // Never the child's REPORT_FD itself: a dup2 onto itself would keep
        // close-on-exec set.
        if (report[1] == REPORT_FD) {
            const int moved = fcntl(report[1], F_DUPFD_CLOEXEC, REPORT_FD + 1);
            close(report[1]);
            report[1] = moved;
        }
        // The picture is written aside and renamed into place.
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, dir_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        std::vector<char*> argv, envp;
        for (std::string& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, report[1], REPORT_FD);
        const std::int64_t start = monotonic_ns();
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        close(report[1]);
        if (rc != 0) {
            close(report[0]);
            close(watch);
            return "the program could not be started";
        }
        std::string line;
        bool reported = false, written = false;
        while (!reported || !written) {
            // A descriptor done with is left out (a negative one is ignored).
            pollfd p[2] = {{reported ? -1 : report[0], POLLIN, 0}, {written ? -1 : watch, POLLIN, 0}};
            if (poll(p, 2, PATIENCE_MS) <= 0) break;
            if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[128];
                const ssize_t n = read(report[0], buffer, sizeof buffer);
                if (n <= 0) break;  // closed without a report
                line.append(buffer, std::size_t(n));
                if (line.find('\n') != std::string::npos) {
                    reported = true;
                    mapped_ = mapped_files(pid);  // still running: it writes the picture next
                }
            }
            if ((p[1].revents & POLLIN) != 0) {
                alignas(inotify_event) char events[4096];
                const ssize_t n = read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                    if (e->len > 0 && std::string(e->name) == "shot.png") written = true;
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
                if (written) figures.file_ns = monotonic_ns() - start;
            }
        }
        close(report[0]);
        close(watch);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        figures.exit_ns = monotonic_ns() - start;
        figures.cpu_ns = (std::int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000'000 +
                         (std::int64_t(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the program failed";
        if (!reported || !written) return "no first frame or no picture within the patience";
        std::int64_t shown = 0, cpu = 0;
        const char* end = line.data() + line.size();
        const auto first = std::from_chars(line.data(), end, shown);
        const auto second = std::from_chars(first.ptr + 1, end, cpu);
        if (first.ec != std::errc{} || second.ec != std::errc{}) return "an unreadable report: " + line;
        figures.shown_ns = shown - start;
        figures.shown_cpu_ns = cpu;
        return std::nullopt;
    }

private:
    fs::path dir_;
    std::string shot_;
    std::vector<std::string> env_;
    std::vector<std::string> args_;
    std::set<std::string> mapped_;
};

void BM_ExecToFirstFrame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: run under a (virtual) X server");
        return;
    }
    const bool cold = state.range(0) != 0;
    ProgramStart program;
    StartFigures sum;
    StartFigures once;
    // A first start fills the data folder and the shader cache, and names
    // the files a cold start evicts.
    if (const auto failed = program.run(once)) {
        state.SkipWithError(failed->c_str());
        return;
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            program.evict_last_run_files();
            state.ResumeTiming();
        }
        StartFigures f;
        if (const auto failed = program.run(f)) {
            state.SkipWithError(failed->c_str());
            break;
        }
        state.SetIterationTime(double(f.shown_ns) * 1e-9);
        sum.shown_cpu_ns += f.shown_cpu_ns;
        sum.file_ns += f.file_ns;
        sum.exit_ns += f.exit_ns;
        sum.cpu_ns += f.cpu_ns;
    }
    const auto average = [](std::int64_t ns) { return benchmark::Counter(ms(ns), benchmark::Counter::kAvgIterations); };
    state.counters["shown_cpu_ms"] = average(sum.shown_cpu_ns);
    state.counters["file_ms"] = average(sum.file_ns);
    state.counters["exit_ms"] = average(sum.exit_ns);
    state.counters["cpu_ms"] = average(sum.cpu_ns);
}
BENCHMARK(BM_ExecToFirstFrame)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
