/*
 * Exercises the COORD_ wrapper calls on an instance that is only partly initialised, so a call
 * ends at an argument check, at a layer that is not there, or in a function the test supplies. The
 * fixture creates the instance for each test and finalises it afterwards. The supplied functions
 * store the arguments they receive in one shared vector, which a test compares right after the
 * call. Besides the returned code, the tests check the last error kept on the instance, and one
 * test holds the lock on another thread to show which calls answer without it.
 */
#include "CoordInternal.h"

#include "BaseFolder.h"
#include "ResultCodes.h"
#include "zetcoord_layers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace coord_test;

namespace {

struct Wrappers : ::testing::Test {
    BaseFolder folder;
    COORD_CLID* instance = nullptr;

    void SetUp() override
    {
        // The data goes into the folder before COORD_Initialize is given its path. Any answer but
        // ZET_W_PARTIAL is a fatal failure here, and the test body is then not run.
        folder.storeData(20250101);
        ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when the pointer may still be null.
        if (instance != nullptr) {
            EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
        }
    }
};

TEST_F(Wrappers, RequiredArgumentsComeBeforeTheLayerAndAreRecorded)
{
    ZETFWDAT_OBJECT* element = nullptr;
    TECHNOLOGY_HANDLE* technology = nullptr;
    // Its address also serves as a non-null element in the actuation case, so that the argument
    // check passes and the absent layer decides the answer.
    uint64_t done = 0;
    struct Case {
        const char* what;
        ZETRESULT result;
        ZETRESULT expected;
    };
    // The calls run in order while the array is being initialised; the loop only compares results
    // afterwards. The first and third rows differ only in the out pointer: without it the
    // parameter error wins although the layer is absent too.
    const Case cases[] = {
        {"open without its out element", COORD_ACCESS_Open(instance, 1, nullptr, nullptr, nullptr),
            ZET_E_INVALID_PARAMETER},
        {"open without an identifier", COORD_ACCESS_Open(instance, 0, nullptr, nullptr, &element),
            ZET_E_INVALID_PARAMETER},
        {"open without the access layer", COORD_ACCESS_Open(instance, 1, nullptr, nullptr, &element),
            ZET_E_INVALID_HANDLE},
        {"read without an element", COORD_ACCESS_Read(instance, nullptr, 1, 1, nullptr, &done), ZET_E_INVALID_PARAMETER},
        {"identification not added", COORD_ID_GetTechnologyHandle(instance, 1, &technology), ZET_E_INVALID_HANDLE},
        {"signature calculation not added", COORD_SIGC_GetTechnologyHandle(instance, 1, &technology),
            ZET_E_INVALID_HANDLE},
        {"actuation not added", COORD_ACTUATOR_Actuate(instance, reinterpret_cast<ZETFWDAT_OBJECT*>(&done), 1),
            ZET_E_INVALID_HANDLE},
        {"a null instance", COORD_ACCESS_Close(nullptr, element), ZET_E_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // The table made its calls in one go, so the recorded error has to be tested with fresh calls,
    // each read back before the next one replaces it.
    EXPECT_EQ(COORD_ACCESS_Open(instance, 1, nullptr, nullptr, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_ID_GetTechnologyHandle(instance, 1, &technology), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_INVALID_HANDLE);
}

// Replaced as a whole by each record function. Pointers are kept as integers, so a null argument
// shows up as 0.
std::vector<uintptr_t> g_generic;

ZETRESULT recordTwo(void* a, void* b)
{
    g_generic = {reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b)};
    return 0x40000001u;
}

ZETRESULT recordThree(void* a, void* b, void* c)
{
    g_generic = {reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(c)};
    return ZET_OK;
}

ZETRESULT recordFive(void* a, void* b, void* c, void* d, void* e)
{
    g_generic = {reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(c),
        reinterpret_cast<uintptr_t>(d), reinterpret_cast<uintptr_t>(e)};
    return ZET_E_NOT_FOUND;
}

// Makes a recognisable pointer from a small number. It must never be dereferenced; the record
// functions only turn it back into the number.
void* word(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

TEST_F(Wrappers, GenericWrappersRunTheFunctionAndRecordItsResult)
{
    EXPECT_EQ(COORD_GenericFindFirst(instance, recordTwo, word(1), word(2)), 0x40000001u);
    EXPECT_EQ(g_generic, (std::vector<uintptr_t> {1, 2}));
    EXPECT_EQ(COORD_GetLastError(instance), 0x40000001u);
    // Only the first checks its arguments.
    EXPECT_EQ(COORD_GenericFindNext(instance, recordTwo, nullptr, word(3)), 0x40000001u);
    // The 0 shows that the null argument reached recordTwo instead of being refused.
    EXPECT_EQ(g_generic, (std::vector<uintptr_t> {0, 3}));
    EXPECT_EQ(COORD_GenericFindClose(instance, recordTwo, word(4), nullptr), 0x40000001u);
    EXPECT_EQ(COORD_GenericGetCurrent(instance, recordThree, word(5), word(6), word(7)), ZET_OK);
    EXPECT_EQ(g_generic, (std::vector<uintptr_t> {5, 6, 7}));
    EXPECT_EQ(COORD_GenericGetValue(instance, recordFive, word(1), word(2), word(3), word(4), word(5)), ZET_E_NOT_FOUND);
    EXPECT_EQ(g_generic, (std::vector<uintptr_t> {1, 2, 3, 4, 5}));
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_NOT_FOUND);
    EXPECT_EQ(COORD_GenericGetValue(nullptr, recordFive, word(1), word(2), word(3), word(4), word(5)),
        ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GenericGetCurrent(instance, nullptr, word(1), word(2), word(3)), ZET_E_INVALID_PARAMETER);
}

TEST_F(Wrappers, MissingArgumentsAnswerBeforeTheLock)
{
    // An update-like holder keeps the lock exclusive; calls that must not take it still return.
    auto release = std::make_shared<std::promise<void>>();
    auto taken = std::make_shared<std::promise<void>>();
    std::thread holder([release, taken] {
        // The hold lasts until the lambda returns, that is, until release is set below.
        CoordExclusiveHold hold;
        taken->set_value();
        release->get_future().wait();
    });
    // Without this wait the calls could start before the lock is held, and the test would prove
    // nothing.
    taken->get_future().wait();
    auto answers = std::async(std::launch::async, [this] {
        return std::vector<ZETRESULT> {COORD_GenericFindFirst(instance, recordTwo, nullptr, word(2)),
            COORD_GenericFindFirst(instance, recordTwo, word(1), nullptr),
            COORD_ANALYZER_AnalysisConfigCreate(nullptr, nullptr, nullptr)};
    });
    const bool answered = answers.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Release and join come before the assertion. A fatal assertion returns at once, and
    // destroying a thread that was not joined would terminate the program, while the future's
    // destructor would wait for calls still blocked.
    release->set_value();
    holder.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answers.get(), std::vector<ZETRESULT>(3, ZET_E_INVALID_PARAMETER));
}

TEST_F(Wrappers, AnalysisConfigurationRowsPassTheSlotHandleOrZero)
{
    // Without the analysis subsystem the layer is given no handle and answers for itself.
    ZETFWDAT_OBJECT* object = nullptr;
    const ZETRESULT r = COORD_ANALYZER_AnalysisConfigCreate(instance, nullptr, &object);
    EXPECT_EQ(object, nullptr);
    // The exact code is left open; it must be a failure, and the same code must be recorded as the
    // last error.
    EXPECT_NE(r, ZET_OK);
    EXPECT_EQ(COORD_GetLastError(instance), r);
}

} // namespace
