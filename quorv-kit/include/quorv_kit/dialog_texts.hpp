#pragma once
// The kit's built-in texts for its dialogs, sheets and About window: one
// constant record of 69 texts per interface language, in language order. A
// caller's own text always wins over these defaults. Fields are looked up by
// position, never by their English text ("Clear" stands three times in
// English and differs in other languages). Texts may hold {product},
// {target}, {query}, {max} and {token}, filled by replace_placeholder.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorv_kit/language.hpp"

namespace quorv_kit {

inline constexpr std::size_t DIALOG_TEXT_COUNT = 69;

// The fields in record order; the comment gives the English text.
enum class DialogText : std::uint8_t {
    Close = 0,               // "Close"
    Cancel,                  // "Cancel"
    Confirm,                 // "Confirm"
    Save,                    // "Save"
    Discard,                 // "Discard"
    Copy,                    // "Copy"
    Copied,                  // "Copied"
    Retry,                   // "Retry"
    Clear,                   // "Clear"
    SearchPlaceholder,       // "Search…"
    NoMatchingResults,       // "No matching results"
    OpenFolder,              // "Open Folder"
    RevealLogs,              // "Reveal Logs"
    DontAskAgain,            // "Don’t ask again"
    AboutTitle,              // "About {product}"
    Version,                 // "Version"
    Build,                   // "Build"
    Platform,                // "Platform"
    OfficialDirectRelease,   // "Official Direct Release"
    CopyInfo,                // "Copy Info"
    Notices,                 // "Notices"
    Shortcuts,               // "Shortcuts"
    Website,                 // "Website"
    PrivacyPolicy,           // "Privacy Policy"
    MakerNotice,             // the maker's notice line: a build setting, the same in every language
    ClosingTitle,            // "Save changes before closing {product}?"
    OpeningTitle,            // "Save changes before opening another file?"
    NewDocumentTitle,        // "Save changes before starting a new document?"
    SwitchingTitle,          // "Save changes before switching to “{target}”?"
    EditsMessage,            // "Your edits will be permanently lost if you continue without saving."
    WorkspaceMessage,        // "This workspace has unsaved edits. Continuing will discard them permanently."
    SaveAndClose,            // "Save & Close"
    SaveAndContinue,         // "Save & Continue"
    SaveAs,                  // "Save As…"
    DiscardChanges,          // "Discard Changes"
    KeepEditing,             // "Keep Editing"
    SavingChanges,           // "Saving changes…"
    Unsaved,                 // "Unsaved"
    Recent,                  // "RECENT"
    ClearRecent,             // "Clear"
    TrySample,               // "Try Sample"
    StartBlank,              // "Start Blank"
    ShowOnLaunch,            // "Show on launch"
    DropFilesHint,           // "Drop files anywhere on the workspace to open directly."
    KeyboardShortcuts,       // "Keyboard Shortcuts"
    ShortcutsSubtitle,       // "Quick reference for transport, editing, and navigation"
    FilterShortcuts,         // "Filter shortcuts or keys…"
    NoShortcutsMatch,        // "No shortcuts match “{query}”."
    Elapsed,                 // "Elapsed"
    Cancelling,              // "Cancelling…"
    Working,                 // "Working…"
    NoticesTitle,            // "Open-Source & Third-Party Notices"
    NoticesSubtitle,         // "Licenses and attributions included with this software"
    FilterLicenses,          // "Filter licenses or libraries…"
    CopyNotices,             // "Copy Notices"
    EnterName,               // "Please enter a name."
    MaximumLength,           // "Maximum length is {max} characters."
    DeleteTitle,             // "Delete permanently?"
    Delete,                  // "Delete"
    ReplaceTitle,            // "Replace existing item?"
    Replace,                 // "Replace"
    ResetTitle,              // "Reset to defaults?"
    Reset,                   // "Reset"
    ClearTitle,              // "Clear current content?"
    ClearContent,            // "Clear"
    TypeToConfirm,           // "Type “{token}” to confirm"
    SomethingWentWrong,      // "Something went wrong"
    TechnicalDetails,        // "Technical Details"
    CopyDiagnostics,         // "Copy Diagnostics"
};
static_assert(std::size_t(DialogText::CopyDiagnostics) + 1 == DIALOG_TEXT_COUNT);

// One language's record (a view of a constant table).
struct DialogTexts {
    std::span<const std::string_view, DIALOG_TEXT_COUNT> texts;
    std::string_view operator[](DialogText field) const { return texts[std::size_t(field)]; }
};

// The record of a language; none (or a value past the ten) gives English.
DialogTexts dialog_texts_for(Language language);
// The record of the active language.
DialogTexts dialog_texts(const Context& ctx);

}  // namespace quorv_kit
