/*
 * Gives an update failure its message text: the kind picks either fixed wording or the detail
 * stored with the error.
 */
#include "update_kit/update_error.hpp"

#include "update_kit/download.hpp"
#include "update_kit/feed.hpp"
#include "update_kit/hand_off.hpp"

namespace update_kit {

std::string UpdateError::text() const {
    using K = UpdateErrorKind;
    switch (kind) {
        case K::NoConfigFolder: return "No user configuration directory";
        case K::NoCacheFolder: return "No user cache directory";
        // These three kinds have no wording of their own, so whoever builds such an error must put
        // the complete message in detail.
        case K::System:
        case K::Transfer:
        case K::Status: return detail;
        case K::ReplyTooLarge: return std::string(REPLY_TOO_LARGE);
        case K::InconsistentRelease: return std::string(INCONSISTENT_RELEASE);
        case K::DownloadBusy: return std::string(DOWNLOAD_BUSY);
        case K::UnexpectedResponse: return std::string(UNEXPECTED_RESPONSE);
        case K::DownloadTooLarge: return std::string(DOWNLOAD_TOO_LARGE);
        case K::DigestMismatch: return std::string(DIGEST_MISMATCH);
        case K::InstallerUnverified: return std::string(INSTALLER_UNVERIFIED);
        case K::HandOffStarted: return std::string(HAND_OFF_ALREADY_STARTED);
        case K::NoThread: return "Could not start the update task: " + detail;
        case K::Quitting: return "The program is quitting.";
    }
    // Reached only when kind holds a value without a case above. The switch has no default label,
    // so compilers can warn when a new kind is not handled.
    return detail;
}

}  // namespace update_kit
