// A host may hand setState any bytes. The chunk reader either refuses them or
// yields a legal rack, and whatever it accepts survives a write and a re-read
// unchanged.
#include "brontavale/plugin/state_chunk.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bv_engine::RackState base = bv_engine::RackState::default_rack();
    const auto rack = brontavale::plugin::read_state_chunk(std::span(data, size), base);
    if (!rack) {
        check(!rack.error().text().empty());
        return 0;
    }
    bv_engine::RackState sanitized = *rack;
    sanitized.sanitize();
    check(sanitized == *rack);
    // One save and reload reaches a fixed point: the saved chunk reads back
    // as the same rack and writes back as the same bytes.
    const auto bytes = brontavale::plugin::write_state_chunk(*rack);
    const auto again = brontavale::plugin::read_state_chunk(bytes, base);
    check(again.has_value() && *again == *rack);
    check(brontavale::plugin::write_state_chunk(*again) == bytes);
    return 0;
}
