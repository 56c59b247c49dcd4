/*
 * Tests the coordinator's bookkeeping around signature files: the list of failing magics, the
 * reference counts per loader, slot and magic, and the digest helpers. Instance prepares a bare
 * COORD_CLID over a temporary folder, with tracking initialized but without COORD_Initialize. The
 * integrity tests write files with storeFile, damage them where needed, run a check, then compare
 * the failing list and what is left on disk. The tracking tests change counts and read them back
 * singly or through trackedMagics, which walks one loader and slot. The digest tests need neither
 * folder nor instance.
 */
#include "CoordInternal.h"

#include "CoordTestSupport.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace coord_test;

namespace {

constexpr uint32_t kSigMagic = 0x10000003;

// A coordinator instance as far as the signature-file bookkeeping reads it.
struct Instance {
    COORD_CLID record {};
    std::string folder;
    explicit Instance(const TempDir& dir) : folder(dir.base())
    {
        // The record borrows the string's own buffer, so folder must stay unchanged while the
        // record is in use. Copying an Instance would leave the copy pointing into the original.
        record.baseFolder = folder.data();
        // Without this step the tracking calls answer ZET_E_INVALID_STATE, as the Refusals test
        // shows with a bare record.
        EXPECT_EQ(UpdateTracking_Initialize(&record), ZET_OK);
    }
    ~Instance()
    {
        UpdateTracking_Finalize(&record);
        SIGFILESCTRL_Free(&record);
    }
    std::vector<uint32_t> failing() const
    {
        // The copy keeps the order in which the magics were listed, which the engine file test
        // depends on.
        return std::vector<uint32_t>(record.failingMagics, record.failingMagics + record.failingCount);
    }
};

// Stores one file of a magic under the given extension; every file of a magic carries the
// magic's whole kind set.
std::string storeFile(const TempDir& dir, uint32_t magic, const char* extension, uint32_t kinds, const Bytes& body)
{
    // The name takes ten characters, such as 0x10000003, plus the terminator, so 16 bytes are
    // enough for any 32-bit magic.
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", magic);
    const std::string path = dir.base() + name + extension;
    const OPTIMIZED_ENTRY entry {1, path.c_str()};
    EXPECT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, 7, kinds), ZET_OK);
    return path;
}

void flipFirstByte(const std::string& path)
{
    Bytes bytes = readBytes(path);
    // XOR with 0xFF turns over every bit, so the byte is sure to change while the file keeps its
    // length. The file must not be empty.
    bytes[0] ^= 0xFF;
    writeBytes(path, bytes);
}

TEST(FailingMagics, ListsEachMagicOnceAndGrowsPastItsFirstRoom)
{
    TempDir dir;
    Instance instance(dir);
    for (uint32_t magic = 1; magic <= 20; ++magic) {
        EXPECT_EQ(SIGFILESCTRL_Add(&instance.record, magic), ZET_OK);
        // The repeated add succeeds as well but makes no second entry: forty calls leave twenty
        // magics.
        EXPECT_EQ(SIGFILESCTRL_Add(&instance.record, magic), ZET_OK);
    }
    ASSERT_EQ(instance.record.failingCount, 20u);
    // This pins how the list grows: one that doubled from 8 or 16 would have room for 32 here.
    EXPECT_EQ(instance.record.failingCapacity, 20u);
    EXPECT_EQ(SIGFILESCTRL_IsAdded(&instance.record, 17), 1u);
    EXPECT_EQ(SIGFILESCTRL_IsAdded(&instance.record, 21), 0u);
    EXPECT_EQ(SIGFILESCTRL_Reset(&instance.record), ZET_OK);
    EXPECT_EQ(SIGFILESCTRL_IsAdded(&instance.record, 17), 0u);
    EXPECT_EQ(SIGFILESCTRL_Add(nullptr, 1), ZET_E_INVALID_PARAMETER);
}

TEST(FailingMagics, IntegrityCleanUp)
{
    struct Case {
        const char* what;
        uint32_t magic;
        // damageSig needs withSig, because the damage is done to the first stored file and that is
        // the .SIG only when one was written.
        bool withSig, withAct, damageSig;
        // The two outcomes are independent: a magic can be listed while its files stay. With no
        // files stored, filesKept has nothing to check.
        bool listed, filesKept;
    };
    const Case cases[] = {
        {"a sound set", kSigMagic, true, true, false, false, true},
        {"a missing .ACT beside a sound .SIG", kSigMagic, true, false, false, false, true},
        {"a .SIG whose body fails its checksum", kSigMagic, true, true, true, true, false},
        {"no file at all", kSigMagic, false, false, false, true, true},
        {"a damaged plug-in family is listed but kept", OPTIMIZED_MAGIC_PLUGINS, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Instance instance(dir);
        // Both kinds are declared even when only one file is written, so in the second case the
        // .SIG names an .ACT that is not there.
        const uint32_t kinds = OPTIMIZED_KIND_SIG | OPTIMIZED_KIND_ACT;
        std::vector<std::string> files;
        if (c.withSig)
            files.push_back(storeFile(dir, c.magic, ".SIG", kinds, textBytes("signatures")));
        if (c.withAct)
            files.push_back(storeFile(dir, c.magic, ".ACT", kinds, textBytes("actions")));
        if (c.damageSig)
            flipFirstByte(files.front());
        // The check returns ZET_OK even when it finds damage; the finding is in the failing list,
        // not in the result.
        EXPECT_EQ(CheckMagicFilesIntegrity(&instance.record, c.magic), ZET_OK) << c.what;
        EXPECT_EQ(instance.failing(), c.listed ? std::vector<uint32_t> {c.magic} : std::vector<uint32_t> {})
            << c.what;
        for (const std::string& file : files)
            EXPECT_EQ(std::filesystem::exists(file), c.filesKept) << c.what << ": " << file;
    }
}

TEST(FailingMagics, AKindSetBeyondTheSignatureKindsCondemnsTheMagic)
{
    TempDir dir;
    Instance instance(dir);
    // The body is left undamaged, so the extra bit 0x400 alone is what gets the magic listed and
    // its file deleted.
    const std::string file = storeFile(dir, kSigMagic, ".SIG", OPTIMIZED_KIND_SIG | 0x400u, textBytes("x"));
    EXPECT_EQ(CheckMagicFilesIntegrity(&instance.record, kSigMagic), ZET_OK);
    EXPECT_EQ(instance.failing(), std::vector<uint32_t> {kSigMagic});
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(FailingMagics, EngineFilesAreCheckedManagerFirst)
{
    TempDir dir;
    Instance instance(dir);
    // The folder is empty, so both magics fail, and the comparison below also fixes their order.
    EXPECT_EQ(CheckEngineFilesIntegrity(&instance.record), ZET_OK);
    EXPECT_EQ(instance.failing(), (std::vector<uint32_t> {OPTIMIZED_MAGIC_PLUGINS, OPTIMIZED_MAGIC_DATA}));
}

std::vector<uint32_t> trackedMagics(COORD_CLID* instance, uint32_t loader, uint32_t slot)
{
    std::vector<uint32_t> magics;
    void* walk = nullptr;
    uint32_t magic = 0;
    ZETRESULT r = UpdateTracking_FindFirst(instance, loader, slot, &magic, &walk);
    // A search that finds nothing leaves the walk null, so there is nothing to close on this early
    // return.
    if (r != ZET_OK)
        return magics;
    while (r == ZET_OK) {
        magics.push_back(magic);
        r = UpdateTracking_FindNext(walk, loader, slot, &magic);
    }
    EXPECT_EQ(r, ZET_W_NO_MORE_ITEMS);
    // Closing takes the address of the walk so that it can reset the caller's pointer to null.
    EXPECT_EQ(UpdateTracking_FindClose(&walk), ZET_OK);
    EXPECT_EQ(walk, nullptr);
    return magics;
}

TEST(UpdateTracking, CountsHandOversPerLoaderSlotAndMagic)
{
    TempDir dir;
    Instance instance(dir);
    COORD_CLID* i = &instance.record;
    // Inserted out of order and interleaved with other loaders and slots.
    EXPECT_EQ(UpdateTracking_IncrementReference(0x2000, 4, 0x10000015, i), ZET_OK);
    EXPECT_EQ(UpdateTracking_IncrementReference(0x2000, 4, 0x10000003, i), ZET_OK);
    EXPECT_EQ(UpdateTracking_IncrementReference(0x1000, 4, 0x10000001, i), ZET_OK);
    EXPECT_EQ(UpdateTracking_IncrementReference(0x2000, 3, 0x10000003, i), ZET_OK);
    // This repeats an earlier triple, so its count rises to 2 and no second entry appears in the
    // walk.
    EXPECT_EQ(UpdateTracking_IncrementReference(0x2000, 4, 0x10000003, i), ZET_OK);
    EXPECT_EQ(UpdateTracking_IncrementReference(0xF0000000u, 4, 0x10000001, i), ZET_OK);

    // The magics come back in ascending order although 0x10000015 was added first.
    EXPECT_EQ(trackedMagics(i, 0x2000, 4), (std::vector<uint32_t> {0x10000003, 0x10000015}));
    EXPECT_EQ(trackedMagics(i, 0x2000, 3), std::vector<uint32_t> {0x10000003});
    EXPECT_EQ(trackedMagics(i, 0xF0000000u, 4), std::vector<uint32_t> {0x10000001});
    EXPECT_TRUE(trackedMagics(i, 0x2000, 5).empty());

    uint32_t count = 0;
    EXPECT_EQ(UpdateTracking_GetReferences(i, 0x2000, 4, 0x10000003, &count), ZET_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(UpdateTracking_DecrementReference(0x2000, 4, 0x10000003, i), ZET_OK);
    EXPECT_EQ(UpdateTracking_GetReferences(i, 0x2000, 4, 0x10000003, &count), ZET_OK);
    EXPECT_EQ(count, 1u);
    // The count goes from 2 to 1 to nothing: the last decrement removes the entry, so a later
    // query says not found instead of giving 0.
    EXPECT_EQ(UpdateTracking_DecrementReference(0x2000, 4, 0x10000003, i), ZET_OK);
    EXPECT_EQ(UpdateTracking_GetReferences(i, 0x2000, 4, 0x10000003, &count), ZET_E_NOT_FOUND);

    // Clearing the variable makes sure that the 1 below comes from the release, which drops the
    // entry and reports the count it held.
    count = 0;
    EXPECT_EQ(UpdateTracking_ReleaseReferences(0x2000, 3, 0x10000003, &count, i), ZET_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(UpdateTracking_ReleaseReferences(0x2000, 3, 0x10000003, nullptr, i), ZET_E_NOT_FOUND);
    // Slot 4 keeps its other magic, so removing entries did not disturb their neighbours.
    EXPECT_EQ(trackedMagics(i, 0x2000, 4), std::vector<uint32_t> {0x10000015});
}

TEST(UpdateTracking, Refusals)
{
    TempDir dir;
    Instance instance(dir);
    uint32_t count = 0;
    void* walk = nullptr;
    uint32_t magic = 0;
    // Slot 7 is refused even with a valid instance, whereas slots 0 to 5 are not all tried here.
    EXPECT_EQ(UpdateTracking_IncrementReference(1, 7, 1, &instance.record), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(UpdateTracking_IncrementReference(1, 0, 1, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(UpdateTracking_GetReferences(&instance.record, 1, 0, 1, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(UpdateTracking_FindFirst(&instance.record, 1, 0, &magic, &walk), ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(walk, nullptr);
    // A zeroed record that never went through UpdateTracking_Initialize is told apart from one
    // that merely has no entries.
    COORD_CLID bare {};
    EXPECT_EQ(UpdateTracking_GetReferences(&bare, 1, 0, 1, &count), ZET_E_INVALID_STATE);
    EXPECT_EQ(UpdateTracking_DecrementReference(1, 0, 1, &bare), ZET_E_INVALID_STATE);
}

TEST(SignatureDigests, Md5TextNeedsRoomForItsTerminator)
{
    char buffer[40];
    // The filler shows which bytes a call has written, both after a refusal and past the end of a
    // result.
    std::memset(buffer, '#', sizeof buffer);
    // The text is 32 hexadecimal digits and a terminator, so 32 bytes are one too few and the
    // buffer must stay untouched.
    EXPECT_EQ(SIGNATURES_GetMD5("abc", buffer, 32), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(SIGNATURES_GetMD5("abc", nullptr, 33), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(SIGNATURES_GetMD5("abc", buffer, 33), ZET_OK);
    EXPECT_STREQ(buffer, "900150983CD24FB0D6963F7D28E17F72");
    // Exactly bytes 0 to 32 are written when the room is 33; the next one still holds the filler.
    EXPECT_EQ(buffer[33], '#');
    EXPECT_EQ(SIGNATURES_GetMD5("", buffer, sizeof buffer), ZET_OK);
    EXPECT_STREQ(buffer, "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(SIGNATURES_GetMD5(nullptr, buffer, sizeof buffer), ZET_E_INVALID_PARAMETER);
}

TEST(SignatureDigests, CrcIsThatOfTheOptimizedFiles)
{
    // This is the well-known check value of the standard CRC-32 for these nine digits, so a change
    // of polynomial, bit order or final inversion would show.
    EXPECT_EQ(SIGNATURES_GetCRC("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(SIGNATURES_GetCRC("", 0), 0u);
}

} // namespace
