// Detection end to end: a data folder provisioned from the build laid out as an installation,
// QivapiDaemon started on its ini as the supervisor starts it, and the plug-in kit finding the
// test string through the whole road — hx_qivscan as a child process, and the protocol bytes
// as the service's engine client sees them.
#include "DaemonFixture.h"
#include "KitDaemon.h"
#include "KitInstallation.h"
#include "qivapi.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <random>
#include <sstream>
#include <filesystem>
#include <thread>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

namespace Tivor::QivapiTest {
namespace {

using namespace QivapiWire;
using namespace std::chrono_literals;

// Option number for reporting every result. Nonzero makes a clean file produce a result message
// (type 21) that counts zero malware; at zero a clean file goes straight to the end of the
// analysis.
constexpr std::uint32_t kNotifyAll = 13;
// Option number for a question before the analysis. Nonzero makes the service send a message of
// type 25 first, and the client's answer decides whether the file is analysed at all.
constexpr std::uint32_t kPreScanning = 10;
// A clean file and its MD5.
const std::string kCleanText = "This file is clean: plain text and nothing else.\n";
// Compared with the 16 bytes at Result::kMd5, so any change to kCleanText, even to its line end,
// needs a new digest here.
const std::vector<std::uint8_t> kCleanDigest = {0x26, 0xbb, 0x13, 0x7d, 0xee, 0x28, 0x9a, 0xc8,
                                                0x63, 0x78, 0x03, 0xae, 0x16, 0x7e, 0x17, 0xfc};
// The MD5 of the 68-byte test string.
const std::vector<std::uint8_t> kTestDigest = {0x44, 0xd8, 0x86, 0x12, 0xfe, 0xa8, 0xa8, 0xf3,
                                               0x6d, 0xe8, 0x2e, 0x12, 0x78, 0xab, 0xb0, 0x2f};
// The malware record of the default set's entry: id 1, class 100, type 101, action 1.
const std::vector<std::uint8_t> kTestRecord = {
    0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0x65, 0, 0, 0,
    0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0,    0};

// One detected file is enough for exit status 1, even when the other is clean; the lines come out
// in the order of the arguments.
TEST_F(KitDaemonTest, QivscanDetectsTheTestFileAndPassesACleanOne)
{
    const std::string eicar = writeSample("eicar.com", testString);
    const std::string clean = writeSample("clean.txt", kCleanText);
    const Run run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, eicar, clean});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, eicar + ": detected class=100 type=101 id=1 action=1\n" + clean + ": clean\n");
}

// A folder given relative to the caller's working folder is that folder: the daemon, which
// has a working folder of its own, gets it made absolute.
TEST_F(KitDaemonTest, AnEngineFolderGivenRelativeIsTheCallersFolder)
{
    const std::string eicar = writeSample("eicar.com", testString);
    // Run from a folder that is not the daemon's own working folder.
    const std::string from = dir + "/elsewhere";
    std::filesystem::create_directories(from);
    const std::string relative = std::filesystem::relative(engineFolder, from).string();
    // An absolute path here would let the test pass without trying a relative folder at all.
    ASSERT_NE(relative.front(), '/');
    // The paths travel as $0 to $3 rather than inside the script text, so the shell never parses
    // them for spaces or quotes. The exec puts the scanner in the shell's place, and its exit
    // status is the one read below.
    const Run run = runProgram("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" --engine \"$2\" \"$3\"", from,
                                           HX_QIVSCAN, relative, eicar});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, eicar + ": detected class=100 type=101 id=1 action=1\n");
}

// Members of an archive are analysed while option 4 (packed files) is on, as it is for a new
// instance; with the option off only the archive's own bytes are, and they hold no hit.
TEST_F(KitDaemonTest, TheTestFileInAZipIsFoundWhilePackedFilesAreAnalysed)
{
    const std::string eicar = writeSample("eicar.com", testString);
    const std::string archive = dir + "/eicar.zip";
    // -j stores the file without its folders, and -q keeps zip silent.
    const Run zipped = runProgram("/usr/bin/zip", {"-q", "-j", archive, eicar});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    const std::string detected = archive + ": detected class=100 type=101 id=1 action=1\n";
    // The same output is expected with the option switched on by name and with no option given,
    // which pins the default to on.
    for (const std::vector<std::string>& options :
        {std::vector<std::string> {"--option", "4=1"}, std::vector<std::string> {}}) {
        std::vector<std::string> args = {"--engine", engineFolder};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(archive);
        const Run packed = runProgram(HX_QIVSCAN, args);
        EXPECT_EQ(packed.status, 1) << packed.err;
        EXPECT_EQ(packed.out, detected);
    }
    // With no hit in any argument the exit status is 0.
    const Run plain = runProgram(HX_QIVSCAN, {"--engine", engineFolder, "--option", "4=0", archive});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, archive + ": clean\n");
}

// A hit is the test string at offset 0; what follows it does not matter.
TEST_F(KitDaemonTest, OnlyTheWholeStringAtTheStartIsAHit)
{
    // The file is the 68-byte string plus 1,048,576 bytes, 1,048,644 in all. The filling loop
    // starts at testString.size(), so the string at the front stays whole.
    std::string after = testString + std::string(1 << 20, '\0');
    // The fixed seed gives the same filler on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::size_t i = testString.size(); i < after.size(); ++i)
        after[i] = static_cast<char>(random());
    const std::string followed = writeSample("followed.bin", after);
    // The two near misses: the whole string moved to offset 1, and the string at offset 0 without
    // its 68th byte.
    const std::string shifted = writeSample("shifted.bin", "x" + testString);
    const std::string cut = writeSample("cut.bin", testString.substr(0, 67));
    const Run run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, followed, shifted, cut});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, followed + ": detected class=100 type=101 id=1 action=1\n" + shifted + ": clean\n" + cut
                           + ": clean\n");
}

// Checks the result message field by field. Its payload is a fixed part of 32 bytes, one malware
// record of 42 bytes from offset 32, and the path with its closing zero from offset 74.
TEST_F(KitDaemonTest, ADetectionOnTheWire)
{
    const std::string eicar = writeSample("eicar.com", testString);
    Client c = connect();
    const Id16 clid = instance(c);
    const Id16 item = openFile(c, clid, eicar);

    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    // The text counts its closing zero: a path of 20 bytes gives 21, and so a payload of 32 + 42 +
    // 21 = 95 bytes.
    const std::size_t text = eicar.size() + 1;
    EXPECT_EQ(m->header.type, 21u);
    EXPECT_EQ(m->header.format, kFormatExtended);
    ASSERT_EQ(m->header.length, 32 + 42 + text);
    // Fatal on purpose: the slices below reach to offset 74 and to the end of the payload, and
    // would run past a shorter one.
    ASSERT_EQ(m->payload.size(), 32 + 42 + text);
    EXPECT_EQ(resultOf(*m, Result::kKind), 1u);
    EXPECT_EQ(resultOf(*m, Result::kNumMalware), 1u);
    EXPECT_EQ(resultOf(*m, Result::kTextLength), text);
    EXPECT_EQ(std::vector<std::uint8_t>(m->payload.begin() + Result::kMd5, m->payload.begin() + Result::kMd5 + 16),
              kTestDigest);
    EXPECT_EQ(resultOf(*m, Result::kReserved), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(m->payload.begin() + 32, m->payload.begin() + 74), kTestRecord);
    EXPECT_EQ(std::string(m->payload.begin() + 74, m->payload.end()), eicar + '\0');
    answerResult(c);
    closeAndFree(c, clid, item);
}

// Only regular files are opened, and opening anything else never waits: a FIFO nobody writes
// to is refused at once, and the same connection still serves the next file.
TEST_F(KitDaemonTest, AFifoOrADeviceIsRefusedWithoutWaiting)
{
    const std::string fifo = dir + "/fifo";
    // A plain blocking open of a FIFO for reading waits until a writer appears, and this one never
    // gets any.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string eicar = writeSample("eicar.com", testString);
    Client c = connect();
    const Id16 clid = instance(c);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // Timed for each path on its own, so that a slow refusal is pinned to the path named by
        // SCOPED_TRACE.
        const auto began = std::chrono::steady_clock::now();
        const Message refused = request(c, QIVAPI_OPEN_ITEM, clid, openFilePayload(path));
        // Type 14 answers an open request whether it succeeds or not; only the result value, zero
        // for success, tells the two apart.
        EXPECT_EQ(refused.header.type, 14u);
        EXPECT_NE(resultOf(refused), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    }
    const Id16 item = openFile(c, clid, eicar);
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(resultOf(*m, Result::kNumMalware), 1u);
    answerResult(c);
    closeAndFree(c, clid, item);
}

// A path is taken whole up to the item record's room: the test file is found at the end of
// paths of 1,100 and 4,000 bytes.
TEST_F(KitDaemonTest, LongPathsAreAnalysedWhole)
{
    std::string folder = dir;
    std::vector<std::string> files;
    for (const std::size_t length : {std::size_t{1100}, std::size_t{4000}}) {
        // Adds folders of 201 bytes (a slash and 200 letters) while more than 10 bytes would still
        // be left. The file name then has 10 to 210 bytes, below the usual limit of 255 for one
        // name. With a dir of 20 bytes and a length of 1,100, five folders bring it to 1,025 bytes
        // and the name takes the last 74. The folder is kept for the next length, so the
        // 4,000-byte path continues below the first.
        while (folder.size() + 1 + 200 + 10 < length) {
            folder += "/" + std::string(200, 'p');
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << std::strerror(errno);
        }
        const std::string name = std::string(length - folder.size() - 1, 'f');
        const std::string path = folder + "/" + name;
        ASSERT_EQ(path.size(), length);
        // writeSample takes a name below dir, so dir and the slash after it are cut off again.
        writeSample(path.substr(dir.size() + 1), testString);
        files.push_back(path);
    }
    const Run run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, files[0], files[1]});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, files[0] + ": detected class=100 type=101 id=1 action=1\n" + files[1]
                           + ": detected class=100 type=101 id=1 action=1\n");
}

// One case of the clean-file test: the values given to the two options before the file is opened.
struct CleanRow {
    const char* name;
    std::uint32_t notifyAll;
    std::uint32_t preScanning;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const CleanRow& row, std::ostream* out)
{
    *out << row.name;
}

class CleanFile : public KitDaemonTest, public ::testing::WithParamInterface<CleanRow> {};

// The same clean file ends in one of three ways: a pre-scanning question answered with a skip, a
// result with no malware, or nothing but the end of the analysis. The closing steps are the same
// for all three.
TEST_P(CleanFile, IsReportedAsTheOptionsSay)
{
    const CleanRow& row = GetParam();
    const std::string clean = writeSample("clean.txt", kCleanText);
    Client c = connect();
    const Id16 clid = instance(c);
    option(c, clid, kNotifyAll, row.notifyAll);
    option(c, clid, kPreScanning, row.preScanning);
    const Id16 item = openFile(c, clid, clean);
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));

    // Looked at before notifyAll, because the question comes ahead of any result and its answer
    // settles what follows.
    if (row.preScanning != 0) {
        const auto pre = c.receive();
        ASSERT_TRUE(pre.has_value());
        EXPECT_EQ(pre->header.type, 25u);
        // A fixed part of 16 bytes, then the path with its closing zero: a path of 20 bytes gives
        // 37.
        ASSERT_EQ(pre->header.length, 16 + clean.size() + 1);
        // The item length is the size of the file's content, 49 bytes here, not that of its path.
        EXPECT_EQ(resultOf(*pre, PreScanning::kItemLength), kCleanText.size());
        // Answer 2: the file is not analysed, and nothing is reported.
        c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({2}));
        expectAnalysisEnd(c);
    } else if (row.notifyAll != 0) {
        const auto m = c.receive();
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->header.type, 21u);
        // A clean result has no 42-byte malware record, so the path follows the 32-byte fixed part
        // directly.
        ASSERT_EQ(m->header.length, 32 + clean.size() + 1);
        EXPECT_EQ(resultOf(*m, Result::kNumMalware), 0u);
        EXPECT_EQ(std::vector<std::uint8_t>(m->payload.begin() + Result::kMd5, m->payload.begin() + Result::kMd5 + 16),
                  kCleanDigest);
        answerResult(c);
    } else {
        expectAnalysisEnd(c);
    }
    closeAndFree(c, clid, item);
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Rows, CleanFile,
    ::testing::Values(CleanRow{"Quiet", 0, 0}, CleanRow{"NotifyAll", 1, 0}, CleanRow{"PreScanningSkips", 0, 1}),
    [](const ::testing::TestParamInfo<CleanRow>& row) { return std::string(row.param.name); });

// A System V segment the client owns, readable by root only.
struct SharedSegment {
    // The low byte of the process id varies the key, so test processes running side by side seldom
    // meet: process 0x1234 uses 0x48586B34.
    explicit SharedSegment(const std::string& content)
        : key(static_cast<key_t>(0x48586B00 + (::getpid() & 0xFF)))
    {
        // IPC_EXCL makes the call fail when the key is already taken, instead of joining a segment
        // that belongs to someone else. The id then stays negative, which the test checks before
        // using the segment.
        id = ::shmget(key, content.size(), IPC_CREAT | IPC_EXCL | 0600);
        if (id >= 0) {
            void* address = ::shmat(id, nullptr, 0);
            std::memcpy(address, content.data(), content.size());
            ::shmdt(address);
        }
    }
    ~SharedSegment()
    {
        // A System V segment outlives its process until it is removed. One that was never created
        // has nothing to remove.
        if (id >= 0)
            ::shmctl(id, IPC_RMID, nullptr);
    }
    // A copy would hold the same id, and both destructors would remove the segment.
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;
    key_t key;
    int id = -1;
};

// The item is named by segment key and size rather than by a path. The segment is declared first
// and so destroyed last, and stays in place until the item is closed.
TEST_F(KitDaemonTest, ABufferItemHoldingTheStringIsDetected)
{
    SharedSegment segment(testString);
    ASSERT_GE(segment.id, 0) << std::strerror(errno);
    Client c = connect();
    const Id16 clid = instance(c);
    const Id16 item = openItem(
        c, clid, openBufferPayload(static_cast<std::uint32_t>(segment.key), static_cast<std::uint32_t>(testString.size())));
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->header.type, 21u);
    // There is no path to report, so the text is just its closing zero: 32 + 42 + 1 = 75 bytes.
    EXPECT_EQ(m->header.length, 32u + 42u + 1u);
    EXPECT_EQ(resultOf(*m, Result::kNumMalware), 1u);
    EXPECT_EQ(resultOf(*m, Result::kTextLength), 1u);
    EXPECT_EQ(m->payload.back(), 0u);
    answerResult(c);
    closeAndFree(c, clid, item);
}

TEST_F(KitDaemonTest, TheDebugLogShowsTheLayersLoadedAndTheDetection)
{
    const std::string logDir = dir + "/qd";
    ASSERT_EQ(::mkdir(logDir.c_str(), 0700), 0);
    Client c = connect();
    // Sends one debug setting and returns the service's result value, zero for success.
    auto debug = [&](std::uint32_t kind, std::uint32_t value, const std::string& text) {
        return resultOf(request(c, QIVAPI_SET_CONFIG_DEBUG, Id16{}, setConfigDebugPayload(kind, value, text)));
    };
    // The folder and the level are both set before the instance is created, because the lines
    // checked first are those written while its layers load.
    ASSERT_EQ(debug(QIVAPI_DEBUG_LOGFILE_PATH, 0, logDir), 0u);
    ASSERT_EQ(debug(QIVAPI_DEBUG_LEVEL, 1, ""), 0u);

    const Id16 clid = instance(c);
    const std::string loaded = kit_test::readText(logDir + "/qivapi.log");
    for (const char* line : {"Qivapi modules loaded!!", "Analysis Subsystem loaded OK",
                             "Virtual File Subsystem initialized OK", "File Scanning Subsystem initialized OK",
                             "Antiviral Subsystem initialized OK",
                             "Anti malware subsystem initialized with retval: 00000000"})
        EXPECT_NE(loaded.find(line), std::string::npos) << line << "\n" << loaded;

    const Id16 item = openFile(c, clid, writeSample("eicar.com", testString));
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->header.type, 21u);
    answerResult(c);
    closeAndFree(c, clid, item);

    // "0X<8 upper-case hex digits> FC=00009 DT=1" and the CR of the log's line ends.
    const auto isDetectionLine = [](const std::string& line) {
        const std::string tail = " FC=00009 DT=1\r";
        // The length is tested first: compare throws when its start lies beyond the end of the
        // string. A matching line has 25 characters, such as "0X0012ABCD FC=00009 DT=1" and the
        // CR, which getline leaves in place as it removes only the LF.
        if (line.size() != 10 + tail.size() || line.compare(0, 2, "0X") != 0 || line.compare(10, tail.size(), tail) != 0)
            return false;
        return std::all_of(line.begin() + 2, line.begin() + 10,
                           [](char digit) { return (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F'); });
    };
    // The log is read afresh, since the text in loaded was taken before the analysis.
    std::istringstream lines(kit_test::readText(logDir + "/qivapi.log"));
    bool found = false;
    for (std::string line; std::getline(lines, line);)
        found = found || isDetectionLine(line);
    EXPECT_TRUE(found) << kit_test::readText(logDir + "/qivapi.log");
}

bool mapsSignatureFile(pid_t pid)
{
    // The kernel lists each file mapping of a process in its maps file together with the file's
    // path, so the name appears there as long as the mapping exists.
    return kit_test::readText("/proc/" + std::to_string(pid) + "/maps").find("0x10000001.SIG") != std::string::npos;
}

// Eight clients at once, every analysis answered and right, no growth, and the last instance
// releasing the signature files it mapped.
TEST_F(KitDaemonTest, EightClientsOfAThousandFilesEach)
{
    constexpr unsigned kClients = 8;
    constexpr unsigned kFiles = 1000;
    constexpr unsigned kEarly = 100;
    std::vector<std::string> files;
    std::vector<bool> carries;
    std::mt19937 random(26);
    for (unsigned i = 0; i < kFiles; ++i) {
        // Sizes run from 512 to 8,703 bytes, so each file has room for the 68-byte string.
        std::string bytes(512 + random() % 8192, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        // Files 3, 13, 23 and so on up to 993 carry the string: 100 of the 1,000.
        const bool carrier = i % 10 == 3;
        if (carrier)
            bytes.replace(0, testString.size(), testString);
        files.push_back(writeSample("load" + std::to_string(i) + ".bin", bytes));
        carries.push_back(carrier);
    }

    // One limit for the whole load. Once it has passed, the clients count their remaining files as
    // unanswered instead of sending them.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::atomic<unsigned> wrong{0};
    std::atomic<unsigned> unanswered{0};
    long earlyKiB = 0;
    // The barrier runs this function once, when the last of the eight has arrived and before any
    // goes on, so memory is measured with no client in the middle of a file. std::barrier requires
    // it to be noexcept.
    std::barrier early(kClients, [&]() noexcept { earlyKiB = rssKiB(); });
    std::vector<std::thread> clients;
    for (unsigned t = 0; t < kClients; ++t) {
        clients.emplace_back([&] {
            Client c = connect();
            const Message created
                = request(c, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, initPayload(engineFolder, 1));
            const Id16 clid = created.header.clid;
            bool alive = resultOf(created) == 0;
            for (unsigned i = 0; i < kFiles; ++i) {
                // This stands before the check of alive, and failures use continue rather than
                // break, because every client has to arrive here. If one left the loop early, the
                // others would wait at the barrier forever.
                if (i == kEarly)
                    early.arrive_and_wait();
                // After a failure the connection may be out of step, so the client sends no more
                // files and counts each one left as unanswered.
                if (!alive || std::chrono::steady_clock::now() > deadline) {
                    ++unanswered;
                    continue;
                }
                c.send(QIVAPI_OPEN_ITEM, clid, openFilePayload(files[i]));
                const auto opened = c.receive();
                if (!opened || opened->header.type != 14 || resultOf(*opened) != 0) {
                    alive = false;
                    ++unanswered;
                    continue;
                }
                // The answer to an open holds the result in its first 4 bytes and the item's id
                // after it; the id goes back unchanged in the analysis and close requests.
                const std::vector<std::uint8_t> item(opened->payload.begin() + 4, opened->payload.end());
                c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, item);
                bool detected = false;
                std::optional<Message> m;
                // Each result message needs an answer before the next message is read. The loop
                // ends at the first message of another type, which should be the end of the
                // analysis (type 2), or when nothing arrives.
                while ((m = c.receive()) && m->header.type == 21) {
                    detected = detected || resultOf(*m, Result::kNumMalware) > 0;
                    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({0}));
                }
                if (!m || m->header.type != 2 || resultOf(*m) != 0) {
                    alive = false;
                    ++unanswered;
                    continue;
                }
                // Counts both kinds of error: a carrier that was missed and a plain file reported
                // as a hit.
                wrong += detected != carries[i] ? 1 : 0;
                c.send(QIVAPI_CLOSE_ITEM, clid, item);
                const auto closed = c.receive();
                // This file has already been judged, so a failed close costs only the files after
                // it.
                alive = closed && closed->header.type == 4;
            }
            c.send(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid);
            const auto freed = c.receive();
            if (!freed || freed->header.type != 6 || resultOf(*freed) != 0)
                ++unanswered;
        });
    }
    // The threads hold references to the locals above, and earlyKiB may be read only after the
    // join.
    for (auto& t : clients)
        t.join();
    const long endKiB = rssKiB();
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_EQ(unanswered.load(), 0u);
    EXPECT_EQ(wrong.load(), 0u);
    // The start of the comparison is the point where each client had done 100 files, so memory
    // taken while warming up does not count. From there the daemon may grow by 16,384 KiB, which
    // is 16 MiB.
    EXPECT_LE(endKiB - earlyKiB, 16 * 1024) << "early " << earlyKiB << " KiB, end " << endKiB << " KiB";

    // Every instance freed: the last one released the generation and its signature mapping.
    const auto released = std::chrono::steady_clock::now() + 10s;
    // Polls for up to 10 seconds, so the mapping need not be gone at the very moment the last
    // client gets its answer.
    while (mapsSignatureFile(daemonPid) && std::chrono::steady_clock::now() < released)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(mapsSignatureFile(daemonPid));

    // A new instance after the release has to load the signatures again and still detect; files[3]
    // is the first carrier.
    Client c = connect();
    const Id16 clid = instance(c);
    const Id16 item = openFile(c, clid, files[3]);
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    const auto m = c.receive();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->header.type, 21u);
    EXPECT_EQ(resultOf(*m, Result::kNumMalware), 1u);
    answerResult(c);
    closeAndFree(c, clid, item);
}

} // namespace
} // namespace Tivor::QivapiTest
