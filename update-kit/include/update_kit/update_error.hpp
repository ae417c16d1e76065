#pragma once
// How an update job fails: its folders, its HTTPS exchange, the release
// record, the download and the installer's hand-off. The update dialog shows
// text(); the kind is for the code that has to tell one failure from another.
#include <cstdint>
#include <string>

namespace update_kit {

enum class UpdateErrorKind : std::uint8_t {
    NoConfigFolder,       // neither XDG_CONFIG_HOME nor HOME is known
    NoCacheFolder,        // neither XDG_CACHE_HOME nor HOME is known
    System,               // a file, lock, pipe or launch call failed: the system's text
    Transfer,             // the HTTPS client could not be built or the exchange failed: its text
    Status,               // the service answered with another status: its text
    ReplyTooLarge,        // the release record is over its size limit
    InconsistentRelease,  // the release record contradicts itself or the request
    DownloadBusy,         // another instance downloads the same update
    UnexpectedResponse,   // the download's status or length is not the record's
    DownloadTooLarge,     // more bytes came than the record announced
    DigestMismatch,       // the bytes are not the record's SHA-256
    InstallerUnverified,  // the saved installer is not the one verified
    HandOffStarted,       // an installer already waits for the program to exit
    NoThread,             // a job's thread could not be started: the system's reason
    Quitting,             // no job starts once the program quits
};

struct UpdateError {
    UpdateErrorKind kind = UpdateErrorKind::System;
    std::string detail;  // System, Transfer, Status, NoThread

    static UpdateError of(UpdateErrorKind kind, std::string detail = {}) { return {kind, std::move(detail)}; }

    std::string text() const;
    bool operator==(const UpdateError&) const = default;
};

}  // namespace update_kit
