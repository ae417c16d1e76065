#pragma once
// Texts a pass hands out as views, such as the hover texts of its responses.
// Their bytes are kept in chunks reused pass after pass, so a frame that
// shows the same texts as the one before takes no memory from the heap for
// them. One store per thread: a response may outlive its context (a test
// reads it once the context is gone), and the passes of the contexts one
// thread runs (plug-in editors) come one after another.
#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace toolkit {

class PassTexts {
public:
    // A copy of `text` that stays valid until the second pass after this one
    // begins on this thread: a response read once its pass has ended still
    // sees its text.
    std::string_view keep(std::string_view text);
    // Forgets the texts of the pass before last.
    void begin_pass();

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    struct Generation {
        std::vector<Chunk> chunks;
        std::size_t current = 0;  // the first chunk that may have room
    };
    std::array<Generation, 2> generations_;
    std::size_t live_ = 0;
};

// This thread's store.
PassTexts& this_thread_pass_texts();

}  // namespace toolkit
