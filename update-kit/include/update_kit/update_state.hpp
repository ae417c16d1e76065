#pragma once
// The updater's one state value and the user's actions on it. The controller
// owns the state and every transition; the dialog shows a copy of it and
// returns the actions the user chose, which the controller then applies.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "update_kit/feed.hpp"

namespace update_kit {

namespace update_state {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct Available {
    Download download;
    bool operator==(const Available&) const = default;
};
struct Downloading {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    bool operator==(const Downloading&) const = default;
};
// The installer is on disk and verified; `error` is set only after a failed
// install or reveal.
struct Downloaded {
    Download download;
    std::filesystem::path installer;
    std::optional<std::string> error;
    bool operator==(const Downloaded&) const = default;
};
struct Installing {
    bool operator==(const Installing&) const = default;
};
struct AwaitingRestart {
    bool operator==(const AwaitingRestart&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
// A previous installation did not bring the program to the pending version.
struct Incomplete {
    bool operator==(const Incomplete&) const = default;
};
}  // namespace update_state

// The dialog picks its icon, tone, panel and footer by the variant's index.
using UpdateState =
    std::variant<update_state::Idle, update_state::Checking, update_state::UpToDate, update_state::Available,
                 update_state::Downloading, update_state::Downloaded, update_state::Installing,
                 update_state::AwaitingRestart, update_state::Failed, update_state::Incomplete>;

namespace update_action {
struct ToggleAutomatic {
    bool automatic = false;  // the new setting
    bool operator==(const ToggleAutomatic&) const = default;
};
struct Check {
    bool operator==(const Check&) const = default;
};
struct Download {
    update_kit::Download download;
    bool operator==(const Download&) const = default;
};
struct Install {
    update_kit::Download download;
    std::filesystem::path installer;
    bool operator==(const Install&) const = default;
};
struct ShowInstaller {
    std::filesystem::path installer;
    bool operator==(const ShowInstaller&) const = default;
};
}  // namespace update_action

using UpdateAction = std::variant<update_action::ToggleAutomatic, update_action::Check, update_action::Download,
                                  update_action::Install, update_action::ShowInstaller>;

}  // namespace update_kit
