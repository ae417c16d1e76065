// The desktop's file and folder dialogs: zenity, else kdialog, run as a
// child process with an argument vector (no shell) and polled without ever
// waiting, so the window keeps drawing while a dialog is open.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class DialogKind : std::uint8_t { OpenFile, SaveFile, PickFolder };

struct DialogSpec {
    DialogKind kind = DialogKind::OpenFile;
    std::string title;
    std::string filter_name;       // empty: no filter
    std::string filter_extension;  // without the dot
    std::filesystem::path start_folder;  // empty: the dialog program's own choice
    std::string suggested_name;          // a save dialog's file name
};

enum class DialogProgram : std::uint8_t { Zenity, Kdialog };

// The argument vector for the program, its name first. Every value is one
// argument of its own (or the value of a --name=value argument), so a title
// or a path with spaces or a leading "-" is never split or read as an option.
std::vector<std::string> dialog_arguments(DialogProgram program, const DialogSpec& spec);

struct FoundDialogProgram {
    DialogProgram program = DialogProgram::Zenity;
    std::filesystem::path path;
};

// zenity, else kdialog, as the first executable file of that name in the
// absolute folders of PATH.
std::optional<FoundDialogProgram> find_dialog_program();

inline constexpr std::string_view NO_DIALOG_PROGRAM_TEXT =
    "No file dialog is available: install zenity or kdialog";

// A dialog's answer: the chosen path, nothing when the user cancelled, or
// the text of a dialog program that failed.
using DialogAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

// One open dialog. The answer is the program's output with one trailing
// newline removed (a path may itself end in white space or hold a newline).
class DialogJob {
public:
    // Starts the dialog; NO_DIALOG_PROGRAM_TEXT when neither program is on
    // PATH, or the system's reason when it cannot be started.
    static std::expected<DialogJob, std::string> start(const DialogSpec& spec);

    DialogJob(DialogJob&& other) noexcept;
    DialogJob& operator=(DialogJob&& other) noexcept;
    DialogJob(const DialogJob&) = delete;
    DialogJob& operator=(const DialogJob&) = delete;
    // A dialog still open is closed and its process reaped.
    ~DialogJob();

    // Never waits: nothing while the dialog is open, then its answer, once.
    std::optional<DialogAnswer> poll();

    pid_t pid() const { return pid_; }

private:
    DialogJob(pid_t pid, int output, DialogProgram program) : pid_(pid), output_fd_(output), program_(program) {}
    void drain();
    void close_output();
    void stop();

    pid_t pid_ = -1;
    int output_fd_ = -1;
    DialogProgram program_ = DialogProgram::Zenity;
    std::string output_;
    bool too_long_ = false;
    bool answered_ = false;
};

}  // namespace platform
