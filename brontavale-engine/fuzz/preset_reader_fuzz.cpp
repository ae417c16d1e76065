// Any bytes given to the voice and settings readers either decode or give an
// error value; whatever decodes is written and read back unchanged, and a
// document that converts to a rack yields a legal rack.
#include "bv_engine/codec.hpp"
#include "bv_engine/presets.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void preset(std::string_view text) {
    const auto doc = bv_engine::parse_preset_document(text);
    if (!doc) {
        check(!doc.error().text().empty() && doc.error().line >= 1);
        return;
    }
    const std::string written = bv_engine::write_preset_document(*doc);
    const auto again = bv_engine::parse_preset_document(written);
    check(again.has_value() && *again == *doc);
    check(bv_engine::write_preset_document(*again) == written);

    const auto rack = doc->to_rack();
    if (!rack) {
        check(!rack.error().text().empty());
        return;
    }
    bv_engine::RackState sanitized = *rack;
    sanitized.sanitize();
    check(sanitized == *rack);
    const auto saved = bv_engine::parse_preset_document(
        bv_engine::write_preset_document(bv_engine::PresetDocument::from_rack(doc->name, *rack)));
    check(saved.has_value() && saved->to_rack().has_value());
}

void settings(std::string_view text) {
    const auto record = bv_engine::parse_stored_settings(text);
    if (!record) {
        check(!record.error().text().empty());
        return;
    }
    const auto again = bv_engine::parse_stored_settings(bv_engine::write_stored_settings(*record));
    check(again.has_value() && *again == *record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    preset(text);
    settings(text);
    return 0;
}
