/*
 * Copies texts into the chunks of one of two generations and returns views of the copies. Starting
 * a pass switches generation and rewinds only the one switched to, so views from the previous pass
 * keep their bytes while the chunks are reused without being freed.
 */
#include "pass_texts.hpp"

#include <algorithm>
#include <cstring>

namespace toolkit {

namespace {
// A pass of the whole window keeps a few kilobytes of hover texts.
constexpr std::size_t PASS_TEXT_CHUNK_BYTES = 4096;
}  // namespace

std::string_view PassTexts::keep(std::string_view text) {
    if (text.empty()) return std::string_view("", 0);
    Generation& g = generations_[live_];
    while (g.current < g.chunks.size() && g.chunks[g.current].size - g.chunks[g.current].used < text.size()) ++g.current;
    if (g.current == g.chunks.size()) {
        // A text longer than the usual chunk gets a chunk of exactly its own size.
        const std::size_t size = std::max(PASS_TEXT_CHUNK_BYTES, text.size());
        g.chunks.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
    }
    Chunk& chunk = g.chunks[g.current];
    char* const at = chunk.bytes.get() + chunk.used;
    std::memcpy(at, text.data(), text.size());
    chunk.used += text.size();
    return {at, text.size()};
}

PassTexts& this_thread_pass_texts() {
    thread_local PassTexts texts;
    return texts;
}

void PassTexts::begin_pass() {
    live_ ^= 1;
    Generation& g = generations_[live_];
    for (Chunk& chunk : g.chunks) chunk.used = 0;
    g.current = 0;
}

}  // namespace toolkit
