// The RAS engine's properties, actions and objects, with its channel opened on a real
// cloud-query manager of the communication library.
#include "zetras.h"

#include "CloudPeer.h"
#include "ResultCodes.h"
#include "qivcomm.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives each test its own engine, made before the body and released after it. The two helpers pack
// a text or a pointer into the raw bytes that the property call takes.
class ZetrasEngineTest : public ::testing::Test {
protected:
    // A failed assertion here is fatal, so the test body does not run with a null engine.
    void SetUp() override { ASSERT_EQ(ZETRAS_CreateEngine(0, &engine), ZET_OK); }
    void TearDown() override
    {
        // A test that releases the engine itself sets this to null, otherwise the second release
        // would fail with ZET_E_INVALID_HANDLE.
        if (engine != nullptr) {
            EXPECT_EQ(ZETRAS_ReleaseEngine(engine), ZET_OK);
        }
    }
    uint32_t setText(uint32_t property, const std::string& text)
    {
        // The size counts the closing NUL, so "abc" goes in as four bytes.
        return ZETRAS_SetPropertyEngine(engine, property, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    }
    uint32_t setHandle(uint32_t property, void* handle)
    {
        // The value stored is the pointer itself, not what it points to, hence the address of the
        // parameter and the size of a pointer.
        return ZETRAS_SetPropertyEngine(engine, property, &handle, sizeof handle);
    }

    void* engine = nullptr;
};

TEST_F(ZetrasEngineTest, KeepsEveryEnginePropertyAndReadsItBack)
{
    for (uint32_t property = 0; property <= ZETRAS_ENGINE_PROPERTY_LAST; ++property) {
        // Each property gets a number of its own, for example 0x1005 for property 5, so a value
        // kept under the wrong number shows up.
        const uint32_t value = 0x1000 + property;
        ASSERT_EQ(ZETRAS_SetPropertyEngine(engine, property, &value, sizeof value), ZET_OK) << property;
    }
    // Reading starts only after the last write, so a later property that overwrote an earlier one
    // would be caught.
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
    // Eight bytes, so that the rows below can read property 10 with a buffer that just fits and
    // with one a byte too short.
    const uint8_t record[8] = {1, 0, 5, 0, 0, 0, 0, 0};
    ASSERT_EQ(ZETRAS_SetPropertyEngine(engine, 10, record, sizeof record), ZET_OK);

    struct Row {
        uint32_t property;
        uint32_t size;
        uint32_t result;
    };
    // The rows tell two failures apart: a valid number that was never set is ZET_E_NOT_FOUND,
    // while a short buffer or a number past the last is ZET_E_INVALID_PARAMETER.
    const Row rows[] = {
        {ZETRAS_PROP_CACHE_ORDERS, 4, ZET_OK},
        {ZETRAS_PROP_CALLBACK, 4, ZET_E_NOT_FOUND},
        {10, 8, ZET_OK},
        {10, 7, ZET_E_INVALID_PARAMETER},
        {ZETRAS_ENGINE_PROPERTY_LAST + 1, 4, ZET_E_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        // Eight bytes cover the largest size in the table, so no row lets the call write past the
        // buffer.
        uint8_t buffer[8] = {};
        EXPECT_EQ(ZETRAS_GetPropertyEngine(engine, row.property, buffer, row.size), row.result) << row.property;
    }
    uint32_t echoed = 0;
    ASSERT_EQ(ZETRAS_GetPropertyEngine(engine, ZETRAS_PROP_CACHE_ORDERS, &echoed, sizeof echoed), ZET_OK);
    EXPECT_EQ(echoed, wanted);
    EXPECT_EQ(ZETRAS_SetPropertyEngine(engine, ZETRAS_ENGINE_PROPERTY_LAST + 1, &wanted, 4), ZET_E_INVALID_PARAMETER);
    // Four bytes are announced but there is no pointer to read them from, so the call must refuse.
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
    // The rows share one engine that never starts, so flush and cancel are shown to succeed
    // without a channel.
    for (const Row& row : rows)
        EXPECT_EQ(ZETRAS_Action(engine, row.action), row.result) << row.action;
}

TEST_F(ZetrasEngineTest, StartOpensAChannelOnTheCloudQueryManager)
{
    ASSERT_EQ(CommInitLibrary(), COMM_OK);
    void* manager = nullptr;
    ASSERT_EQ(CommCreateManager(COMM_SYSTEM_FILE_QUERY, &manager), COMM_OK);
    // No query is sent in this test, so nothing has to listen at this address for the start to
    // succeed.
    ASSERT_EQ(CommSetUrl(manager, "http://127.0.0.1:9/zeve/files"), COMM_OK);

    ASSERT_EQ(setText(ZETRAS_PROP_COMM_LIBRARY, "libqivcomm.so"), ZET_OK);
    ASSERT_EQ(setHandle(ZETRAS_PROP_COMM_MANAGER, manager), ZET_OK);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_OK);
    // Starting an engine that is already started is accepted and answers the same as the first
    // start.
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_OK);
    // The channel goes with the engine, before its manager does.
    EXPECT_EQ(ZETRAS_ReleaseEngine(engine), ZET_OK);
    // Keeps TearDown from releasing the engine a second time.
    engine = nullptr;
    EXPECT_EQ(CommReleaseManager(manager), COMM_OK);
}

TEST_F(ZetrasEngineTest, StartFailsWithoutTheLibraryOrItsManager)
{
    ASSERT_EQ(setText(ZETRAS_PROP_COMM_LIBRARY, "libnot-there.so"), ZET_OK);
    // Any address that is not null will do as manager, because the start already fails on the
    // library's name.
    int stand = 0;
    ASSERT_EQ(setHandle(ZETRAS_PROP_COMM_MANAGER, &stand), ZET_OK);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_E_MODULE_NOT_FOUND);

    ASSERT_EQ(setText(ZETRAS_PROP_COMM_LIBRARY, "libqivcomm.so"), ZET_OK);
    // The property is set here, but to a null pointer. With the library now available, the start
    // must still refuse for want of a manager.
    ASSERT_EQ(setHandle(ZETRAS_PROP_COMM_MANAGER, nullptr), ZET_OK);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_E_INVALID_STATE);
}

TEST(ZetrasHandles, StaleAndForeignHandlesAreRefused)
{
    // Released at once, but the variable keeps the old address, so the calls below pass a handle
    // that was valid and no longer is.
    void* engine = nullptr;
    ASSERT_EQ(ZETRAS_CreateEngine(0, &engine), ZET_OK);
    ASSERT_EQ(ZETRAS_ReleaseEngine(engine), ZET_OK);
    uint32_t value = 0;
    EXPECT_EQ(ZETRAS_SetPropertyEngine(engine, 1, &value, 4), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_FLUSH), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETRAS_ReleaseEngine(engine), ZET_E_INVALID_HANDLE);
    // The address of a local variable was never given out as an object, so it must be refused
    // without being used as one.
    EXPECT_EQ(ZETRAS_GetPropertyObject(&value, 1, &value, 4), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(ZETRAS_CreateEngine(0, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(ZETRAS_CreateObject(nullptr), ZET_E_INVALID_PARAMETER);
}

TEST(ZetrasObjects, KeepThePropertiesSetOnThem)
{
    void* object = nullptr;
    ASSERT_EQ(ZETRAS_CreateObject(&object), ZET_OK);
    const uint32_t index = 3;
    // The sixteen bytes all differ, so a copy that is cut short, shifted or reordered fails the
    // comparison.
    const uint8_t digest[16] = {0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
    ASSERT_EQ(ZETRAS_SetPropertyObject(object, 0x20000000, &index, sizeof index), ZET_OK);
    ASSERT_EQ(ZETRAS_SetPropertyObject(object, 0xA0000001, digest, sizeof digest), ZET_OK);

    uint32_t readIndex = 0;
    uint8_t readDigest[16] = {};
    EXPECT_EQ(ZETRAS_GetPropertyObject(object, 0x20000000, &readIndex, sizeof readIndex), ZET_OK);
    EXPECT_EQ(readIndex, index);
    EXPECT_EQ(ZETRAS_GetPropertyObject(object, 0xA0000001, readDigest, sizeof readDigest), ZET_OK);
    EXPECT_EQ(std::memcmp(readDigest, digest, sizeof digest), 0);
    // This number was never set on the object, which reads as not found and not as a zero value.
    EXPECT_EQ(ZETRAS_GetPropertyObject(object, 0x80000000, &readIndex, sizeof readIndex), ZET_E_NOT_FOUND);
    EXPECT_EQ(ZETRAS_ReleaseObject(object), ZET_OK);
    // The first release forgets the handle, so the second one is refused.
    EXPECT_EQ(ZETRAS_ReleaseObject(object), ZET_E_INVALID_HANDLE);
}

// A started engine on a real cloud-query manager whose URL is the test's.
class ZetrasQueryTest : public ZetrasEngineTest {
protected:
    // Written with capitals and hyphens on purpose of the header check: the service is expected to
    // see the same digits in lower case with no hyphens.
    static constexpr char kMachine[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

    void start(const std::string& url)
    {
        ASSERT_EQ(CommInitLibrary(), COMM_OK);
        ASSERT_EQ(CommCreateManager(COMM_SYSTEM_FILE_QUERY, &manager), COMM_OK);
        ASSERT_EQ(CommSetUrl(manager, url.c_str()), COMM_OK);
        startEngine();
    }
    // Starts the fixture's engine on the manager that start() made.
    void startEngine()
    {
        ASSERT_EQ(setText(ZETRAS_PROP_COMM_LIBRARY, "libqivcomm.so"), ZET_OK);
        ASSERT_EQ(setHandle(ZETRAS_PROP_COMM_MANAGER, manager), ZET_OK);
        // Properties 5, 6 and 7 are the machine, product and version that the packet test finds
        // again as Muid, Product and Version in the header. They are set before the start.
        ASSERT_EQ(setText(5, kMachine), ZET_OK);
        const uint32_t product = 0x01020304;
        ASSERT_EQ(ZETRAS_SetPropertyEngine(engine, 6, &product, sizeof product), ZET_OK);
        ASSERT_EQ(setText(7, "4.3.2.258"), ZET_OK);
        ASSERT_EQ(ZETRAS_Action(engine, ZETRAS_ACTION_START), ZET_OK);
    }
    void TearDown() override
    {
        // The engine must go first, because its channel was opened on the manager released below.
        ZetrasEngineTest::TearDown();
        engine = nullptr;
        // Null when the test never called start(). The library was then not initialised by this
        // fixture either, so it is not released.
        if (manager != nullptr) {
            EXPECT_EQ(CommReleaseManager(manager), COMM_OK);
            CommReleaseLibrary();
        }
    }
    // Builds one 48-byte file record: the MD5 in bytes 0 to 15 and the SHA in bytes 16 to 47, each
    // filled with one repeated byte. A SHA fill of 0 stands for a file without that hash, which
    // goes out with no signature.
    static std::array<uint8_t, 48> file(uint8_t md5Fill, uint8_t shaFill)
    {
        std::array<uint8_t, 48> record {};
        std::memset(record.data(), md5Fill, 16);
        std::memset(record.data() + 16, shaFill, 32);
        return record;
    }
    // Asks about the files through a query object: the set's answer, the kept status and verdicts.
    uint32_t ask(const std::vector<std::array<uint8_t, 48>>& files, uint32_t* status, std::vector<uint8_t>* verdicts)
    {
        void* object = nullptr;
        EXPECT_EQ(ZETRAS_CreateObject(&object), ZET_OK);
        // The records are laid end to end with no count or separator, so two files make 96 bytes.
        std::vector<uint8_t> flat;
        for (const auto& f : files)
            flat.insert(flat.end(), f.begin(), f.end());
        EXPECT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_FILES, flat.data(), static_cast<uint32_t>(flat.size())),
            ZET_OK);
        // Setting this property runs the query, and the result of the set is the result of the
        // query. The call waits for the answer, which the timing test relies on.
        const uint32_t r = ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_ASK, &engine, sizeof engine);
        // Status and verdicts must be readable after a failed query too, so these checks do not
        // depend on r.
        EXPECT_EQ(ZETRAS_GetPropertyObject(object, ZETRAS_OBJ_STATUS, status, sizeof *status), ZET_OK);
        // Room for 84 bytes per file, filled with 0xEE beforehand, so that zeros found later were
        // written by the call and are not left over from the buffer.
        verdicts->assign(84 * files.size(), 0xEE);
        EXPECT_EQ(ZETRAS_GetPropertyObject(object, ZETRAS_OBJ_VERDICTS, verdicts->data(),
                      static_cast<uint32_t>(verdicts->size())),
            ZET_OK);
        EXPECT_EQ(ZETRAS_ReleaseObject(object), ZET_OK);
        return r;
    }
    static uint32_t u32At(const std::vector<uint8_t>& bytes, std::size_t at)
    {
        uint32_t value = 0;
        // Copied out byte by byte because a position in a byte vector need not be aligned for a
        // 32-bit read.
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    void* manager = nullptr;
};

// The service answers out of order and only for the second file; both files went out in one
// packet with their hashes, and the header carries the engine's identity.
TEST_F(ZetrasQueryTest, OnePacketCarriesEveryFileAndEachVerdictFindsItsFile)
{
    engine_test::CloudPeer peer;
    // The first entry names a hash that was never asked about, and the second belongs to the
    // second file. Verdicts must therefore be matched by hash and not by position.
    peer.route("/zeve/files",
        {{"files", {{{"Hash", "cccccccccccccccccccccccccccccccc"}, {"Classification", 3}},
                       {{"Hash", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}, {"Classification", 2}, {"DetectionId", 777},
                           {"MalwareId", 31}}}}});
    start(peer.url("/zeve/files"));

    uint32_t status = 1;
    std::vector<uint8_t> verdicts;
    ASSERT_EQ(ask({file(0xAA, 0x11), file(0xBB, 0)}, &status, &verdicts), ZET_OK);
    EXPECT_EQ(status, ZET_OK);
    // The service said nothing about the first file, so its 84 bytes are all zero, the hash
    // included.
    EXPECT_EQ(std::vector<uint8_t>(verdicts.begin(), verdicts.begin() + 84), std::vector<uint8_t>(84, 0));
    // The second verdict starts at byte 84 and opens with the file's own MD5.
    EXPECT_EQ(std::vector<uint8_t>(verdicts.begin() + 84, verdicts.begin() + 100), std::vector<uint8_t>(16, 0xBB));
    // Offsets count from the start of the verdict: classification at 16, detection at 48 and
    // malware number at 56. For the second file the classification is thus at 84 + 16 = 100.
    EXPECT_EQ(u32At(verdicts, 84 + 16), 2u);
    EXPECT_EQ(u32At(verdicts, 84 + 48), 777u);
    EXPECT_EQ(u32At(verdicts, 84 + 56), 31u);

    const auto requests = peer.requests("/zeve/files");
    // Two files in one ask make a single request, not one each.
    ASSERT_EQ(requests.size(), 1u);
    const auto& query = requests[0]["files_query"]["Files"];
    ASSERT_EQ(query.size(), 2u);
    EXPECT_EQ(query[0]["Hash"], std::string(32, 'a'));
    ASSERT_EQ(query[0]["Signatures"].size(), 1u);
    EXPECT_EQ(query[0]["Signatures"][0]["Type"], 19);
    // The SHA of 32 bytes of 0x11 is sent as 64 hexadecimal digits.
    EXPECT_EQ(query[0]["Signatures"][0]["Data"], std::string(64, '1'));
    EXPECT_EQ(query[1]["Hash"], std::string(32, 'b'));
    // The second file's SHA was all zero, so no signature is sent for it.
    EXPECT_TRUE(query[1]["Signatures"].empty());
    const auto& header = requests[0]["header"];
    EXPECT_EQ(header["Muid"], "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_EQ(header["Product"], 0x01020304);
    EXPECT_EQ(header["Version"], "0403020201");
}

// An unreachable service, one that fails, one that answers too slowly: no verdict, a failure
// the caller sees, and every verdict zero.
TEST_F(ZetrasQueryTest, AFailedQueryLeavesNoVerdict)
{
    engine_test::CloudPeer peer;
    struct Row {
        const char* name;
        nlohmann::json answer;
    };
    // Both answers name the asked file with classification 2, so a zero verdict shows that the
    // answer was not used, not that it lacked the file.
    const Row rows[] = {
        {"HTTP 500", {{"status", 500}, {"files", {{{"Hash", std::string(32, 'a')}, {"Classification", 2}}}}}},
        {"beyond the time limit",
            {{"delay_ms", 6500}, {"files", {{{"Hash", std::string(32, 'a')}, {"Classification", 2}}}}}},
    };
    start(peer.url("/zeve/files"));
    std::size_t sent = 0;
    for (const Row& row : rows) {
        // An engine whose query failed leaves the cloud alone for a while: each row gets a fresh one.
        if (sent != 0) {
            // The manager stays and only the engine is replaced. Creating a new one overwrites the
            // released handle, and startEngine() opens its channel on the same manager.
            ASSERT_EQ(ZETRAS_ReleaseEngine(engine), ZET_OK);
            ASSERT_EQ(ZETRAS_CreateEngine(0, &engine), ZET_OK);
            startEngine();
        }
        peer.route("/zeve/files", row.answer);
        uint32_t status = 0;
        std::vector<uint8_t> verdicts;
        EXPECT_EQ(ask({file(0xAA, 0)}, &status, &verdicts), ZET_E_FAIL) << row.name;
        EXPECT_EQ(status, ZET_E_FAIL) << row.name;
        EXPECT_EQ(verdicts, std::vector<uint8_t>(84, 0)) << row.name;
        // The fresh engine asked the service (the library may retry on its own).
        EXPECT_GT(peer.requests("/zeve/files").size(), sent) << row.name;
        // The peer's list keeps growing over the rows, so the next row has to exceed this count to
        // prove that it asked again.
        sent = peer.requests("/zeve/files").size();
    }
}

// A cloud that let one file wait out the time-out is not asked about the next ones: they get
// their local verdicts at once, and nothing more reaches the service.
TEST_F(ZetrasQueryTest, AfterAFailedQueryTheNextFilesDoNotWaitForTheCloud)
{
    engine_test::CloudPeer peer;
    peer.route("/zeve/files",
        {{"delay_ms", 6500}, {"files", {{{"Hash", std::string(32, 'a')}, {"Classification", 2}}}}});
    start(peer.url("/zeve/files"));
    uint32_t status = 0;
    std::vector<uint8_t> verdicts;
    const auto first = std::chrono::steady_clock::now();
    ASSERT_EQ(ask({file(0xAA, 0)}, &status, &verdicts), ZET_E_FAIL);
    // The peer holds its answer back for 6.5 seconds. A wait of at least 4 shows that the first
    // ask ran into the time-out and did not fail at once.
    ASSERT_GE(std::chrono::steady_clock::now() - first, std::chrono::seconds(4));
    const std::size_t sent = peer.requests("/zeve/files").size();
    ASSERT_GE(sent, 1u);
    // 0xAA is the file that has just failed and the other two are new, so the pause is shown to
    // hold for the engine and not just for one file.
    for (uint8_t fill : {0xAA, 0xBB, 0xCC}) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(ask({file(fill, 0)}, &status, &verdicts), ZET_E_FAIL);
        EXPECT_EQ(status, ZET_E_FAIL);
        EXPECT_EQ(verdicts, std::vector<uint8_t>(84, 0));
        // Far below the wait of the first ask, so an ask that went to the slow service again would
        // fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    }
    EXPECT_EQ(peer.requests("/zeve/files").size(), sent);
}

TEST_F(ZetrasQueryTest, AnUnreachableServiceIsAFailure)
{
    // Port 9 (discard) is not served here: the connection is refused.
    start("http://127.0.0.1:9/zeve/files");
    uint32_t status = 0;
    std::vector<uint8_t> verdicts;
    EXPECT_EQ(ask({file(0xAA, 0), file(0xBB, 0)}, &status, &verdicts), ZET_E_FAIL);
    // Two files at 84 bytes each make 168, all zero.
    EXPECT_EQ(verdicts, std::vector<uint8_t>(168, 0));
}

// The fixture's start() is not called here, so the engine exists but has no channel.
TEST_F(ZetrasQueryTest, AskingNeedsFilesAndAStartedEngine)
{
    void* object = nullptr;
    ASSERT_EQ(ZETRAS_CreateObject(&object), ZET_OK);
    EXPECT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_ASK, &engine, sizeof engine), ZET_E_INVALID_STATE);
    const auto one = file(0xAA, 0);
    // One byte short of a record. The set takes it as it is, and the ask below refuses it.
    ASSERT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_FILES, one.data(), 47), ZET_OK);
    EXPECT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_ASK, &engine, sizeof engine), ZET_E_INVALID_STATE);
    ASSERT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_FILES, one.data(), 48), ZET_OK);
    // Not started: there is no channel to ask on.
    EXPECT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_ASK, &engine, sizeof engine), ZET_E_INVALID_STATE);
    int stand = 0;
    void* foreign = &stand;
    // Now the files are fine and the pointer has the right size, but it is no engine that was
    // given out.
    EXPECT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_ASK, &foreign, sizeof foreign), ZET_E_INVALID_HANDLE);
    // Two bytes cannot hold a pointer, so the size is refused even though the engine is real.
    EXPECT_EQ(ZETRAS_SetPropertyObject(object, ZETRAS_OBJ_ASK, &engine, 2), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(ZETRAS_ReleaseObject(object), ZET_OK);
}

} // namespace

