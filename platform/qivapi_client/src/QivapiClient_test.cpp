// The library against the real daemon with the stand-in engine; its reply
// reader against crafted replies; its peer check against a listener of another
// user.
#include "Tivor/QivapiClient/QivapiClient.h"

#include "Channel.h"
#include "DaemonFixture.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Copied into the child's environment by EndpointOfAnotherUserIsRefused.
extern char** environ;

namespace {

using namespace Tivor::QivapiWire;
using Tivor::QivapiClient::Channel;
using Tivor::QivapiClient::Fits;
using Tivor::QivapiClient::Message;

// Expected wherever no usable answer arrives: an unconfigured, refused or dead endpoint, a reply
// that is late, and a reply the reader rejects.
constexpr std::uint32_t kNotConnected = 0xD000000Bu;

// A file that cannot be opened gives an empty string and no error, so a transcript that was never
// written compares as an empty list.
std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);)
        out.push_back(line);
    return out;
}

// What the callbacks of one analysis saw.
struct Seen {
    // One entry per callback in the order of arrival, so a missing, repeated or misplaced callback
    // shows up in a single comparison.
    std::vector<std::uint32_t> kinds;
    // Copy of the first record, kept so that a test can look at it after the analysis has
    // returned; it stays zeroed when nothing was detected.
    QIVAPI_MALWARE record{};
    std::uint32_t numMalware = 0;
    std::string path;
    std::uint32_t pathLength = 0;
    // 0 lets the analysis go on; 1 ends it before the result callback, as the abort script checks.
    std::uint32_t preScanAnswer = 0;
    std::function<void()> during;  // run inside the result callback
};

// The context pointer must be the Seen handed to Qivapi_AntiMalwareAnalysis; the callback fills it
// and the test reads it once the call is back.
std::uint32_t onAnalysis(QIVAPI_CLID, QIVAPI_ITEM, std::uint32_t kind, void* data, void* context)
{
    auto* seen = static_cast<Seen*>(context);
    seen->kinds.push_back(kind);
    // Left before data is read as a QIVAPI_INFO_MALWARE, so after an aborted analysis the result
    // fields still hold their defaults.
    if (kind == QIVAPI_CALLBACK_KIND_PRE_SCANNING)
        return seen->preScanAnswer;
    const auto* info = static_cast<const QIVAPI_INFO_MALWARE*>(data);
    seen->numMalware = info->NumMalware;
    if (info->NumMalware > 0)
        seen->record = info->Malware[0];
    // A null Path is turned into an empty string because std::string must not be built from a null
    // pointer.
    seen->path = info->Path != nullptr ? info->Path : "";
    seen->pathLength = info->PathLength;
    // Runs last, when the result is already recorded, and still inside the analysis call; this is
    // how a script makes a nested call.
    if (seen->during)
        seen->during();
    return 0;
}

// One row per progress call, total first and then done; only the first two calls are kept.
std::uint32_t g_progress[2][2];
int g_progressCalls = 0;

// The counter runs on past two while the array is no longer written, so a surplus call fails the
// test's count check without writing out of bounds.
std::uint32_t onProgress(std::uint32_t total, std::uint32_t done, void*)
{
    if (g_progressCalls < 2) {
        g_progress[g_progressCalls][0] = total;
        g_progress[g_progressCalls][1] = done;
    }
    ++g_progressCalls;
    return 0;
}

// System V segments in this IPC namespace (the test runs in a private one).
int segmentCount()
{
    // The table starts with a heading line, hence the minus one: two lines mean one segment. An
    // unreadable table gives -1, which fails a comparison with 0 instead of passing for "no
    // segments".
    return static_cast<int>(linesOf(slurp("/proc/sysvipc/shm")).size()) - 1;
}

class ClientTest : public Tivor::QivapiTest::DaemonTest {
protected:
    void SetUp() override
    {
        // The base goes first because the transcript path is built from dir. The variable is then
        // set before a test can call start(), so that a daemon started later finds it in its
        // environment.
        DaemonTest::SetUp();
        transcript = dir + "/transcript";
        ::setenv("HX_STANDIN_TRANSCRIPT", transcript.c_str(), 1);
        // The limits belong to no handle and outlive a test, so they are set anew each time;
        // SilentDaemonTimesOutAndTheNextCallWorks lowers both to 300.
        QivapiClient_SetTimeouts(10'000, 600'000);
    }

    void TearDown() override
    {
        ::unsetenv("HX_STANDIN_TRANSCRIPT");
        DaemonTest::TearDown();
    }

public:
    // Public because the scripts work on a ClientTest&, through which a derived test class has no
    // access to protected members.
    const std::string& folder() const { return dir; }

    // Starts the daemon, points the library at its configuration, and only then empties the
    // transcript, so that the file holds what the test's own calls cause and nothing from the
    // start-up.
    void start(const std::string& qivapiPath = "")
    {
        startDaemon("", qivapiPath);
        QivapiClient_SetDaemonConfig(iniPath.c_str());
        std::remove(transcript.c_str());
    }

    // Failure is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value; the caller goes on with whatever handle it got.
    QIVAPI_CLID newClid()
    {
        QIVAPI_CLID clid = nullptr;
        EXPECT_EQ(Qivapi_InitializeAntiMalwareSystem(dir.c_str(), 1, &clid), 0u);
        return clid;
    }

    static INFO_ITEM fileItem(const std::string& path)
    {
        INFO_ITEM info{};
        info.Type = QIVAPI_ITEM_FILE;
        info.ItemData.InfoFile.cbSize = sizeof(INFO_FILE);
        // The copy stops one byte short of the array and leaves the last byte for the terminator,
        // which strncpy does not add when a path fills the limit.
        std::strncpy(info.ItemData.InfoFile.Path, path.c_str(), sizeof info.ItemData.InfoFile.Path - 1);
        std::strcpy(info.ItemData.InfoFile.Mode, "rb");
        return info;
    }

    // An opened file item, or null.
    static QIVAPI_ITEM openFile(QIVAPI_CLID clid, const std::string& path)
    {
        INFO_ITEM info = fileItem(path);
        QIVAPI_ITEM item = nullptr;
        // A failed open is only recorded here, so callers check the handle with ASSERT_NE before
        // they analyse the item.
        EXPECT_EQ(Qivapi_OpenItem(clid, &info, &item), 0u);
        return item;
    }

    // Reads the file anew on each call, which lets a test poll it while the daemon is still
    // writing.
    std::vector<std::string> transcriptLines() const { return linesOf(slurp(transcript)); }

protected:
    std::string transcript;
};

// ---- Call scripts against the daemon -------------------------------------------------

struct Script {
    // Shown by SCOPED_TRACE with a failure, as all scripts run inside one test.
    const char* name;
    // Runs the calls and checks what they return; the lines the stand-in must
    // have seen, in order ("{dir}" and "{sample}" are filled in).
    std::function<void(ClientTest&, const std::string& sample)> run;
    // Compared as a whole, so an extra engine call fails a script just as a missing or misplaced
    // one does.
    std::vector<std::string> transcript;
};

class CallScripts : public ClientTest {};

// All scripts share one daemon and run in turn. Each begins with an empty transcript and must
// leave no shared memory segment behind, so a script has to close and free what it opened or it
// spoils its own check.
TEST_F(CallScripts, EachScriptGivesItsResultsCallbacksAndTranscript)
{
    start();
    const std::string marked = writeSample("marked", "a HX-TEST-MALWARE b");

    const std::vector<Script> scripts = {
        {"instance lifetime",
         [](ClientTest& t, const std::string&) {
             QIVAPI_CLID clid = t.newClid();
             EXPECT_EQ(Qivapi_IsValidClid(clid), 0u);
             EXPECT_EQ(Qivapi_SetConfigAnalysis(clid, 1, 10, 1), 0u);
             EXPECT_EQ(Qivapi_FreeAntiMalwareSystem(clid), 0u);
             // A freed handle is unknown to the library. The transcript lists a single free, so
             // the second one below is turned down without reaching the engine.
             EXPECT_EQ(Qivapi_IsValidClid(clid), 0xD0000012u);
             EXPECT_EQ(Qivapi_FreeAntiMalwareSystem(clid), 0xD0000012u);
             // A value that was never handed out gets the same code as a freed handle.
             EXPECT_EQ(Qivapi_IsValidClid(reinterpret_cast<QIVAPI_CLID>(0x7777)), 0xD0000012u);
         },
         // The daemon answers a validity check itself, without the engine.
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_SetConfigAnalysis(1,10,1)",
          "Qivapi_FreeAntiMalwareSystem()"}},
        {"file analysis with a detection",
         [](ClientTest& t, const std::string& sample) {
             QIVAPI_CLID clid = t.newClid();
             QIVAPI_ITEM item = openFile(clid, sample);
             ASSERT_NE(item, nullptr);
             Seen seen;
             EXPECT_EQ(Qivapi_AntiMalwareAnalysis(clid, item, onAnalysis, &seen), 0u);
             // The pre-scan question has to come first and the result once after it.
             EXPECT_EQ(seen.kinds, (std::vector<std::uint32_t>{QIVAPI_CALLBACK_KIND_PRE_SCANNING, 1}));
             EXPECT_EQ(seen.numMalware, 1u);
             // The braces hand EXPECT_EQ a temporary copy, because the macro binds its arguments
             // to references.
             EXPECT_EQ(uint32_t{seen.record.RecommendedAction}, 2u);
             EXPECT_EQ(uint32_t{seen.record.DetectionId}, 7u);
             EXPECT_EQ(uint32_t{seen.record.MalwareType}, 100u);
             EXPECT_EQ(seen.path, sample);
             // PathLength counts the terminating zero: a path of 10 characters is reported as 11.
             EXPECT_EQ(seen.pathLength, sample.size() + 1);
             EXPECT_EQ(Qivapi_CloseItem(clid, &item), 0u);
             EXPECT_EQ(item, nullptr);
             // The first close set the handle to null, so this one passes null. It gets the
             // unknown-handle code, and the transcript shows no second close.
             EXPECT_EQ(Qivapi_CloseItem(clid, &item), 0xD0000012u);
             Qivapi_FreeAntiMalwareSystem(clid);
         },
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_OpenItem(1,\"{sample}\")",
          "Qivapi_AntiMalwareAnalysis()", "Qivapi_CloseItem()", "Qivapi_FreeAntiMalwareSystem()"}},
        {"pre-scan answer 1 aborts",
         [](ClientTest& t, const std::string& sample) {
             QIVAPI_CLID clid = t.newClid();
             QIVAPI_ITEM item = openFile(clid, sample);
             ASSERT_NE(item, nullptr);
             Seen seen;
             seen.preScanAnswer = 1;
             // The refusal becomes the result of the analysis, and no result callback follows. The
             // item stays open all the same and still has to be closed, as the next lines do.
             EXPECT_EQ(Qivapi_AntiMalwareAnalysis(clid, item, onAnalysis, &seen), 0xC000000Fu);
             EXPECT_EQ(seen.kinds, (std::vector<std::uint32_t>{QIVAPI_CALLBACK_KIND_PRE_SCANNING}));
             EXPECT_EQ(Qivapi_CloseItem(clid, &item), 0u);
             Qivapi_FreeAntiMalwareSystem(clid);
         },
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_OpenItem(1,\"{sample}\")",
          "Qivapi_AntiMalwareAnalysis()", "Qivapi_CloseItem()", "Qivapi_FreeAntiMalwareSystem()"}},
        {"buffer item through a private segment",
         [](ClientTest& t, const std::string&) {
             QIVAPI_CLID clid = t.newClid();
             std::string bytes = "xx HX-TEST-MALWARE yy";
             INFO_ITEM info{};
             info.Type = QIVAPI_ITEM_BUFFER;
             info.ItemData.InfoBuffer.cbSize = sizeof(INFO_BUFFER);
             info.ItemData.InfoBuffer.Buffer = bytes.data();
             // The size leaves out the string's terminator: 2 + 1 + 15 + 1 + 2 = 21 bytes, the 21
             // in the expected open line.
             info.ItemData.InfoBuffer.Size = static_cast<std::uint32_t>(bytes.size());
             QIVAPI_ITEM item = nullptr;
             ASSERT_EQ(Qivapi_OpenItem(clid, &info, &item), 0u);
             // The segment lives from open to close: one exists while the item is open, and the
             // count is back to zero after Qivapi_CloseItem.
             EXPECT_EQ(segmentCount(), 1);
             Seen seen;
             EXPECT_EQ(Qivapi_AntiMalwareAnalysis(clid, item, onAnalysis, &seen), 0u);
             EXPECT_EQ(uint32_t{seen.record.DetectionId}, 7u);
             EXPECT_EQ(Qivapi_CloseItem(clid, &item), 0u);
             EXPECT_EQ(segmentCount(), 0);
             Qivapi_FreeAntiMalwareSystem(clid);
         },
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_OpenItem(2,21)", "Qivapi_AntiMalwareAnalysis()",
          "Qivapi_CloseItem()", "Qivapi_FreeAntiMalwareSystem()"}},
        {"a call from inside the handle's own callback is refused",
         [](ClientTest& t, const std::string& sample) {
             QIVAPI_CLID clid = t.newClid();
             QIVAPI_ITEM item = openFile(clid, sample);
             ASSERT_NE(item, nullptr);
             Seen seen;
             std::uint32_t inner = 0;
             // Runs while the analysis still occupies the same handle. The nested call must come
             // back at once with 0xD0000011 instead of waiting for the outer one, which could not
             // end before the callback returns.
             seen.during = [&] { inner = Qivapi_IsValidClid(clid); };
             EXPECT_EQ(Qivapi_AntiMalwareAnalysis(clid, item, onAnalysis, &seen), 0u);
             EXPECT_EQ(inner, 0xD0000011u);
             // The refusal concerns the nested call alone: the analysis succeeded and the handle
             // works again afterwards.
             EXPECT_EQ(Qivapi_IsValidClid(clid), 0u);
             Qivapi_CloseItem(clid, &item);
             Qivapi_FreeAntiMalwareSystem(clid);
         },
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_OpenItem(1,\"{sample}\")",
          "Qivapi_AntiMalwareAnalysis()", "Qivapi_CloseItem()", "Qivapi_FreeAntiMalwareSystem()"}},
        {"the files an instance closes one after another, while another instance comes and goes",
         [](ClientTest& t, const std::string& sample) {
             QIVAPI_CLID clid = t.newClid();
             // Several rounds show that one instance can open a new item after each close and that
             // no reply of an earlier round is taken for one of a later round.
             for (int round = 0; round < 3; ++round) {
                 QIVAPI_ITEM item = openFile(clid, sample);
                 ASSERT_NE(item, nullptr);
                 Seen seen;
                 EXPECT_EQ(Qivapi_AntiMalwareAnalysis(clid, item, onAnalysis, &seen), 0u);
                 EXPECT_EQ(uint32_t{seen.record.DetectionId}, 7u);
                 EXPECT_EQ(Qivapi_CloseItem(clid, &item), 0u);
                 EXPECT_EQ(item, nullptr);
             }
             // A new instance looks for instances whose daemon hung up: the one whose close was
             // answered meanwhile is not one of them.
             const auto closed = [&t] {
                 // Exactly three close lines are wanted, one per round.
                 const auto lines = t.transcriptLines();
                 return std::count(lines.begin(), lines.end(), "Qivapi_CloseItem()") == 3;
             };
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             // Waits for the engine to have logged the third close, for at most 10 seconds, so
             // that the new instance is made after all three closes were carried out and the check
             // does not depend on timing.
             while (!closed() && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             ASSERT_TRUE(closed());
             QIVAPI_CLID other = t.newClid();
             EXPECT_EQ(Qivapi_IsValidClid(clid), 0u);
             EXPECT_EQ(Qivapi_FreeAntiMalwareSystem(other), 0u);
             // Goes further than the validity check: another file is opened and closed to show
             // that the older instance still matches requests with their replies.
             QIVAPI_ITEM item = openFile(clid, sample);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(Qivapi_CloseItem(clid, &item), 0u);
             EXPECT_EQ(Qivapi_FreeAntiMalwareSystem(clid), 0u);
         },
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_OpenItem(1,\"{sample}\")",
          "Qivapi_AntiMalwareAnalysis()", "Qivapi_CloseItem()", "Qivapi_OpenItem(1,\"{sample}\")",
          "Qivapi_AntiMalwareAnalysis()", "Qivapi_CloseItem()", "Qivapi_OpenItem(1,\"{sample}\")",
          "Qivapi_AntiMalwareAnalysis()", "Qivapi_CloseItem()", "Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)",
          "Qivapi_FreeAntiMalwareSystem()", "Qivapi_OpenItem(1,\"{sample}\")", "Qivapi_CloseItem()",
          "Qivapi_FreeAntiMalwareSystem()"}},
        {"malware names",
         [](ClientTest& t, const std::string&) {
             QIVAPI_CLID clid = t.newClid();
             // Id 7 has a name and id 8 has none. Both start with old text to show that the call
             // overwrites each entry, the unknown one with an empty string.
             QIVAPI_IEXM entries[2] = {{7, "stale"}, {8, "stale"}};
             QIVAPI_CLID_INFO_IEXM query{2, entries};
             EXPECT_EQ(Qivapi_GetConfigClid(clid, QIVAPI_CLID_INFO_IEXM_KIND, &query), 0u);
             EXPECT_STREQ(entries[0].MalwareName, "HX.Test.Malware");
             EXPECT_STREQ(entries[1].MalwareName, "");
             // A count of zero with a null array is a valid query; it still reaches the engine, as
             // the line "Qivapi_GetConfigClid(2,0)" shows.
             QIVAPI_CLID_INFO_IEXM none{0, nullptr};
             EXPECT_EQ(Qivapi_GetConfigClid(clid, QIVAPI_CLID_INFO_IEXM_KIND, &none), 0u);
             Qivapi_FreeAntiMalwareSystem(clid);
         },
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_GetConfigClid(2,2)", "Qivapi_GetConfigClid(2,0)",
          "Qivapi_FreeAntiMalwareSystem()"}},
        {"signature download with progress",
         [](ClientTest& t, const std::string&) {
             QIVAPI_CLID clid = t.newClid();
             INFO_UPDATE_QIVSIG command{};
             command.cbSize = sizeof command;
             std::strcpy(command.DestinationPath, t.folder().c_str());
             command.ProgressCallback = onProgress;
             QIVAPI_UPDATE_RESULT_BLOCK block{};
             // The counter is global and onProgress only adds to it, so it has to be reset before
             // the download.
             g_progressCalls = 0;
             EXPECT_EQ(Qivapi_SetConfigClid(clid, QIVAPI_CLID_UPDATE_QIVSIG, &command, &block), 0u);
             EXPECT_EQ(g_progressCalls, 2);
             // Row 1, column 1 is the done value of the second call, so the last progress report
             // is 100.
             EXPECT_EQ(g_progress[1][1], 100u);
             // Checked with ASSERT because the steps below walk a list of exactly two records; the
             // null after the second confirms its end.
             ASSERT_EQ(block.Count, 2u);
             // Packed records: their members are copied, never bound to references.
             QIVAPI_UPDATE_RESULT* first = block.First;
             ASSERT_NE(first, nullptr);
             EXPECT_EQ(int32_t{first->FileId}, 1);
             QIVAPI_UPDATE_RESULT* second = first->Next;
             ASSERT_NE(second, nullptr);
             EXPECT_EQ(int32_t{second->FileId}, 2);
             QIVAPI_UPDATE_RESULT* end = second->Next;
             EXPECT_EQ(end, nullptr);
             // The result list belongs to the caller until this call, which releases it and clears
             // First so that no pointer to freed records remains in the block.
             EXPECT_EQ(Qivapi_FreeConfigSys(&block), 0u);
             first = block.First;
             EXPECT_EQ(first, nullptr);
             Qivapi_FreeAntiMalwareSystem(clid);
         },
         {"Qivapi_InitializeAntiMalwareSystem(\"{dir}\",1)", "Qivapi_SetConfigClid(1,\"{dir}\")", "Qivapi_FreeConfigSys()",
          "Qivapi_FreeAntiMalwareSystem()"}},
        {"system settings and the machine identifier",
         [](ClientTest& t, const std::string&) {
             std::string logFolder = t.folder();
             EXPECT_EQ(Qivapi_SetConfigDebug(QIVAPI_DEBUG_LOGFILE_PATH, logFolder.data()), 0u);
             // For this setting the number itself travels in the pointer argument; it points to
             // nothing, and the engine sees 100.
             EXPECT_EQ(Qivapi_SetConfigDebug(QIVAPI_DEBUG_LOGFILE_MAXSIZE, reinterpret_cast<void*>(100)), 0u);
             std::string path = t.folder() + "/";
             // The length leaves out the terminator, and the path ends with a slash, which must
             // arrive unchanged as "{dir}/".
             std::uint32_t size = static_cast<std::uint32_t>(path.size());
             EXPECT_EQ(Qivapi_SetConfigSystem(QIVAPI_SYSTEM_SIGS_PATH, path.data(), &size), 0u);
             char muid[40] = {};
             // The identifier has 32 digits and 4 hyphens, 36 characters. The comparison below
             // names that length and so does not rely on a terminator.
             size = 36;
             EXPECT_EQ(Qivapi_GetConfigSystem(QIVAPI_SYSTEM_INFO_MUID, muid, &size), 0u);
             EXPECT_EQ(std::string(muid, 36), "00112233-4455-6677-8899-aabbccddeeff");
         },
         {"Qivapi_SetConfigDebug(2,\"{dir}\")", "Qivapi_SetConfigDebug(3,100)", "Qivapi_SetConfigSystem(5,\"{dir}/\")",
          "Qivapi_GetConfigSystem(4,36)"}},
    };

    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        // Without this, lines of the previous script would be compared with the expectations of
        // this one.
        std::remove(transcript.c_str());
        script.run(*this, marked);
        std::vector<std::string> expected;
        // Taken by value since the placeholders are replaced in it. Each key is replaced once per
        // line, at its first occurrence: with dir "/tmp/a", "{dir}/" becomes "/tmp/a/".
        for (std::string line : script.transcript) {
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir}, {"{sample}", marked}})
                if (const auto at = line.find(key); at != std::string::npos)
                    line.replace(at, key.size(), value);
            expected.push_back(line);
        }
        EXPECT_EQ(transcriptLines(), expected);
        // Checked after every script, so a segment left behind is blamed on the script that made
        // it.
        EXPECT_EQ(segmentCount(), 0);
    }
}

TEST_F(CallScripts, SendFileCarriesTheWholeDetectionRecord)
{
    start();
    const std::string sample = writeSample("sent", "HX-TEST-MALWARE");
    QIVAPI_CLID clid = newClid();
    QIVAPI_ITEM item = openFile(clid, sample);
    ASSERT_NE(item, nullptr);
    // Value-initialised so that the fields not set below are zero and the byte-for-byte comparison
    // has a fixed result.
    QIVAPI_DETECTION_INFO record{};
    record.origin = 30;
    record.engine = 1;
    std::strcpy(record.engine_version, "04.06.04.0064");
    std::strcpy(record.resident_type, "DISK_RESIDENT");
    // Pins the record's layout: if a field before resident_type changes size, this fails with a
    // clear offset instead of a long mismatch in the hex text.
    ASSERT_EQ(reinterpret_cast<char*>(&record.resident_type) - reinterpret_cast<char*>(&record), 4104);
    EXPECT_EQ(Qivapi_SendFile(clid, item, &record), 0u);
    Qivapi_CloseItem(clid, &item);
    Qivapi_FreeAntiMalwareSystem(clid);

    static const char digits[] = "0123456789abcdef";
    std::string hex;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    // Two digits per byte, high half first: the byte 30 is 0x1e and gives "1e". The loop covers
    // sizeof record, so a record cut short on the way would not match.
    for (std::size_t i = 0; i < sizeof record; ++i)
        hex += std::string{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    const auto lines = transcriptLines();
    // Looks for the one line only; the calls around it are checked by the scripts above.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Qivapi_SendFile(" + hex + ")"), lines.end());
}

TEST_F(CallScripts, SilentDaemonTimesOutAndTheNextCallWorks)
{
    start();
    // Comes after start() and replaces the limits from SetUp, so the unanswered request below
    // fails quickly.
    QivapiClient_SetTimeouts(300, 300);
    char area[64] = {};
    std::uint32_t size = sizeof area;
    EXPECT_EQ(Qivapi_GetConfigSystem(3, area, &size), kNotConnected);
    // The size is passed by pointer and may have been changed, so it is set again. The second
    // request must get its own answer, not a late one meant for the first.
    size = 36;
    EXPECT_EQ(Qivapi_GetConfigSystem(QIVAPI_SYSTEM_INFO_MUID, area, &size), 0u);
}

TEST_F(CallScripts, StopRequestReturnsOnceTheDaemonIsGone)
{
    start();
    std::uint8_t unused[4] = {};
    std::uint32_t size = 0;
    const auto begin = std::chrono::steady_clock::now();
    // The daemon's going away is the wished outcome here, so the call reports 0 and not
    // kNotConnected.
    EXPECT_EQ(Qivapi_SetConfigSystem(QIVAPI_SYSTEM_STOP, unused, &size), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    // The return of the call is not proof enough: the process itself must end, and waitExit gives
    // an empty result if it does not.
    EXPECT_TRUE(waitExit(std::chrono::seconds(10)).has_value());
}

TEST_F(CallScripts, EngineLibraryMissingGivesItsCode)
{
    start(dir);  // a folder without libqivapi.so
    QIVAPI_CLID clid = nullptr;
    // The daemon is reachable and answers, so the code differs from kNotConnected and tells a
    // missing engine from a missing daemon.
    EXPECT_EQ(Qivapi_InitializeAntiMalwareSystem(dir.c_str(), 1, &clid), 0xD000000Du);
    EXPECT_EQ(clid, nullptr);
}

TEST_F(CallScripts, RefusedInstanceIsFreedAndItsCodeReturned)
{
    start();
    QIVAPI_CLID clid = nullptr;
    const std::string missing = dir + "/missing";
    // The folder does not exist, so the creation is refused after the daemon was reached. The
    // caller must see the code of that refusal, and its handle stays null.
    EXPECT_EQ(Qivapi_InitializeAntiMalwareSystem(missing.c_str(), 1, &clid), 0xC0000003u);
    EXPECT_EQ(clid, nullptr);
    // The daemon forgot the registered shell: its log shows the free.
    EXPECT_TRUE(waitForLog("SERVER QIVAPI_FREE_ANTI_MALWARE_SYSTEM", std::chrono::seconds(5)));
}

TEST_F(CallScripts, DeadDaemonInvalidatesHandlesAndFreesTheirDescriptors)
{
    start();
    QIVAPI_CLID clid = newClid();
    ::kill(daemonPid, SIGKILL);
    // The signal only starts the end of the process; waiting makes sure its connections are closed
    // before the next call.
    waitExit(std::chrono::seconds(5));
    EXPECT_EQ(Qivapi_IsValidClid(clid), kNotConnected);
    // Asked twice on purpose: noticing the dead daemon does not remove the handle, so the answer
    // is still "not connected" and not "unknown handle".
    EXPECT_EQ(Qivapi_IsValidClid(clid), kNotConnected);
    start();
    QIVAPI_CLID other = newClid();
    // Another creation means another sweep, which must leave the living instance made just before
    // it alone; the check of other below shows that.
    QIVAPI_CLID third = newClid();
    EXPECT_EQ(Qivapi_IsValidClid(clid), 0xD0000012u);  // dropped by the sweep of the creation
    EXPECT_EQ(Qivapi_IsValidClid(other), 0u);
    Qivapi_FreeAntiMalwareSystem(other);
    Qivapi_FreeAntiMalwareSystem(third);
}

TEST_F(CallScripts, UnconfiguredEndpointRefusesEveryCall)
{
    // No daemon is started here. The capture is in place before the call, as the log line is what
    // tells this refusal from an unreachable daemon with the same code.
    hx::test::LogCapture log("qivapi");
    QivapiClient_SetDaemonConfig("");
    QIVAPI_CLID clid = nullptr;
    EXPECT_EQ(Qivapi_InitializeAntiMalwareSystem("/", 1, &clid), kNotConnected);
    EXPECT_TRUE(log.contains("engine endpoint not configured"));
}

// ---- The reply reader against crafted replies ------------------------------------------

struct Crafted {
    // One row is one reply sent by the test's end of a socket pair, with the result and channel
    // state that readReply must leave.
    const char* name;
    std::uint32_t request;
    // The payload size the request allows: a fixed part, optionally followed by a record size and
    // the largest number of records.
    Fits fits;
    std::vector<std::uint8_t> bytes;  // what the peer sends
    std::uint32_t result;
    // True only for the fitting reply. Even an error message, whose code is passed on as the
    // result, leaves the channel closed.
    bool staysOpen;
};

// Builds a whole message as it goes over the socket, header and then payload. With goodMagic false
// only the first header byte is changed, so type and length stay right and cannot be the cause of
// the refusal.
std::vector<std::uint8_t> message(std::uint32_t type, std::vector<std::uint8_t> payload, bool goodMagic = true)
{
    MsgHeader h;
    h.type = type;
    // Counts the payload alone, without the header: 4 for a single u32.
    h.length = static_cast<std::uint32_t>(payload.size());
    HeaderBytes header = encodeHeader(h);
    if (!goodMagic)
        header[0] = 'X';
    // Sized once and filled: growing a vector by an insert draws false out-of-bounds warnings
    // from GCC 12's optimiser.
    std::vector<std::uint8_t> out(header.size() + payload.size());
    std::copy(header.begin(), header.end(), out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return out;
}

std::vector<std::uint8_t> u32(std::uint32_t v)
{
    std::vector<std::uint8_t> out(4);
    putU32(out.data(), v);
    return out;
}

TEST(ReplyReader, CraftedRepliesGiveTheirResult)
{
    // The size rows miss by a known amount: 4128 bytes where 4129 are due, 8 + 69 * 2 = 146 where
    // 77 fit, and 8 + 12 * 11 = 140 where ten records allow 128.
    const std::vector<Crafted> rows = {
        {"a fitting reply", QIVAPI_IS_VALID_CLID, Fits{4}, message(30, u32(0)), 0, true},
        {"wrong magic", QIVAPI_IS_VALID_CLID, Fits{4}, message(30, u32(0), false), kNotConnected, false},
        {"wrong length for the type", QIVAPI_GET_CONFIG_SYSTEM, Fits{4129}, message(34, std::vector<std::uint8_t>(4128)),
         kNotConnected, false},
        {"oversize reply", QIVAPI_GET_CONFIG_CLID, Fits{8 + 69}, message(10, std::vector<std::uint8_t>(8 + 69 * 2)),
         kNotConnected, false},
        {"an update reply whose count does not fit", QIVAPI_SET_CONFIG_CLID, Fits{8, 12, 10},
         message(20, std::vector<std::uint8_t>(8 + 12 * 11)), kNotConnected, false},
        {"error message in place of a reply", QIVAPI_IS_VALID_CLID, Fits{4}, message(27, u32(0xD0000012u)),
         0xD0000012u, false},
        {"a reply of another type", QIVAPI_IS_VALID_CLID, Fits{4}, message(16, u32(0)), kNotConnected, false},
        {"a callback where a reply belongs", QIVAPI_IS_VALID_CLID, Fits{4}, message(21, std::vector<std::uint8_t>(32)),
         kNotConnected, false},
        {"nothing at all", QIVAPI_IS_VALID_CLID, Fits{4}, {}, kNotConnected, false},
        {"half a header", QIVAPI_IS_VALID_CLID, Fits{4}, std::vector<std::uint8_t>(10, 'Q'), kNotConnected, false},
    };
    for (const Crafted& row : rows) {
        SCOPED_TRACE(row.name);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // The channel takes over fds[0]; the test keeps fds[1] and closes only that one itself.
        Channel channel(fds[0]);
        // An empty row sends nothing, so the reader has to run into its limit. The other replies
        // are small enough for the socket buffer, so writing before anyone reads does not block.
        if (!row.bytes.empty()) {
            ASSERT_EQ(::write(fds[1], row.bytes.data(), row.bytes.size()), static_cast<ssize_t>(row.bytes.size()));
        }
        Message out;
        // The limit of 200 ms ends the rows whose bytes run out. The peer's end stays open
        // meanwhile, so they test the time limit and not a hang-up.
        EXPECT_EQ(Tivor::QivapiClient::readReply(channel, row.request, row.fits, out, std::chrono::milliseconds(200)),
                  row.result);
        // Asked before fds[1] is closed, so a closed channel is the reader's own decision.
        EXPECT_EQ(channel.open(), row.staysOpen);
        ::close(fds[1]);
    }
}

// Replies that come together in one write are taken one after the other, and a reply whose
// payload comes after its header is waited for within the limit.
TEST(ReplyReader, RepliesTogetherOrInPiecesAreEachReadWhole)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    Channel channel(fds[0]);
    // The first payload holds an error code, yet readReply must return 0: the reply has the right
    // type, and its content is for the caller to judge. Only the error message type turns a
    // payload into the result.
    std::vector<std::uint8_t> both = message(4, u32(0xD0000012u));
    const std::vector<std::uint8_t> second = message(30, u32(0));
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(::write(fds[1], both.data(), both.size()), static_cast<ssize_t>(both.size()));
    Message out;
    // Both messages are already waiting, so this read must stop at the end of the first and leave
    // the second for the next call.
    ASSERT_EQ(Tivor::QivapiClient::readReply(channel, QIVAPI_CLOSE_ITEM, Fits{4}, out, std::chrono::milliseconds(2000)),
              0u);
    EXPECT_EQ(getU32(out.payload.data()), 0xD0000012u);
    ASSERT_EQ(Tivor::QivapiClient::readReply(channel, QIVAPI_IS_VALID_CLID, Fits{4}, out, std::chrono::milliseconds(2000)),
              0u);
    EXPECT_EQ(getU32(out.payload.data()), 0u);
    EXPECT_FALSE(channel.peerGone());

    const std::vector<std::uint8_t> split = message(30, u32(5));
    // Sends the header and one of the four payload bytes; the remaining three follow from the
    // thread.
    ASSERT_EQ(::write(fds[1], split.data(), kHeaderSize + 1), static_cast<ssize_t>(kHeaderSize + 1));
    // A second thread is needed because readReply blocks this one. Its pause of 50 ms is far below
    // the 5000 ms limit, so a slow machine does not fail the test.
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(fds[1], split.data() + kHeaderSize + 1, split.size() - kHeaderSize - 1),
                  static_cast<ssize_t>(split.size() - kHeaderSize - 1));
    });
    const std::uint32_t result =
        Tivor::QivapiClient::readReply(channel, QIVAPI_IS_VALID_CLID, Fits{4}, out, std::chrono::milliseconds(5000));
    // Joined before the ASSERT, which may leave the function: destroying a thread that is still
    // joinable ends the program.
    rest.join();
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(getU32(out.payload.data()), 5u);
    EXPECT_TRUE(channel.open());
    ::close(fds[1]);
}

// ---- The peer check ------------------------------------------------------------------

constexpr const char* kListenEnv = "HX_TEST_LISTEN_AS_NOBODY";

// Run in a child of its own: binds as root in a root-only folder, becomes uid
// 65534 and listens, so the listener's credentials are nobody's.
TEST(PeerListener, ListensAsNobody)
{
    // The variable is set only for the spawned child, so an ordinary run of the test program skips
    // this test instead of blocking in accept.
    const char* path = std::getenv(kListenEnv);
    if (path == nullptr) {
        GTEST_SKIP() << "only in the peer check's child";
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The group has to change first, because after setuid the process no longer has the right to
    // change it.
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
    // Must follow the change of user: Linux records the credentials a connecting client sees when
    // listen is called.
    ASSERT_EQ(::listen(fd, 4), 0);
    const int client = ::accept(fd, nullptr, nullptr);
    char sink[64];
    // Reads and discards until the client hangs up, so the connection is not ended from this side
    // while the peer is being checked.
    while (client >= 0 && ::read(client, sink, sizeof sink) > 0) {
    }
}

TEST_F(ClientTest, EndpointOfAnotherUserIsRefused)
{
    const std::string socket = dir + "/nobody.sock";
    // Names the running test program, so the child is the same binary with a filter that selects
    // only ListensAsNobody.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=PeerListener.ListensAsNobody";
    std::vector<std::string> env = {std::string(kListenEnv) + "=" + socket};
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    // Pointers are collected only once env is complete, as growing that vector could move its
    // strings. The list must end with a null pointer for posix_spawn.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the library is pointed at it.
    std::ofstream(iniPath) << "[SYSTEM]\nsocket=" << socket << "\n";
    QivapiClient_SetDaemonConfig(iniPath.c_str());
    hx::test::LogCapture log("qivapi");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uint32_t result = 0;
    // The child needs time to bind and listen, and until then a connection fails with the same
    // code as a refusal. The loop therefore retries every 20 ms until the log names the refusal,
    // for at most 10 seconds.
    while (std::chrono::steady_clock::now() < deadline) {
        QIVAPI_CLID clid = nullptr;
        result = Qivapi_InitializeAntiMalwareSystem(dir.c_str(), 1, &clid);
        if (log.contains("Refused engine endpoint"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(result, kNotConnected);
    // The uid shows that the listener was reached and turned down for its owner, which the result
    // code alone does not tell.
    EXPECT_TRUE(log.contains("Refused engine endpoint of uid 65534"));
    ::kill(child, SIGKILL);
    // The child is killed first because it may still be blocked in accept or read; waiting for it
    // then leaves no zombie process.
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace
