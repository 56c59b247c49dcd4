// The function interface behind a real engine daemon: its qivapi_path folder
// holds copies of the real libqivapi.so beside the module doubles, and the rows
// go over the engine socket as the service's client sends them.
#include "DaemonFixture.h"
#include "LibraryFolder.h"
#include "qivapi.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

namespace Tivor::QivapiTest {
namespace {

using namespace QivapiWire;

constexpr char kMachineId[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

class EngineRowsTest : public DaemonTest {
protected:
    void SetUp() override
    {
        DaemonTest::SetUp();
        engineDir = dir + "/engine";
        dataDir = dir + "/data";
        ASSERT_EQ(::mkdir(dataDir.c_str(), 0700), 0);
        engineIni = dataDir + "/qivapi.ini";
        // The data path as the launcher may give it, without its "/".
        ::setenv("APP_DATAPATH", dataDir.c_str(), 1);
    }

    void start(const std::string& ini = std::string("[QIVAPI]\nmuid=") + kMachineId + "\n",
               const LibraryFiles& files = {})
    {
        writeFile(engineIni, ini);
        ASSERT_TRUE(assembleEngineFolder(engineDir, files));
        startDaemon("", engineDir);
    }

    Message request(Client& c, std::uint32_t type, const Id16& clid, const std::vector<std::uint8_t>& payload)
    {
        c.send(type, clid, payload);
        auto reply = c.receive();
        EXPECT_TRUE(reply.has_value()) << "no reply to " << type;
        return reply.value_or(Message{});
    }

    std::uint32_t createResult(Client& c, std::uint32_t flags = 1)
    {
        return resultOf(request(c, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, initPayload(dir, flags)));
    }

    std::string engineDir;
    std::string dataDir;
    std::string engineIni;
};

TEST_F(EngineRowsTest, VersionsAndProcess)
{
    start();
    Client c = connect();
    std::vector<std::uint8_t> p = getConfigSystemPayload(GetConfigSystem::kKindVersions, 36);
    putU32(p.data() + GetConfigSystem::kData, 36);
    const Message versions = request(c, QIVAPI_GET_CONFIG_SYSTEM, Id16{}, p);
    EXPECT_EQ(versions.header.type, 34u);
    ASSERT_EQ(versions.payload.size(), 4129u);
    EXPECT_EQ(resultOf(versions, 8), 0u);
    EXPECT_EQ(resultOf(versions, 12), 36u);
    EXPECT_EQ(getText(versions.payload.data() + 16, 16), "04.06.04.0064");
    EXPECT_EQ(getText(versions.payload.data() + 32, 16), "01.06.00.0000");

    const Message pid = request(c, QIVAPI_GET_CONFIG_SYSTEM, Id16{}, getConfigSystemPayload(6, 4));
    EXPECT_EQ(resultOf(pid, 4), 4u);
    EXPECT_EQ(resultOf(pid, 12), static_cast<std::uint32_t>(daemonPid));
}

TEST_F(EngineRowsTest, MachineIdentifierIsSetAndWrittenIntoTheFile)
{
    const std::string before = std::string("# engine\n[QIVAPI]\n\tmuid=") + kMachineId + "\r\nproduct_id=3403\n";
    start(before);
    Client c = connect();
    const Message wrong = request(c, QIVAPI_SET_CONFIG_SYSTEM, Id16{}, setConfigSystemPayload(4, 35));
    EXPECT_EQ(wrong.header.type, 32u);
    EXPECT_EQ(wrong.payload, (std::vector<std::uint8_t>{0x13, 0, 0, 0xD0, 0x24, 0, 0, 0}));

    const std::string id = "ABCDEF01-2345-6789-ABCD-EF0123456789";
    std::vector<std::uint8_t> p = setConfigSystemPayload(4, 36);
    std::memcpy(p.data() + SetConfigSystem::kData, id.data(), id.size());
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_SYSTEM, Id16{}, p)), 0u);
    std::string expected = before;
    expected.replace(expected.find(kMachineId), id.size(), id);
    EXPECT_EQ(slurp(engineIni), expected);

    const Message got = request(c, QIVAPI_GET_CONFIG_SYSTEM, Id16{}, getConfigSystemPayload(4, 36));
    EXPECT_EQ(resultOf(got, 4), 36u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.payload.data()) + 12, 36), id);
}

TEST_F(EngineRowsTest, ComputedIdentifierSurvivesARestart)
{
    start("muid_calculate=1\nmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n");
    auto identifier = [&] {
        Client c = connect();
        const Message got = request(c, QIVAPI_GET_CONFIG_SYSTEM, Id16{}, getConfigSystemPayload(4, 36));
        return std::string(reinterpret_cast<const char*>(got.payload.data()) + 12, 36);
    };
    const std::string first = identifier();
    EXPECT_NE(first, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first[8], '-');
    EXPECT_EQ(slurp(engineIni), "muid_calculate=1\nmuid=" + first + "\n");
    EXPECT_EQ(stopDaemon(), 0);
    startDaemon("", engineDir);
    EXPECT_EQ(identifier(), first);
}

struct CreationRow {
    const char* name;
    std::string ini;
    LibraryFiles files;
    std::uint32_t flags;
    ZETRESULT result;
};

class EngineCreationTest : public EngineRowsTest, public ::testing::WithParamInterface<CreationRow> {};

TEST_P(EngineCreationTest, InstanceCreationAnswers)
{
    const CreationRow& row = GetParam();
    start(row.ini, row.files);
    Client c = connect();
    EXPECT_EQ(createResult(c, row.flags), row.result);
}

const std::string kIdIni = std::string("muid=") + kMachineId + "\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, EngineCreationTest,
    ::testing::Values(
        CreationRow{"Created", kIdIni, {}, 1, ZET_OK},
        CreationRow{"FlagsZero", kIdIni, {}, 0, ZET_E_UNKNOWN_FUNCTIONALITY},
        CreationRow{"Placeholder", "muid_calculate=0\nmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n", {}, 1,
                    ZET_E_NO_MACHINE_ID},
        CreationRow{"NoXmlModule", kIdIni, {{"libZetxml.so"}, false}, 1, ZET_E_MODULE_NOT_FOUND},
        CreationRow{"IncompleteSampleChannel", kIdIni, {{}, true}, 1, ZET_E_MODULE_INCOMPLETE},
        CreationRow{"CloudAddressWithoutCommunicationLibrary", kIdIni + "ras_url=https://r.example/zeve/files\n", {}, 1,
                    ZET_E_FAIL},
        CreationRow{"CloudAddressesWithCommunicationLibrary",
                    kIdIni + "ras_url=http://127.0.0.1:9/zeve/files\nsrf_url=http://127.0.0.1:9/ruzo\n"
                        + "iexm_url=http://127.0.0.1:9/RodeREVE/ServletIExt\n",
                    {{}, false, true}, 1, ZET_OK}),
    [](const ::testing::TestParamInfo<CreationRow>& row) { return std::string(row.param.name); });

TEST_F(EngineRowsTest, MissingFolderRefusesCreation)
{
    start();
    Client c = connect();
    const Message reply = request(c, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, initPayload(dir + "/missing"));
    EXPECT_EQ(resultOf(reply), ZET_E_INVALID_HANDLE);
    // The server keeps the identifier; the engine finds no instance behind it.
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_ANALYSIS, reply.header.clid, u32Payload({1, 4, 1}))),
              ZET_E_NO_MEMORY);
}

// One analysis of a detected file: the callback message, then the reply after
// the client's answer.
class DetectionTest : public EngineRowsTest {
protected:
    void SetUp() override
    {
        EngineRowsTest::SetUp();
        start();
        c = connect();
        clid = newInstance(c);
        path = writeSample("detected.bin", "@zetas detect class=100 type=105 action=1 id=7\nbody\n");
        item = openFile(c, clid, path);
    }
    Client c;
    Id16 clid{};
    Id16 item{};
    std::string path;
};

TEST_F(DetectionTest, ResultMessageCarriesTheRecordAndThePath)
{
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->header.type, 21u);
    EXPECT_EQ(m->header.format, 2u);
    const std::size_t t = path.size() + 1;
    ASSERT_EQ(m->header.length, 32 + 42 + t);
    EXPECT_EQ(resultOf(*m, Result::kNumMalware), 1u);
    const std::uint8_t* r = m->payload.data() + Result::kFixed;
    EXPECT_EQ(getU32(r + 0), 5u);
    EXPECT_EQ(getU32(r + 4), 1u);
    EXPECT_EQ(getU32(r + 8), 1u);
    EXPECT_EQ(getU32(r + 12), 7u);
    EXPECT_EQ(getU32(r + 16), 0u);
    EXPECT_EQ(getU32(r + 20), 100u);
    EXPECT_EQ(getU32(r + 24), 105u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 42), t), path + std::string(1, '\0'));
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({0}));
    const auto reply = c.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->header.type, 2u);
    EXPECT_EQ(resultOf(*reply), 0u);
}

TEST_F(DetectionTest, AnswerOtherThanZeroAborts)
{
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    ASSERT_TRUE(c.receive().has_value());
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({5}));
    const auto reply = c.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(resultOf(*reply), ZET_E_ABORTED);
}

TEST_F(DetectionTest, PreScanningComesFirstAndItsAnswerDecides)
{
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_ANALYSIS, clid, u32Payload({1, 10, 1}))), 0u);
    for (const auto& [answer, result] : {std::pair{2u, 0u}, std::pair{1u, ZET_E_ABORTED}}) {
        c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
        const auto pre = c.receive();
        ASSERT_TRUE(pre.has_value());
        EXPECT_EQ(pre->header.type, 25u);
        EXPECT_EQ(pre->header.length, 16 + path.size() + 1);
        EXPECT_EQ(resultOf(*pre, 8), static_cast<std::uint32_t>(slurp(path).size()));
        c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({answer}));
        const auto reply = c.receive();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->header.type, 2u) << "no message 21 after answer " << answer;
        EXPECT_EQ(resultOf(*reply), result);
    }
}

TEST_F(DetectionTest, RefusalsLeaveNothingBehind)
{
    std::vector<std::uint8_t> badSize = openFilePayload(path);
    putU32(badSize.data() + OpenItem::kFileCbSize, 4107);
    const Message open = request(c, QIVAPI_OPEN_ITEM, clid, badSize);
    EXPECT_EQ(resultOf(open), ZET_E_FAIL);
    ASSERT_EQ(open.payload.size(), OpenItem::kReplyLength);
    EXPECT_TRUE(std::all_of(open.payload.begin() + 4, open.payload.end(), [](std::uint8_t b) { return b == 0; }));
    std::vector<std::uint8_t> type3 = openFilePayload(path);
    putU32(type3.data() + OpenItem::kType, 3);
    EXPECT_EQ(resultOf(request(c, QIVAPI_OPEN_ITEM, clid, type3)), ZET_E_NOT_FOUND);
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_ANALYSIS, clid, u32Payload({2, 4, 1}))),
              ZET_E_UNKNOWN_FUNCTIONALITY);
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_ANALYSIS, clid, u32Payload({1, 14, 1}))), ZET_E_ACCESS_DENIED);
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_ANALYSIS, clid, u32Payload({1, 3, 5}))), ZET_E_INVALID_STATE);
}

TEST_F(EngineRowsTest, NameQueryAnswersFromTheCacheOnly)
{
    start();
    Client c = connect();
    const Id16 clid = newInstance(c);
    std::vector<std::uint8_t> p(GetConfigClid::lengthFor(1), 0);
    putU32(p.data() + GetConfigClid::kKind, GetConfigClid::kKindIexm);
    putU32(p.data() + GetConfigClid::kCount, 1);
    const Message known = request(c, QIVAPI_GET_CONFIG_CLID, clid, p);
    EXPECT_EQ(known.header.type, 10u);
    ASSERT_EQ(known.payload.size(), 77u);
    EXPECT_EQ(resultOf(known), 0u);
    EXPECT_EQ(resultOf(known, 4), 1u);
    EXPECT_EQ(resultOf(known, 8), 0u);
    EXPECT_EQ(getText(known.payload.data() + 12, 65), "Suspicious File");
    putU32(p.data() + GetConfigClid::kEntries, 4242);
    EXPECT_EQ(resultOf(request(c, QIVAPI_GET_CONFIG_CLID, clid, p)), ZET_E_FAIL);
}

// A 0600 System V segment of the client's own, found by its key.
class SharedSegment {
public:
    explicit SharedSegment(const std::string& content)
        : key(static_cast<key_t>(0x48580000 + (::getpid() & 0xFFFF)))
    {
        id = ::shmget(key, content.size() + 1, IPC_CREAT | IPC_EXCL | 0600);
        if (id >= 0) {
            address = ::shmat(id, nullptr, 0);
            std::memcpy(address, content.data(), content.size());
        }
    }
    ~SharedSegment()
    {
        if (id >= 0) {
            ::shmdt(address);
            ::shmctl(id, IPC_RMID, nullptr);
        }
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    key_t key;
    int id = -1;
    void* address = nullptr;
};

TEST_F(EngineRowsTest, BufferItemsFromASharedSegment)
{
    start();
    Client c = connect();
    const Id16 clid = newInstance(c);
    const std::string content = "@zetas detect class=100 type=105 action=1 id=7\n";
    SharedSegment segment(content);
    ASSERT_GE(segment.id, 0) << std::strerror(errno);
    const Id16 item = openItem(c, clid, openBufferPayload(static_cast<std::uint32_t>(segment.key),
                                                          static_cast<std::uint32_t>(content.size())));
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->header.type, 21u);
    EXPECT_EQ(resultOf(*m, Result::kNumMalware), 1u);
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({0}));
    EXPECT_EQ(resultOf(c.receive().value_or(Message{})), 0u);

    // The same segment seen as empty: changed 1, length 0.
    const Id16 empty = openItem(c, clid, openBufferPayload(static_cast<std::uint32_t>(segment.key), 0));
    const Message changed = request(c, QIVAPI_GET_CONFIG_ITEM, clid, itemQueryPayload(3, empty, {12, 0, 0}));
    EXPECT_EQ(resultOf(changed), 0u);
    EXPECT_EQ(resultOf(changed, 8), 1u);
    EXPECT_EQ(resultOf(changed, 12), 0u);
    const Message unchanged = request(c, QIVAPI_GET_CONFIG_ITEM, clid, itemQueryPayload(3, item, {12, 0, 0}));
    EXPECT_EQ(resultOf(unchanged, 8), 0u);
    EXPECT_EQ(resultOf(unchanged, 12), static_cast<std::uint32_t>(content.size()));
}

TEST_F(EngineRowsTest, CleanItemIsReportedOnlyWithNotifyAll)
{
    start();
    Client c = connect();
    const Id16 clid = newInstance(c);
    const std::string path = writeSample("clean.bin", "nothing here\n");
    const Id16 item = openFile(c, clid, path);
    const Message quiet = request(c, QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    EXPECT_EQ(quiet.header.type, 2u);
    EXPECT_EQ(resultOf(quiet), 0u);
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_ANALYSIS, clid, u32Payload({1, 13, 1}))), 0u);
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->header.type, 21u);
    EXPECT_EQ(m->header.length, 32 + path.size() + 1);
    EXPECT_EQ(resultOf(*m, Result::kNumMalware), 0u);
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({0}));
    EXPECT_EQ(resultOf(c.receive().value_or(Message{})), 0u);
}

TEST_F(EngineRowsTest, DebugLogThroughTheDaemon)
{
    start();
    Client c = connect();
    const std::string logDir = dir + "/qd";
    auto debug = [&](std::uint32_t kind, std::uint32_t value, const std::string& text) {
        return resultOf(request(c, QIVAPI_SET_CONFIG_DEBUG, Id16{}, setConfigDebugPayload(kind, value, text)));
    };
    EXPECT_EQ(debug(QIVAPI_DEBUG_LEVEL, 1, ""), ZET_E_NO_MEMORY);  // no folder yet
    const std::string open = dir + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ::chmod(open.c_str(), 0777);
    EXPECT_EQ(debug(QIVAPI_DEBUG_LOGFILE_PATH, 0, open), ZET_E_NO_MEMORY);
    ASSERT_EQ(::mkdir(logDir.c_str(), 0700), 0);
    EXPECT_EQ(debug(QIVAPI_DEBUG_LOGFILE_PATH, 0, logDir), 0u);
    EXPECT_EQ(debug(QIVAPI_DEBUG_LEVEL, 3, ""), ZET_E_INVALID_STATE);
    EXPECT_EQ(debug(QIVAPI_DEBUG_LEVEL, 1, ""), 0u);
    struct stat st{};
    ASSERT_EQ(::stat((logDir + "/qivapi.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string missing = dir + "/missing";
    EXPECT_EQ(resultOf(request(c, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, initPayload(missing))),
              ZET_E_INVALID_HANDLE);
    const std::string text = slurp(logDir + "/qivapi.log");
    EXPECT_NE(text.find("ConfigPath: '" + missing + "'"), std::string::npos) << text;
    EXPECT_NE(text.find(" SF=00001 P="), std::string::npos) << text;
    EXPECT_NE(text.find(" EF=00001 RV=0xC0000003\n"), std::string::npos) << text;
}

// hx_qivscan as a child process against the daemon.
class QivscanTest : public EngineRowsTest {
protected:
    void SetUp() override
    {
        EngineRowsTest::SetUp();
        struct stat st{};
        if (::stat(kProgram, &st) != 0)
            GTEST_SKIP() << kProgram << " is built by the top-level build";
        start();
    }
    static constexpr const char* kProgram = HX_QIVSCAN;
};

TEST_F(QivscanTest, DetectedAndClean)
{
    const std::string a = writeSample("a", "@zetas detect class=100 type=105 action=1 id=7\n");
    const std::string b = writeSample("b", "nothing\n");
    Run r = runProgram(kProgram, {"--socket", socketPath, "--engine", dir, a, b});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(a + ": detected class=100 type=105 id=7 action=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(b + ": clean\n"), std::string::npos) << r.out;
    r = runProgram(kProgram, {"--socket", socketPath, "--engine", dir, "--jobs", "2", "--stats", b, b});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("files=2 bytes=16 "), std::string::npos) << r.out;
    r = runProgram(kProgram, {"--socket", socketPath, "--engine", dir, dir + "/none"});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(dir + "/none: error 0xC0000001\n"), std::string::npos) << r.out;
    r = runProgram(kProgram, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: hx_qivscan"), std::string::npos);
}

} // namespace
} // namespace Tivor::QivapiTest
