/*
 * Covers how an instance creates its subsystems from libraries in the engine folder, wires them to
 * the coordinator and lets them go again. File scanning depends on the virtual file system, and
 * the coordinator accepts a subsystem only after the system items are set, so the order of calls
 * is part of what is tested. Libraries stay mapped while an instance uses them; a test that swaps
 * a library therefore needs the earlier one unloaded first. Failure cases use replacement builds,
 * and some of these log the calls they receive.
 */
#include "Facade.h"

using namespace zetas_test;

namespace {

struct Subsystems : ::testing::Test {
    Facade f;
    Coordinator c;
    BaseFolder base;
    void* h = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &h), 0u);
        configureSystem(f, h);
    }
    // The free has to come before the check, because the library stays mapped as long as this
    // instance lives.
    void TearDown() override
    {
        if (h != nullptr)
            f.AS_FreeAnalysisSystem(h);
        EXPECT_FALSE(f.engine.mapped("libZetavs.so")) << "the last instance unloads its libraries";
    }
};

TEST_F(Subsystems, EachIsCreatedOnceFromTheEngineFolder)
{
    // Skipping leaves the test body only; TearDown still runs and frees the instance.
    if (!fs::exists(f.engine.library("libZetvfs.so")))
        GTEST_SKIP() << "libZetvfs.so is not built";
    EXPECT_EQ(f.FSS_InitializeFileScanningSubsystem(h, 0, 0), 3u) << "file scanning needs the virtual file system";
    ASSERT_EQ(f.VFS_InitializeVirtualFileSystem(h, 0), 0u);
    EXPECT_TRUE(f.engine.mapped("libZetvfs.so"));
    EXPECT_EQ(f.VFS_InitializeVirtualFileSystem(h, 0), 0u);
    // The second initialisation succeeded but did not raise the count, so one free is enough to
    // end the file system.
    EXPECT_EQ(recordWord(h, kVfsRefs), 1u);
    ASSERT_EQ(f.AVS_InitializeAntiviralSubsystem(h, 0, 0), 0u);
    EXPECT_TRUE(f.engine.mapped("libZetavs.so"));
    // A repeated creation is refused here, whereas the virtual file system above answered 0.
    EXPECT_EQ(f.AVS_InitializeAntiviralSubsystem(h, 0, 0), 3u);
    if (!fs::exists(f.engine.library("libZetfss.so")))
        GTEST_SKIP() << "libZetfss.so is not built";
    EXPECT_EQ(f.FSS_InitializeFileScanningSubsystem(h, 0, 0), 0u);
    EXPECT_TRUE(f.engine.mapped("libZetfss.so"));
    EXPECT_EQ(f.FSS_InitializeFileScanningSubsystem(h, 0, 0), 3u);

    // A walk that finds nothing leaves the caller's walk slot cleared; a mail walk first marks
    // its file as a mail container.
    std::string bytes = "plain bytes, no members";
    uint32_t length = static_cast<uint32_t>(bytes.size());
    // For "MEM" the name argument is the data itself and the mode argument is the address of its
    // length.
    void* file = f.VFS_Open(h, "MEM", bytes.data(), &length);
    ASSERT_NE(file, nullptr);
    // Any non-null value will do: it makes the clearing of the slot visible. The same is done
    // again before the mail walk.
    void* walk = &length;
    // The first field is the record's own size, three 32-bit words or 12 bytes.
    FSSWalkStatus status {12, 0, 0};
    auto findFirstPacked = f.engine.zetas<decltype(&::FSS_FindFirstPacked)>("FSS_FindFirstPacked");
    auto findFirstMime = f.engine.zetas<decltype(&::FSS_FindFirstMIME)>("FSS_FindFirstMIME");
    auto getInfoInt = f.engine.zetas<decltype(&::VFS_GetInfoInt)>("VFS_GetInfoInt");
    EXPECT_EQ(findFirstPacked(h, file, &walk, &status), nullptr);
    EXPECT_EQ(walk, nullptr);
    uint32_t kind = 0;
    // Property 200 is read after each walk. The packed walk leaves it 0 and the mail walk sets it
    // to 1, so the packed walk has to run first.
    ASSERT_EQ(getInfoInt(h, file, 200, &kind), 0u);
    EXPECT_EQ(kind, 0u);
    walk = &length;
    EXPECT_EQ(findFirstMime(h, file, &walk, &status), nullptr);
    EXPECT_EQ(walk, nullptr);
    ASSERT_EQ(getInfoInt(h, file, 200, &kind), 0u);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(findFirstPacked(h, nullptr, &walk, &status), nullptr);
    EXPECT_EQ(f.VFS_Close(h, file), 0u);
}

TEST_F(Subsystems, VirtualFileWrappersCheckTheirArgumentsAndPassTheRestOn)
{
    if (!fs::exists(f.engine.library("libZetvfs.so")))
        GTEST_SKIP() << "libZetvfs.so is not built";
    char buffer[8] = {};
    EXPECT_EQ(f.VFS_Open(h, "DIS", "/etc/hostname", "rb"), nullptr) << "no file system created yet";
    ASSERT_EQ(f.VFS_InitializeVirtualFileSystem(h, 0), 0u);
    std::string bytes = "0123456789";
    uint32_t length = static_cast<uint32_t>(bytes.size());
    void* file = f.VFS_Open(h, "MEM", bytes.data(), &length);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(f.VFS_Read(h, nullptr, 1, 4, file), -1);
    EXPECT_EQ(f.VFS_Read(h, buffer, 1, 4, nullptr), -1);
    // Closing a null file counts as success, while reading and seeking refuse null.
    EXPECT_EQ(f.VFS_Close(h, nullptr), 0u);
    EXPECT_EQ(f.VFS_Seek(h, nullptr, 0, 0), 3u);
    // Only the origin's low 16 bits reach the library: 0x10001 is 1, from the current position.
    EXPECT_EQ(f.VFS_Read(h, buffer, 1, 2, file), 2);
    using Seek = uint32_t (*)(void*, void*, int32_t, uint32_t);
    // The header declares the origin as 16 bits wide. Calling through a type with a 32-bit origin
    // lets the test pass the upper bits, which a call through the declared type would cut off
    // beforehand.
    const auto seek = f.engine.zetas<Seek>("VFS_Seek");
    // The read above moved the position to 2; 3 further on is 5, so the next two bytes are "56".
    EXPECT_EQ(seek(h, file, 3, 0x10001), 0u);
    EXPECT_EQ(f.VFS_Read(h, buffer, 1, 2, file), 2);
    EXPECT_EQ(std::string(buffer, 2), "56");
    EXPECT_EQ(f.VFS_Close(h, file), 0u);
    EXPECT_EQ(f.VFS_Read(asPointer<void>(1), buffer, 1, 1, file), -1) << "a bad handle";
    f.VFS_FreeVirtualFileSystem(h, 0);
    EXPECT_EQ(recordWord(h, kVfsRefs), 0u);
    EXPECT_EQ(f.VFS_Open(h, "MEM", bytes.data(), &length), nullptr);
}

TEST_F(Subsystems, AnAntiviralLibraryWithoutAnEntryIsClosedAndLoadedAfreshNextTime)
{
    // This build lacks an entry the facade needs. Creation fails with 2, and the library must not
    // stay mapped, or the working build put in place below would not be the one loaded.
    f.engine.replace(kTestLibDir + "/zetavs-noptr/libZetavs.so");
    EXPECT_EQ(f.AVS_InitializeAntiviralSubsystem(h, 0, 0), 2u);
    EXPECT_FALSE(f.engine.mapped("libZetavs.so"));
    f.engine.replace(kEngineLibDir + "/libZetavs.so");
    EXPECT_EQ(f.AVS_InitializeAntiviralSubsystem(h, 0, 0), 0u);
    EXPECT_TRUE(f.engine.mapped("libZetavs.so"));
}

TEST_F(Subsystems, WithoutTheSystemItemsTheCoordinatorAddsNoSubsystem)
{
    // The fixture's instance is already configured, so a second one without the system items is
    // needed.
    void* bare = nullptr;
    ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &bare), 0u);
    EXPECT_EQ(f.AVS_InitializeAntiviralSubsystem(bare, 0, 0), 10u);
    // The failed creation leaves no instance behind; a configured one is created.
    configureSystem(f, bare);
    EXPECT_EQ(f.AVS_InitializeAntiviralSubsystem(bare, 0, 0), 0u);
    f.AS_FreeAnalysisSystem(bare);
}

// A family's creation and wiring failures, with the recording message-filtering doubles.
TEST_F(Subsystems, FamilyCreationRows)
{
    // Each row pairs a library build with the answer and the call log it must produce.
    struct Row {
        const char* build;   // folder of the double under zetas-doubles
        uint32_t expected;
        const char* log;     // what the library saw, in order
    };
    // Without an instance there is nothing to free, so the first log ends after the
    // initialisation. In the second row an instance exists when the wiring is refused, and it must
    // be freed again.
    const Row rows[] = {
        {"mfs-noinstance", 10, "MFSInitializeMsgFilteringSystem\n"},
        {"mfs-wiringfails", 10, "MFSInitializeMsgFilteringSystem\nMFSSetConfigPtr 1 set\nMFSFreeMsgFilteringSystem\n"},
    };
    for (const Row& row : rows) {
        // The row's build is opened by the first creation after every instance is gone.
        f.AS_FreeAnalysisSystem(h);
        // If the creation below fails, TearDown then finds null and not the handle just freed.
        h = nullptr;
        f.engine.replace(kDoublesDir + "/" + row.build + "/libZetmfs.so");
        ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &h), 0u);
        configureSystem(f, h);
        EXPECT_EQ(f.MFS_InitializeMsgFilteringSubsystem(h), row.expected) << row.build;
        EXPECT_EQ(logOf("libZetmfs.so"), row.log) << row.build;
        clearLog("libZetmfs.so");
        // The same answer a second time shows that the failed attempt was not remembered as an
        // existing subsystem, which would have changed the result.
        EXPECT_EQ(f.MFS_InitializeMsgFilteringSubsystem(h), row.expected) << row.build << ": no instance was kept";
        clearLog("libZetmfs.so");
    }
    f.engine.replace(kDoublesDir + "/families/libZetmfs.so");
}

TEST_F(Subsystems, AnomalyDetectionBeforeFileScanningIsCreatedAndDiscarded)
{
    EXPECT_EQ(f.ADS_InitializeAnomalyDetectionSubsystem(h, 5), 10u);
    // The log shows that the library was given the 5 and made its instance, which the facade then
    // gave back when the creation failed with 10.
    EXPECT_EQ(logOf("libZetads.so"), "ADSInitializeAnomalyDetectionSystem 5\nADSFreeAnomalyDetectionSystem\n");
    clearLog("libZetads.so");
    EXPECT_EQ(f.UFTS_FreeURLFilteringSubsystem(h), 3u);
}

// Works without the fixture, because its instance would be a third user of the libraries and keep
// them mapped past the second free.
TEST(SubsystemLibraries, OnlyTheLastInstanceUnloadsThemAndTheCoordinatorKeepsNoModule)
{
    Facade f;
    BaseFolder base;
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &first), 0u);
    ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &second), 0u);
    configureSystem(f, first);
    configureSystem(f, second);
    ASSERT_EQ(f.AVS_InitializeAntiviralSubsystem(first, 0, 0), 0u);
    ASSERT_EQ(f.AVS_InitializeAntiviralSubsystem(second, 0, 0), 0u);
    f.AS_FreeAnalysisSystem(first);
    EXPECT_TRUE(f.engine.mapped("libZetavs.so"));
    f.AS_FreeAnalysisSystem(second);
    EXPECT_FALSE(f.engine.mapped("libZetavs.so"));
    // The coordinator's process-wide generations went with their last instance.
    const auto* control = f.engine.loaded<const uint32_t*>("libZetcoord.so", "GLOBAL_pluginControl");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control[0], 0u) << "instances";
    EXPECT_EQ(control[2], 0u) << "newest generation";
}

} // namespace
