// The memo in front of the cache gives a key back only for the very identity and stamp it was
// kept with, and the cache's reset empties it.
#include "zetlc.h"

#include "testing/CacheFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// What tells one state of a file from another. The defaults describe one file, and tests change
// single fields to get a different identity.
struct Identity {
    std::uint64_t device = 0x801;
    std::uint64_t inode = 4711;
    std::uint64_t size = 68;
    std::uint64_t modified = 1766000000123456789ull;
    std::uint64_t changed = 1766000000223456789ull;

    std::array<unsigned char, ZETLC_IDENTITY_SIZE> bytes() const
    {
        std::array<unsigned char, ZETLC_IDENTITY_SIZE> out {};
        const std::uint64_t fields[] = {device, inode, size, modified, changed};
        // Stops the build if the identity size is no longer the 5 * 8 = 40 bytes of these fields;
        // the copy below relies on the two being equal.
        static_assert(sizeof fields == ZETLC_IDENTITY_SIZE);
        std::memcpy(out.data(), fields, sizeof fields);
        return out;
    }
};

// Holds one reference to the process's cache. Copying is deleted because a copy would release that
// same reference a second time.
struct Memo {
    void* cache = nullptr;
    Memo() { EXPECT_EQ(ZETLC_CreateCache(&cache), ZETLC_OK); }
    ~Memo() { ZETLC_ReleaseCache(cache); }
    Memo(const Memo&) = delete;
    Memo& operator=(const Memo&) = delete;

    void keep(const Identity& id, DWORD stamp, unsigned char mark, DWORD quick)
    {
        std::array<unsigned char, SCACHE_KEY_SIZE> key {};
        // All bytes of the key carry the mark, so recall() can tell keys apart by the first byte
        // alone.
        key.fill(mark);
        EXPECT_EQ(ZETLC_KeepKey(cache, id.bytes().data(), stamp, key.data(), quick), ZETLC_OK);
    }
    // The key's mark, or -1 when the memo has none.
    int recall(const Identity& id, DWORD stamp, DWORD* quick = nullptr)
    {
        std::array<unsigned char, SCACHE_KEY_SIZE> key {};
        DWORD q = 0;
        const ZETRESULT r = ZETLC_RecallKey(cache, id.bytes().data(), stamp, key.data(), &q);
        // A miss is an expected answer and is sorted out before the check, so any other error
        // still fails the test. Marks are 0 to 255 and cannot be mistaken for -1.
        if (r == ZETLC_ERROR_NOT_FOUND)
            return -1;
        EXPECT_EQ(r, ZETLC_OK);
        if (quick != nullptr)
            *quick = q;
        return key[0];
    }
};

TEST(ZetlcMemo, AChangeOfAnyFieldOrOfTheStampIsAMiss)
{
    const Identity kept;
    // Copies the kept identity and lets the caller alter it, so each case differs from it in one
    // field. The last case leaves the identity alone and moves the stamp from 7 to 8.
    const auto changed = [&](const std::function<void(Identity&)>& change) {
        Identity id = kept;
        change(id);
        return id;
    };
    struct Case {
        const char* what;
        Identity id;
        DWORD stamp;
    };
    const Case cases[] = {
        {"another device", changed([](Identity& i) { i.device += 1; }), 7},
        {"another inode (renamed over)", changed([](Identity& i) { i.inode += 1; }), 7},
        {"another size (written)", changed([](Identity& i) { i.size += 1; }), 7},
        {"another modification time (touched)", changed([](Identity& i) { i.modified += 1; }), 7},
        {"another status change (mode changed)", changed([](Identity& i) { i.changed += 1; }), 7},
        {"other signature sets", kept, 8},
    };
    for (const Case& c : cases) {
        Memo memo;
        memo.keep(kept, 7, 0xA5, 99);
        DWORD quick = 0;
        // The hit comes first to prove that the key was kept; without it the miss below could
        // simply mean an empty memo.
        EXPECT_EQ(memo.recall(kept, 7, &quick), 0xA5) << c.what;
        EXPECT_EQ(quick, 99u) << c.what;
        EXPECT_EQ(memo.recall(c.id, c.stamp), -1) << c.what;
    }
}

TEST(ZetlcMemo, ANewerKeyReplacesTheOlderAndTheResetEmptiesIt)
{
    // Declared before memo and so destroyed after it: the cache is released while the folder
    // object still lives.
    zetlc_test::CacheFolder d;
    Memo memo;
    const std::string folder = d.path + "/Cache";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(ZETLC_SetPropertyCache(memo.cache, ZETLC_CACHE_PROP_FOLDER, folder.c_str(),
                  static_cast<DWORD>(folder.size() + 1)),
        ZETLC_OK);
    const DWORD size = 65536;
    const DWORD never = ZETLC_NO_FLUSH;
    ASSERT_EQ(ZETLC_SetPropertyCache(memo.cache, ZETLC_CACHE_PROP_SIZE, &size, 4), ZETLC_OK);
    ASSERT_EQ(ZETLC_SetPropertyCache(memo.cache, ZETLC_CACHE_PROP_FLUSH_PERIOD, &never, 4), ZETLC_OK);
    // The other memo tests use a cache that was only created; this one initialises it before
    // calling the reset.
    ASSERT_EQ(ZETLC_Initialize(memo.cache), ZETLC_OK);

    const Identity id;
    // A miss at the start shows that the later hits come from the keys kept here.
    EXPECT_EQ(memo.recall(id, 1), -1);
    memo.keep(id, 1, 0x11, 1);
    // Same identity and stamp with another key and quick id: the recall must give both from this
    // second call, not a mixture.
    memo.keep(id, 1, 0x22, 2);
    DWORD quick = 0;
    EXPECT_EQ(memo.recall(id, 1, &quick), 0x22);
    EXPECT_EQ(quick, 2u);
    ASSERT_EQ(ZETLC_Reset(memo.cache), ZETLC_OK);
    EXPECT_EQ(memo.recall(id, 1), -1);
    EXPECT_EQ(ZETLC_UnInitialize(memo.cache), ZETLC_OK);
}

TEST(ZetlcMemo, ManyFilesKeepTheirOwnKeys)
{
    Memo memo;
    // Fewer files than slots: most keep their entry, and none ever gets another file's key.
    int kept = 0;
    for (DWORD i = 0; i < 10000; ++i) {
        Identity id;
        id.inode = 1000 + i;
        // The mark wraps at 256, so i = 300 is kept with mark 44, the same as i = 44. The quick id
        // does not wrap and tells such files apart.
        memo.keep(id, 3, static_cast<unsigned char>(i), i);
    }
    for (DWORD i = 0; i < 10000; ++i) {
        Identity id;
        id.inode = 1000 + i;
        DWORD quick = 0;
        const int mark = memo.recall(id, 3, &quick);
        // A miss is allowed, because files may displace one another. A hit must bring back this
        // file's own mark and quick id.
        if (mark >= 0) {
            EXPECT_EQ(mark, static_cast<int>(static_cast<unsigned char>(i)));
            EXPECT_EQ(quick, i);
            ++kept;
        }
    }
    // Bounds the misses: more than 9000 of the 10000 files must still be found.
    EXPECT_GT(kept, 9000);
}

TEST(ZetlcMemo, RefusesWhatIsNotACache)
{
    int other = 0;
    const Identity id;
    unsigned char key[SCACHE_KEY_SIZE] = {};
    DWORD quick = 0;
    // Keeping and recalling both check the handle, so a pointer to something else gets an error
    // and not a miss.
    EXPECT_EQ(ZETLC_KeepKey(&other, id.bytes().data(), 1, key, 1), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ZETLC_RecallKey(&other, id.bytes().data(), 1, key, &quick), ZETLC_ERROR_INVALID_PARAMETER);
}

} // namespace
