// The RAS engine's properties, actions and objects, with its channel opened on a real
// cloud-query manager of the communication library.
#include "zetras.h"

#include "ResultCodes.h"
#include "qivcomm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class ZetrasEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZETRAS_CreateEngine(0, &engine), ZET_OK); }
    void TearDown() override
    {
        if (engine != nullptr) {
            EXPECT_EQ(ZETRAS_ReleaseEngine(engine), ZET_OK);
        }
    }
    uint32_t setText(uint32_t property, const std::string& text)
    {
        return ZETRAS_SetPropertyEngine(engine, property, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    }
    uint32_t setHandle(uint32_t property, void* handle)
    {
        return ZETRAS_SetPropertyEngine(engine, property, &handle, sizeof handle);
    }

    void* engine = nullptr;
};

TEST_F(ZetrasEngineTest, KeepsEveryEnginePropertyAndReadsItBack)
{
    for (uint32_t property = 0; property <= ZETRAS_ENGINE_PROPERTY_LAST; ++property) {
        const uint32_t value = 0x1000 + property;
        ASSERT_EQ(ZETRAS_SetPropertyEngine(engine, property, &value, sizeof value), ZET_OK) << property;
    }
    for (uint32_t property = 0; property <= ZETRAS_ENGINE_PROPERTY_LAST; ++property) {
        uint32_t value = 0;
        ASSERT_EQ(ZETRAS_GetPropertyEngine(engine, property, &value, sizeof value), ZET_OK) << property;
        EXPECT_EQ(value, 0x1000 + property);
    }
}

// The facade reads property 12 to learn whether cache orders are wanted, and property 0 to
// learn whether a callback is in place: an unset property must read as a failure.
TEST_F(ZetrasEngineTest, PropertyReadsTable)
{
    const uint32_t wanted = 1;
    ASSERT_EQ(ZETRAS_SetPropertyEngine(engine, ZETRAS_PROP_CACHE_ORDERS, &wanted, sizeof wanted), ZET_OK);
    const uint8_t record[8] = {1, 0, 5, 0, 0, 0, 0, 0};
    ASSERT_EQ(ZETRAS_SetPropertyEngine(engine, 10, record, sizeof record), ZET_OK);

    struct Row {
        uint32_t property;
        uint32_t size;
        uint32_t result;
    };
    const Row rows[] = {
        {ZETRAS_PROP_CACHE_ORDERS, 4, ZET_OK},
        {ZETRAS_PROP_CALLBACK, 4, ZET_E_NOT_FOUND},
        {10, 8, ZET_OK},
        {10, 7, ZET_E_INVALID_PARAMETER},
        {ZETRAS_ENGINE_PROPERTY_LAST + 1, 4, ZET_E_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        uint8_t buffer[8] = {};
        EXPECT_EQ(ZETRAS_GetPropertyEngine(engine, row.property, buffer, row.size), row.result) << row.property;
    }
    uint32_t echoed = 0;
    ASSERT_EQ(ZETRAS_GetPropertyEngine(engine, ZETRAS_PROP_CACHE_ORDERS, &echoed, sizeof echoed), ZET_OK);
    EXPECT_EQ(echoed, wanted);
    EXPECT_EQ(ZETRAS_SetPropertyEngine(engine, ZETRAS_ENGINE_PROPERTY_LAST + 1, &wanted, 4), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(ZETRAS_SetPropertyEngine(engine, 2, nullptr, 4), ZET_E_INVALID_PARAMETER);
}

TEST_F(ZetrasEngineTest, ActionTable)
{
    struct Row {
        uint32_t action;
        uint32_t result;
    };
    // Start without the communication library's name and manager has nothing to open.
    const Row rows[] = {
        {ZETRAS_ACTION_FLUSH, ZET_OK},
        {ZETRAS_ACTION_CANCEL, ZET_OK},
        {ZETRAS_ACTION_START, ZET_E_INVALID_STATE},
        {3, ZET_E_INVALID_PARAMETER},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZETRAS_Action(engine, row.action), row.result) << row.action;
}

TEST_F(ZetrasEngineTest, StartOpensAChannelOnTheCloudQueryManager)
{
    ASSERT_EQ(CommInitLibrary(), COMM_OK);
    void* manager = nullptr;
    ASSERT_EQ(CommCreateManager(COMM_SYSTEM_FILE_QUERY, &manager), COMM_OK);
    ASSERT_EQ(CommSetUrl(manager, "http://127.0.0.1:9/zeve/files"), COMM_OK);

    ASSERT_EQ(setText(ZETRAS_PROP_COMM_LIBRARY, "libqivcomm.so"), ZET_OK);
    ASSERT_EQ(setHandle(ZETRAS_PROP_COMM_MANAGER, manager), ZET_OK);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_OK);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_OK);
    // The channel goes with the engine, before its manager does.
    EXPECT_EQ(ZETRAS_ReleaseEngine(engine), ZET_OK);
    engine = nullptr;
    EXPECT_EQ(CommReleaseManager(manager), COMM_OK);
}

TEST_F(ZetrasEngineTest, StartFailsWithoutTheLibraryOrItsManager)
{
    ASSERT_EQ(setText(ZETRAS_PROP_COMM_LIBRARY, "libnot-there.so"), ZET_OK);
    int stand = 0;
    ASSERT_EQ(setHandle(ZETRAS_PROP_COMM_MANAGER, &stand), ZET_OK);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_E_MODULE_NOT_FOUND);

    ASSERT_EQ(setText(ZETRAS_PROP_COMM_LIBRARY, "libqivcomm.so"), ZET_OK);
    ASSERT_EQ(setHandle(ZETRAS_PROP_COMM_MANAGER, nullptr), ZET_OK);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_E_INVALID_STATE);
}

TEST(ZetrasHandles, StaleAndForeignHandlesAreRefused)
{
    void* engine = nullptr;
    ASSERT_EQ(ZETRAS_CreateEngine(0, &engine), ZET_OK);
    ASSERT_EQ(ZETRAS_ReleaseEngine(engine), ZET_OK);
    uint32_t value = 0;
    EXPECT_EQ(ZETRAS_SetPropertyEngine(engine, 1, &value, 4), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_FLUSH), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETRAS_ReleaseEngine(engine), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETRAS_GetPropertyObject(&value, 1, &value, 4), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETRAS_CreateEngine(0, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(ZETRAS_CreateObject(nullptr), ZET_E_INVALID_PARAMETER);
}

TEST(ZetrasObjects, KeepThePropertiesSetOnThem)
{
    void* object = nullptr;
    ASSERT_EQ(ZETRAS_CreateObject(&object), ZET_OK);
    const uint32_t index = 3;
    const uint8_t digest[16] = {0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
    ASSERT_EQ(ZETRAS_SetPropertyObject(object, 0x20000000, &index, sizeof index), ZET_OK);
    ASSERT_EQ(ZETRAS_SetPropertyObject(object, 0xA0000001, digest, sizeof digest), ZET_OK);

    uint32_t readIndex = 0;
    uint8_t readDigest[16] = {};
    EXPECT_EQ(ZETRAS_GetPropertyObject(object, 0x20000000, &readIndex, sizeof readIndex), ZET_OK);
    EXPECT_EQ(readIndex, index);
    EXPECT_EQ(ZETRAS_GetPropertyObject(object, 0xA0000001, readDigest, sizeof readDigest), ZET_OK);
    EXPECT_EQ(std::memcmp(readDigest, digest, sizeof digest), 0);
    EXPECT_EQ(ZETRAS_GetPropertyObject(object, 0x80000000, &readIndex, sizeof readIndex), ZET_E_NOT_FOUND);
    EXPECT_EQ(ZETRAS_ReleaseObject(object), ZET_OK);
    EXPECT_EQ(ZETRAS_ReleaseObject(object), ZET_E_INVALID_HANDLE);
}

} // namespace
