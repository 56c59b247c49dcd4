/*
 * Checks the facade's own answers: how engine codes convert, which arguments are refused at
 * creation, where configuration items end up, and how null, freed and unreadable handles are told
 * apart. Tests built on Instance get a live analysis system in h from SetUp, and TearDown frees it
 * unless the test has set h to null. The plain tests make their own Facade and, where needed,
 * their own folder. Results are read from return codes and also from the instance record and the
 * coordinator's items, so these tests depend on the record's layout.
 */
#include "Facade.h"

#include <sys/mman.h>

#include <thread>

using namespace zetas_test;

namespace {

struct Instance : ::testing::Test {
    Facade f;
    Coordinator c;
    BaseFolder base;
    void* h = nullptr;

    void SetUp() override { ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &h), 0u); }
    void TearDown() override
    {
        if (h != nullptr)
            f.AS_FreeAnalysisSystem(h);
    }
    // The record keeps the coordinator's address as a word; turning it back into a pointer lets a
    // test ask the coordinator directly what the facade stored there.
    void* coordinator() const { return asPointer<void>(recordWord(h, kCoordinator)); }
};

TEST(FacadeCodes, VersionAndEngineCodeConversion)
{
    Facade f;
    // The symbol is a pointer variable, so the lookup yields its address and one dereference gives
    // the text.
    EXPECT_STREQ(*f.engine.zetas<const char* const*>("AS_VERSION"), "1.6.0.17");
    // Codes below 0x80000000 convert to 0, with 0x7FFFFFFF as the upper edge. The 0x8 rows give 1.
    // Some 0xC codes have numbers of their own, such as 0xC0000006 giving 9, while 0xC0000000 and
    // 0xFFFFFFFF fall back to 1.
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 0}, {0x40000001, 0}, {0x7FFFFFFF, 0}, {0x80000007, 1},
        {0x80000002, 1}, {0xC0000001, 4}, {0xC0000002, 3}, {0xC0000003, 1}, {0xC0000006, 9}, {0xC0000009, 2},
        {0xC000000B, 1}, {0xC000000C, 7}, {0xC000000D, 1}, {0xC0000000, 1}, {0xFFFFFFFF, 1}};
    for (const auto& [code, facade] : rows)
        EXPECT_EQ(f.COMMON_UTILS_ZetErrorToAsError(code), facade) << std::hex << code;
}

TEST(FacadeInstances, ArgumentsAreCheckedBeforeAnythingStarts)
{
    Facade f;
    // A recognisable non-null value, so that a refused call which stored or cleared the handle
    // would be noticed below.
    void* h = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(f.AS_InitializeAnalysisSystem(nullptr, 0, &h), 3u);
    EXPECT_EQ(f.AS_InitializeAnalysisSystem("", 0, &h), 3u);
    EXPECT_EQ(f.AS_InitializeAnalysisSystem("/tmp", 0, nullptr), 3u);
    EXPECT_EQ(h, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(f.ZETAS_LiveHandleCount(nullptr), 0u);
}

TEST_F(Instance, TheBaseFolderEndsWithOneSlash)
{
    EXPECT_EQ(std::string(asPointer<const char>(recordWord(h, kBasePath))), base.opts + "/");
    void* second = nullptr;
    // The folder is given with its slash already present; the stored path must equal the one made
    // without it.
    ASSERT_EQ(f.AS_InitializeAnalysisSystem((base.opts + "/").c_str(), 0, &second), 0u);
    EXPECT_EQ(std::string(asPointer<const char>(recordWord(second, kBasePath))), base.opts + "/");
    f.AS_FreeAnalysisSystem(second);
}

TEST(FacadeInstances, OnlyASoundDataFileStartsWithWarningsAndAUsableHandle)
{
    Facade f;
    BaseFolder base;
    const std::string only = base.root + "/only";
    fs::create_directory(only);
    copyInto(base.opts + "/0x1000000D.DAT", only);
    void* h = nullptr;
    // 5 is a warning here, not a refusal: a handle is stored all the same, works, and has to be
    // freed.
    ASSERT_EQ(f.AS_InitializeAnalysisSystem(only.c_str(), 0, &h), 5u);
    EXPECT_EQ(f.VerifyClid(h), 0u);
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x10000002, 7), 0u);
    f.AS_FreeAnalysisSystem(h);
    EXPECT_EQ(f.ZETAS_LiveHandleCount(nullptr), 0u);
}

TEST_F(Instance, ConfigurationItemsGoWhereTheyBelong)
{
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x10000006, 5), 3u);
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x50000000, 5), 3u);
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x1000000C, 5), 3u);
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x20000007, 5), 3u);
    configureSystem(f, h);
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x10000007, 77), 0u);
    EXPECT_EQ(c.word(coordinator(), 0x01020023), 77u);
    // The length 8 counts the terminating zero of "install", and the next check compares that zero
    // too.
    EXPECT_EQ(f.AS_SetConfigString(h, 0x10000004, "install", 8), 0u);
    EXPECT_EQ(c.item(coordinator(), 0x0102002D), std::string("install", 8));
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x1000000A, 3), 0u);
    EXPECT_EQ(c.word(coordinator(), 0x01020030), 3u);
    // Until the coordinator applies updates, an update is refused.
    EXPECT_EQ(f.AS_UpdateSystem(h, "/nonexistent", 0x10000001), 4u);
}

TEST_F(Instance, UtilitiesAndInformation)
{
    EXPECT_EQ(f.AS_Utility(h, 0), 3u);
    EXPECT_EQ(f.AS_Utility(h, 7), 1u);
    char text[] = "ABC";
    char* folded = nullptr;
    EXPECT_EQ(f.AS_Utility(h, 1, text, &folded), 0u);
    EXPECT_STREQ(folded, "abc");
    uint32_t size = 0;
    // The size argument is a 32-bit number that carries an address, which works because addresses
    // fit in 32 bits on this engine.
    EXPECT_EQ(f.AS_GetInfo(h, 2, nullptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&size))), 4u);
    EXPECT_EQ(f.AS_GetInfo(h, 0, nullptr, 0), 3u);
    // Too small a buffer: 9, and the size needed is stored.
    size = 0;
    EXPECT_EQ(f.AS_GetInfo(h, 0, nullptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&size))), 9u);
    EXPECT_EQ(size, 4u);
    size = 4;
    // With a sufficient size the null buffer is what gets refused, whereas size 0 above gave 9
    // with the same null buffer: the size is judged first.
    EXPECT_EQ(f.AS_GetInfo(h, 0, nullptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&size))), 3u);
    // Starts at a value other than the expected 0, so that the 0 read back proves the call wrote
    // it.
    uint32_t count = 0xFFFF;
    size = sizeof count;
    EXPECT_EQ(f.AS_GetInfo(h, 0, &count, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&size))), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(Instance, AFreedHandleIsToldApartAndASecondFreeDoesNothing)
{
    void* freed = h;
    f.AS_FreeAnalysisSystem(h);
    // Keeps TearDown from freeing the handle again; the repeated free is done on purpose further
    // down.
    h = nullptr;
    EXPECT_EQ(f.VerifyClid(freed), 13u);
    EXPECT_EQ(f.AS_SetConfigInt(freed, 0x10000002, 1), 13u);
    EXPECT_EQ(f.AVS_InitializeAntiviralSubsystem(freed, 0, 0), 13u);
    f.AS_FreeAnalysisSystem(freed);
    EXPECT_EQ(f.VerifyClid(freed), 13u);
    EXPECT_EQ(f.VerifyClid(nullptr), 3u);
    EXPECT_EQ(f.ZETAS_LiveHandleCount(nullptr), 0u);
}

TEST(FacadeHandles, AnUnreadablePageIsNoHandleAndIsNeverRead)
{
    Facade f;
    // Reading this page would raise a fault, so reaching the end of the test shows that the handle
    // was refused without a look at its contents.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(f.VerifyClid(page), 11u);
    EXPECT_EQ(f.AS_SetConfigInt(page, 0x10000002, 1), 11u);
    EXPECT_EQ(f.AVS_DetectVirus(page, page, page), 11u);
    EXPECT_EQ(f.VFS_Read(page, page, 1, 1, page), -1);
    f.AS_FreeAnalysisSystem(page);
    munmap(page, 4096);
}

} // namespace
