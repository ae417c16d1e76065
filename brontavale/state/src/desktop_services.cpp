/*
 * Connects the state code to the desktop: it turns a file dialog request into a platform dialog,
 * polls that dialog and hands its answer to finish_file_dialog. DesktopFileDialogs holds at most
 * one running job, started by open_file_dialog and dropped by the poll that returns its answer.
 * The VST3 exporter is a thin adapter over the storage call.
 */
#include "brontavale/state/desktop_services.hpp"

#include "brontavale/state/dispatcher.hpp"
#include "brontavale/storage/vst3_export.hpp"
#include "platform/folders.hpp"

namespace brontavale {
namespace {

// OpenFile leaves the switch by break and shares the final return, which also catches a value
// outside the enum.
platform::DialogKind dialog_kind(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::SaveFile: return platform::DialogKind::SaveFile;
        case FileDialogKind::PickFolder: return platform::DialogKind::PickFolder;
        case FileDialogKind::OpenFile: break;
    }
    return platform::DialogKind::OpenFile;
}

}  // namespace

// Tries the folders in order of preference. A VST3 request gets the .vst3 folder only if it
// already exists; otherwise Documents, then home, which may itself be empty.
std::filesystem::path file_dialog_start_folder(FileDialogStart start) {
    const std::filesystem::path home = platform::home_dir();
    // The per-user folder hosts scan first on Linux.
    if (start == FileDialogStart::Vst3Folder && !home.empty() && platform::is_folder(home / ".vst3")) return home / ".vst3";
    if (std::filesystem::path documents = platform::documents_dir(); !documents.empty()) return documents;
    return home;
}

platform::DialogSpec dialog_spec(const FileDialogRequest& request) {
    platform::DialogSpec spec;
    spec.kind = dialog_kind(request.kind);
    spec.title = request.title;
    spec.filter_name = request.filter_name;
    spec.filter_extension = request.filter_extension;
    spec.suggested_name = request.suggested_name;
    spec.start_folder = file_dialog_start_folder(request.start);
    return spec;
}

std::expected<void, std::string> DesktopFileDialogs::open_file_dialog(const FileDialogRequest& request) {
    // Drops an earlier job before starting another, so a failed start leaves no job and poll
    // returns nothing.
    job_.reset();
    auto job = platform::DialogJob::start(dialog_spec(request));
    if (!job) return std::unexpected(std::move(job.error()));
    job_.emplace(std::move(*job));
    return {};
}

std::optional<platform::DialogAnswer> DesktopFileDialogs::poll() {
    if (!job_) return std::nullopt;
    auto answer = job_->poll();
    // An answer is given out once; later polls return nothing until another dialog is opened.
    if (answer) job_.reset();
    return answer;
}

void poll_file_dialog(AppState& app, AppServices& services, DesktopFileDialogs& dialogs) {
    auto answer = dialogs.poll();
    if (!answer) return;
    if (answer->has_value()) {
        finish_file_dialog(app, services, **answer);
        return;
    }
    // Clears the pending dialog first; while it is set, open_file_dialog in the dispatcher ignores
    // new requests.
    finish_file_dialog(app, services, std::nullopt);
    set_notice(app.notice, std::move(answer->error()), NoticeKind::Warning, services.clock.now());
}

std::expected<std::string, brontavale::storage::Vst3ExportError> PackagedBundleExporter::export_vst3_bundle(
    std::string_view product_id, std::string_view bundle_name, const std::filesystem::path& folder) {
    auto exported = brontavale::storage::export_vst3_bundle(product_id, bundle_name, folder);
    if (!exported) return std::unexpected(std::move(exported.error()));
    return exported->string();
}

}  // namespace brontavale
