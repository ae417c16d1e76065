/*
 * Runs a file dialog as a child process and turns its exit status and standard output into an
 * answer. DialogJob::start finds a program, builds its arguments and launches it with a pipe as
 * standard output; the caller then calls poll() repeatedly, which reads without blocking and gives
 * the answer once, after the child has been reaped. The job owns the process id and the pipe's
 * read end, with -1 marking either as gone. Destroying a job, or assigning another over it, kills
 * a dialog that is still running.
 */
#include "platform/dialogs.hpp"

#include "platform/files.hpp"
#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// A path is longer than PATH_MAX only if something is wrong; the cap keeps a
// runaway dialog program from filling memory.
constexpr std::size_t ANSWER_CAP = SMALL_RECORD_CAP;

std::string_view program_name(DialogProgram program) {
    return program == DialogProgram::Kdialog ? "kdialog" : "zenity";
}

// A relative path given as a positional argument could start with "-" and
// be read as an option; "./" in front keeps it a path.
std::string positional_path(const std::filesystem::path& path) {
    // An empty path becomes "." so the argument keeps its place, and "-x" becomes "./-x".
    if (path.empty()) return ".";
    return path.is_absolute() ? path.string() : "./" + path.string();
}

// The folder to start in, with a trailing "/" so zenity opens it instead
// of selecting it inside its parent.
std::string folder_with_slash(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (!text.ends_with('/')) text += '/';
    return text;
}

std::filesystem::path suggested_path(const DialogSpec& spec) {
    return spec.start_folder.empty() ? std::filesystem::path(spec.suggested_name)
                                     : spec.start_folder / spec.suggested_name;
}

// Values are joined to their options with "=", so a title or name starting with "-" is still read
// as a value. A filter named Audio with extension wav gives "--file-filter=Audio | *.wav".
std::vector<std::string> zenity_arguments(const DialogSpec& spec) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + spec.title};
    if (spec.kind == DialogKind::SaveFile) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (spec.kind == DialogKind::PickFolder) args.emplace_back("--directory");
    if (!spec.filter_name.empty() && spec.kind != DialogKind::PickFolder) {
        args.push_back("--file-filter=" + spec.filter_name + " | *." + spec.filter_extension);
    }
    // There is one --filename at most: a suggested name when saving wins, already joined to the
    // start folder, and otherwise the folder alone is given.
    if (spec.kind == DialogKind::SaveFile && !spec.suggested_name.empty()) {
        args.push_back("--filename=" + suggested_path(spec).string());
    } else if (!spec.start_folder.empty()) {
        args.push_back("--filename=" + folder_with_slash(spec.start_folder));
    }
    return args;
}

// The start path and the filter are positional, told apart by order. The path is therefore given
// even when no folder was set, or the filter would be taken for it.
std::vector<std::string> kdialog_arguments(const DialogSpec& spec) {
    std::vector<std::string> args{"kdialog", "--title", spec.title};
    switch (spec.kind) {
        case DialogKind::OpenFile:
            args.emplace_back("--getopenfilename");
            args.push_back(positional_path(spec.start_folder));
            break;
        case DialogKind::SaveFile:
            args.emplace_back("--getsavefilename");
            args.push_back(positional_path(spec.suggested_name.empty() ? spec.start_folder : suggested_path(spec)));
            break;
        case DialogKind::PickFolder:
            args.emplace_back("--getexistingdirectory");
            args.push_back(positional_path(spec.start_folder));
            // Returns early because a folder choice takes no filter.
            return args;
    }
    if (!spec.filter_name.empty()) args.push_back(spec.filter_name + " (*." + spec.filter_extension + ")");
    return args;
}

std::string spawn_failure_text(int error) { return "The file dialog could not start: " + OsError{"spawn", error}.text(); }

}  // namespace

std::vector<std::string> dialog_arguments(DialogProgram program, const DialogSpec& spec) {
    return program == DialogProgram::Kdialog ? kdialog_arguments(spec) : zenity_arguments(spec);
}

// Zenity is preferred; kdialog is looked up only when zenity is not found.
std::optional<FoundDialogProgram> find_dialog_program() {
    for (const DialogProgram program : {DialogProgram::Zenity, DialogProgram::Kdialog}) {
        if (auto path = find_program(program_name(program))) return FoundDialogProgram{program, std::move(*path)};
    }
    return std::nullopt;
}

std::expected<DialogJob, std::string> DialogJob::start(const DialogSpec& spec) {
    const auto found = find_dialog_program();
    if (!found) return std::unexpected(std::string(NO_DIALOG_PROGRAM_TEXT));

    LaunchSpec launch;
    launch.argv = dialog_arguments(found->program, spec);
    // The path just found replaces the bare name, so the launcher does not search PATH a second
    // time.
    launch.argv.front() = found->path.string();
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(spawn_failure_text(errno));
    // The answer comes on standard output; the program's own chatter (GTK
    // warnings) goes nowhere.
    launch.passed = {{pipe_fds[1], 1}};
    launch.errors_to_null = true;
    // Our copy of the write end is closed right after this, whatever the result: while we held it,
    // the read end would never report end of output.
    const auto launched = launch_program(launch);
    ::close(pipe_fds[1]);
    if (!launched) {
        ::close(pipe_fds[0]);
        return std::unexpected(spawn_failure_text(launched.error().code));
    }
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    // The read end is non-blocking by now, which drain() depends on to return while the dialog is
    // still open.
    return DialogJob(*launched, pipe_fds[0], found->program);
}

// The source is left with -1 for both handles, so its destructor kills and closes nothing and its
// poll() gives nothing.
DialogJob::DialogJob(DialogJob&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      program_(other.program_),
      output_(std::move(other.output_)),
      too_long_(other.too_long_),
      answered_(other.answered_) {}

DialogJob& DialogJob::operator=(DialogJob&& other) noexcept {
    if (this != &other) {
        // The dialog held so far is ended first, since overwriting its handles would leave a
        // zombie and an open descriptor. The self-assignment check keeps this from killing the
        // job's own dialog.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        output_fd_ = std::exchange(other.output_fd_, -1);
        program_ = other.program_;
        output_ = std::move(other.output_);
        too_long_ = other.too_long_;
        answered_ = other.answered_;
    }
    return *this;
}

DialogJob::~DialogJob() { stop(); }

// The child has not been reaped while pid_ is positive, so the number cannot have passed to
// another process. SIGKILL cannot be ignored, which keeps the blocking wait short.
void DialogJob::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    close_output();
}

void DialogJob::close_output() {
    if (output_fd_ >= 0) ::close(output_fd_);
    output_fd_ = -1;
}

void DialogJob::drain() {
    char buffer[4096];
    while (output_fd_ >= 0) {
        const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
        if (n > 0) {
            // With 10 bytes of room and 4096 read, 10 are kept and too_long_ is set. The rest is
            // still read and dropped, so the child does not block on a full pipe.
            const std::size_t room = ANSWER_CAP - std::min(ANSWER_CAP, output_.size());
            if (static_cast<std::size_t>(n) > room) too_long_ = true;
            output_.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        close_output();  // end of output, or a pipe that cannot be read
    }
}

std::optional<DialogAnswer> DialogJob::poll() {
    if (answered_ || pid_ <= 0) return std::nullopt;
    // Emptying the pipe before asking for the exit lets a child with much to write get as far as
    // exiting.
    drain();
    int status = 0;
    pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    while (reaped < 0 && errno == EINTR) reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == 0) return std::nullopt;
    // Saved at once, because the reads and the close below can change errno.
    const int wait_error = reaped < 0 ? errno : 0;
    // Cleared as soon as the child is gone, so stop() cannot signal a process that later gets the
    // same number.
    pid_ = -1;
    answered_ = true;
    // Whatever the program wrote before it exited is in the pipe now; a
    // child of its own still holding the pipe is not waited for.
    drain();
    close_output();

    const std::string name(program_name(program_));
    if (wait_error) return std::unexpected("The file dialog was lost: " + OsError{"wait", wait_error}.text());
    if (WIFSIGNALED(status)) {
        return std::unexpected("The file dialog failed: " + name + " ended by signal " + std::to_string(WTERMSIG(status)));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    // Both programs exit with 1 when the user cancels, which is an answer without a path and not
    // an error.
    if (code == 1) return std::optional<std::filesystem::path>();
    if (code != 0) {
        return std::unexpected("The file dialog failed: " + name + " exited with status " + std::to_string(code));
    }
    if (too_long_) return std::unexpected("The file dialog failed: its answer is too long");
    // Takes off just the one newline the program adds, so a file name that itself ends in a
    // newline survives.
    if (output_.ends_with('\n')) output_.pop_back();
    if (output_.empty()) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(std::filesystem::path(std::move(output_)));
}

}  // namespace platform
