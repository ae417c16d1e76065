/*
 * Stores values under an id and type pair in an open-addressing hash table, and turns those that
 * can be saved into text and back. The nodes hold the entries, while buckets and the free list
 * point at them, so table and nodes must change together. Erasing leaves a tombstone and recycles
 * the node; rebuilding refills the table from the live nodes. Saving writes one line per
 * persistent entry, which loading parses again.
 */
#include "toolkit/id_type_map.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace toolkit {
namespace {

// Fills the buffer from the last digit back, with leading zeros: 255 gives 00000000000000ff.
// load_persisted relies on this fixed width.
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

// Gives nullopt for a trailing backslash or an unknown escape, which makes load_persisted skip the
// line.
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
    // from_chars succeeds once it has read some digits, so the end pointer is compared too;
    // otherwise "12" and fourteen spaces would pass as 0x12.
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

// Only its address matters: it marks a removed key's bucket, which a probe steps over, whereas a
// null bucket ends the probe.
IdTypeMap::Node IdTypeMap::TOMB;

IdTypeMap::IdTypeMap(const IdTypeMap& other) { *this = other; }

// Copies entry by entry, because the buckets of other point at its own nodes. Freed nodes and
// tombstones stay behind.
IdTypeMap& IdTypeMap::operator=(const IdTypeMap& other) {
    if (this == &other) return *this;
    clear();
    for (const Node& n : other.nodes_) {
        if (n.live) put(n.key, n.entry);
    }
    return *this;
}

IdTypeMap::IdTypeMap(IdTypeMap&& other) noexcept
    : nodes_(std::move(other.nodes_)),
      free_(std::move(other.free_)),
      table_(std::move(other.table_)),
      size_(std::exchange(other.size_, 0)),
      removed_(std::exchange(other.removed_, 0)) {
    other.nodes_.clear();
    other.free_.clear();
    other.table_.clear();
}

IdTypeMap& IdTypeMap::operator=(IdTypeMap&& other) noexcept {
    if (this == &other) return *this;
    nodes_ = std::move(other.nodes_);
    free_ = std::move(other.free_);
    table_ = std::move(other.table_);
    size_ = std::exchange(other.size_, 0);
    removed_ = std::exchange(other.removed_, 0);
    other.nodes_.clear();
    other.free_.clear();
    other.table_.clear();
    return *this;
}

void IdTypeMap::clear() {
    nodes_.clear();
    free_.clear();
    table_.clear();
    size_ = 0;
    removed_ = 0;
}

IdTypeMap::Node& IdTypeMap::find_or_add(const Key& key) {
    if (Node* n = find(key)) return *n;
    // Kept at most three quarters full, counting removed keys, so a probe
    // always ends at a never-used bucket.
    if (4 * (size_ + removed_ + 1) > 3 * table_.size()) {
        // With 64 buckets the 49th key gets here. 48 live keys give 196 > 128, so the table
        // doubles; 10 live and 38 removed give 44, so it stays at 64 and only sheds its
        // tombstones.
        std::size_t buckets = table_.empty() ? 64 : table_.size();
        while (4 * (size_ + 1) > 2 * buckets) buckets *= 2;  // room to spare after growing
        rebuild(buckets);
    }
    Node* node;
    if (!free_.empty()) {
        node = free_.back();
        free_.pop_back();
    } else {
        node = &nodes_.emplace_back();
    }
    node->key = key;
    node->live = true;
    const std::size_t mask = table_.size() - 1;
    std::size_t i = hash(key) & mask;
    while (table_[i].node != nullptr && table_[i].node != &TOMB) i = (i + 1) & mask;
    // The key is known to be absent, so the first tombstone on its path can be reused.
    if (table_[i].node == &TOMB) --removed_;
    table_[i] = {key, node};
    ++size_;
    return *node;
}

void IdTypeMap::erase(const Key& key) {
    if (table_.empty()) return;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
        Bucket& b = table_[i];
        if (b.node == nullptr) return;
        if (b.node == &TOMB || !(b.key == key)) continue;
        Node* node = b.node;
        // A null here would cut off keys that were pushed past this bucket when added.
        b.node = &TOMB;
        ++removed_;
        --size_;
        // The value goes after the table no longer reaches it (its destructor may look).
        Entry gone = std::move(node->entry);
        node->entry = Entry{};
        node->live = false;
        free_.push_back(node);
        return;
    }
}

// Files each live node again and so drops the tombstones. The bucket count must be a power of two
// for the mask, and exceed the live nodes or the search for a free bucket could run forever.
void IdTypeMap::rebuild(std::size_t buckets) {
    if (table_.size() == buckets) {
        std::fill(table_.begin(), table_.end(), Bucket{});
    } else {
        table_.assign(buckets, Bucket{});
    }
    removed_ = 0;
    const std::size_t mask = buckets - 1;
    for (Node& n : nodes_) {
        if (!n.live) continue;
        std::size_t i = hash(n.key) & mask;
        while (table_[i].node != nullptr) i = (i + 1) & mask;
        table_[i] = {n.key, &n};
    }
}

void IdTypeMap::clear_temp() {
    for (Node& n : nodes_) {
        // An entry without a value is still saved text and stays. erase does not resize nodes_, so
        // the loop can go on.
        if (n.live && n.entry.value.has_value() && n.entry.save == nullptr) erase(n.key);
    }
}

std::vector<IdTypeMap::SavedEntry> IdTypeMap::persisted_entries() const {
    std::vector<SavedEntry> out;
    for (const Node& n : nodes_) {
        if (!n.live) continue;
        const Entry& entry = n.entry;
        // An entry without a value passes on its saved text unchanged, so data that was loaded but
        // not used survives the next save.
        if (!entry.value.has_value()) out.push_back({n.key.id, n.key.type, entry.saved});
        else if (entry.save != nullptr) out.push_back({n.key.id, n.key.type, entry.save(entry.value)});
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
        // Two 16-digit fields, each with a space after it, make 34 characters; the text behind
        // them may be empty. Malformed lines are skipped and not counted.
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
