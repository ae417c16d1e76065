#pragma once
// Per-widget state store: one value per (Id, value type). Temporary entries live
// while the program runs; persisted ones carry a text serialiser and round-trip
// through the saved UI state.

#include <any>
#include <concepts>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/id.hpp"

namespace toolkit {

// Specialise for every persisted type:
//   static constexpr std::string_view type_name = "...";   // stable across builds
//   static std::string save(const T&);
//   static std::optional<T> load(std::string_view);
template <class T>
struct Persist;

template <class T>
concept Persistable = requires(const T& v, std::string_view text) {
    { Persist<T>::type_name } -> std::convertible_to<std::string_view>;
    { Persist<T>::save(v) } -> std::convertible_to<std::string>;
    { Persist<T>::load(text) } -> std::same_as<std::optional<T>>;
};

using TypeKey = std::uint64_t;

template <class T>
constexpr TypeKey type_key_of() {
    // Persisted types need a key that survives a rebuild; the others only one
    // that is unique within this program.
    if constexpr (Persistable<T>) {
        return detail::mix(detail::fnv1a(Persist<T>::type_name));
    } else {
        return detail::mix(detail::fnv1a(__PRETTY_FUNCTION__));
    }
}
// The key as a constant: hashing the type's name on every lookup would cost
// more than the lookup itself.
template <class T>
inline constexpr TypeKey type_key_v = type_key_of<T>();

class IdTypeMap {
public:
    IdTypeMap() = default;
    IdTypeMap(const IdTypeMap& other);
    IdTypeMap& operator=(const IdTypeMap& other);
    // Moved, the nodes keep their addresses.
    IdTypeMap(IdTypeMap&& other) noexcept;
    IdTypeMap& operator=(IdTypeMap&& other) noexcept;
    ~IdTypeMap() = default;

    // Copy of a live value of type T; a saved text form or another type reads as absent.
    template <class T>
    std::optional<T> get_temp(Id id) const {
        const Node* n = find(Key{id, type_key_v<T>});
        if (n == nullptr) return std::nullopt;
        if (const T* v = std::any_cast<T>(&n->entry.value)) return *v;
        return std::nullopt;
    }

    // A live value of type T where it is kept (no copy), or null; it holds
    // until its entry is changed or removed.
    template <class T>
    const T* get_temp_ptr(Id id) const {
        const Node* n = find(Key{id, type_key_v<T>});
        return n == nullptr ? nullptr : std::any_cast<T>(&n->entry.value);
    }

    template <class T>
    T* get_temp_mut(Id id) {
        Node* n = find(Key{id, type_key_v<T>});
        return n == nullptr ? nullptr : std::any_cast<T>(&n->entry.value);
    }

    // As get_temp, but a saved text form is first decoded into a live value.
    template <Persistable T>
    std::optional<T> get_persisted(Id id) {
        if (T* v = get_persisted_mut<T>(id)) return *v;
        return std::nullopt;
    }

    template <Persistable T>
    T* get_persisted_mut(Id id) {
        Node* n = find(Key{id, type_key_v<T>});
        if (n == nullptr) return nullptr;
        Entry& e = n->entry;
        if (!e.value.has_value()) {
            std::optional<T> loaded = Persist<T>::load(e.saved);
            if (!loaded) return nullptr;  // undecodable text stays as it was
            e = persisted_entry(std::move(*loaded));
        }
        return std::any_cast<T>(&e.value);
    }

    template <class T>
    void insert_temp(Id id, T value) {
        const Key key{id, type_key_v<T>};
        // A temporary of the same type takes the value in place: a record
        // stored every frame takes no new storage. The old value still goes
        // only after the new one is in.
        if (Node* n = find(key); n != nullptr && n->entry.save == nullptr) {
            if (T* live = std::any_cast<T>(&n->entry.value)) {
                [[maybe_unused]] T old = std::exchange(*live, std::move(value));
                return;
            }
        }
        put(key, Entry{std::any(std::move(value)), nullptr, {}});
    }

    template <Persistable T>
    void insert_persisted(Id id, T value) {
        put(Key{id, type_key_v<T>}, persisted_entry(std::move(value)));
    }

    // Read-modify-write in one lookup: `f(std::optional<T>&)` sees the live value
    // (or nothing) and leaves the value to keep, or nothing to remove the entry.
    // The entry keeps its kind; a new one is temporary.
    template <class T, class F>
    auto update_temp(Id id, F&& f) {
        const Key key{id, type_key_v<T>};
        // The live value is moved out and back, never copied: a record that
        // holds a list updates without touching the heap.
        T* const live = get_temp_mut<T>(id);
        std::optional<T> slot;
        if (live != nullptr) slot.emplace(std::move(*live));
        struct Store {
            IdTypeMap& map;
            const Key& key;
            T* live;
            std::optional<T>& slot;
            ~Store() {
                if (!slot) {
                    map.erase(key);
                } else if (live != nullptr) {
                    *live = std::move(*slot);
                } else {
                    map.put(key, Entry{std::any(std::move(*slot)), nullptr, {}});
                }
            }
        } store{*this, key, live, slot};
        return std::forward<F>(f)(slot);
    }

    template <class T>
    T& get_temp_mut_or_default(Id id) {
        if (T* v = get_temp_mut<T>(id)) return *v;
        insert_temp<T>(id, T{});
        return *get_temp_mut<T>(id);
    }

    // Removes the entry and returns its value when it was a live T.
    template <class T>
    std::optional<T> take(Id id) {
        const Key key{id, type_key_v<T>};
        Node* n = find(key);
        if (n == nullptr) return std::nullopt;
        std::optional<T> out;
        if (T* v = std::any_cast<T>(&n->entry.value)) out = std::move(*v);
        erase(key);
        return out;
    }

    template <class T>
    void remove(Id id) {
        erase(Key{id, type_key_v<T>});
    }

    void clear();
    // Drops every entry without a serialiser; persisted values and saved texts stay.
    void clear_temp();
    std::size_t len() const { return size_; }
    bool is_empty() const { return size_ == 0; }

    // Every persisted entry as its key and text form (live ones serialised,
    // unread saved ones as read), for a caller that keeps them in a file of
    // its own format.
    struct SavedEntry {
        Id id;
        TypeKey type = 0;
        std::string text;
        friend bool operator==(const SavedEntry&, const SavedEntry&) = default;
    };
    std::vector<SavedEntry> persisted_entries() const;
    // Adds an entry read back from such a file as a saved text form; the first
    // persisted read of its type decodes it.
    void insert_saved(Id id, TypeKey type, std::string text) { put(Key{id, type}, Entry{std::any{}, nullptr, std::move(text)}); }

    // Text form of every persisted entry, one per line.
    std::string save_persisted() const;
    // Adds the entries of a text from save_persisted as saved text forms; malformed
    // lines are skipped. Returns the number of entries read.
    std::size_t load_persisted(std::string_view text);

private:
    struct Key {
        Id id;
        TypeKey type;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Entry {
        std::any value;                                    // empty: a saved text form
        std::string (*save)(const std::any&) = nullptr;    // persisted live values only
        std::string saved;
    };

    template <Persistable T>
    static Entry persisted_entry(T value) {
        return Entry{std::any(std::move(value)),
                     [](const std::any& a) { return Persist<T>::save(*std::any_cast<T>(&a)); }, {}};
    }

    void put(const Key& key, Entry entry) {
        // The replaced entry is dropped after the new one is in place.
        Entry old = std::exchange(find_or_add(key).entry, std::move(entry));
    }

    // Entries live in nodes that never move (a value's address holds until it
    // is removed), found through an open-addressed table of their keys: a
    // lookup is a multiply, a mask and a compare or two, where a node-based
    // map divided by a prime and chased a list. Removed nodes are reused.
    struct Node {
        Key key;
        Entry entry;
        bool live = false;
    };
    struct Bucket {
        Key key;
        Node* node = nullptr;  // nullptr: never used; &TOMB: removed
    };
    static std::size_t hash(const Key& k) noexcept { return std::size_t(detail::mix(k.id.value ^ k.type)); }
    const Node* find(const Key& key) const {
        if (table_.empty()) return nullptr;
        const std::size_t mask = table_.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            const Bucket& b = table_[i];
            if (b.node == nullptr) return nullptr;
            if (b.key == key && b.node != &TOMB) return b.node;
        }
    }
    Node* find(const Key& key) { return const_cast<Node*>(std::as_const(*this).find(key)); }
    Node& find_or_add(const Key& key);
    void erase(const Key& key);
    void rebuild(std::size_t buckets);

    std::deque<Node> nodes_;
    std::vector<Node*> free_;
    std::vector<Bucket> table_;  // a power of two long, at most three quarters used or removed
    std::size_t size_ = 0;
    std::size_t removed_ = 0;  // tombstones in table_
    static Node TOMB;  // its address marks a removed key
};

}  // namespace toolkit
