#pragma once
// What the audio side needs of the application object around it: the one
// status notice and the settings writer. The application fills both with the
// real things, tests with fakes. Every call runs on the user interface thread.
#include <optional>
#include <string>

#include "bv_engine/settings_records.hpp"

namespace brontavale {

// The status line's one message. Information notices expire after 6 s,
// warnings and errors stay until replaced.
class NoticeBoard {
public:
    virtual ~NoticeBoard() = default;
    virtual void set_info(std::string text) = 0;
    virtual void set_warning(std::string text) = 0;
    virtual void set_error(std::string text) = 0;
    // Drops an information notice that has outlived its time.
    virtual void expire() = 0;
    // The text of the notice to show now, if any.
    virtual std::optional<std::string> current_text() = 0;
};

// The settings worker as the audio side uses it.
class SettingsSaver {
public:
    virtual ~SettingsSaver() = default;
    // Has a copy of the record written off this thread; never waits for the
    // disk. A text when the write could not be arranged.
    virtual std::optional<std::string> save(const bv_engine::StoredSettings& settings) = 0;
    // One text of a failed background write, oldest first.
    virtual std::optional<std::string> take_failure() = 0;
};

// The folder opener's late failure, taken out of its process-wide slot.
using OpenerFailureTaker = std::optional<std::string> (*)();

}  // namespace brontavale
