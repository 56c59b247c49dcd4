// Opening a folder's store through its file and named mapping: creation, joining, the rules
// for empty, damaged and foreign files, mode 1 and 3, and conversion to a new configuration.
#include "zetlc.h"

#include "testing/CacheFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Opens, closes and reopens stores in a temporary folder and compares result codes, entries found
// and raw bytes of the file. Most tests share one pattern: config describes the store,
// SCacheCreate opens it, insertOne leaves a single known entry, SCacheDestroy closes it, and
// findOne after the next opening tells whether the entry survived. Damage is written straight into
// the file while no store has it open. The save test also puts its own flush function in place,
// which records calls and fails chosen ones through globals.
constexpr DWORD kSize = 64 * 1024;

struct Folder : zetlc_test::CacheFolder {
    std::string file(const char* name = ZETLC_FILE_NAME) const { return path + "/" + name; }
};

// The result borrows the folder's characters, so the string passed in must outlive it. Colour 0
// never expires, while colours 1 and 2 last 1440 and 120 seconds; dataSize matches the 12 bytes
// that insertOne stores.
ZETLC_CONFIG config(const std::string& folder, DWORD size = kSize)
{
    ZETLC_CONFIG c{};
    c.folder = const_cast<char*>(folder.c_str());
    c.size = size;
    c.dataSize = 12;
    c.colours[0] = {SCACHE_NEVER_EXPIRES, 1, 20};
    c.colours[1] = {1440, 0, 0};
    c.colours[2] = {120, 0, 0};
    return c;
}

std::vector<unsigned char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The entry has colour 0, so it cannot expire between two openings, and a later miss means that
// the store lost it. A failed ASSERT here leaves only this helper, not the calling test.
void insertOne(SCACHE* s)
{
    const DWORD quick = 42;
    ASSERT_EQ(SCacheInsert(s, kKey, &quick, 0, "twelve bytes", 12, 1), ZETLC_OK);
    SCacheResetState(s);
}

// Returns the code instead of asserting, since some callers expect the entry and others expect it
// gone. The record handed out belongs to the caller and is freed here.
ZETRESULT findOne(SCACHE* s)
{
    unsigned char colour = 0;
    DWORD size = 0;
    void* data = nullptr;
    const ZETRESULT r = SCacheSearch(s, kKey, &colour, &size, &data);
    SCacheResetState(s);
    PFreeEx(&data);
    return r;
}

TEST(ZetlcFiles, NewFileIsTheRegionImage)
{
    Folder d;
    const ZETLC_CONFIG c = config(d.path, 52428800);
    SCACHE* s = nullptr;
    ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    EXPECT_EQ(s, nullptr);
    struct stat st;
    ASSERT_EQ(stat(d.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 52428800);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto b = bytesOf(d.file());
    // The fields are little-endian: SCACHE_MAGIC in bytes 0 to 3, the size 52428800 (0x03200000)
    // in bytes 8 to 11, and the heap offset 4096 (0x1000) in bytes 12 to 15.
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 16),
              (std::vector<unsigned char>{0xBA, 0x3C, 0xA2, 0x9E, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0, 0x10, 0, 0}));
    // Offset 57 holds the lifetime of colour 1: 0x05A0 is 1440.
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 57, b.begin() + 61), (std::vector<unsigned char>{0xA0, 5, 0, 0}));
}

TEST(ZetlcFiles, ReopenJoinAndKeep)
{
    Folder d;
    const ZETLC_CONFIG c = config(d.path);
    SCACHE* first = nullptr;
    ASSERT_EQ(SCacheCreate(0, &c, &first), ZETLC_OK);
    insertOne(first);
    // A second opening while the first maps the folder joins the same region.
    SCACHE* second = nullptr;
    ASSERT_EQ(SCacheCreate(0, &c, &second), ZETLC_OK);
    // The entry went in through the other handle and no save came between, so it can only be seen
    // here if both handles use one region.
    EXPECT_EQ(findOne(second), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&second), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&first), ZETLC_OK);
    // The file keeps it for the next opening.
    ASSERT_EQ(SCacheCreate(0, &c, &first), ZETLC_OK);
    EXPECT_EQ(findOne(first), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&first), ZETLC_OK);
}

TEST(ZetlcFiles, EmptyDamagedAndForeignFiles)
{
    Folder d;
    const ZETLC_CONFIG c = config(d.path);
    SCACHE* s = nullptr;
    { std::ofstream(d.file()); }
    // A file of length 0 counts as new and is brought to the configured size, not reported as
    // damaged.
    ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
    insertOne(s);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    EXPECT_EQ(fs::file_size(d.file()), kSize);

    // A bad magic at the configured size: reformatted in place.
    { std::fstream(d.file(), std::ios::in | std::ios::out | std::ios::binary).write("XXXX", 4); }
    ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
    // The entry is gone because the whole region was formatted again; the magic was not merely
    // repaired.
    EXPECT_EQ(findOne(s), ZETLC_ERROR_NOT_FOUND);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    EXPECT_EQ(bytesOf(d.file())[0], 0xBA);

    // Another size: the file goes, and the next opening makes a new one.
    fs::resize_file(d.file(), 3 * kSize);
    { std::fstream(d.file(), std::ios::in | std::ios::out | std::ios::binary).write("XXXX", 4); }
    // The file is now 196608 bytes long, so it is not reformatted in place. The caller gets
    // ZETLC_ERROR_RECREATED and has to open once more.
    EXPECT_EQ(SCacheCreate(0, &c, &s), ZETLC_ERROR_RECREATED);
    EXPECT_FALSE(fs::exists(d.file()));
    ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    EXPECT_EQ(fs::file_size(d.file()), kSize);
}

TEST(ZetlcFiles, DamagedContainerAddressDeletesTheFile)
{
    Folder d;
    const ZETLC_CONFIG c = config(d.path);
    SCACHE* s = nullptr;
    ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    // The header passes its check, but the unique hash's address leads to no array.
    const DWORD bogus = 8;
    { std::fstream(d.file(), std::ios::in | std::ios::out | std::ios::binary).seekp(24).write(reinterpret_cast<const char*>(&bogus), 4); }
    // Unlike a bad magic at the right size, a broken address behind a good header is not
    // reformatted within the same call: the opening fails and the file is removed.
    EXPECT_EQ(SCacheCreate(0, &c, &s), ZETLC_ERROR_BAD_STRUCTURE);
    EXPECT_FALSE(fs::exists(d.file()));
}

TEST(ZetlcFiles, ModesOneAndThree)
{
    Folder d;
    const ZETLC_CONFIG c = config(d.path);
    SCACHE* s = nullptr;
    // Mode 1 needs a region that is already mapped, and nobody maps this folder yet.
    EXPECT_EQ(SCacheCreate(1, &c, &s), ZETLC_ERROR_MAPPING);
    // Mode 3 reports the missing file but leaves one of the configured size behind. The second try
    // finds that file, cannot use it as a store, and does not delete it.
    EXPECT_EQ(SCacheCreate(3, &c, &s), ZETLC_ERROR_NO_FILE);
    ASSERT_TRUE(fs::exists(d.file()));
    EXPECT_EQ(fs::file_size(d.file()), kSize);
    EXPECT_EQ(SCacheCreate(3, &c, &s), ZETLC_ERROR_NOT_USABLE);
    EXPECT_TRUE(fs::exists(d.file()));

    fs::remove(d.file());
    SCACHE* owner = nullptr;
    ASSERT_EQ(SCacheCreate(0, &c, &owner), ZETLC_OK);
    insertOne(owner);
    // Mode 3 is refused while the owner has the folder mapped, whereas mode 1 joins it. Once both
    // handles are closed, mode 3 opens the same file.
    EXPECT_EQ(SCacheCreate(3, &c, &s), ZETLC_ERROR_NOT_USABLE);
    ASSERT_EQ(SCacheCreate(1, &c, &s), ZETLC_OK);
    EXPECT_EQ(findOne(s), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&owner), ZETLC_OK);
    ASSERT_EQ(SCacheCreate(3, &c, &s), ZETLC_OK);
    EXPECT_EQ(findOne(s), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
}

TEST(ZetlcFiles, ConversionToANewColourLifetime)
{
    Folder d;
    ZETLC_CONFIG c = config(d.path);
    SCACHE* s = nullptr;
    ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
    insertOne(s);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    // Only the lifetime of colour 1 changes, yet that is enough for the stored header to differ
    // from the configuration. The next opening converts the file and returns
    // ZETLC_ERROR_RECREATED; the one after it opens the result, with the entry carried over.
    c.colours[1].dwLifetime = 60;
    EXPECT_EQ(SCacheCreate(0, &c, &s), ZETLC_ERROR_RECREATED);
    EXPECT_FALSE(fs::exists(d.file(ZETLC_CONVERSION_FILE_NAME)));
    ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
    EXPECT_EQ(findOne(s), ZETLC_OK);
    ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    const auto b = bytesOf(d.file());
    EXPECT_EQ(b.size(), kSize);
    // The same header field as for a new file, now 0x3C, which is 60.
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 57, b.begin() + 61), (std::vector<unsigned char>{0x3C, 0, 0, 0}));
}

// A save writes the region back in 5 MiB chunks, each tried up to three times: a chunk that
// fails once is written on the second try, one that fails three times ends the save with no
// later chunk written.
struct FlushCall {
    const unsigned char* address;
    size_t length;
};
// These are globals because the flush seam is a plain function pointer without a context argument.
std::vector<FlushCall> g_flushes;
int g_failuresLeft = 0;
size_t g_failingCall = 0;

// The call is recorded before its outcome is decided, so failed tries count too and the vector's
// size is the 1-based number of the current call. With g_failingCall 2 and one failure left, call
// 1 passes, call 2 returns 0, and call 3 reaches the real flush.
BOOL recordingFlush(const void* address, size_t length)
{
    g_flushes.push_back({static_cast<const unsigned char*>(address), length});
    if (g_flushes.size() >= g_failingCall && g_failuresLeft > 0) {
        --g_failuresLeft;
        return 0;
    }
    return PFlushViewOfFile(address, length);
}

TEST(ZetlcFiles, SaveWritesTheRegionInChunks)
{
    constexpr size_t kMiB = 1024 * 1024;
    constexpr size_t kChunk = 5 * kMiB;
    struct Row {
        const char* name;
        size_t failingCall; // the first call that fails (1-based); 0: none
        int failures;
        // The expected length of each call, with failed tries included. 12 MiB splits into 5, 5
        // and 2; in the last row one good call and three failed ones make four, and the 2 MiB tail
        // is never tried.
        std::vector<size_t> lengths;
        ZETRESULT result;
    } rows[] = {
        {"every chunk at once", 0, 0, {kChunk, kChunk, 2 * kMiB}, ZETLC_OK},
        {"second chunk on its second try", 2, 1, {kChunk, kChunk, kChunk, 2 * kMiB}, ZETLC_OK},
        {"second chunk never", 2, 3, {kChunk, kChunk, kChunk, kChunk}, ZETLC_ERROR_IO},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Folder d;
        const ZETLC_CONFIG c = config(d.path, 12 * kMiB);
        SCACHE* s = nullptr;
        ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
        insertOne(s);
        g_flushes.clear();
        g_failingCall = row.failingCall;
        g_failuresLeft = row.failures;
        SetFlushViewSeam(recordingFlush);
        const ZETRESULT saved = Save(s);
        // The real flush is back before the checks, so closing the store and the next row's
        // opening are neither recorded nor made to fail.
        SetFlushViewSeam(nullptr);
        EXPECT_EQ(saved, row.result);
        std::vector<size_t> lengths;
        for (const FlushCall& f : g_flushes)
            lengths.push_back(f.length);
        EXPECT_EQ(lengths, row.lengths);
        // Each chunk starts where the last written one ended; a retry repeats its start.
        const unsigned char* next = g_flushes.empty() ? nullptr : g_flushes.front().address;
        for (size_t i = 0; i < g_flushes.size(); ++i) {
            // A call at the previous call's address is a retry and leaves next alone. In the last
            // row calls 2 to 4 share one address, and only call 2 is compared with the end of the
            // first chunk.
            const bool retry = i > 0 && g_flushes[i].address == g_flushes[i - 1].address;
            if (!retry) {
                EXPECT_EQ(g_flushes[i].address, next) << "call " << i;
                next = g_flushes[i].address + g_flushes[i].length;
            }
        }
        // Even after the failed save the store closes normally and the entry is there on
        // reopening.
        ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
        ASSERT_EQ(SCacheCreate(0, &c, &s), ZETLC_OK);
        EXPECT_EQ(findOne(s), ZETLC_OK);
        ASSERT_EQ(SCacheDestroy(&s), ZETLC_OK);
    }
}

TEST(ZetlcFiles, NamesFollowTheFolderText)
{
    char plain[ZETLC_NAME_SIZE];
    char slash[ZETLC_NAME_SIZE];
    ASSERT_TRUE(GetMd5Name("/data/qivapi", ZETLC_MAPPING_SUFFIX, sizeof plain, plain));
    ASSERT_TRUE(GetMd5Name("/data/qivapi/", ZETLC_MAPPING_SUFFIX, sizeof slash, slash));
    // The name is a digest of the folder text as given, so a trailing slash yields another mapping
    // name, although both spellings lead to the same file path below.
    EXPECT_STRNE(plain, slash);
    EXPECT_EQ(std::string(plain).size(), 32u);
    EXPECT_EQ(std::string(plain).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // 32 hex digits and the terminator need 33 bytes, so a buffer of 32 is refused.
    EXPECT_FALSE(GetMd5Name("/data", ZETLC_MAPPING_SUFFIX, 32, plain));
    char* a = DupPathFileNameCache("/data/qivapi", 0);
    char* b = DupPathFileNameCache("/data/qivapi/", 0);
    EXPECT_STREQ(a, "/data/qivapi/detects.sch");
    EXPECT_STREQ(b, "/data/qivapi/detects.sch");
    PFreeEx(&a);
    PFreeEx(&b);
}

} // namespace
