#pragma once
// Typed record decoding over the strict JSON reader, shared by every reader
// of a persisted or received record (voice documents, settings, the
// updater's files and replies). A record is read in object form or as an
// array of its values in declaration order; repeated keys, wrong types and
// missing required fields are failures named in the reader's words.
#include "json_core/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace json_core {

// The declared keys of one record, in declaration order, which is also the
// order of its values in the array form.
struct RecordShape {
    std::string_view name;  // as messages name it, e.g. "struct MasterWire"
    std::span<const std::string_view> keys;
    std::span<const bool> required;  // in object form; see full_array
    // Keys outside `keys` are read through and ignored instead of failing.
    bool skip_unknown = false;
    // The array form must hold every value, optional ones included.
    bool full_array = false;
};

// Records have at most this many declared keys.
inline constexpr std::size_t RECORD_KEYS_MAX = 16;

std::string expected_keys_text(std::span<const std::string_view> keys);
std::string length_text(std::size_t found, const RecordShape& shape);

class Decoder {
public:
    explicit Decoder(std::string_view text) : r_(text) {}

    Reader& reader() { return r_; }

    // One record in object or array form. The record must already hold its
    // defaults; read_field(index) reads the value of the field at index.
    template <class ReadField>
    bool record(const RecordShape& shape, ReadField&& read_field) {
        const int c = r_.peek();
        if (c == '{') return record_object(shape, read_field);
        if (c == '[') return record_array(shape, read_field);
        return r_.invalid_type(shape.name);
    }

    // null, or a record read by `read_record` into `out` (engaged first).
    template <class Record, class ReadRecord>
    bool optional_record(std::optional<Record>& out, ReadRecord&& read_record) {
        if (r_.peek() == 'n') {
            out.reset();
            return r_.parse_ident("null");
        }
        out.emplace();
        return read_record(*out);
    }

    bool u32(std::uint32_t& out);
    bool u64(std::uint64_t& out);
    bool f32(float& out);
    bool boolean(bool& out);
    bool text(std::string& out);
    bool optional_text(std::optional<std::string>& out);
    bool text_list_or_null(std::optional<std::vector<std::string>>& out);

    // A map with any text keys; a repeated key keeps its last value.
    template <class ReadEntry>
    bool map(ReadEntry&& read_entry) {
        if (r_.peek() != '{') return r_.invalid_type("a map");
        return r_.read_object(
            [&](const std::string& key, std::size_t) { return r_.expect_colon() && read_entry(key); });
    }

    bool at_end_of_input();

private:
    // An unsigned integer of at most `max`, named `type` in messages.
    bool unsigned_integer(std::uint64_t& out, std::uint64_t max, std::string_view type);

    template <class ReadField>
    bool record_object(const RecordShape& shape, ReadField& read_field) {
        bool seen[RECORD_KEYS_MAX] = {};
        const bool ok = r_.read_object([&](const std::string& key, std::size_t key_end) {
            std::size_t index = shape.keys.size();
            for (std::size_t i = 0; i < shape.keys.size(); ++i) {
                if (shape.keys[i] == key) index = i;
            }
            if (index == shape.keys.size()) {
                if (shape.skip_unknown) return r_.expect_colon() && r_.skip_value();
                return r_.fail(CodecErrorKind::UnknownField,
                               "unknown field `" + key + "`, " + expected_keys_text(shape.keys), key_end);
            }
            if (seen[index]) {
                return r_.fail(CodecErrorKind::DuplicateField, "duplicate field `" + key + "`", key_end);
            }
            seen[index] = true;
            return r_.expect_colon() && read_field(index);
        });
        if (!ok) return false;
        for (std::size_t i = 0; i < shape.keys.size(); ++i) {
            if (shape.required[i] && !seen[i]) {
                return r_.fail(CodecErrorKind::MissingField, "missing field `" + std::string(shape.keys[i]) + "`",
                               r_.position());
            }
        }
        return true;
    }

    template <class ReadField>
    bool record_array(const RecordShape& shape, ReadField& read_field) {
        std::size_t count = 0;
        const bool ok = r_.read_array([&](std::size_t index) {
            count = index + 1;
            // Extra values are read through so the message can give the length.
            return index < shape.keys.size() ? read_field(index) : r_.skip_value();
        });
        if (!ok) return false;
        bool complete = count == shape.keys.size() || (count < shape.keys.size() && !shape.full_array);
        for (std::size_t i = count; complete && i < shape.keys.size(); ++i) complete = !shape.required[i];
        if (!complete) return r_.fail(CodecErrorKind::InvalidLength, length_text(count, shape), r_.position());
        return true;
    }

    Reader r_;
};

// The whole input as one record and nothing after it but white space.
template <class Record, class ReadRecord>
std::expected<Record, CodecError> parse_whole(std::string_view bytes, ReadRecord read_record) {
    Decoder d(bytes);
    Record record{};
    if (read_record(d, record) && d.at_end_of_input()) return record;
    return std::unexpected(*d.reader().error());
}

}  // namespace json_core
