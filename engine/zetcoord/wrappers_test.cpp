#include "CoordInternal.h"

#include "BaseFolder.h"
#include "ResultCodes.h"
#include "zetcoord_layers.h"

#include <gtest/gtest.h>

using namespace coord_test;

namespace {

struct Wrappers : ::testing::Test {
    BaseFolder folder;
    COORD_CLID* instance = nullptr;

    void SetUp() override
    {
        folder.storeData(20250101);
        ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    }
    void TearDown() override
    {
        if (instance != nullptr) {
            EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
        }
    }
};

TEST_F(Wrappers, RequiredArgumentsComeBeforeTheLayerAndAreRecorded)
{
    ZETFWDAT_OBJECT* element = nullptr;
    TECHNOLOGY_HANDLE* technology = nullptr;
    uint64_t done = 0;
    struct Case {
        const char* what;
        ZETRESULT result;
        ZETRESULT expected;
    };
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
    EXPECT_EQ(COORD_ACCESS_Open(instance, 1, nullptr, nullptr, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_ID_GetTechnologyHandle(instance, 1, &technology), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_INVALID_HANDLE);
}

} // namespace
