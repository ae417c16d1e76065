#pragma once
// Every thread keeps the active language it last read under the context's
// pass serial; whatever may change the active language calls this after the
// change, so that no thread answers with the language from before it.

namespace quorv_kit {

void forget_language_snapshots() noexcept;

}  // namespace quorv_kit
