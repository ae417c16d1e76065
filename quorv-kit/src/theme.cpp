#include "quorv_kit/theme.hpp"

#include "quorv_kit/state.hpp"

namespace quorv_kit {
namespace {
const Id INSTALLED_THEME = Id::from_text("quorv-theme");
}

std::optional<InstalledTheme> read_installed_theme(const toolkit::Context& ctx) {
    return read_record<InstalledTheme>(ctx, INSTALLED_THEME);
}

void store_installed_theme(const toolkit::Context& ctx, InstalledTheme record) {
    store_record(ctx, INSTALLED_THEME, std::move(record));
}

Theme context_theme(const toolkit::Context& ctx) {
    const std::optional<InstalledTheme> installed = read_installed_theme(ctx);
    return installed ? installed->theme : Theme{};
}

}  // namespace quorv_kit
