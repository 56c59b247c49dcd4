// The sample channel's mapping of manager and request properties to the communication
// library's items, and its answers, against a recording stand-in of that library.
#include "zetsrf.h"

#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace {

// These tests drive the ZETSRF interface from outside and check it in two ways: by the codes it
// returns and by the text the recording library collected. The fixture opens that library by the
// same path it later gives the manager as property 1, so both sides reach the same globals. A
// typical test configures the manager, starts it, fills a request, scripts the answer, sends, and
// then compares the record and the readable properties. Scripting comes after the start because it
// also empties the record.
constexpr char kMachineId[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
constexpr char kFileMd5[] = "00112233445566778899AABBCCDDEEFF";

class ZetsrfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm = ::dlopen(HX_RECORDING_COMM, RTLD_NOW);
        ASSERT_NE(comm, nullptr) << ::dlerror();
        record = reinterpret_cast<const char* (*)()>(::dlsym(comm, "HXCOMM_Record"));
        script = reinterpret_cast<void (*)(int32_t, int32_t, uint32_t, uint32_t)>(::dlsym(comm, "HXCOMM_Script"));
        ASSERT_NE(record, nullptr);
        ASSERT_NE(script, nullptr);
        // The library's globals can outlive a single test, so the record and the scripted answers
        // are reset before the manager exists.
        script(0, 0, 0, 0);
        ASSERT_EQ(ZETSRF_CreateManager(&manager), ZET_OK);
    }
    void TearDown() override
    {
        // GoogleTest runs this even when SetUp stopped at a failed ASSERT, in which case manager
        // is still null. A test that has released the manager itself sets it to null for the same
        // reason.
        if (manager != nullptr) {
            EXPECT_EQ(ZETSRF_ReleaseManager(manager), ZET_OK);
        }
    }

    // The seven properties the engine sets on a module manager, then its start.
    void configure(void* sharedManager)
    {
        const std::string library = HX_RECORDING_COMM;
        const uint32_t product = 3403;
        const char version[14] = "1.0.0.17";
        const uint32_t client = 7;
        ASSERT_EQ(ZETSRF_SetProperty(manager, 1, library.c_str(), uint32_t(library.size() + 1)), ZET_OK);
        // The value of this property is the pointer itself, so the address of the parameter is
        // passed, with the size of a pointer.
        ASSERT_EQ(ZETSRF_SetProperty(manager, 2, &sharedManager, sizeof sharedManager), ZET_OK);
        ASSERT_EQ(ZETSRF_SetProperty(manager, 3, kMachineId, sizeof kMachineId), ZET_OK);
        ASSERT_EQ(ZETSRF_SetProperty(manager, 4, &product, sizeof product), ZET_OK);
        ASSERT_EQ(ZETSRF_SetProperty(manager, 5, version, sizeof version), ZET_OK);
        // Length 1 leaves the terminator out, unlike the library path and the machine id, which
        // are passed with theirs.
        ASSERT_EQ(ZETSRF_SetProperty(manager, 6, "0", 1), ZET_OK);
        ASSERT_EQ(ZETSRF_SetProperty(manager, 7, &client, sizeof client), ZET_OK);
    }
    uint32_t setU32(void* request, uint32_t id, uint32_t value)
    {
        return ZETSRF_SetPropertyRequest(request, id, &value, sizeof value);
    }
    uint32_t readU32(void* request, uint32_t id, uint32_t& value)
    {
        // The length goes in as the room available, here 4 bytes.
        uint32_t length = sizeof value;
        return ZETSRF_GetPropertyRequest(request, id, &value, &length);
    }

    void* comm = nullptr;
    const char* (*record)() = nullptr;
    void (*script)(int32_t, int32_t, uint32_t, uint32_t) = nullptr;
    void* manager = nullptr;
    // Only the address matters: it stands for a shared communication manager, and the recorder
    // merely checks that it is not null.
    int shared = 0;
};

TEST_F(ZetsrfTest, TheQuestionCarriesTheManagersIdentityAndTheRequestsItems)
{
    configure(&shared);
    ASSERT_EQ(ZETSRF_Action(manager, ZETSRF_ACTION_START), ZET_OK);
    void* request = nullptr;
    ASSERT_EQ(ZETSRF_CreateRequest(manager, &request), ZET_OK);
    ASSERT_EQ(setU32(request, 2, 30), ZET_OK);
    ASSERT_EQ(setU32(request, 1, 1), ZET_OK);
    ASSERT_EQ(setU32(request, 3, 15000), ZET_OK);
    ASSERT_EQ(setU32(request, 4, 1), ZET_OK);
    ASSERT_EQ(ZETSRF_SetPropertyRequest(request, 9, kFileMd5, sizeof kFileMd5), ZET_OK);

    // This wipes the "channel" line of the start, so the expected text begins with the identity.
    // The two stored words become {1, 0}, and property 8 is expected to give the first.
    script(0, 0, 2, 1);
    ASSERT_EQ(ZETSRF_Send(request), ZET_OK);
    // The whole text is compared, so order counts: origin 30 was set before property 1 and still
    // comes first. Property 1 with value 1 appears as Function=3, and 15000 as timeout=15. The
    // "release request" line is already there before ZETSRF_ReleaseRequest is called, so the
    // library's request lives no longer than the send.
    EXPECT_EQ(std::string(record()),
              std::string("MUID=") + kMachineId + "\nIDProduct=3403\nVersion=1.0.0.17\nIDModule=0\n"
                  + "VAZOrigin=30\nFunction=3\ntimeout=15\nMD5Checksum=" + kFileMd5 + "\nstart\nrelease request\n");
    // Starting from 99 shows that the 0 and the 1 checked below were really written by the reads.
    uint32_t reason = 99;
    uint32_t stored = 99;
    EXPECT_EQ(readU32(request, 7, reason), ZET_OK);
    EXPECT_EQ(reason, 0u);
    EXPECT_EQ(readU32(request, 8, stored), ZET_OK);
    EXPECT_EQ(stored, 1u);
    EXPECT_EQ(ZETSRF_ReleaseRequest(request), ZET_OK);
}

TEST_F(ZetsrfTest, TheSendCarriesThePacketAndReadsTheReasonCode)
{
    configure(&shared);
    ASSERT_EQ(ZETSRF_Action(manager, ZETSRF_ACTION_START), ZET_OK);
    void* request = nullptr;
    ASSERT_EQ(ZETSRF_CreateRequest(manager, &request), ZET_OK);
    // The packet ends in 0 like a text, but 3 and 4 lie below 0x20, so the recorder notes it by
    // size.
    const uint8_t packet[5] = {'P', 'K', 3, 4, 0};
    ASSERT_EQ(setU32(request, 1, 2), ZET_OK);
    // A value of 1 must still give timeout=1; a plain division by 1000, which fits 15000, would
    // give 0.
    ASSERT_EQ(setU32(request, 3, 1), ZET_OK);
    ASSERT_EQ(ZETSRF_SetPropertyRequest(request, 5, kFileMd5, sizeof kFileMd5), ZET_OK);
    ASSERT_EQ(ZETSRF_SetPropertyRequest(request, 6, packet, sizeof packet), ZET_OK);

    // The start succeeds and the reason is negative. Read back as unsigned, -256 is 0x100000000 -
    // 0x100 = 0xFFFFFF00.
    script(0, -256, 0, 0);
    ASSERT_EQ(ZETSRF_Send(request), ZET_OK);
    const std::string lines = record();
    EXPECT_NE(lines.find("Function=1\ntimeout=1\nMD5=" + std::string(kFileMd5) + "\nfichero=<5 bytes>\nstart\n"),
              std::string::npos)
        << lines;
    uint32_t reason = 0;
    uint32_t stored = 0;
    EXPECT_EQ(readU32(request, 7, reason), ZET_OK);
    EXPECT_EQ(reason, 0xFFFFFF00u);
    // A send is not a question: nothing says whether the cloud had the file.
    EXPECT_EQ(readU32(request, 8, stored), ZET_E_NOT_FOUND);

    // A failed exchange leaves nothing to read back.
    script(-256, 0, 0, 0);
    // The same request is sent a second time, so this also proves that the reason of the first
    // send is not kept.
    EXPECT_EQ(ZETSRF_Send(request), ZET_E_FAIL);
    EXPECT_EQ(readU32(request, 7, reason), ZET_E_NOT_FOUND);
    EXPECT_EQ(ZETSRF_ReleaseRequest(request), ZET_OK);
}

TEST_F(ZetsrfTest, RefusedPropertiesTable)
{
    const uint32_t value = 1;
    struct Row {
        uint32_t id;
        const void* data;
        uint32_t length;
        uint32_t result;
    };
    // Each row breaks one rule: a library that cannot be loaded (15 characters and the terminator
    // make 16), a pointer and a u32 given only 2 bytes, an id past the last one, 7, and a null
    // value with a length.
    const Row managerRows[] = {
        {1, "libnot-there.so", 16, ZET_E_MODULE_NOT_FOUND},
        {2, &value, 2, ZET_E_INVALID_PARAMETER},
        {4, &value, 2, ZET_E_INVALID_PARAMETER},
        {8, &value, 4, ZET_E_INVALID_PARAMETER},
        {3, nullptr, 4, ZET_E_INVALID_PARAMETER},
    };
    for (const Row& row : managerRows)
        EXPECT_EQ(ZETSRF_SetProperty(manager, row.id, row.data, row.length), row.result) << row.id;

    void* request = nullptr;
    // A request can be created before the manager is started; only the send further down is
    // refused.
    ASSERT_EQ(ZETSRF_CreateRequest(manager, &request), ZET_OK);
    const uint32_t phase3 = 3;
    // Property 1 takes 1 and 2 elsewhere in these tests but not 3. Property 7 can be read after a
    // send but not set, and 10 lies past the highest id used, 9.
    const Row requestRows[] = {
        {1, &phase3, 4, ZET_E_INVALID_PARAMETER},
        {2, &value, 3, ZET_E_INVALID_PARAMETER},
        {7, &value, 4, ZET_E_INVALID_PARAMETER},
        {10, &value, 4, ZET_E_INVALID_PARAMETER},
    };
    for (const Row& row : requestRows)
        EXPECT_EQ(ZETSRF_SetPropertyRequest(request, row.id, row.data, row.length), row.result) << row.id;
    // Without a started channel there is nothing to send on.
    EXPECT_EQ(ZETSRF_Send(request), ZET_E_INVALID_STATE);
    EXPECT_EQ(ZETSRF_ReleaseRequest(request), ZET_OK);
}

TEST_F(ZetsrfTest, StartNeedsTheLibraryAndASharedManager)
{
    EXPECT_EQ(ZETSRF_Action(manager, ZETSRF_ACTION_START), ZET_E_INVALID_STATE);
    // Setting a null shared manager is accepted, as the ASSERT in configure checks; it is the
    // start that refuses it. The later call with a real pointer replaces it on the same manager.
    configure(nullptr);
    EXPECT_EQ(ZETSRF_Action(manager, ZETSRF_ACTION_START), ZET_E_INVALID_STATE);
    configure(&shared);
    EXPECT_EQ(ZETSRF_Action(manager, ZETSRF_ACTION_START), ZET_OK);
    EXPECT_EQ(ZETSRF_Action(manager, ZETSRF_ACTION_STOP), ZET_OK);
    // One "channel" line for three starts shows that the two refused ones never reached the
    // library's channel call.
    EXPECT_EQ(std::string(record()), "channel\nrelease channel\n");
    EXPECT_EQ(ZETSRF_Action(manager, 2), ZET_E_INVALID_PARAMETER);
}

// The engine duplicates a manager and each holder releases it; a request keeps its
// manager alive too. Only the last reference frees it and closes its channel.
TEST_F(ZetsrfTest, ReferencesKeepTheManagerUntilTheLastRelease)
{
    configure(&shared);
    ASSERT_EQ(ZETSRF_Action(manager, ZETSRF_ACTION_START), ZET_OK);
    void* copy = nullptr;
    ASSERT_EQ(ZETSRF_DuplicateManager(manager, &copy), ZET_OK);
    // A duplicate is the same pointer with one more reference, so manager, copy and the request
    // below make three.
    EXPECT_EQ(copy, manager);
    void* request = nullptr;
    ASSERT_EQ(ZETSRF_CreateRequest(manager, &request), ZET_OK);

    script(0, 0, 0, 0);
    EXPECT_EQ(ZETSRF_ReleaseManager(manager), ZET_OK);
    EXPECT_EQ(ZETSRF_ReleaseManager(copy), ZET_OK);
    // The script call emptied the record, so an empty text means that neither release closed the
    // channel.
    EXPECT_EQ(std::string(record()), "");
    ASSERT_EQ(setU32(request, 1, 1), ZET_OK);
    // Both manager handles are given up by now; the request's own reference keeps the channel open
    // for this send.
    EXPECT_EQ(ZETSRF_Send(request), ZET_OK);
    EXPECT_EQ(ZETSRF_ReleaseRequest(request), ZET_OK);
    EXPECT_NE(std::string(record()).find("release channel\n"), std::string::npos);

    // Handles whose object is gone are answered with a code, for managers and requests alike.
    EXPECT_EQ(ZETSRF_ReleaseManager(manager), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETSRF_Send(request), ZET_E_INVALID_HANDLE);
    manager = nullptr;
}

} // namespace
