// The store on a region: layout of a new store, entries and their lists, expiry, liberation,
// reset, the dump, and attaching to a copy of the region at another address.
#include "src/SCacheObject.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 50 MiB, 0x3200000 in hex. The bucket counts and the dump text checked below depend on this size.
constexpr DWORD kDefaultSize = 52428800;
// Shared by the tests of this process and not set back between them, so they work with differences
// from its current value.
DWORD g_now = 1700000000;
DWORD testClock()
{
    return g_now;
}

// Stands in for a mapped file: private zero-filled pages, with null for the other mapping members.
// It owns the pages, so a store opened on it has to be released first.
struct Region {
    DWORD size;
    void* view;
    explicit Region(DWORD bytes)
        : size(bytes)
        , view(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~Region() { munmap(view, size); }
    ZETLC_MAPPING mapping() const { return {nullptr, nullptr, view, size}; }
    unsigned char* bytes() const { return static_cast<unsigned char*>(view); }
};

// Leaves the folder null, which IsValidConfig would refuse but CreateNew does not look at. Colour
// 0 never expires and has a 20 percent quota; colours 1 and 2 live 1440 and 120 seconds and have
// no quota.
ZETLC_CONFIG defaults(DWORD size, DWORD dataSize = 12)
{
    ZETLC_CONFIG c{};
    c.size = size;
    c.dataSize = dataSize;
    c.colours[0] = {SCACHE_NEVER_EXPIRES, 1, 20};
    c.colours[1] = {1440, 0, 0};
    c.colours[2] = {120, 0, 0};
    return c;
}

struct Key {
    unsigned char bytes[16];
    explicit Key(DWORD n)
    {
        // The first four bytes carry the four bytes of n, each plus a fixed amount, so different
        // numbers give different keys. For n = 1 the key begins 1, 7, 14, 21, 29.
        for (int i = 0; i < 16; ++i)
            bytes[i] = static_cast<unsigned char>((n >> (8 * (i % 4))) + i * 7);
    }
};

DWORD word(const unsigned char* p, DWORD offset)
{
    DWORD v;
    // Copied rather than read through a DWORD pointer, because packed fields sit at odd offsets
    // such as 37 and 57.
    std::memcpy(&v, p + offset, 4);
    return v;
}

class ZetlcStore : public ::testing::Test {
protected:
    void open(DWORD size, DWORD dataSize = 12)
    {
        // Assigning the new region unmaps the previous one, so a test that opens twice must
        // release its store in between.
        region = std::make_unique<Region>(size);
        ASSERT_NE(region->view, MAP_FAILED);
        const ZETLC_MAPPING m = region->mapping();
        const ZETLC_CONFIG c = defaults(size, dataSize);
        ASSERT_EQ(CreateNew(0, &m, &c, &s), ZETLC_OK);
        // Set only after CreateNew, so the creation time in the header comes from the real clock
        // while later calls use g_now.
        s->clock = testClock;
    }
    // Runs before the fixture's members are destroyed, so the handles go while the region is still
    // mapped. A null store, left when open failed, is accepted.
    void TearDown() override { ReleaseStore(&s); }

    ZETRESULT insert(DWORD n, unsigned char colour, const std::string& data, DWORD quick = 0, DWORD mayLiberate = 1)
    {
        const Key k(n);
        const ZETRESULT r = SCacheInsert(s, k.bytes, &quick, colour, data.data(), static_cast<DWORD>(data.size()), mayLiberate);
        // Drops the iteration state after the call, as the synchronised front does, so one helper
        // call does not affect the next.
        SCacheResetState(s);
        return r;
    }
    ZETRESULT search(DWORD n, std::string* data = nullptr, unsigned char* colour = nullptr)
    {
        const Key k(n);
        unsigned char c = 0;
        DWORD size = 0;
        void* copy = nullptr;
        const ZETRESULT r = SCacheSearch(s, k.bytes, &c, &size, &copy);
        SCacheResetState(s);
        if (r == ZETLC_OK) {
            if (data != nullptr)
                data->assign(static_cast<char*>(copy), size);
            if (colour != nullptr)
                *colour = c;
            // On success the data is a copy that belongs to the caller.
            PFreeEx(&copy);
        }
        return r;
    }
    // Returns a pointer into the region itself, through which tests read and damage raw entry
    // fields; null when the key is absent.
    unsigned char* entry(DWORD n)
    {
        const Key k(n);
        if (SearchHashP(s->unique, k.bytes) != ZETLC_OK)
            return nullptr;
        void* record = nullptr;
        GetCurrentHashP(s->unique, &record);
        SCacheResetState(s);
        return static_cast<unsigned char*>(record);
    }
    // One insertion of a 12-byte record fits (the store's own probe).
    bool room()
    {
        // Asks for one block of 613 bytes (460 + 12 + 141), so free space scattered in smaller
        // pieces does not count. The probe is given back at once.
        void* probe = PAllocateHeapEx(s->heap, 23 * 20 + 12 + 141);
        const bool fits = probe != nullptr;
        PFreeHeapEx(s->heap, &probe);
        return fits;
    }
    // Reads by literal offset: colour 2's counter is at 40 + 13 * 2 = 66. A change to the header
    // constants alone would therefore show up in these tests.
    DWORD counter(DWORD k) { return word(s->header, 40 + 13 * k); }
    DWORD listLength(TADDLink* list)
    {
        DWORD n = 0;
        // Uses the list's own iterator, so it must not be called in the middle of another walk of
        // the same list.
        for (ResetIteratorDLinkP(list, 0, 0); !IsEndIteratorDLinkP(list); AvanceIteratorDLinkP(list))
            ++n;
        ResetIteratorDLinkP(list, 1, 0);
        return n;
    }

    std::unique_ptr<Region> region;
    SCACHE* s = nullptr;
};

TEST_F(ZetlcStore, NewRegionLayout)
{
    open(kDefaultSize);
    const unsigned char* h = region->bytes();
    const std::vector<unsigned char> head(h, h + 16);
    // Little-endian words: magic 0x9EA23CBA, version 0, size 0x3200000 and heap offset 0x1000.
    EXPECT_EQ(head, (std::vector<unsigned char>{0xBA, 0x3C, 0xA2, 0x9E, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0, 0x10, 0, 0}));
    const DWORD created = word(h, 16);
    EXPECT_LE(created, static_cast<DWORD>(time(nullptr)));
    // Allows a minute between creating the store and this check.
    EXPECT_GE(created + 60, static_cast<DWORD>(time(nullptr)));
    EXPECT_EQ(word(h, 20), 12u);
    // Colour 0's settings follow its 4-byte counter at 40: lifetime 0xFFFFFFFF, touch flag 1,
    // percent 0x14 = 20.
    EXPECT_EQ(std::vector<unsigned char>(h + 44, h + 53),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x14}));
    // 57 is 40 + 13 + 4, the lifetime of colour 1; 70 is one colour record further.
    EXPECT_EQ(word(h, 57), 1440u);
    EXPECT_EQ(word(h, 70), 120u);
    // Bucket counts of the default region.
    EXPECT_EQ(word(h + 4096 + word(h, 24), 4), 27701u);
    // The heap has 52424704 bytes. With a block overhead of 20, the unique hash gets 41939763 /
    // 1514 = 27701, already a prime, and the quick hash 10484940 / 344 = 30479, raised to the next
    // prime, 30491.
    EXPECT_EQ(word(h + 4096 + word(h, 28), 4), 30491u);
}

TEST_F(ZetlcStore, InsertSearchQuickDelete)
{
    open(256 * 1024);
    EXPECT_EQ(insert(1, 0, "twelve bytes", 77), ZETLC_OK);
    std::string data;
    // Starts with a value that is no colour, so the check for 0 below proves that the search wrote
    // it.
    unsigned char colour = 9;
    ASSERT_EQ(search(1, &data, &colour), ZETLC_OK);
    EXPECT_EQ(data, "twelve bytes");
    EXPECT_EQ(colour, 0);
    DWORD quick = 77;
    EXPECT_EQ(SCacheQuickSearch(s, &quick), ZETLC_OK);
    // Shares quick id 77 with the first entry, so the id has to stay findable until both entries
    // are deleted.
    EXPECT_EQ(insert(2, 1, "abc", 77), ZETLC_OK);
    EXPECT_EQ(counter(0), 1u);
    EXPECT_EQ(counter(1), 1u);
    // Only the colour 1 entry is listed, as colour 0 never expires.
    EXPECT_EQ(listLength(s->expiry), 1u);
    EXPECT_EQ(SCacheDelete(s, Key(1).bytes), ZETLC_OK);
    EXPECT_EQ(SCacheQuickSearch(s, &quick), ZETLC_OK);
    EXPECT_EQ(SCacheDelete(s, Key(2).bytes), ZETLC_OK);
    EXPECT_EQ(SCacheQuickSearch(s, &quick), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(SCacheDelete(s, Key(2).bytes), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(search(1), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(counter(0) + counter(1), 0u);
    EXPECT_EQ(listLength(s->lru) + listLength(s->expiry), 0u);
}

TEST_F(ZetlcStore, RefusesBadRequests)
{
    open(64 * 1024);
    const Key k(1);
    DWORD quick = 0;
    // Valid colours are 0 to 2. The next two calls fail on an empty record and on a missing quick
    // id.
    EXPECT_EQ(SCacheInsert(s, k.bytes, &quick, 3, "x", 1, 1), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SCacheInsert(s, k.bytes, &quick, 0, "x", 0, 1), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SCacheInsert(s, k.bytes, nullptr, 0, "x", 1, 1), ZETLC_ERROR_INVALID_PARAMETER);
    // Unlike an insert, an update needs the key to exist already.
    EXPECT_EQ(SCacheUpdate(s, k.bytes, 0, "x", 1, 1), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(SCacheDump(s, ""), ZETLC_ERROR_INVALID_PARAMETER);
}

TEST_F(ZetlcStore, InlineAndSeparateData)
{
    open(64 * 1024);
    ASSERT_EQ(insert(1, 0, "four"), ZETLC_OK);
    // Up to four bytes are kept in the entry itself at offset 37. From five bytes on, that field
    // holds the heap-relative address of a separate block.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry(1)) + 37, 4), "four");
    ASSERT_EQ(insert(2, 0, "five!"), ZETLC_OK);
    const DWORD block = word(entry(2), 37);
    EXPECT_NE(block, 0u);
    ASSERT_EQ(insert(2, 0, "FIVE?"), ZETLC_OK);
    EXPECT_EQ(word(entry(2), 37), block); // same size reuses the block
    std::string data;
    ASSERT_EQ(search(2, &data), ZETLC_OK);
    EXPECT_EQ(data, "FIVE?");
    // Goes from a separate block back to inline data, and the next insert goes the other way, so
    // both changes of storage are covered.
    ASSERT_EQ(insert(2, 0, "ab"), ZETLC_OK);
    ASSERT_EQ(search(2, &data), ZETLC_OK);
    EXPECT_EQ(data, "ab");
    ASSERT_EQ(insert(2, 0, "a longer record"), ZETLC_OK);
    ASSERT_EQ(search(2, &data), ZETLC_OK);
    EXPECT_EQ(data, "a longer record");
}

TEST_F(ZetlcStore, ReinsertKeepsTimeAndQuickId)
{
    open(64 * 1024);
    ASSERT_EQ(insert(1, 0, "first", 5), ZETLC_OK);
    const DWORD inserted = g_now;
    g_now += 50;
    // Inserting an existing key replaces its data but keeps the first insertion time and quick id.
    // Id 5 therefore still finds the entry, id 6 was never recorded and the colour's counter stays
    // at 1.
    ASSERT_EQ(insert(1, 0, "second", 6), ZETLC_OK);
    EXPECT_EQ(word(entry(1), 0), inserted);
    DWORD quick = 5;
    EXPECT_EQ(SCacheQuickSearch(s, &quick), ZETLC_OK);
    quick = 6;
    EXPECT_EQ(SCacheQuickSearch(s, &quick), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(counter(0), 1u);
}

TEST_F(ZetlcStore, ExpiryAndTheClockSetBack)
{
    struct Row {
        int insertedAhead; // seconds the insertion time lies ahead of the clock
        ZETRESULT result;
    };
    // Both limits are tested on either side. An entry may lie up to 900 seconds ahead of the
    // clock; at 901 it counts as expired. With a lifetime of 120 seconds, age 119 is still alive
    // and age 120 is not.
    for (const Row row : {Row{900, ZETLC_OK}, Row{901, ZETLC_ERROR_NOT_FOUND}, Row{-119, ZETLC_OK},
                          Row{-120, ZETLC_ERROR_NOT_FOUND}}) {
        open(64 * 1024);
        const DWORD base = g_now;
        // A negative row wraps in unsigned arithmetic to the intended earlier time, so -119 gives
        // base - 119.
        g_now = base + row.insertedAhead;
        ASSERT_EQ(insert(1, 2, "x"), ZETLC_OK);
        g_now = base;
        EXPECT_EQ(search(1), row.result) << row.insertedAhead;
        // The second search shows that the first one left a consistent store; the counter below
        // shows that an expired entry was really removed and not just hidden.
        EXPECT_EQ(search(1), row.result) << row.insertedAhead;
        if (row.result != ZETLC_OK) {
            EXPECT_EQ(counter(2), 0u);
        }
        // Has to come before the next open, which unmaps the region these handles refer to.
        ReleaseStore(&s);
    }
}

TEST_F(ZetlcStore, ColourChangeJoinsTheExpiryListWithItsOldTime)
{
    open(64 * 1024);
    ASSERT_EQ(insert(1, 0, "x"), ZETLC_OK);
    EXPECT_EQ(listLength(s->expiry), 0u);
    g_now += 200;
    // The entry keeps its old insertion time, so at 200 seconds it is already past colour 2's 120
    // when it joins the expiry list. The search below then removes it from both lists.
    ASSERT_EQ(insert(1, 2, "x"), ZETLC_OK);
    EXPECT_EQ(listLength(s->expiry), 1u);
    EXPECT_EQ(counter(0), 0u);
    EXPECT_EQ(counter(2), 1u);
    EXPECT_EQ(search(1), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(listLength(s->expiry) + listLength(s->lru), 0u);
}

TEST_F(ZetlcStore, LiberationUsesTheQuotaThenForces)
{
    open(64 * 1024);
    for (DWORD i = 0; i < 5; ++i)
        ASSERT_EQ(insert(1000 + i, 2, "twelve bytes"), ZETLC_OK);
    DWORD n0 = 0;
    // Liberation is switched off here, so the loop ends at the first insert that finds no room,
    // and n0 is the number of colour 0 entries stored.
    while (insert(n0, 0, "twelve bytes", n0, 0) == ZETLC_OK)
        ++n0;
    // Also keeps quota - 5 below from wrapping: 51 entries already give a quota of 10.
    ASSERT_GT(n0, 50u);
    EXPECT_FALSE(room());
    // One second past colour 2's lifetime, so all five of its entries are expired.
    g_now += 121;
    const DWORD quota = 20 * n0 / 100;
    EXPECT_EQ(LiberateSpace(s, 0), ZETLC_OK);
    SCacheResetState(s);
    EXPECT_EQ(counter(2), 0u);
    // The expired entries took five units of colour 0's quota; the rest went to the least
    // recently used colour-0 entries, and forced eviction (the freed blocks lie scattered
    // between the buckets' sets) carried on in the same order until one insertion fit.
    const DWORD kept = counter(0);
    // With n0 = 60 the quota would be 12, so at least 7 colour 0 entries must be gone. Forced
    // eviction may take more, hence an upper limit and not an exact count.
    EXPECT_LE(kept, n0 - (quota - 5));
    // The entries went in by ascending number and were not searched since, so the evicted ones
    // must be exactly the lowest numbers.
    for (DWORD i = 0; i < n0; ++i)
        ASSERT_EQ(search(i), i < n0 - kept ? ZETLC_ERROR_NOT_FOUND : ZETLC_OK) << i;
    EXPECT_TRUE(room());
}

TEST_F(ZetlcStore, ForcedEvictionOfColoursWithoutQuota)
{
    open(64 * 1024);
    DWORD n = 0;
    // Fills the region with colour 1, whose quota is 0. The clock stands still, so nothing expires
    // and only forced eviction can make room for the next insert.
    while (insert(n, 1, "twelve bytes", n, 0) == ZETLC_OK)
        ++n;
    EXPECT_EQ(insert(n, 1, "twelve bytes", n, 1), ZETLC_OK);
    // Key 0 is the oldest entry, so it must be the first to go.
    EXPECT_EQ(search(0), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(search(n), ZETLC_OK);
    EXPECT_LT(counter(1), n + 1);
}

TEST_F(ZetlcStore, AnEmptyRegionWithoutRoomIsFull)
{
    // The configured data size exceeds the 61440-byte heap. The unique bucket quotient is 0 and is
    // raised to the minimum of two, so the store still opens, yet even a one-byte record is
    // refused.
    open(64 * 1024, 70000);
    EXPECT_EQ(insert(1, 0, "x"), ZETLC_ERROR_FULL);
}

TEST_F(ZetlcStore, ResetEmptiesAndKeepsTheLayout)
{
    open(64 * 1024);
    for (DWORD i = 0; i < 20; ++i)
        ASSERT_EQ(insert(i, i % 3, "twelve bytes", i), ZETLC_OK);
    // Covers offsets 20 to 78, from the data size to the end of the third colour. The creation
    // time at 16 is left out because a reset renews it.
    const std::vector<unsigned char> before(region->bytes() + 20, region->bytes() + 79);
    g_now += 10;
    ASSERT_EQ(SCacheReset(s), ZETLC_OK);
    const unsigned char* h = region->bytes();
    EXPECT_EQ(word(h, 16), g_now);
    for (DWORD k = 0; k < 3; ++k)
        EXPECT_EQ(counter(k), 0u);
    std::vector<unsigned char> after(h + 20, h + 79);
    // Blanks the colour counters in both copies, since a reset clears them. Index 20 + 13 * k here
    // is header offset 40 + 13 * k.
    for (DWORD k = 0; k < 3; ++k)
        std::memset(&after[20 + 13 * k], 0, 4), std::memset(const_cast<unsigned char*>(&before[20 + 13 * k]), 0, 4);
    // Equal bytes also mean that the four containers were rebuilt at the same heap addresses.
    EXPECT_EQ(after, before);
    EXPECT_EQ(search(1), ZETLC_ERROR_NOT_FOUND);
    ASSERT_EQ(insert(1, 0, "again"), ZETLC_OK);
    EXPECT_EQ(search(1), ZETLC_OK);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ZetlcStore, Dump)
{
    open(kDefaultSize);
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() / ("zetlc_dump_" + std::to_string(getpid()))).string();
    ASSERT_EQ(SCacheDump(s, path.c_str()), ZETLC_OK);
    const std::string banner = std::string(39, '*') + ".\n";
    std::string text = readFile(path);
    EXPECT_EQ(text.rfind(banner, 0), 0u);
    EXPECT_NE(text.find("MAGIC: 0x9EA23CBA.\nVERSION: 0x0.\nSIZE: 0x3200000 bytes.\nOFFSET HEAP START: 0x1000.\n"
                        "UTC TIME CREATION: "),
              std::string::npos);
    EXPECT_NE(text.find("RECOMMEND DATA SIZE: 0xC.\nBEGIN COLOUR CONFIG(0).\nCOUNT: 0 seconds.\n"
                        "REMAIN: 4294967295 seconds.\nTOUCH LRU: 1 (flag).\nPERCENT TO RECYCLE: 20.\nEND COLOUR CONFIG().\n"),
              std::string::npos);
    EXPECT_NE(text.find("END COLOUR CONFIG().\n" + banner), std::string::npos);
    // The last banner must end the text exactly, with nothing after it.
    EXPECT_EQ(text.size() - banner.size(), text.rfind(banner));

    // A 12-byte record is dumped field by field: one byte, a little-endian word, two single bytes,
    // another word and a last byte. So 44 33 22 11 prints as 0x11223344.
    const unsigned char record[12] = {3, 0x44, 0x33, 0x22, 0x11, 2, 1, 0xDD, 0xCC, 0xBB, 0xAA, 8};
    ASSERT_EQ(insert(7, 0, std::string(reinterpret_cast<const char*>(record), 12)), ZETLC_OK);
    // Two bytes do not form such a record, so the dump prints them as plain hex.
    ASSERT_EQ(insert(8, 1, "\x01\xAB"), ZETLC_OK);
    ASSERT_EQ(SCacheDump(s, path.c_str()), ZETLC_OK);
    text = readFile(path);
    std::string md5;
    for (unsigned char b : Key(7).bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        md5 += hex;
    }
    EXPECT_NE(text.find("COLOUR: 0.\nMD5: <" + md5 + ">.\nCATEGORY: 0x3.\nDETECTIONID: 0x11223344.\nACTIONID: 0x2.\n"
                        "TYPE: 0x1.\nMALWAREID: 0xAABBCCDD.\nTECHIDWINNER: 0x8.\n"),
              std::string::npos);
    EXPECT_NE(text.find("STORE DATA(Hex): <01AB>.\n"), std::string::npos);
    std::filesystem::remove(path);
}

TEST_F(ZetlcStore, AttachAtAnotherAddressAndRefuseDamage)
{
    open(64 * 1024);
    ASSERT_EQ(insert(1, 0, "kept across processes", 3), ZETLC_OK);
    // Mapped while the first region still exists, so its address differs. The search in it works
    // only because the stored addresses are relative to the heap.
    Region copy(64 * 1024);
    std::memcpy(copy.view, region->view, copy.size);
    const ZETLC_MAPPING m = copy.mapping();
    SCACHE* other = nullptr;
    // Purging is on and runs on the real clock, but the only entry has colour 0 and never expires.
    ASSERT_EQ(Attach(0, &m, 1, &other), ZETLC_OK);
    const Key k(1);
    unsigned char colour = 0;
    DWORD size = 0;
    void* data = nullptr;
    ASSERT_EQ(SCacheSearch(other, k.bytes, &colour, &size, &data), ZETLC_OK);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), "kept across processes");
    PFreeEx(&data);
    ReleaseStore(&other);

    struct Damage {
        DWORD offset;
        DWORD value;
    };
    // In order: a wrong magic, a size that differs from the mapping, a moved heap start, a unique
    // hash address at the very end of the heap, one of 3, an LRU address close to the 32-bit
    // limit, and an overwritten word near the start of the heap.
    for (const Damage d : {Damage{0, 0}, Damage{8, 128 * 1024}, Damage{12, 8192}, Damage{24, 64 * 1024 - 4096},
                           Damage{24, 3}, Damage{32, 0xFFFFFFF0u}, Damage{4096 + 4, 0x7FFFFFFF}}) {
        // Restores the whole copy, so each row is refused for its own damage and not for that of
        // an earlier one.
        std::memcpy(copy.view, region->view, copy.size);
        std::memcpy(copy.bytes() + d.offset, &d.value, 4);
        EXPECT_EQ(Attach(0, &m, 0, &other), ZETLC_ERROR_BAD_STRUCTURE) << d.offset;
    }
}

TEST_F(ZetlcStore, DamagedEntryDataIsNeverFollowed)
{
    open(64 * 1024);
    ASSERT_EQ(insert(1, 0, "separate data"), ZETLC_OK);
    // This heap-relative address, 61436, is inside the heap but leaves only 4 bytes before its
    // end, too few for the 13 bytes of data.
    const DWORD outside = 64 * 1024 - 4096 - 4;
    std::memcpy(entry(1) + 37, &outside, 4);
    EXPECT_EQ(search(1), ZETLC_ERROR_BAD_ADDRESS);
    // The replacement has 14 bytes, so the old block cannot simply be reused; the bad address must
    // be reported here as well.
    EXPECT_EQ(insert(1, 0, "other data...."), ZETLC_ERROR_BAD_ADDRESS);
}

} // namespace

namespace {

// Damage that leaves every address inside the heap, each list linked both ways and each set in
// bounds, but points where the heap holds no such block: the attach must refuse the region.
TEST_F(ZetlcStore, AddressesThatNameNoBlockOfTheirKindAreRefused)
{
    using namespace zetlc;
    open(64 * 1024);
    // Both records are longer than four bytes, so each entry has its own data block for the rows
    // below to misuse.
    ASSERT_EQ(insert(1, 2, "a record with separate data", 3), ZETLC_OK);
    ASSERT_EQ(insert(2, 0, "another record with data", 5), ZETLC_OK);
    const DWORD heapAt = word(s->header, kHdrHeapOffset);
    const DWORD first = PGetRelativeAddress(s->heap, entry(1));
    const DWORD second = PGetRelativeAddress(s->heap, entry(2));
    const DWORD firstData = word(entry(1), kEntData);
    const DWORD lru = word(s->header, kHdrLru);
    Region copy(64 * 1024);
    // Writes to the copy at an offset from the region's start, so heap-relative addresses need
    // heapAt added. The values come from the undamaged original.
    auto put = [&](DWORD offset, DWORD value) { std::memcpy(copy.bytes() + offset, &value, 4); };
    struct Row {
        const char* name;
        std::function<void()> damage;
    };
    const Row rows[] = {
        {"both hashes on one bucket array", [&] { put(kHdrUnique, word(s->header, kHdrQuick)); }},
        {"both lists on one header", [&] { put(kHdrExpiry, lru); }},
        // A node written into a record's data, linked as the LRU list's only node.
        {"a list node inside data",
            [&] {
                // The 12-byte node covers bytes 4 to 15 of the 26-byte record: two zero links and
                // then the address of the first entry. Both ends of the LRU header are pointed at
                // it, so the list looks well linked.
                const DWORD node = firstData + 4;
                put(heapAt + node, 0);
                put(heapAt + node + 4, 0);
                put(heapAt + node + 8, first);
                put(heapAt + lru + 4, node);
                put(heapAt + lru + 8, node);
            }},
        {"two entries on one data block", [&] { put(heapAt + second + kEntData, firstData); }},
        {"a quick record that is a data block", [&] { put(heapAt + first + kEntQuick, firstData); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::memcpy(copy.view, region->view, copy.size);
        row.damage();
        const ZETLC_MAPPING m = copy.mapping();
        SCACHE* other = nullptr;
        EXPECT_EQ(Attach(0, &m, 0, &other), ZETLC_ERROR_BAD_STRUCTURE);
        // Does nothing after the expected refusal, but releases the store if an attach wrongly
        // succeeds, because the loop carries on after a failed EXPECT.
        ReleaseStore(&other);
    }
    // The region itself still attaches and finds both.
    std::memcpy(copy.view, region->view, copy.size);
    // Shows that the refusals above come from the damage and not from the copying.
    const ZETLC_MAPPING m = copy.mapping();
    SCACHE* other = nullptr;
    // Purging is off because the test clock can be set only after the attach. By the real clock,
    // entry 1 with its 120-second lifetime could already be expired and would be removed.
    ASSERT_EQ(Attach(0, &m, 0, &other), ZETLC_OK);
    other->clock = testClock;
    for (DWORD n : {1u, 2u}) {
        const Key k(n);
        unsigned char colour = 0;
        DWORD size = 0;
        void* data = nullptr;
        EXPECT_EQ(SCacheSearch(other, k.bytes, &colour, &size, &data), ZETLC_OK) << n;
        PFreeEx(&data);
        SCacheResetState(other);
    }
    ReleaseStore(&other);
}

} // namespace
