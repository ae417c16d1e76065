#pragma once
// Voices for tests of the bank: racks told apart by their master level, and
// the file name a voice is kept under.
#include <string>
#include <string_view>

#include "bv_engine/rack.hpp"
#include "bv_engine/voice_files.hpp"

namespace test_support {

inline bv_engine::RackState rack_at(float level_db) {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    rack.master_level_db = level_db;
    return rack;
}

inline std::string voice_file_name(std::string_view name) {
    return std::string(name) + std::string(bv_engine::VOICE_FILE_EXTENSION);
}

// `piece` `n` times over: long names in any script.
inline std::string repeated(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace test_support
