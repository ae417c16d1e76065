#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "toolkit/tessellator.hpp"

namespace toolkit {
namespace {

// Keys hold bit patterns, so 0.0 and -0.0 (which may tessellate to
// different bits) are different keys, and a NaN matches its own bits.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint32_t bits(Color32 c) { return std::bit_cast<std::uint32_t>(c.rgba); }

// Writes a key's fixed part into a small array.
struct KeyWriter {
    std::array<std::uint32_t, 16>& words;
    std::size_t n = 0;
    void word(std::uint32_t w) { words[n++] = w; }
    void f(float v) { word(bits(v)); }
    void pos(Pos2 p) { f(p.x), f(p.y); }
    void color(Color32 c) { word(bits(c)); }
    void stroke(const Stroke& s) { f(s.width), color(s.color); }
};

std::uint64_t hash_words(std::span<const std::uint32_t> words) {
    // Four lanes, so a long path's key is not one long chain of multiplies.
    std::uint64_t lane[4] = {0x9e3779b97f4a7c15ull ^ words.size(), 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                             0x27d4eb2f165667c5ull};
    std::size_t i = 0;
    for (; i + 4 <= words.size(); i += 4) {
        for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ words[i + std::size_t(k)]) * 0xff51afd7ed558ccdull;
    }
    for (; i < words.size(); ++i) lane[0] = (lane[0] ^ words[i]) * 0xff51afd7ed558ccdull;
    std::uint64_t h = lane[0];
    for (int k = 1; k < 4; ++k) h = (h ^ (lane[k] >> 29) ^ lane[k]) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 32);
}

// A key's fixed part is a few words: a call to memcmp costs more than they do.
bool same_words(const std::uint32_t* a, const std::uint32_t* b, std::size_t n) {
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < n; ++i) differ |= a[i] ^ b[i];
    return differ == 0;
}

// Appends vertices and their indices (counted from the first of them) to
// `out`. Vertex is not a trivial type (its fields have initialisers), so a
// vector's own copy goes field by field: these are block copies, and the
// rebasing runs in blocks the compiler turns into vector adds.
void copy_rebased(const Vertex* vertices, std::size_t vertex_count, const std::uint32_t* indices, std::size_t index_count,
                  Mesh& out) {
    const std::size_t first_vertex = out.vertices.size();
    const auto base = std::uint32_t(first_vertex);
    if (vertex_count == 0 && index_count == 0) return;
    out.vertices.resize(first_vertex + vertex_count);
    if (vertex_count > 0) std::memcpy(static_cast<void*>(out.vertices.data() + first_vertex), vertices, vertex_count * sizeof(Vertex));
    const std::size_t first_index = out.indices.size();
    out.indices.resize(first_index + index_count);
    std::uint32_t* to = out.indices.data() + first_index;
    std::size_t left = index_count;
    for (; left >= 8; left -= 8, to += 8, indices += 8) {
        // Through a local block: `to` might alias `indices` as far as the
        // compiler knows, and would stay a scalar loop.
        std::uint32_t block[8];
        std::memcpy(block, indices, sizeof block);
        for (std::uint32_t& i : block) i += base;
        std::memcpy(to, block, sizeof block);
    }
    for (; left > 0; --left) *to++ = *indices++ + base;
}

}  // namespace

bool TessellationCache::encode(const Shape& shape) {
    KeyWriter k{fixed_key_};
    k.word(std::uint32_t(shape.index()));
    if (const auto* r = std::get_if<shape::RectShape>(&shape)) {
        k.pos(r->rect.min), k.pos(r->rect.max);
        k.word(std::bit_cast<std::uint32_t>(r->corner_radius));
        k.color(r->fill), k.stroke(r->stroke);
        k.word(std::uint32_t(r->stroke_kind));
        k.f(r->blur_width);
    } else if (const auto* c = std::get_if<shape::CircleShape>(&shape)) {
        k.pos(c->center), k.f(c->radius), k.color(c->fill), k.stroke(c->stroke);
    } else if (const auto* l = std::get_if<shape::LineSegment>(&shape)) {
        k.pos(l->points[0]), k.pos(l->points[1]), k.stroke(l->stroke);
    } else if (const auto* p = std::get_if<shape::PathShape>(&shape)) {
        k.word(std::uint32_t(p->closed) | std::uint32_t(p->convex) << 1);
        k.color(p->fill), k.stroke(p->stroke);
        k.word(std::uint32_t(p->points.size()));
        // The points' bits as they are: compared where they lie, copied only for a new entry.
        static_assert(sizeof(Pos2) == 2 * sizeof(std::uint32_t));
        key_points_ = p->points.data();
        key_point_words_ = 2 * p->points.size();
    } else if (const auto* t = std::get_if<shape::TextShape>(&shape)) {
        // A galley never changes once laid out: its address names its glyphs.
        const auto address = std::bit_cast<std::uintptr_t>(t->galley.get());
        k.word(std::uint32_t(address)), k.word(std::uint32_t(std::uint64_t(address) >> 32));
        k.pos(t->pos);
        k.word(t->override_text_color.has_value());
        k.color(t->override_text_color.value_or(Color32{}));
        k.f(t->opacity);
    } else {
        key_view_ = {}, key_point_words_ = 0;
        return false;  // a mesh is copied as it is anyway; nothing is drawn for a no-op
    }
    key_view_ = std::span<const std::uint32_t>(fixed_key_.data(), k.n);
    if (!std::holds_alternative<shape::PathShape>(shape)) key_point_words_ = 0;
    hashed_ = false;
    return true;
}

void TessellationCache::join_key() {
    if (key_point_words_ == 0) return;
    const std::size_t n = key_view_.size();
    key_.resize(n + key_point_words_);
    std::memcpy(key_.data(), key_view_.data(), n * sizeof(std::uint32_t));
    std::memcpy(key_.data() + n, key_points_, key_point_words_ * sizeof(std::uint32_t));
    key_view_ = key_;
    key_point_words_ = 0;
}

std::uint64_t TessellationCache::key_hash() {
    // Only when the shape is not the predicted one: mostly it is.
    if (!hashed_) join_key(), key_hash_ = hash_words(key_view_), hashed_ = true;
    return key_hash_;
}

std::uint32_t TessellationCache::lookup() {
    auto same_key = [&](const Entry& entry) {
        const std::uint32_t* kept = keys_.data() + entry.key_at;  // its length, then its words
        const std::size_t n = key_view_.size();
        return kept[0] == n + key_point_words_ && same_words(kept + 1, key_view_.data(), n) &&
               (key_point_words_ == 0 || std::memcmp(kept + 1 + n, key_points_, key_point_words_ * sizeof(std::uint32_t)) == 0);
    };
    // Mostly the shapes come as they came the frame before.
    const std::uint32_t predicted = last_ == NONE ? first_ : entries_[last_].next;
    if (predicted != NONE && same_key(entries_[predicted])) return predicted;
    if (slots_.empty()) return NONE;
    const std::uint64_t hash = key_hash();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) return NONE;
        if (stored_[slot - 1].hash == hash && same_key(entries_[slot - 1])) return slot - 1;
    }
}

void TessellationCache::use(std::uint32_t entry) {
    if (last_ == NONE) first_ = entry;
    else entries_[last_].next = entry;
    last_ = entry;
    Entry& e = entries_[entry];
    if (e.frame != frame_) used_vertices_ += e.vertex_len;
    e.frame = frame_;
}

std::uint32_t TessellationCache::peek(const Shape& shape) {
    keyed_ = encode(shape);
    return keyed_ ? lookup() : NONE;
}

std::uint32_t TessellationCache::find(const Shape& shape) {
    const std::uint32_t found = peek(shape);
    if (found != NONE) use(found);
    return found;
}

void TessellationCache::append(std::uint32_t entry, Mesh& out) const {
    const Stored& e = stored_[entry];
    copy_rebased(vertices_.data() + e.vertex_at, entries_[entry].vertex_len, indices_.data() + e.index_at, e.index_len, out);
}

std::uint32_t TessellationCache::record(const Shape& shape, const Mesh& out, std::size_t first_vertex, std::size_t first_index) {
    // find just encoded this shape and found no entry.
    if (!keyed_ || entries_.size() >= NONE - 1) return NONE;
    keyed_ = false;
    Entry e;
    Stored kept;
    kept.hash = key_hash();  // and the key in one piece
    e.bounds = visual_bounding_rect(shape);
    e.key_at = std::uint32_t(keys_.size());
    keys_.push_back(std::uint32_t(key_view_.size()));
    keys_.insert(keys_.end(), key_view_.begin(), key_view_.end());
    kept.vertex_at = std::uint32_t(vertices_.size());
    e.vertex_len = std::uint32_t(out.vertices.size() - first_vertex);
    vertices_.insert(vertices_.end(), out.vertices.begin() + std::ptrdiff_t(first_vertex), out.vertices.end());
    kept.index_at = std::uint32_t(indices_.size());
    kept.index_len = std::uint32_t(out.indices.size() - first_index);
    const auto base = std::uint32_t(first_vertex);
    for (std::size_t i = first_index; i < out.indices.size(); ++i) indices_.push_back(out.indices[i] - base);
    if (const auto* t = std::get_if<shape::TextShape>(&shape)) kept.galley = t->galley;
    entries_.push_back(e);
    stored_.push_back(std::move(kept));
    const auto added = std::uint32_t(entries_.size() - 1);
    if (2 * entries_.size() > slots_.size()) rehash(std::max<std::size_t>(64, 4 * entries_.size()));
    else insert_slot(added);
    use(added);
    return added;
}

bool TessellationCache::holds(std::size_t slot, const Mesh& mesh) const {
    if (slot >= meshes_.size()) return false;
    const MeshRecord& r = meshes_[slot];
    return r.handed_out && r.stamp != 0 && mesh.stamp.of(mesh) == r.stamp;
}

bool TessellationCache::realign(std::vector<ClippedPrimitive>& primitives) const {
    const std::size_t handed = std::size_t(std::count_if(meshes_.begin(), meshes_.end(), [](const MeshRecord& r) { return r.handed_out; }));
    if (primitives.size() != handed) return false;
    if (handed == meshes_.size()) return true;
    std::size_t from = primitives.size();
    primitives.resize(meshes_.size());
    for (std::size_t to = meshes_.size(); to-- > from;) {  // below `from` every mesh is in place
        if (!meshes_[to].handed_out) primitives[to] = ClippedPrimitive{Rect{}, Mesh{}};
        else if (--from != to) primitives[to] = std::move(primitives[from]);
    }
    return true;
}

void TessellationCache::insert_slot(std::uint32_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::size_t(stored_[entry].hash) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = entry + 1;
}

void TessellationCache::rehash(std::size_t slots) {
    slots_.assign(std::bit_ceil(slots), 0);
    for (std::uint32_t e = 0; e < entries_.size(); ++e) insert_slot(e);
}

void TessellationCache::clear() {
    entries_.clear();
    stored_.clear();
    slots_.clear();
    keys_.clear();
    vertices_.clear();
    indices_.clear();
    meshes_.clear();
    sequence_.clear();
    first_ = last_ = NONE;
}

void TessellationCache::begin_frame(float pixels_per_point, const TessellationOptions& options,
                                    std::array<std::size_t, 2> font_texture_size) {
    if (bits(pixels_per_point) != bits(pixels_per_point_) || !(options == options_) || font_texture_size != font_texture_size_) {
        clear();
        pixels_per_point_ = pixels_per_point;
        options_ = options;
        font_texture_size_ = font_texture_size;
    }
    ++frame_;
    last_ = NONE;
    used_vertices_ = 0;
    next_meshes_.clear();
    next_sequence_.clear();
}

void TessellationCache::end_frame() {
    std::swap(meshes_, next_meshes_);
    std::swap(sequence_, next_sequence_);
    // Triangles no longer drawn are kept while they are the smaller part:
    // a shape that comes back (a hover that ends) is found again.
    const std::size_t unused = vertices_.size() - used_vertices_;
    if (unused <= used_vertices_ + 4096) return;
    std::vector<std::uint32_t> moved_to(entries_.size(), NONE);
    std::vector<Entry> entries;
    std::vector<Stored> stored;
    std::vector<std::uint32_t> keys;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    entries.reserve(entries_.size());
    stored.reserve(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        Entry e = entries_[i];
        if (e.frame != frame_) continue;
        moved_to[i] = std::uint32_t(entries.size());
        Stored kept = std::move(stored_[i]);
        const std::uint32_t key_at = std::uint32_t(keys.size()), vertex_at = std::uint32_t(vertices.size()),
                            index_at = std::uint32_t(indices.size());
        const auto key_from = keys_.begin() + e.key_at;
        keys.insert(keys.end(), key_from, key_from + 1 + *key_from);
        vertices.insert(vertices.end(), vertices_.begin() + kept.vertex_at, vertices_.begin() + kept.vertex_at + e.vertex_len);
        indices.insert(indices.end(), indices_.begin() + kept.index_at, indices_.begin() + kept.index_at + kept.index_len);
        e.key_at = key_at, kept.vertex_at = vertex_at, kept.index_at = index_at;
        entries.push_back(e);
        stored.push_back(std::move(kept));
    }
    for (Entry& e : entries) e.next = e.next == NONE ? NONE : moved_to[e.next];
    for (Piece& piece : sequence_) piece.entry = piece.entry == NONE ? NONE : moved_to[piece.entry];  // this frame's entries all stay
    first_ = first_ == NONE ? NONE : moved_to[first_];
    entries_ = std::move(entries);
    stored_ = std::move(stored);
    keys_ = std::move(keys);
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    rehash(std::max<std::size_t>(64, 4 * entries_.size()));
}

}  // namespace toolkit
