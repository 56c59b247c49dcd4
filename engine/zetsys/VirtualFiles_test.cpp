// Virtual files through the kit's access module, on real files and buffers.
#include "KitHarness.h"
#include "ZetsysTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <set>
#include <string>

using namespace zetsys_test;

namespace {

// Reads the file through a separate stream, so the tests see what has reached the file system and
// not what the virtual file reports.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(VirtualFiles, NothingOpensWithoutAnAccessLayerInstance)
{
    // Precondition: no instance may be left over from another test, or the opens below could
    // succeed.
    ASSERT_EQ(g_AccessClid, nullptr);
    TempDir dir;
    const std::string file = dir.write("f", "abc");
    EXPECT_EQ(VOpen(file.c_str(), "rb"), nullptr);
    char bytes[4] = {};
    EXPECT_EQ(VOpenMEM(bytes, sizeof bytes), nullptr);
    VFILE_FIND* listing = nullptr;
    EXPECT_EQ(VFileFindFirst(dir.path.c_str(), &listing), 1u);
    EXPECT_EQ(VClose(nullptr), 1u);
    EXPECT_EQ(VTell(nullptr), -1);
}

TEST(VirtualFiles, ReadSeekAndTellOnAFile)
{
    TempDir dir;
    const std::string path = dir.write("ten", "abcdefghij");
    KitClient kit;
    VFILE* file = VOpen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    // The result counts items, not bytes: three items of two bytes move the position to 6.
    EXPECT_EQ(VRead(buffer, 2, 3, file), 3u);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(VTell(file), 6);
    // Origin 1 is the current position, 6 - 2 = 4. Origin 2 below is the end, 10 - 1 = 9, which
    // leaves one byte for a read of four.
    EXPECT_EQ(VSeek(file, -2, 1), 0u);
    EXPECT_EQ(VTell(file), 4);
    EXPECT_EQ(VSeek(file, -1, 2), 0u);
    EXPECT_EQ(VRead(buffer, 1, 4, file), 1u);
    EXPECT_EQ(buffer[0], 'j');
    EXPECT_EQ(VFilelength(file), 10);
    EXPECT_STREQ(VGetPtrNameHVF(file), "ten");
    EXPECT_EQ(VClose(file), 0u);
}

TEST(VirtualFiles, RemovingABlockMovesTheRestUpAndRefusesBlocksOutsideTheFile)
{
    TempDir dir;
    const std::string path = dir.write("ten", "abcdefghij");
    KitClient kit;
    VFILE* file = VOpen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // The arguments are offset and length. 10 is already the end, and 8 + 3 = 11 passes it; both
    // are refused without changing a byte, which the look at the contents confirms.
    EXPECT_EQ(VfileSuprimeBlk(file, 10, 3), 1u) << "at the end";
    EXPECT_EQ(VfileSuprimeBlk(file, 8, 3), 1u) << "reaching beyond the end";
    EXPECT_EQ(contents(path), "abcdefghij");
    // The bytes after the block move up and the file ends after them.
    EXPECT_EQ(VfileSuprimeBlk(file, 4, 3), 0u);
    EXPECT_EQ(VFilelength(file), 7);
    EXPECT_EQ(VClose(file), 0u);
    EXPECT_EQ(contents(path), "abcdhij");
}

TEST(VirtualFiles, AFolderIsListedEntryByEntryAndAnEmptyOneSaysSo)
{
    TempDir dir;
    dir.write("one", "1");
    dir.write("two", "22");
    TempDir empty;
    KitClient kit;
    const uint32_t objectsAtStart = kit.liveObjects();
    VFILE_FIND* listing = nullptr;
    ASSERT_EQ(VFileFindFirst(dir.path.c_str(), &listing), 0u);
    // The first call already delivers an entry, so its name must be saved before moving on. A set
    // is used because the test relies on no particular order.
    std::set<std::string> names {listing->name};
    uint32_t r = 0;
    while ((r = VFileFindNext(listing)) == 0)
        names.insert(listing->name);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(VFileFindClose(listing), 0u);
    EXPECT_EQ(names, (std::set<std::string> {"one", "two"}));
    // An empty folder has its own code, 13, while a missing one gives 1. Neither leaves a listing
    // to close, as the unchanged object count shows.
    EXPECT_EQ(VFileFindFirst(empty.path.c_str(), &listing), 13u);
    EXPECT_EQ(VFileFindFirst((dir.path + "/missing").c_str(), &listing), 1u);
    EXPECT_EQ(kit.liveObjects(), objectsAtStart);
}

TEST(VirtualFiles, BufferHelpersOnAMemoryFile)
{
    KitClient kit;
    EXPECT_EQ(VOpenMEM(nullptr, 0), nullptr);
    char bytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    VFILE* file = VOpenMEM(bytes, sizeof bytes);
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    // LeeVBufferE demands the full length: 6 + 8 = 14 exceeds 10, so it fails. LeeVBuffer accepts
    // a short read and delivers the four bytes that are there.
    EXPECT_EQ(LeeVBufferE(file, 6, buffer, 8), 1u);
    EXPECT_EQ(LeeVBuffer(file, 6, buffer, 8), 0u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    uint32_t done = 9;
    EXPECT_EQ(LeeVBufferRS(file, 2, buffer, 3, &done), 0u);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(LeeVBufferE(file, 0, buffer, 8), 0u);
    EXPECT_EQ(VClose(file), 0u);

    VFILE* scratch = nullptr;
    ASSERT_EQ(VReservaHandle(&scratch, 0, 16), 0u);
    EXPECT_EQ(EscribeVBuffer(scratch, 2, "xyz", 3), 0u);
    EXPECT_EQ(LeeVBufferE(scratch, 2, buffer, 3), 0u);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    EXPECT_EQ(VClose(scratch), 0u);
}

TEST(VirtualFiles, InformationValuesAndAttachedObjects)
{
    TempDir dir;
    const std::string path = dir.write("info", "x");
    KitClient kit;
    VFILE* file = VOpen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Mind the opposite results: setting returns 0 on success, while getting returns 1 when the
    // value exists and 0 when it does not.
    EXPECT_EQ(SYS_VFSetInfoInt(file, 0x7000, 42), 0u);
    uint32_t value = 0;
    EXPECT_EQ(SYS_VFGetInfoInt(file, 0x7000, &value), 1u);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(SYS_VFGetInfoInt(file, 0x7001, &value), 0u);

    struct Row {
        uint32_t type;
        uint32_t result;
        uint32_t first;
        uint32_t second;
    };
    // Type 404 has two distinct keys, while 405 and 450 get 0xFFFFFFFF as the first and the type
    // itself as the second. Type 7 returns an error and still overwrites both outputs.
    for (const Row row : {Row {404, 0, 0x030300AC, 404}, Row {405, 0, 0xFFFFFFFF, 405},
             Row {450, 0, 0xFFFFFFFF, 450}, Row {7, 0x80000005, 0xFFFFFFFF, 0xFFFFFFFF}}) {
        uint32_t first = 0;
        uint32_t second = 0;
        EXPECT_EQ(GetObjectTypeKeys(row.type, &first, &second), row.result) << row.type;
        EXPECT_EQ(first, row.first) << row.type;
        EXPECT_EQ(second, row.second) << row.type;
    }

    EXPECT_EQ(SYS_VFCreateObject(file, 0x030300AC, 404, 0x1234, nullptr), 0u);
    // The lookup passes 0 as the first key and still finds the object by its second key, 404.
    uint32_t* cell = SYS_VFGetObject(file, 0, 404);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, 0x1234u);
    EXPECT_EQ(SYS_VFDestroyObject(file, 0x030300AC, 404), 0u);
    EXPECT_EQ(SYS_VFGetObject(file, 0, 404), nullptr);
    EXPECT_EQ(SYS_VFCreateObject(file, 0, 0xFFFFFFFF, 1, nullptr), 1u);
    EXPECT_EQ(VClose(file), 0u);
}

TEST(VirtualFiles, ListingEntryInformation)
{
    VFILE_FIND listing {};
    std::strcpy(listing.name, "entry.bin");
    listing.attributes = 0x20;
    uint32_t size = 1;
    char tiny[1];
    // Nine characters and the terminator need 10 bytes. A buffer that is too small yields 7 and
    // the needed size.
    EXPECT_EQ(VFileFindGetInfo(&listing, 1, tiny, &size), 7u);
    EXPECT_EQ(size, 10u);
    char name[16];
    size = sizeof name;
    EXPECT_EQ(VFileFindGetInfo(&listing, 1, name, &size), 0u);
    EXPECT_STREQ(name, "entry.bin");
    uint32_t attributes = 0;
    size = 4;
    EXPECT_EQ(VFileFindGetInfo(&listing, 2, &attributes, &size), 0u);
    EXPECT_EQ(attributes, 0x20u);
    EXPECT_EQ(VFileFindGetInfo(&listing, 3, name, &size), 1u);
}

TEST(VirtualFiles, CallsWithoutEffect)
{
    // No client exists here, so these results do not depend on an access layer instance. The last
    // two calls return nothing to compare and need only come back.
    EXPECT_EQ(VRename(), 1u);
    EXPECT_EQ(VReopen(), 1u);
    EXPECT_EQ(VSetFileAttributes(), 1u);
    EXPECT_EQ(VFtime(), 1u);
    EXPECT_EQ(VFileCpy(), 1u);
    EXPECT_EQ(VMapHVF(), 0u);
    EXPECT_EQ(VOpenMPLAT(), 0u);
    EXPECT_EQ(PonerPathnameaVfile(), 0u);
    EXPECT_EQ(VGetErrorHVF(), 0u);
    VFDestroyAllObjects();
    VUnMapHVF();
}

TEST(VirtualFiles, TheArchiveLibrarysSameNamedCallsStayApart)
{
    // libZetfcmp exports memory-file calls of the same names with other
    // arguments; with both loaded, each library keeps its own.
    void* archives = dlopen((engineLibraryFolder() + "/libZetfcmp.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(archives, nullptr) << dlerror();
    using OpenBuffer = void* (*)(void*, int32_t, const char*);
    using Length = int32_t (*)(void*);
    using Close = void (*)(void*);
    // Looked up through the library handle, these pointers reach the archive library's functions;
    // calling the names directly would use the ones the test is linked with.
    auto openBuffer = reinterpret_cast<OpenBuffer>(dlsym(archives, "VOpen"));
    auto length = reinterpret_cast<Length>(dlsym(archives, "VFilelength"));
    auto close = reinterpret_cast<Close>(dlsym(archives, "VClose"));
    ASSERT_TRUE(openBuffer != nullptr && length != nullptr && close != nullptr);
    char archiveBytes[5] = {'1', '2', '3', '4', '5'};
    void* archiveFile = openBuffer(archiveBytes, sizeof archiveBytes, "rb");
    ASSERT_NE(archiveFile, nullptr);
    EXPECT_EQ(length(archiveFile), 5);

    KitClient kit;
    char bytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    VFILE* file = VOpenMEM(bytes, sizeof bytes);
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    // These go through this library's own VSeek, VFilelength and VRead.
    EXPECT_EQ(LeeVBufferE(file, 6, buffer, 8), 1u);
    EXPECT_EQ(LeeVBuffer(file, 6, buffer, 8), 0u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // 10 here against 5 for the archive file, so the two length functions stay distinct while both
    // files are open.
    EXPECT_EQ(VFilelength(file), 10);
    EXPECT_EQ(VClose(file), 0u);
    // The file is closed before the library is unloaded, because close points into that library's
    // code.
    close(archiveFile);
    dlclose(archives);
}
