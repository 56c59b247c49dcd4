/*
 * Checks a hash map whose elements carry their own list link and reference count, with C string
 * keys. Entry supplies the count, the link and the cloning, and EntryAccess tells the map where an
 * element keeps its key and link. The tests pin down the hash values, what an insert hands back on
 * a duplicate key, and the order in which elements are walked and copied.
 */
#include "drx/StaticHashMap.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

struct Entry : CRefCountNumber {
    Entry(std::string k, int v) : key(std::move(k)), value(v) {}
    // Adding 100 lets a test tell a cloned element from its original.
    CRefCount<Entry> Clone() const { return new Entry(key, value + 100); }
    std::string key;
    int value;
    drx::DRXListLink link;
};

struct EntryAccess {
    // The pointer leads into the entry's own string, so it holds only while the entry lives and
    // its key stays unchanged.
    static const char* KeyOf(const Entry& e) { return e.key.c_str(); }
    static drx::DRXListLink& Of(Entry& e) { return e.link; }
};

using Map = drx::CStaticHashMap<const char*, Entry, drx::DRXStrHash, drx::DRXCharEqual, EntryAccess>;

TEST(StaticHashMap, SdbmHashTakesBytesSigned)
{
    drx::DRXStrHash hash;
    EXPECT_EQ(0u, hash(""));
    EXPECT_EQ(0x41u, hash("A"));
    // Byte 0xE9 is 233 unsigned but -23 as a signed char; hashing it unsigned would give 233.
    EXPECT_EQ(static_cast<uint32_t>(-23), hash("\xE9"));
    EXPECT_EQ(0x41u * 65599u + static_cast<uint32_t>(-23), hash("A\xE9"));
}

TEST(StaticHashMap, InsertDisplacesEqualKeysFindAndErase)
{
    // Zero buckets are raised to one, and one bucket puts both keys in a single chain, where only
    // key comparison separates them.
    for (uint32_t buckets : {0u, 1u, 7u}) {
        Map map(buckets);
        EXPECT_EQ(buckets == 0 ? 1u : buckets, map.GetBucketCount());
        CRefCount<Entry> a(new Entry("a", 1)), b(new Entry("b", 2)), a2(new Entry("a", 3));
        EXPECT_FALSE(map.insert(a.get()));
        EXPECT_FALSE(map.insert(b.get()));
        EXPECT_EQ(2u, map.GetCount());
        CRefCount<Entry> displaced = map.insert(a2.get());
        EXPECT_EQ(a.get(), displaced.get()) << buckets;
        EXPECT_EQ(2u, map.GetCount()) << "a displacing insert keeps the count";
        EXPECT_FALSE(a->link.IsLinked());
        EXPECT_EQ(3, map.find("a")->value);
        EXPECT_FALSE(map.find("c"));

        EXPECT_EQ(b.get(), map.erase("b").get());
        EXPECT_FALSE(map.erase("b"));
        EXPECT_EQ(1u, map.GetCount());
        // Only the local reference remains, so the map has dropped its own.
        EXPECT_EQ(1, b->GetRefCount());
    }
}

TEST(StaticHashMap, GetAllCacheAndCopyListTo)
{
    Map empty(3);
    // The null element is there to show that the call leaves existing contents alone.
    std::list<Entry*> all{nullptr};
    size_t n = 99;
    empty.GetAllCache(all, n);
    EXPECT_EQ(0u, n);
    EXPECT_EQ(1u, all.size()) << "appends only";

    Map map(1); // one chain: the insertion order is the walk order
    for (const char* key : {"x", "y", "z"})
        map.insert(new Entry(key, 1));
    all.clear();
    map.GetAllCache(all, n);
    ASSERT_EQ(3u, n);
    EXPECT_EQ("x", all.front()->key);
    EXPECT_EQ("z", all.back()->key);

    // Erasing in the middle of a chain keeps the rest in order; a new
    // element goes to the end.
    CRefCount<Entry> y = map.erase("y");
    map.insert(y.get());
    all.clear();
    map.GetAllCache(all, n);
    std::vector<std::string> order;
    for (Entry* e : all)
        order.push_back(e->key);
    EXPECT_EQ((std::vector<std::string>{"x", "z", "y"}), order);

    Map target(5);
    target.insert(new Entry("y", 0));
    uint32_t copied = 0;
    map._copyListTo(target, copied);
    EXPECT_EQ(3u, copied);
    EXPECT_EQ(3u, target.GetCount());
    EXPECT_EQ(101, target.find("y")->value) << "the clone displaced the held entry";
    EXPECT_NE(map.find("x").get(), target.find("x").get());
}

} // namespace
