/*
 * Checks how ids are derived, how a map keyed by id and type stores values, and a few edge cases
 * of rectangles and vectors. Values enter the map as temporary or persisted ones; persisted ones
 * leave it as text or as records and are loaded into a second map, where a typed read decodes them
 * through the Persist specialization for Language. The order of reads matters in those tests,
 * because a persisted read changes what a later temporary read finds.
 */
#include "toolkit/id.hpp"
#include "toolkit/id_type_map.hpp"
#include "toolkit/geometry.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <set>
#include <string>

namespace id_test {

using toolkit::Id;
using toolkit::IdTypeMap;

namespace {
struct Clock {
    double start = 0.0;
    std::uint64_t pass = 0;
};
// Has the same fields as Clock on purpose, so a lookup that went by layout instead of type would
// wrongly find a Clock here.
struct OtherClock {
    double start = 0.0;
    std::uint64_t pass = 0;
};
struct Language {
    std::string code;
};
}  // namespace
}  // namespace id_test

// The specialization has to stand outside id_test, in a namespace that encloses toolkit, and
// before the first use that would instantiate it. That is why id_test is closed above and opened
// again below.
template <>
struct toolkit::Persist<id_test::Language> {
    using Language = id_test::Language;
    static constexpr std::string_view type_name = "test.language";
    static std::string save(const Language& l) { return l.code; }
    // Empty text decodes to no value; other text becomes the code unchanged.
    static std::optional<Language> load(std::string_view t) {
        if (t.empty()) return std::nullopt;
        return Language{std::string(t)};
    }
};

namespace id_test {

TEST(Id, DerivationsAreStableAndDistinct) {
    constexpr Id root = Id::from_text("root");
    static_assert(root == Id::from_text("root"));
    std::set<std::uint64_t> seen;
    // The list pairs ids that a weak derivation could confuse: the same steps in another order, a
    // longer text with the same start, an index with and without a segment name, and parent and
    // child swapped.
    const Id ids[] = {root, Id::from_text(""), Id::from_text("roots"), root.with("a"), root.with("b"),
                      root.with("a").with("b"), root.with("b").with("a"), root.with_index(0), root.with_index(1),
                      root.with("seg", 0), root.with("seg", 1), Id::from_text("a").with("root")};
    for (Id id : ids) {
        EXPECT_FALSE(id.is_null());
        // insert reports false for a value already in the set, so a collision between two entries
        // fails here.
        EXPECT_TRUE(seen.insert(id.value).second) << id.value;
    }
    EXPECT_EQ(root.with("a"), Id::from_text("root").with("a"));
}

TEST(IdTypeMap, TypesUnderOneIdAreSeparate) {
    IdTypeMap map;
    const Id id = Id::from_text("w");
    map.insert_temp<bool>(id, true);
    map.insert_temp<float>(id, 58.0f);
    map.insert_temp(id, Clock{1.5, 10});
    EXPECT_EQ(map.get_temp<bool>(id), true);
    EXPECT_EQ(map.get_temp<float>(id), 58.0f);
    EXPECT_EQ(map.get_temp<Clock>(id)->pass, 10u);
    EXPECT_FALSE(map.get_temp<OtherClock>(id));  // same fields, different record
    EXPECT_FALSE(map.get_temp<bool>(id.with("x")));
    map.remove<float>(id);
    EXPECT_FALSE(map.get_temp<float>(id));
    EXPECT_EQ(map.get_temp<bool>(id), true);
    map.insert_temp<bool>(id, false);  // replaces
    EXPECT_EQ(map.get_temp<bool>(id), false);
    // The bool and the Clock remain: the float was removed, and the second bool insert replaced
    // the first instead of adding an entry.
    EXPECT_EQ(map.len(), 2u);
}

TEST(IdTypeMap, UpdateAndTake) {
    IdTypeMap map;
    const Id id = Id::from_text("m");
    // Pass-anchored clock: restart when a pass was skipped.
    auto clock = [&](std::uint64_t pass, double now) {
        // The callback gets the stored value as an optional it may fill, change or empty, and its
        // result is passed back. Pass 10 at 1.0 stores start 1.0; pass 11 is not beyond 10 + 1 and
        // keeps it; pass 13 is beyond 11 + 1 and restarts at 3.0.
        return map.update_temp<Clock>(id, [&](std::optional<Clock>& c) {
            const double start = (!c || pass > c->pass + 1) ? now : c->start;
            c = Clock{start, pass};
            return start;
        });
    };
    EXPECT_EQ(clock(10, 1.0), 1.0);
    EXPECT_EQ(clock(11, 2.0), 1.0);
    EXPECT_EQ(clock(13, 3.0), 3.0);
    // Leaving the optional empty removes the entry.
    map.update_temp<Clock>(id, [](std::optional<Clock>& c) { c.reset(); });
    EXPECT_FALSE(map.get_temp<Clock>(id));

    map.insert_temp<std::uint8_t>(id, 3);
    // take hands the value out and removes it, so the second call finds nothing.
    EXPECT_EQ(map.take<std::uint8_t>(id), 3);
    EXPECT_FALSE(map.take<std::uint8_t>(id));
    EXPECT_TRUE(map.is_empty());
}

TEST(IdTypeMap, ValuesStayWhereTheyAreWhileOthersComeAndGo) {
    // A live value's address holds through the table's growth and through
    // other keys' removal and return; removed keys are gone, returned ones
    // found again, and a copy is a map of its own.
    IdTypeMap map;
    const Id kept = Id::from_text("kept");
    map.insert_temp(kept, Clock{1.5, 7});
    const Clock* where = map.get_temp_mut<Clock>(kept);
    ASSERT_NE(where, nullptr);
    const auto id_of = [](int i) { return Id::from_text("other").with_index(std::uint64_t(i)); };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 500; ++i) map.insert_temp(id_of(i), i);
        // Removes the 250 even keys; the next round puts them back and overwrites the odd ones.
        // After the last round 250 odd keys and the kept clock remain, 251 in all.
        for (int i = 0; i < 500; i += 2) map.remove<int>(id_of(i));
    }
    EXPECT_EQ(map.get_temp_mut<Clock>(kept), where);
    EXPECT_EQ(map.len(), 251u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(map.get_temp<int>(id_of(i)), i % 2 ? std::optional<int>(i) : std::nullopt);

    IdTypeMap copy = map;
    copy.remove<Clock>(kept);
    // Changing one key and removing another in the copy must leave the original as it was, while
    // key 3, touched in neither, is present in the copy too.
    copy.insert_temp(id_of(1), -1);
    EXPECT_EQ(map.get_temp<Clock>(kept)->pass, 7u);
    EXPECT_EQ(map.get_temp<int>(id_of(1)), 1);
    EXPECT_FALSE(copy.get_temp<Clock>(kept));
    EXPECT_EQ(copy.get_temp<int>(id_of(1)), -1);
    EXPECT_EQ(copy.get_temp<int>(id_of(3)), 3);
}

TEST(IdTypeMap, PersistedEntriesRoundTripThroughText) {
    IdTypeMap map;
    const Id sel = Id::from_text("lang.selection");
    // The newline and backslash matter because the saved text is read line by line, so both have
    // to be escaped to come back intact.
    map.insert_persisted(sel, Language{"de\nline\\two"});
    map.insert_temp<bool>(sel, true);
    const std::string text = map.save_persisted();

    IdTypeMap restored;
    // The result counts the entries accepted: the unreadable line is passed over without spoiling
    // the good one, and the temporary bool was not saved.
    EXPECT_EQ(restored.load_persisted(text + "garbage line\n"), 1u);
    // A temporary read ignores the saved text form; a persisted read decodes it.
    EXPECT_FALSE(restored.get_temp<Language>(sel));
    EXPECT_EQ(restored.get_persisted<Language>(sel)->code, "de\nline\\two");
    // The persisted read above left the decoded value in the map, so the same temporary read that
    // failed before now succeeds.
    EXPECT_EQ(restored.get_temp<Language>(sel)->code, "de\nline\\two");
    EXPECT_FALSE(restored.get_temp<bool>(sel));

    // Unread saved texts survive another save; clear_temp keeps persisted entries.
    IdTypeMap untouched;
    untouched.load_persisted(text);
    untouched.insert_temp<bool>(sel, true);
    untouched.clear_temp();
    EXPECT_EQ(untouched.save_persisted(), text);
    untouched.clear();
    EXPECT_TRUE(untouched.is_empty());
}

TEST(IdTypeMap, PersistedEntriesRoundTripAsRecords) {
    // The records a file of another format keeps: only persisted entries,
    // and read back they decode like loaded text.
    IdTypeMap map;
    const Id sel = Id::from_text("lang.selection");
    map.insert_persisted(sel, Language{"fr"});
    map.insert_temp<bool>(sel, true);
    const std::vector<IdTypeMap::SavedEntry> entries = map.persisted_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, sel);
    EXPECT_EQ(entries[0].text, "fr");

    IdTypeMap restored;
    for (const auto& e : entries) restored.insert_saved(e.id, e.type, e.text);
    // Entries added by insert_saved count as persisted, so clearing the temporary ones must not
    // drop them.
    restored.clear_temp();
    EXPECT_EQ(restored.get_persisted<Language>(sel)->code, "fr");
    EXPECT_EQ(restored.persisted_entries(), entries);
}

TEST(Geometry, EmptyRectsAndUnion) {
    using toolkit::Pos2;
    using toolkit::Rect;
    const Rect a = Rect::from_min_size({0, 0}, {10, 5});
    // The empty rect is neutral in a union, so it can start off an accumulated bound. Containment
    // includes the far corner, here (10, 5), and a zero vector normalizes to zero instead of
    // dividing by its length.
    EXPECT_EQ(Rect::nothing().union_with(a), a);
    EXPECT_FALSE(Rect::nothing().contains({0, 0}));
    EXPECT_FALSE(a.intersect(Rect::from_min_size({20, 0}, {1, 1})).is_positive());
    EXPECT_TRUE(a.contains(Pos2{10, 5}));
    EXPECT_EQ(toolkit::Vec2{}.normalized(), (toolkit::Vec2{0, 0}));
}

}  // namespace id_test
