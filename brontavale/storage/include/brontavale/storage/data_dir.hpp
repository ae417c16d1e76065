#pragma once
// The per-user data directory the standalone program and the plug-in share.
#include <filesystem>

namespace brontavale::storage {

// BRONTAVALE_DATA_HOME when it is an absolute path, else the user's data
// folder (XDG_DATA_HOME when absolute, else ~/.local/share), else "."; then
// "Varnok Software/Brontavale" under it in every case.
std::filesystem::path data_home();

}  // namespace brontavale::storage
