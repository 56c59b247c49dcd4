// The scan cache through a real daemon: an installation with a cloud address (ras_url, on
// loopback; nothing listens there, unless a case runs the cloud peer) and the data folder set
// as the service sets it, the kit's analysis plug-in storing each verdict, and hx_scancache
// reading the same folder, mapping and lock from another process.
#include "CloudPeer.h"
#include "KitDaemon.h"
#include "LoadedQivapi.h"
#include "SignatureSwitch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace Tivor::QivapiTest {
namespace {

using namespace QivapiWire;

const std::string kCleanText = "This file is clean: plain text and nothing else.\n";
// The MD5s of that text and of the 68-byte test string.
constexpr char kCleanMd5[] = "26BB137DEE289AC8637803AE167E17FC";
constexpr char kTestMd5[] = "44D88612FEA8A8F36DE82E1278ABB02F";

class ScanCacheDaemon : public SignatureSwitch {
protected:
    void prepareData() override
    {
        SignatureSwitch::prepareData();
        if (cloud)
            std::ofstream(data + "/qivapi.ini", std::ios::app) << "\tras_url=" << cloudUrl << "\n";
    }
    // The data folder as the service sends it (type 31, kind 8), then an instance (type 11).
    Id16 instanceWithDataFolder(Client& c)
    {
        std::vector<std::uint8_t> p
            = setConfigSystemPayload(SetConfigSystem::kKindDataPath, static_cast<std::uint32_t>(engineFolder.size() + 1));
        std::memcpy(p.data() + SetConfigSystem::kData, engineFolder.c_str(), engineFolder.size() + 1);
        EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_SYSTEM, Id16{}, p)), 0u);
        return instance(c);
    }
    // The keys hx_scancache's dump of the data folder lists.
    std::set<std::string> dumpedKeys()
    {
        const std::string path = dir + "/dump.txt";
        const Run run = runProgram(HX_SCANCACHE, {engineFolder, "dump", path});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::set<std::string> keys;
        std::istringstream lines(readText(path));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("MD5: <", 0) == 0)
                keys.insert(line.substr(6, 32));
        return keys;
    }
    Run scanBoth(const std::string& eicar, const std::string& clean)
    {
        return runProgram(HX_QIVSCAN, {"--engine", engineFolder, eicar, clean});
    }
    std::string cacheFile() const { return data + "/qivapi/detects.sch"; }

    // Every report of a stored, a deflated and a nested archive carries the MD5 of its own item's
    // bytes, as Python's zipfile reads them, whether the scan already read the item for its key
    // or not.
    void expectEveryReportCarriesItsItemsDigest()
    {
        Client c = connect();
        const Id16 clid = instanceWithDataFolder(c);
        option(c, clid, 13, 1); // a report for every item, clean ones too
        const std::string payload = writeSample("payload.bin", testString);
        const std::string folder = dir + "/archives";
        const Run made = runProgram("/usr/bin/python3", {"-c", kArchives, folder, payload});
        ASSERT_EQ(made.status, 0) << made.err;
        std::map<std::string, std::map<std::string, std::string>> expected;
        std::istringstream lines(made.out);
        for (std::string archive, text, digest; lines >> archive >> text >> digest;)
            expected[archive][folder + "/" + text] = digest;
        ASSERT_EQ(expected.size(), 3u) << made.out;
        for (const auto& [archive, digests] : expected) {
            SCOPED_TRACE(archive);
            const std::string path = folder + "/" + archive;
            const Id16 item = openFile(c, clid, path);
            c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
            std::map<std::string, std::string> reported;
            for (;;) {
                const auto m = c.receive();
                ASSERT_TRUE(m.has_value());
                if (m->header.type != QIVAPI_CALLBACK_RESULT) {
                    EXPECT_EQ(m->header.type, 2u);
                    EXPECT_EQ(resultOf(*m), 0u);
                    break;
                }
                ASSERT_GE(m->payload.size(), Result::kFixed);
                const std::uint32_t records = getU32(m->payload.data() + Result::kNumMalware);
                const std::size_t textAt = Result::kFixed + records * kMalwareSize;
                const std::uint32_t textLength = getU32(m->payload.data() + Result::kTextLength);
                ASSERT_EQ(m->payload.size(), textAt + textLength);
                std::string text(m->payload.begin() + static_cast<std::ptrdiff_t>(textAt), m->payload.end());
                text = text.c_str();
                reported[text] = hexOf(
                    std::string(m->payload.begin() + Result::kMd5, m->payload.begin() + Result::kMd5 + 16));
                c.send(QIVAPI_CALLBACK_RESULT_ANSWER, Id16{}, u32Payload({0}));
            }
            EXPECT_EQ(reported, digests);
            request(c, QIVAPI_CLOSE_ITEM, clid, idPayload(item));
        }
    }

    // Writes the three archives into argv[1] around the bytes of argv[2] and prints, for each
    // item the engine reports, the archive, the item's text below the folder and its MD5.
    static constexpr const char* kArchives = R"(
import hashlib, io, os, sys, zipfile
folder, payload = sys.argv[1], open(sys.argv[2], "rb").read()
def pack(entries, method):
    sink = io.BytesIO()
    with zipfile.ZipFile(sink, "w", method) as archive:
        for name, data in entries:
            archive.writestr(name, data)
    return sink.getvalue()
def show(archive, text, data):
    print(archive, text, hashlib.md5(data).hexdigest())
    if data[:4] == b"PK\x03\x04":
        with zipfile.ZipFile(io.BytesIO(data)) as inner:
            for info in inner.infolist():
                show(archive, text + "[" + info.filename + "]", inner.read(info))
middle = pack([("dir/eicar.com", payload)], zipfile.ZIP_STORED)
archives = {
    "stored.zip": pack([("dir/eicar.com", payload)], zipfile.ZIP_STORED),
    "deflated.zip": pack([("clean.txt", b"nothing here\n" * 50), ("dir/eicar.com", payload)], zipfile.ZIP_DEFLATED),
    "nested.zip": pack([("middle.zip", middle)], zipfile.ZIP_DEFLATED),
}
os.makedirs(folder, exist_ok=True)
for name, data in archives.items():
    open(os.path.join(folder, name), "wb").write(data)
    show(name, name, data)
)";

    bool cloud = true;
    std::string cloudUrl = "http://127.0.0.1:9/zeve/files";
};

class ScanCacheWithoutCloud : public ScanCacheDaemon {
protected:
    ScanCacheWithoutCloud() { cloud = false; }
};

// With the cloud out of reach, only the signatures' detection is kept: a clean verdict the cloud
// could not weigh in on is decided afresh at the next analysis.
TEST_F(ScanCacheDaemon, VerdictsAreKeptUnderTheContentsMd5UntilAnUpdate)
{
    Client c = connect();
    instanceWithDataFolder(c);
    EXPECT_TRUE(std::filesystem::exists(cacheFile()));
    EXPECT_EQ(std::filesystem::file_size(cacheFile()), 52428800u);

    const std::string eicar = writeSample("eicar.com", testString);
    const std::string clean = writeSample("clean.txt", kCleanText);
    const std::string answers = eicar + ": detected class=100 type=101 id=1 action=1\n" + clean + ": clean\n";
    Run run = scanBoth(eicar, clean);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, answers);
    EXPECT_EQ(dumpedKeys(), std::set<std::string>{kTestMd5});

    run = scanBoth(eicar, clean);
    EXPECT_EQ(run.out, answers);
    EXPECT_EQ(dumpedKeys(), std::set<std::string>{kTestMd5});

    place("exeid_20250102_000000.sig", container(20250102));
    run = switchFolder();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dumpedKeys(), std::set<std::string>{});
    // The new sets decide again: the second pattern is found, and stored.
    const std::string second = writeSample("second.bin", kSecondPattern);
    run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, second});
    EXPECT_EQ(run.out, second + ": detected class=100 type=101 id=2 action=1\n");
    EXPECT_EQ(dumpedKeys().size(), 1u);
}

// What the daemon has read so far, files and sockets alike.
std::uint64_t bytesRead(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar: ", 0) == 0)
            return std::stoull(line.substr(7));
    ADD_FAILURE() << "no read count for " << pid;
    return 0;
}

std::uint64_t nanosecondsOf(const timespec& t)
{
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(t.tv_nsec);
}

// Files changed a moment ago are not recognised unchanged (the clock's step could hide a second
// change); this waits until none of them is that new.
void waitUntilSettled(const std::vector<std::string>& paths)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const std::string& path : paths) {
        for (;;) {
            struct stat st {};
            timespec now {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
            ::clock_gettime(CLOCK_REALTIME, &now);
            if (nanosecondsOf(now) > nanosecondsOf(st.st_ctim) + 1200000000ull)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << path << " never settled";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

// Puts back a file's modification time, so that only its status change tells of a write.
void setModified(const std::string& path, const timespec& modified)
{
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec modifiedOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

constexpr std::uint64_t kSampleSize = 1024 * 1024;
constexpr std::uint64_t kMessagesOnly = 64 * 1024;

// A file of kSampleSize bytes that starts with `head`.
std::string sampleOf(const std::string& head)
{
    std::string bytes(kSampleSize, 'x');
    bytes.replace(0, head.size(), head);
    return bytes;
}

// A file scanned before and not changed since is looked up without being read again; every
// change of it (its bytes, times, mode, the file itself) or of the signature sets is seen.
TEST_F(ScanCacheDaemon, UnchangedFilesAreNotReadAgainAndEveryChangeIsSeen)
{
    Client c = connect();
    instanceWithDataFolder(c);
    const std::string clean = ": clean\n";
    const std::string first = ": detected class=100 type=101 id=1 action=1\n";
    const std::string second = ": detected class=100 type=101 id=2 action=1\n";
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> change;
        std::string before; // the file's content
        std::string after;  // the verdict after the change
    };
    const Row rows[] = {
        {"written in place, modification time put back", [&](const std::string& path) {
             const timespec modified = modifiedOf(path);
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << testString;
             setModified(path, modified);
         }, sampleOf(""), first},
        {"touched", [&](const std::string& path) {
             setModified(path, timespec{1000000000, 0});
         }, sampleOf(testString), first},
        {"mode changed", [&](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0640), 0); },
         sampleOf(""), clean},
        {"renamed over by a file of the same size and time", [&](const std::string& path) {
             const std::string other = writeSample("other.bin", sampleOf(testString));
             setModified(other, modifiedOf(path));
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         }, sampleOf(""), first},
    };
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < std::size(rows); ++i)
        paths.push_back(writeSample("row" + std::to_string(i) + ".bin", rows[i].before));
    const std::string carrier = writeSample("second.bin", sampleOf(kSecondPattern));
    paths.push_back(carrier);
    waitUntilSettled(paths);

    const auto scanned = [&](const std::string& path, std::uint64_t& read) {
        const std::uint64_t before = bytesRead(daemonPid);
        const Run run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, path});
        read = bytesRead(daemonPid) - before;
        return run.out;
    };
    std::uint64_t read = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string verdict = i < std::size(rows) && rows[i].before != sampleOf("") ? first : clean;
        EXPECT_EQ(scanned(paths[i], read), paths[i] + verdict);
        EXPECT_GE(read, kSampleSize) << paths[i];
        EXPECT_EQ(scanned(paths[i], read), paths[i] + verdict);
        // Nor for the report's digest of the whole file, which a detection's report carries.
        EXPECT_LT(read, kMessagesOnly) << paths[i] << ": read again though unchanged";
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        rows[i].change(paths[i]);
        EXPECT_EQ(scanned(paths[i], read), paths[i] + rows[i].after) << rows[i].what;
        EXPECT_GE(read, kSampleSize) << rows[i].what << ": not read again";
    }

    // New sets: the file known clean is decided again, and found.
    place("exeid_20250102_000000.sig", container(20250102));
    ASSERT_EQ(switchFolder().status, 0);
    EXPECT_EQ(scanned(carrier, read), carrier + second);
    EXPECT_GE(read, kSampleSize);
}

// The digest a report carries is the file's own whether the analysis read the file or knew it
// unchanged, and after a change the new bytes' digest.
TEST_F(ScanCacheDaemon, TheReportedDigestIsTheContentsAsItIsNow)
{
    Client c = connect();
    const Id16 clid = instanceWithDataFolder(c);
    option(c, clid, 13, 1); // a report for every file, clean ones too
    const std::string path = writeSample("sample.bin", testString);
    waitUntilSettled({path});
    const auto reportedDigest = [&] {
        const Id16 item = openFile(c, clid, path);
        c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
        const auto m = c.receive();
        std::string hex;
        if (m.has_value() && m->header.type == 21u && m->payload.size() >= Result::kMd5 + 16)
            hex = hexOf(std::string(m->payload.begin() + Result::kMd5, m->payload.begin() + Result::kMd5 + 16));
        answerResult(c);
        request(c, QIVAPI_CLOSE_ITEM, clid, idPayload(item));
        return hex;
    };
    const auto upper = [](std::string text) {
        for (char& ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    EXPECT_EQ(upper(reportedDigest()), kTestMd5);
    EXPECT_EQ(upper(reportedDigest()), kTestMd5) << "known unchanged";
    const timespec modified = modifiedOf(path);
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << std::string(68, 'x');
    setModified(path, modified);
    EXPECT_EQ(upper(reportedDigest()), "FFEC2AE499EA42E2A8FA19B167E873DC") << "written in place";
    waitUntilSettled({path});
    EXPECT_EQ(upper(reportedDigest()), "FFEC2AE499EA42E2A8FA19B167E873DC");
    EXPECT_EQ(upper(reportedDigest()), "FFEC2AE499EA42E2A8FA19B167E873DC") << "known unchanged";
}

TEST_F(ScanCacheDaemon, EveryReportOfAnArchiveCarriesItsItemsDigest)
{
    expectEveryReportCarriesItsItemsDigest();
}

TEST_F(ScanCacheWithoutCloud, EveryReportOfAnArchiveCarriesItsItemsDigest)
{
    expectEveryReportCarriesItsItemsDigest();
}

// The cache beside a cloud of the test's own (the cloud peer), which answers or fails as a case
// sets it.
class ScanCacheWithTestCloud : public ScanCacheDaemon {
protected:
    static constexpr char kFilesPath[] = "/zeve/files";

    void prepareData() override
    {
        clearProxyEnvironment();
        peer = std::make_unique<engine_test::CloudPeer>();
        cloudUrl = peer->url(kFilesPath);
        ScanCacheDaemon::prepareData();
    }
    void TearDown() override
    {
        ScanCacheDaemon::TearDown();
        peer.reset();
    }
    // The MD5s the cloud was asked about, as the daemon sent them (lower case), oldest first.
    std::vector<std::string> askedHashes() const
    {
        std::vector<std::string> hashes;
        for (const auto& request : peer->requests(kFilesPath))
            for (const auto& file : request["files_query"]["Files"])
                hashes.push_back(file["Hash"].get<std::string>());
        return hashes;
    }
    // A file's MD5 as hx_scancache lists it (upper case), by md5sum.
    std::string md5Of(const std::string& path)
    {
        const Run run = runProgram("/usr/bin/md5sum", {path});
        EXPECT_EQ(run.status, 0) << run.err;
        std::string hex = run.out.substr(0, 32);
        for (char& ch : hex)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return hex;
    }
    static std::string lower(std::string hex)
    {
        for (char& ch : hex)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return hex;
    }

    std::unique_ptr<engine_test::CloudPeer> peer;
};

// A clean verdict stays in the cache only when the cloud answered for the file. A failed query
// takes it out again, and so does the pause after the failure, when the cloud is not asked at
// all; a detection of the signatures stays through both.
TEST_F(ScanCacheWithTestCloud, ACleanVerdictIsKeptOnlyWhenTheCloudAnswered)
{
    Client c = connect();
    instanceWithDataFolder(c);
    const std::string answered = writeSample("answered.txt", kCleanText);
    peer->route(kFilesPath, {{"files", {{{"Hash", lower(kCleanMd5)}, {"Classification", 0}}}}});
    Run run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, answered});
    EXPECT_EQ(run.out, answered + ": clean\n") << run.err;
    EXPECT_EQ(askedHashes(), std::vector<std::string>{lower(kCleanMd5)});
    EXPECT_EQ(dumpedKeys(), std::set<std::string>{kCleanMd5});

    // One run, one file after the other: the cloud fails for the first, the next two come
    // during the pause that follows.
    peer->route(kFilesPath, {{"status", 503}});
    const std::string failed = writeSample("failed.txt", "Clean as well; the cloud fails for it.\n");
    const std::string paused = writeSample("paused.txt", "Clean too, and analysed while the cloud is paused.\n");
    const std::string eicar = writeSample("eicar.com", testString);
    run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, failed, paused, eicar});
    EXPECT_EQ(run.out, failed + ": clean\n" + paused + ": clean\n" + eicar
                           + ": detected class=100 type=101 id=1 action=1\n")
        << run.err;
    const std::vector<std::string> asked = askedHashes();
    EXPECT_NE(std::find(asked.begin(), asked.end(), lower(md5Of(failed))), asked.end());
    for (const std::string& path : {paused, eicar})
        EXPECT_EQ(std::find(asked.begin(), asked.end(), lower(md5Of(path))), asked.end())
            << path << " was asked about during the pause";
    EXPECT_EQ(dumpedKeys(), (std::set<std::string>{kCleanMd5, kTestMd5}));
}

TEST_F(ScanCacheWithoutCloud, NoCloudAddressNoCache)
{
    Client c = connect();
    instanceWithDataFolder(c);
    const std::string eicar = writeSample("eicar.com", testString);
    const std::string clean = writeSample("clean.txt", kCleanText);
    const Run run = scanBoth(eicar, clean);
    EXPECT_EQ(run.out, eicar + ": detected class=100 type=101 id=1 action=1\n" + clean + ": clean\n");
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

} // namespace
} // namespace Tivor::QivapiTest
