// The loaded sets the plug-in's instances share: one build per content, whatever address the
// files are handed at, a new one for other content, and nothing left once the last holder lets go.
#include <gtest/gtest.h>

extern "C" {
#include "sigindex.h"
#include "sigshare.h"
}

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the tests vary in a pattern; kitSet writes 1 for its class, type and action.
struct Entry {
    u32 identifier;
    u32 offset;
    std::string bytes;
};

void putWord(std::vector<u8>& out, u32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<u8>(value >> shift));
}

// Builds a set without a names table. The header and the entry fields are multiples of 4, so
// rounding up the whole buffer pads just the pattern bytes.
std::vector<u8> kitSet(const std::vector<Entry>& entries)
{
    std::vector<u8> out {'H', 'X', 'S', 'G'};
    putWord(out, 1);
    putWord(out, static_cast<u32>(entries.size()));
    for (const Entry& e : entries) {
        for (u32 field : {e.identifier, 1u, 1u, 1u, e.offset, static_cast<u32>(e.bytes.size())})
            putWord(out, field);
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        out.resize((out.size() + 3) & ~std::size_t {3}, 0);
    }
    return out;
}

// Borrows the vector's bytes, so the file must live and stay unchanged while the view is in use.
SET_VIEW viewOf(const std::vector<u8>& file)
{
    return {file.data(), static_cast<u32>(file.size())};
}

LOADED_SET* acquire(const std::vector<std::vector<u8>>& files)
{
    std::vector<SET_VIEW> views;
    for (const auto& f : files)
        views.push_back(viewOf(f));
    LOADED_SET* loaded = nullptr;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. On failure
    // the caller gets null. The views may go on return, since a loaded set keeps copies.
    EXPECT_EQ(sigshare_acquire(views.data(), static_cast<u32>(views.size()), &loaded), KIT_OK);
    return loaded;
}

// 0 stands for no match, so the tests give their patterns identifiers other than 0.
u32 detected(const LOADED_SET* loaded, const std::string& element)
{
    const PATTERN* p = sigindex_first_match(loaded->index, reinterpret_cast<const u8*>(element.data()),
                                            static_cast<u32>(element.size()));
    return p == nullptr ? 0 : p->identifier;
}

// Large enough that the word-wise comparison runs, with a difference far behind the header.
std::string longPattern(char last)
{
    std::string bytes(300, 'p');
    bytes.back() = last;
    return bytes;
}

// The file is 12 + 24 + 12 + 24 + 300 = 372 bytes. The word loop of the comparison covers the
// first 368, and the byte longPattern varies, the last one, falls in the tail left to kit_equal.
const std::vector<u8> kFirst = kitSet({{7, 0, "EICAR-LIKE"}, {8, 16, longPattern('a')}});

TEST(SigShare, InstancesHandedTheSameBytesShareOneLoadedSet)
{
    // The list is process-wide, so the counts are taken relative to what was held at the start.
    const u32 before = sigshare_held();
    // Two mappings of one file: equal bytes at different addresses.
    std::vector<u8> copy = kFirst;
    LOADED_SET* one = acquire({kFirst});
    LOADED_SET* two = acquire({copy});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one, two);
    EXPECT_EQ(sigshare_held(), before + 1);
    EXPECT_EQ(one->count, 2u);
    // The second pattern ends furthest in: offset 16 plus 300 bytes.
    EXPECT_EQ(one->reach, 316u);

    // The copy is the set's own: the files may go once it is loaded.
    const std::string element = "EICAR-LIKE and the rest";
    // Swapping with an empty vector gives the memory back, which clear() need not do; a pattern
    // still pointing there would be left dangling.
    std::vector<u8>().swap(copy);
    EXPECT_EQ(detected(one, element), 7u);
    sigshare_release(one);
    // The first release took the references from 2 to 1, so the shared set, index included, must
    // still work.
    EXPECT_EQ(detected(two, element), 7u);
    EXPECT_EQ(sigshare_held(), before + 1);
    sigshare_release(two);
    EXPECT_EQ(sigshare_held(), before);
}

TEST(SigShare, OtherContentGetsASetOfItsOwn)
{
    const u32 before = sigshare_held();
    const std::vector<u8> second = kitSet({{9, 0, "OTHER"}});
    struct Case {
        const char* what;
        std::vector<std::vector<u8>> files;
    };
    // The cases differ from the first set in different ways: the last byte at equal size, the
    // number of files, their order, and the size of a file.
    const std::vector<Case> cases {
        {"a byte changed far into the file", {kitSet({{7, 0, "EICAR-LIKE"}, {8, 16, longPattern('b')}})}},
        {"a second file", {kFirst, second}},
        {"the same files in another order", {second, kFirst}},
        {"a shorter file", {kitSet({{7, 0, "EICAR-LIKE"}})}},
    };
    LOADED_SET* first = acquire({kFirst});
    ASSERT_NE(first, nullptr);
    std::vector<LOADED_SET*> others;
    for (const Case& c : cases) {
        LOADED_SET* other = acquire(c.files);
        ASSERT_NE(other, nullptr) << c.what;
        EXPECT_NE(other, first) << c.what;
        for (LOADED_SET* seen : others)
            EXPECT_NE(other, seen) << c.what;
        // Every set stays held until the end, so each new one is compared with all those before
        // it, and the count below is exact.
        others.push_back(other);
    }
    EXPECT_EQ(sigshare_held(), before + 1 + cases.size());
    // The 16 dots put the long pattern at its offset and keep "EICAR-LIKE" from matching at 0. The
    // same element gives 0 with the first set, whose pattern ends in 'a'.
    EXPECT_EQ(detected(others[0], std::string(16, '.') + longPattern('b')), 8u);
    EXPECT_EQ(detected(first, std::string(16, '.') + longPattern('b')), 0u);
    EXPECT_EQ(detected(others[1], "OTHER"), 9u);
    // The CRC runs on from one file to the next, so the same two files in another order are
    // expected to give another value.
    EXPECT_NE(others[1]->crc, others[2]->crc);
    for (LOADED_SET* other : others)
        sigshare_release(other);
    sigshare_release(first);
    EXPECT_EQ(sigshare_held(), before);
}

TEST(SigShare, AMalformedFileLoadsNothing)
{
    const u32 before = sigshare_held();
    // The last pattern's bytes run past the file's end.
    const std::vector<u8> cut(kFirst.begin(), kFirst.end() - 8);
    // The good file comes first, so the failure is met after one file has already been measured.
    // The cut one has 292 bytes left for a pattern of 300.
    const std::vector<std::vector<u8>> files {kFirst, cut};
    const SET_VIEW views[] = {viewOf(files[0]), viewOf(files[1])};
    LOADED_SET* loaded = nullptr;
    EXPECT_EQ(sigshare_acquire(views, 2, &loaded), KIT_E_BAD_FORMAT);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(sigshare_held(), before);
}

TEST(SigShare, InstancesLoadingAtOnceEndWithOneSet)
{
    const u32 before = sigshare_held();
    constexpr int kInstances = 8;
    // Each instance gets a copy of its own, so only equal content can bring them together.
    std::vector<std::vector<u8>> mappings(kInstances, kFirst);
    std::vector<LOADED_SET*> loaded(kInstances, nullptr);
    std::atomic<bool> go {false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&, i] {
            // Holds the threads until all are started, so that their loads overlap as far as
            // possible and several may build at once.
            while (!go.load())
                std::this_thread::yield();
            // Each thread writes only its own element and the vector is not resized, so no lock is
            // needed; the joins come before the results are read.
            loaded[i] = acquire({mappings[i]});
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (LOADED_SET* l : loaded)
        EXPECT_EQ(l, loaded[0]);
    // However many builds ran, one set is listed; a later equal build is freed by
    // sigshare_acquire.
    EXPECT_EQ(sigshare_held(), before + 1);
    // Eight acquires made eight references, so it takes all eight releases to empty the list.
    for (LOADED_SET* l : loaded)
        sigshare_release(l);
    EXPECT_EQ(sigshare_held(), before);
}

} // namespace
