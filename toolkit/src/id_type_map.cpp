#include "toolkit/id_type_map.hpp"

#include <charconv>
#include <system_error>

namespace toolkit {
namespace {

void append_hex(std::string& out, std::uint64_t v) {
    char buf[16];
    for (int i = 15; i >= 0; --i) {
        buf[i] = "0123456789abcdef"[v & 0xf];
        v >>= 4;
    }
    out.append(buf, 16);
}

// One entry per line, so newlines and backslashes are escaped.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

std::optional<std::uint64_t> parse_hex(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

void IdTypeMap::clear_temp() {
    std::erase_if(map_, [](const auto& kv) { return kv.second.value.has_value() && kv.second.save == nullptr; });
}

std::vector<IdTypeMap::SavedEntry> IdTypeMap::persisted_entries() const {
    std::vector<SavedEntry> out;
    for (const auto& [key, entry] : map_) {
        if (!entry.value.has_value()) out.push_back({key.id, key.type, entry.saved});
        else if (entry.save != nullptr) out.push_back({key.id, key.type, entry.save(entry.value)});
    }
    return out;
}

std::string IdTypeMap::save_persisted() const {
    std::string out;
    for (const SavedEntry& entry : persisted_entries()) {
        append_hex(out, entry.id.value);
        out += ' ';
        append_hex(out, entry.type);
        out += ' ';
        append_escaped(out, entry.text);
        out += '\n';
    }
    return out;
}

std::size_t IdTypeMap::load_persisted(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.size() < 34 || line[16] != ' ' || line[33] != ' ') continue;
        const auto id = parse_hex(line.substr(0, 16));
        const auto type = parse_hex(line.substr(17, 16));
        auto body = unescape(line.substr(34));
        if (!id || !type || !body) continue;
        insert_saved(Id::from_u64(*id), *type, std::move(*body));
        ++count;
    }
    return count;
}

}  // namespace toolkit
