// The scan cache's file survives restarts and lies in the engine's data folder, where a crash,
// a full disk or another program may have left anything: a 64 KiB region image taken from the
// input (cut or padded with zeros) is opened as the owner opens it at start (header check,
// attach with the purge of expired entries, conversion), then searched and written.
#include "FuzzInput.h"
#include "zetlc.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSize = 64 * 1024;

std::string* g_folder = nullptr;

ZETLC_CONFIG configOf(const std::string& folder)
{
    ZETLC_CONFIG c{};
    c.folder = const_cast<char*>(folder.c_str());
    c.size = kSize;
    c.dataSize = 12;
    c.colours[0] = {SCACHE_NEVER_EXPIRES, 1, 20};
    c.colours[1] = {1440, 0, 0};
    c.colours[2] = {120, 0, 0};
    return c;
}

void removeFiles()
{
    ::unlink((*g_folder + "/" ZETLC_FILE_NAME).c_str());
    ::unlink((*g_folder + "/" ZETLC_CONVERSION_FILE_NAME).c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/hx_fuzz_scan_cache.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    g_folder = new std::string(pattern);
    std::atexit([] {
        removeFiles();
        ::rmdir(g_folder->c_str());
        delete g_folder;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> image(kSize, 0);
    std::copy_n(data, std::min<std::size_t>(size, kSize), image.begin());
    removeFiles();
    engine_fuzz::writeInput(*g_folder + "/" ZETLC_FILE_NAME, image.data(), image.size());
    const ZETLC_CONFIG config = configOf(*g_folder);
    SCACHE* cache = nullptr;
    if (SCacheCreate(ZETLC_MODE_SHARED, &config, &cache) != ZETLC_OK || cache == nullptr)
        return 0;
    static const unsigned char kKeys[2][SCACHE_KEY_SIZE] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20}};
    unsigned char colour = 0;
    DWORD found = 0;
    void* record = nullptr;
    (void)SCacheSearch(cache, kKeys[0], &colour, &found, &record);
    PFreeEx(&record);
    SCacheResetState(cache);
    const DWORD quick = 42;
    (void)SCacheInsert(cache, kKeys[1], &quick, 1, "twelve bytes", 12, 1);
    SCacheResetState(cache);
    (void)SCacheQuickSearch(cache, &quick);
    SCacheResetState(cache);
    (void)SCacheDestroy(&cache);
    return 0;
}
