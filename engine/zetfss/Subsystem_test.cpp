/*
 * Checks the life and the settings of a file scanning instance: its defaults, its last error, and
 * the numbered items of FSSSetConfigInt. Some items change the instance's own flags or
 * packedDepth; others are renumbered by COORD_ITem_convert and passed to the coordinator. The
 * first group of tests covers instances without a coordinator, and how names exported by several
 * libraries are bound. The second uses the fixture's complete rig, because without a coordinator
 * every item tried is refused.
 */
#include "FssRig.h"

#include "ResultCodes.h"

#include <dlfcn.h>

#include <string>

using namespace fss_test;

namespace {

TEST(FileScanningInstance, AFreshInstanceHasItsDefaults)
{
    FSSClid* fss = FSSInitializeFileScanningSubsystem(nullptr, nullptr);
    ASSERT_NE(fss, nullptr);
    EXPECT_EQ(fss->flags, 0x8019u);
    EXPECT_EQ(fss->packedDepth, 20u);
    EXPECT_EQ(FSSGetLastError(fss), 0u);
    FSSSetLastError(fss, 7);
    EXPECT_EQ(FSSGetLastError(fss), 7u);
    // Both setters write the same value, but this one is also called with a null instance below
    // and must bear it.
    FSS_SetLastError(fss, 9);
    EXPECT_EQ(FSSGetLastError(fss), 9u);
    FSS_SetLastError(nullptr, 9);
    FSSFreeFileScanningSubsystem(fss);
    FSSFreeFileScanningSubsystem(nullptr);
    EXPECT_NE(g_FSSPath[0], '\0');
    EXPECT_NE(CSClidString, nullptr);
}

TEST(FileScanningInstance, WithoutACoordinatorEveryItemIsRefused)
{
    FSSClid* fss = FSSInitializeFileScanningSubsystem(nullptr, nullptr);
    ASSERT_NE(fss, nullptr);
    // Even 10 and 19 are refused, though their values would stay in the instance itself, and so is
    // 99. The defaults must survive all of these calls.
    for (const uint32_t item : {7u, 8u, 10u, 11u, 13u, 15u, 16u, 17u, 18u, 19u, 99u})
        EXPECT_EQ(FSSSetConfigInt(fss, item, 1), 1u) << item;
    EXPECT_EQ(fss->flags, 0x8019u);
    EXPECT_EQ(fss->packedDepth, 20u);
    int coordinator = 0;
    EXPECT_EQ(FSSSetConfigPtr(fss, 3, &coordinator, nullptr), 1u);
    EXPECT_EQ(fss->coordinator, nullptr);
    EXPECT_EQ(fss->vfs, nullptr);
    // A walk needs both handles.
    void* walk = reinterpret_cast<void*>(1);
    FSSWalkStatusRecord status = freshStatus();
    EXPECT_EQ(FSSFindFirstPacked(fss, nullptr, &walk, &status), nullptr);
    EXPECT_EQ(walk, nullptr);
    FSSFreeFileScanningSubsystem(fss);
}

TEST(FileScanningInstance, TheItemMapGivesTheCoordinatorItems)
{
    const struct {
        uint32_t item;
        // 0xFFFFFFFF means that the coordinator has no such item; 19, for one, is kept in the
        // instance as packedDepth.
        uint32_t coordinatorItem;
    } rows[] = {{7, 0x1020037}, {8, 0x1020036}, {17, 0x1020035}, {18, 0x1020034}, {19, 0xFFFFFFFF}, {1012, 0xFFFFFFFF}};
    for (const auto& row : rows)
        EXPECT_EQ(COORD_ITem_convert(row.item), row.coordinatorItem) << row.item;
}

// Another library exports the same name with its own map; each library keeps calling its own.
TEST(FileScanningInstance, ASameNamedConversionElsewhereStaysApart)
{
    // RTLD_GLOBAL offers the probe's exports to later symbol lookups, which is the condition under
    // which one library's call could end up in the other's function.
    void* probe = dlopen(HX_SAMENAME_PROBE, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto probeOwn = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(probe, "SameNameProbe_Convert"));
    auto probeExport = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(probe, "COORD_ITem_convert"));
    ASSERT_NE(probeOwn, nullptr);
    ASSERT_NE(probeExport, nullptr);
    EXPECT_EQ(probeOwn(7), 0x401011Eu);
    EXPECT_EQ(probeExport(7), 0x401011Eu);
    // Asked while the probe is still loaded: item 7 must give this map's number here and 0x401011E
    // in the probe.
    EXPECT_EQ(COORD_ITem_convert(7), 0x1020037u);
    dlclose(probe);
}

// Several engine libraries have a DllMain; only those whose callers reach it by name export it.
TEST(FileScanningInstance, OnlyTheLibrariesCalledByNameExportDllMain)
{
    Dl_info self {};
    // The address of a function in the scanning library leads to the file it was loaded from, and
    // the other libraries are then taken from the same folder.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&FSSInitializeFileScanningSubsystem), &self), 0);
    const std::string own = self.dli_fname;
    // If the name has no slash, npos + 1 is 0 and the folder stays empty.
    const std::string folder = own.substr(0, own.rfind('/') + 1);
    const struct {
        const char* library;
        bool exports;
    } rows[] = {{"libZetutil.so", true}, {"libZetsys.so", true}, {"libZetcoord.so", true}, {"libZetfss.so", false}};
    for (const auto& row : rows) {
        const std::string path = folder + row.library;
        void* library = dlopen(path.c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        // The handle's lookup also searches its dependencies: the library that defines it counts.
        void* entry = dlsym(library, "DllMain");
        Dl_info found {};
        // Compares the whole file name, with the slash before it, so that a DllMain found in a
        // dependency does not count.
        const bool defined = entry != nullptr && dladdr(entry, &found) != 0
            && std::string(found.dli_fname).ends_with(std::string("/") + row.library);
        EXPECT_EQ(defined, row.exports) << row.library;
        dlclose(library);
    }
}

struct FileScanningConfiguration : FssFixture {};

TEST_F(FileScanningConfiguration, PackedDepthIsCappedAndKeptAsGiven)
{
    const struct {
        uint32_t value;
        uint32_t stored;
    } rows[] = {{50, 20}, {21, 20}, {20, 20}, {3, 3}, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& row : rows) {
        EXPECT_EQ(FSSSetConfigInt(fss, 19, row.value), 0u);
        EXPECT_EQ(fss->packedDepth, row.stored) << row.value;
    }
}

TEST_F(FileScanningConfiguration, FlagItemsSetTheirBitFromTheLowestBit)
{
    const struct {
        uint32_t item;
        uint16_t bit;
    } rows[] = {{10, 0x0040}, {11, 0x0020}, {13, 0x0100}, {15, 0x0080}, {16, 0x0800}};
    for (const auto& row : rows) {
        // Only the lowest bit of the value counts: 3 sets the flag, and 2 clears it although it is
        // not zero.
        EXPECT_EQ(FSSSetConfigInt(fss, row.item, 3), 0u);
        EXPECT_EQ(fss->flags & row.bit, row.bit) << row.item;
        EXPECT_EQ(FSSSetConfigInt(fss, row.item, 2), 0u);
        EXPECT_EQ(fss->flags & row.bit, 0) << row.item;
    }
    EXPECT_EQ(FSSSetConfigInt(fss, 12, 1), 1u);
    // None of the bits above is part of 0x8019, so after setting and clearing them all, and after
    // the refused item 12, the flags are back at the default.
    EXPECT_EQ(fss->flags, 0x8019u);
}

TEST_F(FileScanningConfiguration, CoordinatorItemsReachTheCoordinator)
{
    const struct {
        uint32_t item;
        uint32_t coordinatorItem;
        uint32_t value;
    } rows[] = {{7, 0x1020037, 11}, {8, 0x1020036, 12}, {17, 0x1020035, 13}, {18, 0x1020034, 14}};
    for (const auto& row : rows) {
        ASSERT_EQ(FSSSetConfigInt(fss, row.item, row.value), 0u) << row.item;
        uint32_t read = 0;
        // Tells the call how much room there is for the value.
        uint32_t size = sizeof read;
        ASSERT_EQ(COORD_GetConfig(rig.coordinator, row.coordinatorItem, &read, &size), ZET_OK) << row.item;
        EXPECT_EQ(read, row.value) << row.item;
    }
}

TEST_F(FileScanningConfiguration, ARequiredStatusRecordOfTheWrongSizeStopsTheWalkUntouched)
{
    FichComp* container = open(rig.file("box.hxt", testContainer({member("a", textOf("alpha"))})));
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(VFSSeek(rig.vfs, container, 3, 0), 0u);
    // Item 16 makes a status record of the right size a condition for starting a walk.
    ASSERT_EQ(FSSSetConfigInt(fss, 16, 1), 0u);
    // The first field is the record's size, here a wrong one. 0xEEEE is a marker that must still
    // be there afterwards.
    FSSWalkStatusRecord status {8, 0xEEEE, 0};
    void* walk = reinterpret_cast<void*>(1);
    EXPECT_EQ(FSSFindFirstPacked(fss, container, &walk, &status), nullptr);
    EXPECT_EQ(FSSFindFirstMIME(fss, container, &walk, &status), nullptr);
    // A missing record is refused in the same way as one of the wrong size.
    EXPECT_EQ(FSSFindFirstPacked(fss, container, &walk, nullptr), nullptr);
    EXPECT_EQ(walk, nullptr);
    EXPECT_EQ(status.state, 0xEEEEu);
    // The position set above is unchanged, so the refusal comes without moving the container.
    EXPECT_EQ(VFSTell(rig.vfs, container), 3);
    // The refusal leaves no error behind; a caller sees only the null member and the null walk.
    EXPECT_EQ(FSSGetLastError(fss), 0u);
    // Without the flag, no record is needed.
    ASSERT_EQ(FSSSetConfigInt(fss, 16, 0), 0u);
    FichComp* first = FSSFindFirstPacked(fss, container, &walk, nullptr);
    ASSERT_NE(first, nullptr);
    // A walk may be closed before it has reached its end.
    FSSFindClosePacked(fss, walk);
    close(container);
}

TEST_F(FileScanningConfiguration, TheMessageRewritingAnswersAFailureUntilItExists)
{
    FichComp* message = open(rig.file("mail.hxt", testMessage({member("p", textOf("x"))})));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(FSSMIMEReplace(fss, message, nullptr, nullptr), 1u);
    EXPECT_EQ(FSSMIMEInsertAlertEx(fss, message, 0, "alert", 5, 0, "text/plain", nullptr), 1u);
    close(message);
}

} // namespace
