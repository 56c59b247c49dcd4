// The ZETLC_ interface: the one cache of the process, property rules, cache objects and their
// actions, and uninitialising while threads act and the cache is dumped and flushed.
#include "zetlc.h"

#include "testing/CacheFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Folder = zetlc_test::CacheFolder;

// Holds one reference to the process's cache for the length of a test. The constructor checks with
// EXPECT because gtest's ASSERT macros return from the function and so cannot be used in a
// constructor.
struct CacheHandle {
    void* cache = nullptr;
    CacheHandle() { EXPECT_EQ(ZETLC_CreateCache(&cache), ZETLC_OK); }
    ~CacheHandle() { ZETLC_ReleaseCache(cache); }
    // Hands the result code back unchecked, so a test can expect a refusal; get() instead fails
    // the test itself on anything but ZETLC_OK.
    ZETRESULT set(DWORD id, DWORD v) { return ZETLC_SetPropertyCache(cache, id, &v, 4); }
    DWORD get(DWORD id)
    {
        DWORD v = 0, length = 4;
        EXPECT_EQ(ZETLC_GetPropertyCache(cache, id, &v, &length), ZETLC_OK);
        return v;
    }
    ZETRESULT folder(const std::string& path)
    {
        // The length counts the terminating zero, which the folder property demands; PropertyRules
        // shows the refusal without it.
        return ZETLC_SetPropertyCache(cache, ZETLC_CACHE_PROP_FOLDER, path.c_str(), static_cast<DWORD>(path.size() + 1));
    }
};

TEST(ZetlcInterface, OneCachePerProcess)
{
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(ZETLC_CreateCache(&first), ZETLC_OK);
    ASSERT_EQ(ZETLC_CreateCache(&second), ZETLC_OK);
    // Both calls yield the same pointer, yet each creation needs its own release: after the first
    // release the handle still answers, and after the second the same value is refused.
    EXPECT_EQ(first, second);
    EXPECT_EQ(ZETLC_ReleaseCache(first), ZETLC_OK);
    DWORD v = 0, length = 4;
    EXPECT_EQ(ZETLC_GetPropertyCache(second, ZETLC_CACHE_PROP_SIZE, &v, &length), ZETLC_OK);
    // No size was set, so this is the default: 50 * 1024 * 1024 bytes.
    EXPECT_EQ(v, 52428800u);
    EXPECT_EQ(ZETLC_ReleaseCache(second), ZETLC_OK);
    EXPECT_EQ(ZETLC_GetPropertyCache(second, ZETLC_CACHE_PROP_SIZE, &v, &length), ZETLC_ERROR_INVALID_PARAMETER);
    // The address of a plain int stands for a pointer that did not come from ZETLC_CreateCache.
    int other = 0;
    EXPECT_EQ(ZETLC_Initialize(&other), ZETLC_ERROR_INVALID_PARAMETER);
}

TEST(ZetlcInterface, PropertyRules)
{
    CacheHandle c;
    // Sizes are rounded up to a multiple of 4096 and are at least 8192. 5000 becomes 2 * 4096 and
    // 10000 becomes 3 * 4096, while 8192 stays. 1 shows the minimum, since rounding alone would
    // give 4096.
    const std::pair<DWORD, DWORD> sizes[] = {{5000, 8192}, {10000, 12288}, {8192, 8192}, {1, 8192}};
    for (const auto& [given, stored] : sizes) {
        EXPECT_EQ(c.set(ZETLC_CACHE_PROP_SIZE, given), ZETLC_OK);
        EXPECT_EQ(c.get(ZETLC_CACHE_PROP_SIZE), stored) << given;
    }
    // Zero is refused outright, not raised to the minimum as 1 is.
    EXPECT_EQ(c.set(ZETLC_CACHE_PROP_SIZE, 0), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(c.set(ZETLC_CACHE_PROP_MODE, 4), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(c.set(ZETLC_CACHE_PROP_FLUSH_PERIOD, 0), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(c.set(8, 1), ZETLC_ERROR_INVALID_PARAMETER);
    // The length of 9 given below is the right one, as the size query further down confirms, so
    // the refusal comes from the contents.
    const ZETLC_COLOUR_CONFIG badColour{0, 0, 0};
    EXPECT_EQ(ZETLC_SetPropertyCache(c.cache, ZETLC_CACHE_PROP_COLOUR_1, &badColour, 9), ZETLC_ERROR_INVALID_PARAMETER);
    DWORD length = 0;
    // No folder has been set on this cache: reading the property and initialising both answer with
    // an invalid state, not an invalid parameter.
    EXPECT_EQ(ZETLC_GetPropertyCache(c.cache, ZETLC_CACHE_PROP_FOLDER, nullptr, &length), ZETLC_ERROR_INVALID_STATE);
    EXPECT_EQ(ZETLC_Initialize(c.cache), ZETLC_ERROR_INVALID_STATE);
    // Length 2 covers the slash and the x but not the terminating zero; 3 would include it.
    EXPECT_EQ(ZETLC_SetPropertyCache(c.cache, ZETLC_CACHE_PROP_FOLDER, "/x", 2), ZETLC_ERROR_INVALID_PARAMETER);
    // The length goes both ways: 1 is too small for a colour configuration, the failing call
    // writes the needed 9 into it, and the next call succeeds with that value unchanged.
    length = 1;
    ZETLC_COLOUR_CONFIG colour{};
    EXPECT_EQ(ZETLC_GetPropertyCache(c.cache, ZETLC_CACHE_PROP_COLOUR_0, &colour, &length), ZETLC_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 9u);
    EXPECT_EQ(ZETLC_GetPropertyCache(c.cache, ZETLC_CACHE_PROP_COLOUR_0, &colour, &length), ZETLC_OK);
    EXPECT_EQ(colour.dwLifetime, SCACHE_NEVER_EXPIRES);
    EXPECT_EQ(colour.bPercent, 20);
}

TEST(ZetlcInterface, ChangesWhileInitialised)
{
    Folder d;
    CacheHandle c;
    // The folder is set before the directory exists, so setting the property does not need it; it
    // is created before ZETLC_Initialize.
    ASSERT_EQ(c.folder(d.path + "/Cache"), ZETLC_OK);
    fs::create_directory(d.path + "/Cache");
    ASSERT_EQ(c.set(ZETLC_CACHE_PROP_SIZE, 65536), ZETLC_OK);
    ASSERT_EQ(c.set(ZETLC_CACHE_PROP_FLUSH_PERIOD, ZETLC_NO_FLUSH), ZETLC_OK);
    ASSERT_EQ(ZETLC_Initialize(c.cache), ZETLC_OK);
    // Once initialised, setting the value already in force still succeeds. A different one is
    // refused and leaves the old value, which the next get confirms.
    EXPECT_EQ(c.set(ZETLC_CACHE_PROP_SIZE, 65536), ZETLC_OK);
    EXPECT_EQ(c.set(ZETLC_CACHE_PROP_SIZE, 131072), ZETLC_ERROR_INVALID_STATE);
    EXPECT_EQ(c.get(ZETLC_CACHE_PROP_SIZE), 65536u);
    // Folder names are compared without regard to case, so this counts as the same folder,
    // although a case-sensitive file system would tell the two apart.
    EXPECT_EQ(c.folder(d.path + "/CACHE"), ZETLC_OK);
    EXPECT_EQ(c.folder(d.path + "/other"), ZETLC_ERROR_INVALID_STATE);
    EXPECT_EQ(ZETLC_UnInitialize(c.cache), ZETLC_OK);
    // The file lies under the spelling given first, at exactly the configured size.
    EXPECT_EQ(fs::file_size(d.path + "/Cache/" ZETLC_FILE_NAME), 65536u);
}

TEST(ZetlcInterface, ObjectsAndActions)
{
    Folder d;
    CacheHandle c;
    ASSERT_EQ(c.folder(d.path), ZETLC_OK);
    ASSERT_EQ(c.set(ZETLC_CACHE_PROP_SIZE, 65536), ZETLC_OK);
    void* o = nullptr;
    ASSERT_EQ(ZETLC_CreateObject(&o), ZETLC_OK);
    unsigned char colour = 0;
    DWORD length = 1;
    EXPECT_EQ(ZETLC_GetPropertyObject(o, ZETLC_OBJECT_PROP_COLOUR, &colour, &length), ZETLC_OK);
    // A new object reports colour 3, which lies outside the storable 0 to 2.
    EXPECT_EQ(colour, 3);
    EXPECT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_SEARCH, o), ZETLC_ERROR_INVALID_STATE);
    ASSERT_EQ(ZETLC_Initialize(c.cache), ZETLC_OK);
    // The object is still incomplete here, yet the answer is an invalid parameter: the action
    // number is judged before the object.
    EXPECT_EQ(ZETLC_Action(c.cache, 4, o), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_SEARCH, o), ZETLC_ERROR_INCOMPLETE_OBJECT);
    // The seven bytes not listed are zero.
    const unsigned char key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const DWORD quick = 1234;
    ASSERT_EQ(ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, key, 16), ZETLC_OK);
    ASSERT_EQ(ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_QUICK_ID, &quick, 4), ZETLC_OK);
    // Key and quick id are not enough for an insert; the data is still missing.
    EXPECT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_INSERT, o), ZETLC_ERROR_INCOMPLETE_OBJECT);
    ASSERT_EQ(ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_DATA, "verdict", 7), ZETLC_OK);
    // A colour never set is refused by the store rather than stored as a fourth colour.
    EXPECT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_INSERT, o), ZETLC_ERROR_INVALID_PARAMETER);
    const unsigned char two = 2;
    ASSERT_EQ(ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_COLOUR, &two, 1), ZETLC_OK);
    ASSERT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_INSERT, o), ZETLC_OK);

    void* probe = nullptr;
    ASSERT_EQ(ZETLC_CreateObject(&probe), ZETLC_OK);
    // With a quick id and no key, a search can only say that an entry exists. It succeeds but
    // leaves no data in the object, hence the invalid state when the data is asked for.
    ASSERT_EQ(ZETLC_SetPropertyObject(probe, ZETLC_OBJECT_PROP_QUICK_ID, &quick, 4), ZETLC_OK);
    EXPECT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_SEARCH, probe), ZETLC_OK);
    length = 0;
    EXPECT_EQ(ZETLC_GetPropertyObject(probe, ZETLC_OBJECT_PROP_DATA, nullptr, &length), ZETLC_ERROR_INVALID_STATE);
    // Once the key is set too, the same search fills the probe with the stored data and colour.
    ASSERT_EQ(ZETLC_SetPropertyObject(probe, ZETLC_OBJECT_PROP_KEY, key, 16), ZETLC_OK);
    ASSERT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_SEARCH, probe), ZETLC_OK);
    char data[16] = {};
    // The buffer's capacity goes in and the stored length, 7 for "verdict", comes out; the string
    // is built from that length and does not rely on a terminating zero.
    length = sizeof data;
    ASSERT_EQ(ZETLC_GetPropertyObject(probe, ZETLC_OBJECT_PROP_DATA, data, &length), ZETLC_OK);
    EXPECT_EQ(std::string(data, length), "verdict");
    length = 1;
    ZETLC_GetPropertyObject(probe, ZETLC_OBJECT_PROP_COLOUR, &colour, &length);
    EXPECT_EQ(colour, 2);
    EXPECT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_DELETE, probe), ZETLC_OK);
    // The delete went through the probe, not through the object that was inserted, so the key
    // decides which entry goes.
    EXPECT_EQ(ZETLC_Action(c.cache, ZETLC_ACTION_SEARCH, probe), ZETLC_ERROR_NOT_FOUND);
    EXPECT_EQ(ZETLC_ReleaseObject(probe), ZETLC_OK);
    EXPECT_EQ(ZETLC_ReleaseObject(o), ZETLC_OK);
    EXPECT_EQ(ZETLC_UnInitialize(c.cache), ZETLC_OK);
}

TEST(ZetlcInterface, UninitialiseWhileThreadsActAndTheCacheIsFlushed)
{
    Folder d;
    CacheHandle c;
    ASSERT_EQ(c.folder(d.path), ZETLC_OK);
    ASSERT_EQ(c.set(ZETLC_CACHE_PROP_SIZE, 4 * 1024 * 1024), ZETLC_OK);
    // The smallest period the cache accepts, since 0 is refused, so that flushes fall among the
    // inserts, searches and dumps.
    ASSERT_EQ(c.set(ZETLC_CACHE_PROP_FLUSH_PERIOD, 1), ZETLC_OK);
    ASSERT_EQ(ZETLC_Initialize(c.cache), ZETLC_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads start. The captures
        // by reference hold because the workers are joined before those locals go out of scope.
        workers.emplace_back([&, t] {
            for (DWORD i = 0; i < 10000 && !stop; ++i) {
                void* o = nullptr;
                ZETLC_CreateObject(&o);
                unsigned char key[16] = {};
                // Gives each insert its own number, so no two threads share a key or quick id:
                // thread 3 at i = 5 uses 30005, and thread 4 starts at 40000.
                const DWORD n = static_cast<DWORD>(t) * 10000 + i;
                std::memcpy(key, &n, 4);
                const unsigned char colour = 0;
                ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, key, 16);
                ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_QUICK_ID, &n, 4);
                ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_COLOUR, &colour, 1);
                ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_DATA, "twelve bytes", 12);
                // The search runs only if the insert succeeded, so an item counts as one failure
                // at most.
                if (ZETLC_Action(c.cache, ZETLC_ACTION_INSERT, o) != ZETLC_OK
                    || ZETLC_Action(c.cache, ZETLC_ACTION_SEARCH, o) != ZETLC_OK)
                    ++failures;
                ZETLC_ReleaseObject(o);
            }
        });
    }
    // Dumps take the folder lock shared, beside the flush thread's saves.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
        EXPECT_EQ(ZETLC_Dump(c.cache, "/dev/null"), ZETLC_OK);
        std::this_thread::sleep_for(10ms);
    }
    // Workers still running finish their current object and then leave. Joining them first makes
    // the failure count final and leaves no action under way when the cache is uninitialised.
    stop = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures, 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ZETLC_UnInitialize(c.cache), ZETLC_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

size_t threadsOfProcess()
{
    size_t n = 0;
    // Linux keeps one directory per thread here, and the iterator skips the dot entries, so the
    // count is the number of threads.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The unload hook uninitialises a cache that a holder never released: its flush thread ends
// and its entries are in the file; the handle is no longer the process's cache. It runs once.
// In a child process, since the hook leaves the library's record as unloaded.
TEST(ZetlcInterface, UnloadStopsACacheNeverReleased)
{
    Folder d;
    // Each failing step leaves with its own exit code, 2 to 7, because that code is what the
    // parent gets to see. _exit skips destructors, so the child does not destroy the parent's
    // Folder.
    const auto child = [&d] {
        void* cache = nullptr;
        ZETLC_CreateCache(&cache);
        const DWORD period = 3600;
        const DWORD size = 65536;
        ZETLC_SetPropertyCache(cache, ZETLC_CACHE_PROP_FOLDER, d.path.c_str(), static_cast<DWORD>(d.path.size() + 1));
        ZETLC_SetPropertyCache(cache, ZETLC_CACHE_PROP_SIZE, &size, 4);
        ZETLC_SetPropertyCache(cache, ZETLC_CACHE_PROP_FLUSH_PERIOD, &period, 4);
        // Taken before initialising, so that exactly one more thread, the flush thread, is
        // expected afterwards and exactly this number after the hook.
        const size_t before = threadsOfProcess();
        if (ZETLC_Initialize(cache) != ZETLC_OK || threadsOfProcess() != before + 1)
            _exit(2);
        void* o = nullptr;
        ZETLC_CreateObject(&o);
        const unsigned char key[16] = {7};
        const DWORD quick = 7;
        const unsigned char colour = 0;
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, key, 16);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_QUICK_ID, &quick, 4);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_COLOUR, &colour, 1);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_DATA, "twelve bytes", 12);
        if (ZETLC_Action(cache, ZETLC_ACTION_INSERT, o) != ZETLC_OK)
            _exit(3);
        UNIX_Free();
        if (threadsOfProcess() != before)
            _exit(4);
        // The pointer is still held here but is no longer accepted as the cache.
        if (ZETLC_Action(cache, ZETLC_ACTION_SEARCH, o) != ZETLC_ERROR_INVALID_PARAMETER)
            _exit(5);
        UNIX_Free();
        // The store left behind holds the entry.
        ZETLC_CONFIG c{};
        // Opens the store directly through SCacheCreate, since the interface no longer serves this
        // process. Size and data length match what was written: 65536 bytes, and 12 for "twelve
        // bytes".
        c.folder = const_cast<char*>(d.path.c_str());
        c.size = size;
        c.dataSize = 12;
        c.colours[0] = {SCACHE_NEVER_EXPIRES, 1, 20};
        c.colours[1] = {1440, 0, 0};
        c.colours[2] = {120, 0, 0};
        SCACHE* s = nullptr;
        if (SCacheCreate(0, &c, &s) != ZETLC_OK)
            _exit(6);
        unsigned char found = 0;
        DWORD length = 0;
        void* data = nullptr;
        if (SCacheSearch(s, key, &found, &length, &data) != ZETLC_OK || length != 12)
            _exit(7);
        _exit(0);
    };
    // gtest runs the lambda in a child process and passes only if it exits with 0.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
