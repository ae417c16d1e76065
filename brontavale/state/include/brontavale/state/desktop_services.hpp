#pragma once
// The desktop's side of the dispatcher's services: file dialogs as child
// processes polled by the frame loop, and the export of the plug-in bundle
// that ships beside the program.
#include "brontavale/state/app_state.hpp"
#include "brontavale/state/services.hpp"
#include "platform/dialogs.hpp"

#include <filesystem>
#include <optional>

namespace brontavale {

// The folder a dialog opens in: the documents folder, else the home folder;
// for Vst3Folder first ~/.vst3 when it exists. Empty when none is known.
std::filesystem::path file_dialog_start_folder(FileDialogStart start);

// The dialog program's request for the dispatcher's.
platform::DialogSpec dialog_spec(const FileDialogRequest& request);

// One dialog at a time; the dispatcher never asks for a second while one is
// open, and a new request closes an old dialog whose answer nobody took.
class DesktopFileDialogs final : public FileDialogs {
public:
    std::expected<void, std::string> open_file_dialog(const FileDialogRequest& request) override;

    // Never waits: a closed dialog's answer, once; nothing while it is open.
    std::optional<platform::DialogAnswer> poll();
    // A dialog is open: the frame loop keeps polling while this holds.
    bool dialog_open() const { return job_.has_value(); }

private:
    std::optional<platform::DialogJob> job_;
};

// Once per frame: hands a closed dialog's answer to the dispatcher; a dialog
// program that failed is told by a warning notice.
void poll_file_dialog(AppState& app, AppServices& services, DesktopFileDialogs& dialogs);

// The bundle in "plugins" beside the program, copied into the chosen folder.
class PackagedBundleExporter final : public BundleExporter {
public:
    std::expected<std::string, brontavale::storage::Vst3ExportError> export_vst3_bundle(
        std::string_view product_id, std::string_view bundle_name, const std::filesystem::path& folder) override;
};

}  // namespace brontavale
