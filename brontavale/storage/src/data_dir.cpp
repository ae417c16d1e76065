/*
 * Picks the data directory from the environment: BRONTAVALE_DATA_HOME wins, then XDG_DATA_HOME,
 * then .local/share under HOME, and last the current directory, so the result is never empty.
 */
#include "brontavale/storage/data_dir.hpp"

#include "platform/folders.hpp"

namespace brontavale::storage {

using platform::absolute_env;

std::filesystem::path data_home() {
    std::filesystem::path base = absolute_env("BRONTAVALE_DATA_HOME");
    if (base.empty()) base = absolute_env("XDG_DATA_HOME");
    if (base.empty()) {
        const std::filesystem::path home = absolute_env("HOME");
        if (!home.empty()) base = home / ".local" / "share";
    }
    if (base.empty()) base = ".";
    return base / "Varnok Software" / "Brontavale";
}

}  // namespace brontavale::storage
