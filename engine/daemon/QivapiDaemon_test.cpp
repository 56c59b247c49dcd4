// The engine daemon as a whole: a real daemon process, the stand-in engine, and
// a client speaking the protocol over its socket.
#include "testing/DaemonFixture.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tivor::QivapiTest {
namespace {

using namespace QivapiWire;
using namespace std::chrono_literals;

// Text the samples carry when a detection is expected. It need not stand alone:
// FullAnalysisRoundWithNestedRequest puts two bytes on each side of it and still expects one
// malware record, while samples without it end with no result callback.
constexpr const char* kMarker = "HX-TEST-MALWARE";
constexpr const char* kAbortMarker = "HX-TEST-ABORT";  // the stand-in engine aborts on it
constexpr const char* kHangMarker = "HX-TEST-HANG";    // and holds the analysis 5 s on this

// Builds the whole message an error arrives as, 32 bytes of header and the code as payload, so
// callers can compare all 36 raw bytes. Because of that a header field with a wrong value fails
// the test even when the code is right.
std::vector<std::uint8_t> errorMessageBytes(std::uint32_t code)
{
    const auto p = u32Payload({code});
    // Sized once and filled: growing a vector by an insert draws false out-of-bounds warnings
    // from GCC 12's optimiser. The 12-byte start, 16 zero bytes, then 4 as four bytes.
    const std::uint8_t start[] = {0x51, 0x49, 0x56, 0x41, 0x50, 0x49, 0x1b, 0, 0, 0, 1, 0};
    std::vector<std::uint8_t> b(32 + p.size(), 0);
    std::copy(std::begin(start), std::end(start), b.begin());
    // Low byte of the payload length, which takes the header's last four bytes; the other three
    // stay zero from the fill. The 4 holds only while the payload is a single 32-bit code.
    b[28] = 4;
    std::copy(p.begin(), p.end(), b.begin() + 32);
    return b;
}

// Proves that nothing was answered before: a type 29 on a live instance must be
// the very next message on the stream.
void expectNextIsValidClidReply(Client& c, const Id16& live)
{
    c.send(QIVAPI_IS_VALID_CLID, live);
    const auto m = c.receive();
    // A failed ASSERT returns from this helper only. The calling test goes on, so later failures
    // in the same test may just follow from this one.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->header.type, 30u) << "an earlier request was answered";
    EXPECT_EQ(m->header.clid, live);
}

// Answers the waiting callback with 0 (go on): the analysis ends with reply 2,
// result 0.
void expectAnswerEndsTheAnalysis(Client& c, const Id16& clid)
{
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, clid, u32Payload({0}));
    const auto done = c.receive();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->header.type, 2u);
    EXPECT_EQ(resultOf(*done), 0u);
}

// Asks for the instance and expects the error message in place of a type 30 reply. The comparison
// is on raw bytes because the header of that error holds zeros where a normal reply repeats the
// instance's id.
void expectInstanceGone(Client& c, const Id16& clid)
{
    c.send(QIVAPI_IS_VALID_CLID, clid);
    const auto raw = c.receiveRaw(36);
    EXPECT_EQ(raw, errorMessageBytes(0xD0000012u));
}

// A System V segment of the test process holding content; removed at the end.
class Segment {
public:
    // The tags in use have their low 16 bits clear, and the low 16 bits of the process id fill
    // them: tag 0x48580000 in process 0x1234 gives key 0x48581234. Test processes running side by
    // side thus normally get different keys, and different tags keep the tests of one process
    // apart.
    Segment(std::uint32_t tag, const std::string& content)
        : key(static_cast<key_t>(tag | (::getpid() & 0xFFFF)))
        , size(static_cast<std::uint32_t>(content.size()))
    {
        // IPC_EXCL turns a key that is already taken into an error instead of quietly attaching to
        // a foreign segment. The kernel keeps the exact size asked for, even though it hands out
        // whole pages, so size + 1 really is past the segment for the tests that declare too much.
        m_id = ::shmget(key, content.size(), IPC_CREAT | IPC_EXCL | 0600);
        EXPECT_GE(m_id, 0) << std::strerror(errno);
        // The failure is already recorded by the EXPECT; a constructor cannot use ASSERT, which
        // returns a value-less result from its function. Leaving here keeps m_id at -1, so the
        // destructor has nothing to remove.
        if (m_id < 0)
            return;
        void* at = ::shmat(m_id, nullptr, 0);
        std::memcpy(at, content.data(), content.size());
        ::shmdt(at);
    }
    // A copy would hold the same id and remove the segment a second time, or while the first
    // object still needs it.
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
    ~Segment()
    {
        // Removal takes effect once the last process detaches, but the key can no longer be relied
        // on from here. A Segment therefore has to outlive the requests that name its key.
        if (m_id >= 0)
            ::shmctl(m_id, IPC_RMID, nullptr);
    }

    const key_t key;
    const std::uint32_t size;

private:
    int m_id = -1;
};

// ---- Command line --------------------------------------------------------------------

TEST_F(DaemonTest, CommandLineTable)
{
    // One run of the program with its exit status and the exact text on both output streams.
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // Compared character by character, closing blank line included, so a change to the help text
    // has to be made here and in the daemon together.
    const std::string usage =
        "Qivapi Daemon usage:  ./qivapi-daemon [--stop] [--nodaemon][-c <conf_file>] [-h] [-v]\n"
        "Where: --nodaemon launchs as simple process\n"
        "       -h prints help\n"
        "       -v prints version\n"
        "       -c full path to configuration file\n"
        "       --stop stops Qivapi Daemon\n\n";
    // The last row shows that -h wins over --nodaemon: help is printed and the process ends with 0
    // instead of starting to serve.
    const Row rows[] = {
        {{"-v"}, 0, "Qivapi Daemon version 0.0.0.6\n\n", ""},
        {{"-q"}, 1, "", "ERROR, flag '-q' unknown.\n"},
        {{"-h"}, 0, usage, ""},
        {{"--nodaemon", "-h"}, 0, usage, ""},
    };
    for (const auto& row : rows) {
        const Run r = runDaemon(row.args);
        EXPECT_EQ(r.status, row.status) << row.args[0];
        EXPECT_EQ(r.out, row.out) << row.args[0];
        EXPECT_EQ(r.err, row.err) << row.args[0];
    }
}

TEST_F(DaemonTest, ConfigurationFilesThatStopTheStart)
{
    struct Row {
        std::string text;
        int status;  // 255 unreadable configuration; 1 read, but the start fails (no working folder)
    };
    // The first five texts are refused while being read: a key before its section, a space before
    // the equals sign, an unknown key, an empty value and an unknown section. The last two are
    // accepted, a repeated section and a key in capitals, and name a missing working folder so
    // that the process ends with 1 instead of running on.
    const Row rows[] = {
        {"port=5\n[SYSTEM]\n", 255},
        {"[SYSTEM]\nport =5\n", 255},
        {"[SYSTEM]\nunknown=1\n", 255},
        {"[SYSTEM]\nlog_path=\n", 255},
        {"[OTHER]\n", 255},
        {"[SYSTEM]\n[SYSTEM]\nworking_dir=/nonexistent\n", 1},
        {"[SYSTEM]\nPORT=5\nworking_dir=/nonexistent\n", 1},
    };
    for (const auto& row : rows) {
        // The temporary stream is destroyed at the end of this statement, which writes and closes
        // the file before the daemon reads it. Opening it also empties the file, so no row sees
        // the text of the one before.
        std::ofstream(iniPath) << row.text;
        EXPECT_EQ(runDaemon({"--nodaemon", "-c", iniPath}).status, row.status) << row.text;
    }
}

// ---- Start, single instance, stop -----------------------------------------------------------

TEST_F(DaemonTest, StartWritesPrivatePidFileAndSocketAndRefusesASecondStart)
{
    startDaemon();
    std::ifstream pid(pidFile());
    std::string text((std::istreambuf_iterator<char>(pid)), std::istreambuf_iterator<char>());
    // The whole file is compared: the process id in decimal and one newline, nothing else.
    EXPECT_EQ(text, std::to_string(daemonPid) + "\n");
    struct stat st{};
    ASSERT_EQ(::stat(pidFile().c_str(), &st), 0);
    // The mask 07777 drops the file type but keeps the set-id and sticky bits along with the
    // permissions, so the mode has to be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // lstat does not follow links: a symbolic link at this path would fail the socket check below
    // even if it led to a socket.
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(logPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // With --nodaemon the status is that of the start itself. Without it the starting process
    // returns 0 before the outcome is known, as DaemonisedStartDetachesAndIsStoppedByPid shows.
    EXPECT_EQ(runDaemon({"--nodaemon", "-c", iniPath}).status, 1);
    EXPECT_NE(log().find("qivapi-daemon ERROR: Another instance already running. Aborting."), std::string::npos);
}

// The supervisor sends the daemon's standard error to a file, where crash and sanitizer
// reports are kept; started from a terminal or a pipe it still leaves that behind.
TEST_F(DaemonTest, StandardErrorStaysOnlyWhenItIsAFile)
{
    // Reads the link under /proc that names what the process has open as descriptor 2. readlink
    // adds no terminating zero, so the string is built from the returned length; a failed read
    // gives an empty string, which matches neither expected path.
    const auto standardError = [](pid_t pid) {
        char target[4096] = {};
        const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/fd/2").c_str(), target, sizeof target - 1);
        return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
    };
    startDaemon();
    EXPECT_EQ(standardError(daemonPid), stderrPath);
    // The first daemon has to be gone before the next start, which would otherwise be refused as a
    // second instance.
    EXPECT_EQ(stopDaemon(), 0);

    // A device stands for a terminal; the fixture reads the file back afterwards, so it is put back.
    const std::string file = stderrPath;
    stderrPath = "/dev/zero";
    startDaemon();
    stderrPath = file;
    // Anything but a regular file is exchanged for /dev/null, so a detached daemon does not keep
    // the terminal or pipe it was started from.
    EXPECT_EQ(standardError(daemonPid), "/dev/null");
}

// Checks the fixture's own helper, without a daemon. A report runs from the line it begins on to
// the end of the file: text before it is cut, and ordinary output gives an empty string. The suite
// has its own name because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(DaemonFixture, SanitizerReportsAreFoundInTheStandardErrorFile)
{
    // An array and not a pointer to the literal, because mkdtemp writes the chosen name over the
    // six X characters.
    char folder[] = "/tmp/hx-sanitizer-report.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/stderr";
    const struct {
        const char* text;
        const char* report;
    } rows[] = {
        {"", ""},
        {"a line of the daemon\n", ""},
        {"before\n==12==ERROR: AddressSanitizer: heap-use-after-free on address\n#0 f\n",
         "==12==ERROR: AddressSanitizer: heap-use-after-free on address\n#0 f\n"},
        {"x.cpp:3:5: runtime error: signed integer overflow\n", "x.cpp:3:5: runtime error: signed integer overflow\n"},
        {"ok\n==9==ERROR: LeakSanitizer: detected memory leaks\n", "==9==ERROR: LeakSanitizer: detected memory leaks\n"},
    };
    for (const auto& row : rows) {
        std::ofstream(path) << row.text;
        EXPECT_EQ(sanitizerReport(path), row.report) << row.text;
    }
    ::unlink(path.c_str());
    EXPECT_EQ(sanitizerReport(path), "") << "no file, no report";
    ::rmdir(folder);
}

TEST_F(DaemonTest, StopRequestEndsTheDaemonCleanly)
{
    startDaemon();
    Client c = connect();
    // Zero-filled to the smallest length this request has; only the kind and the word after it are
    // set.
    std::vector<std::uint8_t> payload(SetConfigSystem::kMinLength, 0);
    putU32(payload.data(), SetConfigSystem::kKindStop);
    putU32(payload.data() + 4, 4);
    c.send(QIVAPI_SET_CONFIG_SYSTEM, Id16{}, payload);
    // True only when the stream ends without another byte, so this checks both that the daemon
    // closed the connection and that it sent no reply.
    EXPECT_TRUE(c.atEndOfStream()) << "no reply to a stop request";
    // The result is empty when the daemon is still running after 10 s, which the ASSERT below
    // turns into a failure before the status is read.
    const auto status = waitExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_NE(::access(pidFile().c_str(), F_OK), 0);
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0);
    const std::string text = log();
    const std::string last = "qivapi-daemon: Finished OK\n";
    // Without this check a log shorter than the expected line would make the unsigned subtraction
    // below wrap, and substr would throw. Comparing the tail, not searching, also proves that
    // nothing is logged after the closing line.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(DaemonTest, StopCommandKillsTheRunningDaemon)
{
    // The configuration file is written by startDaemon, so at this point the program cannot read
    // one and ends with 255, the same status as in ConfigurationFilesThatStopTheStart.
    EXPECT_EQ(runDaemon({"-c", iniPath, "--stop"}).status, 255) << "no configuration yet";
    startDaemon();
    const int pid = daemonPid;
    const Run r = runDaemon({"-c", iniPath, "--stop"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(log().find("qivapi-daemon OK: Daemon PID " + std::to_string(pid) + " killed"), std::string::npos);
    const auto status = waitExit(10s);
    ASSERT_TRUE(status.has_value());
    // The daemon is ended by signals yet exits with 0: it handles them and finishes in order
    // instead of dying from them.
    EXPECT_EQ(*status, 0);
    EXPECT_NE(::access(pidFile().c_str(), F_OK), 0);
    // The configuration can be read now, so the status is 1 and not the 255 of the first call;
    // what is missing is the PID file the stopped daemon removed.
    EXPECT_EQ(runDaemon({"-c", iniPath, "--stop"}).status, 1) << "no PID file left";
}

// "--stop" follows its SIGTERM with a SIGABRT: one sent by another process asks
// for the orderly stop, not for a core.
TEST_F(DaemonTest, SigabrtFromAnotherProcessStopsTheDaemonInOrder)
{
    startDaemon();
    ASSERT_EQ(::kill(daemonPid, SIGABRT), 0);
    const auto status = waitExit(10s);
    ASSERT_TRUE(status.has_value());
    // waitExit reports death by a signal as a negative number, as the next test uses, so 0 here
    // means a normal exit and not the signal's default action.
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(waitForLog("qivapi-daemon: Finished OK", 5s));
}

// An abort inside the daemon (an engine fault, std::terminate, a sanitizer)
// reaches the default action, so its report and core reach the operator; the
// PID file and the socket are removed first, so the next start is clean.
TEST_F(DaemonTest, AnAbortInsideTheDaemonEndsItBySigabrtAfterItsCleanup)
{
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    // Only the soft limit is lowered. It stays at 0 in the test process after this test, but the
    // hard limit is untouched and would still allow raising it again.
    core.rlim_cur = 0;  // the daemon inherits it: no core file from a test
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
    startDaemon();
    Client c = connect();
    const Id16 clid = newInstance(c);
    const Id16 item = openFile(c, clid, writeSample("abort.bin", kAbortMarker));
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    // No reply and no error message: the connection simply ends with the process.
    EXPECT_TRUE(c.atEndOfStream());
    const auto status = waitExit(10s);
    ASSERT_TRUE(status.has_value());
    // The negative signal number tells an end by SIGABRT from a normal exit. A daemon that caught
    // the abort and left with a status of its own would fail here.
    EXPECT_EQ(*status, -SIGABRT);
    EXPECT_NE(::access(pidFile().c_str(), F_OK), 0);
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0);

    // The same paths are used again, so a PID file or socket left by the aborted process would get
    // in the way. Making an instance shows that the new daemon really serves and has not merely
    // started.
    startDaemon();
    Client again = connect();
    newInstance(again);
}

// An analysis stuck in the engine holds its own connection only, and only up to the request
// limit: its client then finds the connection closed, while another client is served meanwhile.
TEST_F(DaemonTest, AStuckAnalysisIsAbandonedAtItsLimitAndHoldsNoOtherConnection)
{
    // The limit of 1 s is well below the 5 s the engine holds the analysis. The bounds below, at
    // least 1 s and less than 4 s, can therefore tell an end by the limit from an end by the
    // engine.
    startDaemon("requesttimeout=1\n");
    Client stuck = connect();
    const Id16 clid = newInstance(stuck);
    const Id16 item = openFile(stuck, clid, writeSample("hang.bin", kHangMarker));
    // Taken before the request is sent, so the time measured covers the full limit and the lower
    // bound of 1 s cannot fail through the clock starting late.
    const auto began = std::chrono::steady_clock::now();
    stuck.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));

    Client other = connect();
    const Id16 second = newInstance(other);
    const Id16 clean = openFile(other, second, writeSample("clean.bin", "clean"));
    other.send(QIVAPI_ANTI_MALWARE_ANALYSIS, second, idPayload(clean));
    std::optional<Message> m;
    // Lets the second client's analysis go on through its callbacks, however many come. The loop
    // ends on the first other message, or on an empty result when the stream closes or nothing
    // arrives, which the ASSERT then reports.
    while ((m = other.receive()) && (m->header.type == QIVAPI_CALLBACK_PRE_SCANNING || m->header.type == QIVAPI_CALLBACK_RESULT))
        other.send(QIVAPI_CALLBACK_RESULT_ANSWER, second, u32Payload({0}));
    ASSERT_TRUE(m.has_value()) << "the other connection waited behind the stuck one";
    EXPECT_EQ(m->header.type, 2u);
    EXPECT_EQ(resultOf(*m), 0u);
    // Counted from before the stuck request: an answer that had to wait for the engine to let go
    // would come after 5 s at the earliest.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 4s) << "served while the stuck one still ran";

    EXPECT_TRUE(stuck.atEndOfStream());
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 4s) << "abandoned at its limit, not when the engine let go";
    EXPECT_TRUE(waitForLog("SERVER request over its limit abandoned", 5s));
}

TEST_F(DaemonTest, DaemonisedStartDetachesAndIsStoppedByPid)
{
    // The process run here ends at once and leaves the daemon behind on its own, so the test
    // cannot wait for it as a child. It has to follow it through the PID file, the socket and the
    // log.
    std::ofstream(iniPath) << "[SYSTEM]\nsocket=" << socketPath << "\nqivapi_path=" HX_STANDIN_DIR "/qivapi\n"
                           << "working_dir=" << workDir << "\ndebug=1\nlog_path=" << logPath
                           << "\naborttimeout=10\n";
    EXPECT_EQ(runDaemon({"-c", iniPath}).status, 0) << "the starting process returns at once";
    pid_t child = 0;
    // Up to 250 tries with 20 ms between them, about 5 s. A file that is missing or still empty
    // leaves child at 0, which counts as not ready and is tried again.
    for (int i = 0; i < 250 && child <= 0; ++i) {
        std::ifstream in(pidFile());
        in >> child;
        if (child <= 0)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_GT(child, 0);
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_EQ(::kill(child, 0), 0);
    bool served = false;
    // The PID file alone does not prove that the socket accepts connections yet, so connecting is
    // retried on its own, with a new client for each try.
    for (int i = 0; i < 250 && !served; ++i) {
        Client c = Client::unix(socketPath);
        served = c.connected();
        if (served)
            newInstance(c);
        else
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(runDaemon({"-c", iniPath, "--stop"}).status, 0);
    bool gone = false;
    // Waits up to 500 times 20 ms, about 10 s, for the file to vanish; its removal stands for the
    // exit status that is out of reach here.
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = ::access(pidFile().c_str(), F_OK) != 0;  // removed as the daemon ends
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(waitForLog("qivapi-daemon: Finished OK", 5s));
}

// ---- Protocol rows ----------------------------------------------------------------------------

TEST_F(DaemonTest, UnknownInstanceGetsErrorAndTheConnectionGoesOn)
{
    startDaemon();
    Client c = connect();
    // A fixed pattern that was not handed out by the daemon. The new instance afterwards shows
    // that the error cost the client neither its connection nor the right to go on.
    Id16 never{};
    never.fill(0x5A);
    c.send(QIVAPI_IS_VALID_CLID, never);
    EXPECT_EQ(c.receiveRaw(36), errorMessageBytes(0xD0000012u));
    const Id16 clid = newInstance(c);
    expectNextIsValidClidReply(c, clid);
}

TEST_F(DaemonTest, MissingOrIncompleteEngineLibraryClosesEveryConnection)
{
    // Two cases, a folder with no library and one whose library is incomplete, have to look the
    // same to a client. The mkdir runs in both rounds; in the second the folder is already there
    // and the failed call changes nothing.
    for (const std::string& folder : {dir + "/empty", std::string(HX_STANDIN_DIR "/qivapi-incomplete")}) {
        ::mkdir((dir + "/empty").c_str(), 0700);
        startDaemon("", folder);
        // The second connection shows that the daemon outlives the first refusal and gives the
        // same answer again. The client sends no request itself before the error is read.
        for (int i = 0; i < 2; ++i) {
            Client c = connect();
            EXPECT_EQ(c.receiveRaw(36), errorMessageBytes(0xD000000Du)) << folder;
            EXPECT_TRUE(c.atEndOfStream());
        }
        EXPECT_TRUE(waitForLog("qivapi-daemon ERROR: serverThreadEnds: no QIVAPI library found!!!!", 5s));
        EXPECT_EQ(stopDaemon(), 0);
        // Empties the log between the rounds. Otherwise waitForLog would find the line of the
        // first round and the second would pass without having logged anything.
        std::ofstream(logPath, std::ios::trunc).flush();
    }
}

TEST_F(DaemonTest, FullAnalysisRoundWithNestedRequest)
{
    startDaemon();
    // Two bytes on each side of the 15-character marker make a file of 19 bytes, the length the
    // first callback has to report.
    const std::string sample = writeSample("sample.bin", std::string("xx") + kMarker + "yy");
    Client c = connect();
    const Id16 clid = newInstance(c);
    const Id16 item = openFile(c, clid, sample);
    EXPECT_NE(item, Id16{});

    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    auto pre = c.receive();
    ASSERT_TRUE(pre.has_value());
    EXPECT_EQ(pre->header.type, 25u);
    EXPECT_EQ(pre->header.format, 1u);
    EXPECT_EQ(pre->header.clid, clid);
    // Three 32-bit values are read from the first 16 bytes; the path follows with its closing
    // zero. The length is asserted before the text is read as a C string, because that read
    // depends on the zero being there.
    ASSERT_EQ(pre->header.length, 16 + sample.size() + 1);
    EXPECT_EQ(resultOf(*pre, 0), 0xF0000001u);
    EXPECT_EQ(resultOf(*pre, 4), 1u);
    EXPECT_EQ(resultOf(*pre, 8), std::strlen(kMarker) + 4) << "the item's length";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pre->payload.data() + 16)), sample);
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, clid, u32Payload({0}));

    auto result = c.receive();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->header.type, 21u);
    EXPECT_EQ(result->header.format, 2u);
    const std::size_t textLength = sample.size() + 1;
    // A fixed part of 32 bytes, one malware record of 42 and the path with its closing zero, which
    // puts the text at offset 32 + 42 = 74. A path of 20 characters gives 32 + 42 + 21 = 95.
    ASSERT_EQ(result->header.length, 32 + 42 + textLength);
    EXPECT_EQ(resultOf(*result, Result::kKind), 1u);
    EXPECT_EQ(resultOf(*result, Result::kNumMalware), 1u);
    EXPECT_EQ(resultOf(*result, Result::kTextLength), textLength);
    const Malware m = decodeMalware(result->payload.data() + 32);
    EXPECT_EQ(m.detectionClass, 100u);
    // Read straight from the bytes at offset 20 of the record, so this value is checked without
    // going through decodeMalware.
    EXPECT_EQ(getU32(result->payload.data() + 32 + 20), 100u);
    EXPECT_EQ(m.typeFlags, 1u);
    EXPECT_EQ(m.recommendedAction, 2u);
    EXPECT_EQ(m.detectionId, 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result->payload.data() + 74)), sample);

    // While the engine waits for the answer, a nested item query is served.
    std::vector<std::uint8_t> query(GetConfigItem::kPathMin, 0);
    putU32(query.data(), GetConfigItem::kKindPath);
    std::copy(item.begin(), item.end(), query.begin() + GetConfigItem::kItemId);
    putU32(query.data() + GetConfigItem::kPathBufferSize, 256);
    c.send(QIVAPI_GET_CONFIG_ITEM, clid, query);
    auto path = c.receive();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->header.type, 8u);
    // The reply carries the whole buffer of 256 bytes the query asked for, after a result and a
    // size of 4 bytes each, and not just the length of the path.
    ASSERT_EQ(path->header.length, 8u + 256u);
    EXPECT_EQ(resultOf(*path), 0u);
    EXPECT_EQ(resultOf(*path, 4), 256u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path->payload.data() + 8)), sample);

    // The result callback is still open after the nested query. Only this answer lets the engine
    // return, and the final reply has to come after it.
    expectAnswerEndsTheAnalysis(c, clid);

    c.send(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid);
    auto freed = c.receive();
    ASSERT_TRUE(freed.has_value());
    EXPECT_EQ(freed->header.type, 6u);
    EXPECT_EQ(resultOf(*freed), 0u);
    expectInstanceGone(c, clid);
}

// A client may free the instance or close the item from inside its callback
// handler; the engine's instance and item stay alive until the analysis that
// uses them has returned.
TEST_F(DaemonTest, NestedFreeAndCloseWaitForTheRunningAnalysis)
{
    startDaemon();
    const std::string sample = writeSample("sample.bin", kMarker);
    Client c = connect();
    const Id16 clid = newInstance(c);
    const Id16 item = openFile(c, clid, sample);
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    ASSERT_EQ(c.receive()->header.type, 25u);

    // Sent while the pre-scanning callback is unanswered. Both this and the free below are
    // answered at once with 0, although the analysis is still using the item and the instance.
    c.send(QIVAPI_CLOSE_ITEM, clid, idPayload(item));
    auto closed = c.receive();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->header.type, 4u);
    EXPECT_EQ(resultOf(*closed), 0u);
    c.send(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid);
    auto freed = c.receive();
    ASSERT_TRUE(freed.has_value());
    EXPECT_EQ(freed->header.type, 6u);
    EXPECT_EQ(resultOf(*freed), 0u);

    // The engine goes on with the item it holds and reports the detection.
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, clid, u32Payload({0}));
    auto result = c.receive();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->header.type, 21u);
    // Offset 74 is the 32-byte fixed part plus one 42-byte record, as in
    // FullAnalysisRoundWithNestedRequest. The right path here shows that the engine's item was
    // still usable after the client had closed it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result->payload.data() + 74)), sample);
    expectAnswerEndsTheAnalysis(c, clid);
    // For the client the instance is gone even though the engine kept it until the analysis
    // returned. The new instance below shows that the connection itself is unharmed.
    expectInstanceGone(c, clid);
    const Id16 next = newInstance(c);
    expectNextIsValidClidReply(c, next);
}

// A client that answers every pre-scanning callback with another analysis of
// the same item makes each analysis run inside the callback of the one before:
// the nesting ends in an error answer, not in an overflowing stack, and every
// level still ends normally.
TEST_F(DaemonTest, NestedAnalysesAreBoundedAndEveryLevelEnds)
{
    constexpr int kGiveUp = 64;  // far above any sensible bound, far below an overflow
    startDaemon();
    Client c = connect();
    const Id16 clid = newInstance(c);
    const Id16 item = openFile(c, clid, writeSample("clean.bin", "nothing here"));
    int waiting = 0;  // analyses waiting for the answer to their pre-scanning callback
    std::optional<Message> m;
    // Each round starts an analysis inside the callback of the one before and leaves that callback
    // unanswered. The round that gets anything other than a pre-scanning callback is the refused
    // one and is not counted: if three are accepted, the fourth request ends the loop with waiting
    // at 3.
    for (;;) {
        c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
        m = c.receive();
        ASSERT_TRUE(m.has_value()) << "no answer with " << waiting << " analyses waiting";
        if (m->header.type != QIVAPI_CALLBACK_PRE_SCANNING)
            break;
        ASSERT_LT(++waiting, kGiveUp) << "nested analyses are not bounded";
    }
    EXPECT_EQ(m->header.type, 2u);
    EXPECT_EQ(resultOf(*m), QIVAPI_E_WRONG_STATE);
    EXPECT_GE(waiting, 2) << "an analysis nested in a callback is served";
    EXPECT_TRUE(waitForLog("nested analysis refused", 5s));
    // One answer for each accepted analysis, the innermost first, since an outer one cannot return
    // before those inside it. Each answer must bring exactly one final reply with result 0; the
    // query after the loop would expose a surplus message.
    for (; waiting > 0; --waiting)
        expectAnswerEndsTheAnalysis(c, clid);
    expectNextIsValidClidReply(c, clid);
    Client fresh = connect();
    const Id16 other = newInstance(fresh);
    expectNextIsValidClidReply(fresh, other);
}

TEST_F(DaemonTest, AnalysisOfAFolderIsAnsweredWithAnError)
{
    startDaemon();
    Client c = connect();
    const Id16 clid = newInstance(c);
    // A folder can be opened as an item; only its analysis fails. The first message after the
    // request is already the final reply, so no callback is made for it.
    const Id16 folder = openFile(c, clid, dir);
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(folder));
    auto done = c.receive();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->header.type, 2u);
    EXPECT_EQ(resultOf(*done), ZET_E_FAIL);
    expectNextIsValidClidReply(c, clid);
}

TEST_F(DaemonTest, PreScanningAnswersSkipAndAbort)
{
    startDaemon();
    const std::string sample = writeSample("sample.bin", kMarker);
    Client c = connect();
    const Id16 clid = newInstance(c);
    const Id16 item = openFile(c, clid, sample);
    // Answer 2 passes over the item and the analysis still ends with 0; answer 1 gives it up and
    // ends it with an error code. The sample contains the marker, so a missing result callback is
    // due to the answer. Both rows use one item, which shows that neither answer closes it.
    const std::pair<std::uint32_t, std::uint32_t> rows[] = {{2, 0}, {1, 0xC000000Fu}};
    for (const auto& [answer, expected] : rows) {
        c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
        auto pre = c.receive();
        ASSERT_TRUE(pre.has_value());
        ASSERT_EQ(pre->header.type, 25u);
        c.send(QIVAPI_CALLBACK_RESULT_ANSWER, clid, u32Payload({answer}));
        auto done = c.receive();
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(done->header.type, 2u) << "no result callback after answer " << answer;
        EXPECT_EQ(resultOf(*done), expected);
    }
    // A clean file: no result callback at all.
    const Id16 clean = openFile(c, clid, writeSample("clean.bin", "nothing here"));
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(clean));
    ASSERT_EQ(c.receive()->header.type, 25u);
    expectAnswerEndsTheAnalysis(c, clid);
    // Close, then the item is unknown.
    c.send(QIVAPI_CLOSE_ITEM, clid, idPayload(clean));
    EXPECT_EQ(resultOf(*c.receive()), 0u);
    // The item was closed just before, so its id now gets the same code as an unknown instance,
    // and no longer 0.
    c.send(QIVAPI_CLOSE_ITEM, clid, idPayload(clean));
    EXPECT_EQ(resultOf(*c.receive()), 0xD0000012u);
}

TEST_F(DaemonTest, FailedInitialisationStillRegistersAnInstanceWithoutEngine)
{
    startDaemon();
    Client c = connect();
    c.send(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, initPayload(dir, 0));
    auto reply = c.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(resultOf(*reply), 0xC000000Eu) << "flag bit 0 missing";
    // The failed reply still carries an id in its header, and the daemon keeps an instance under
    // it. The requests below check that it can be named but not used.
    const Id16 broken = reply->header.clid;
    c.send(QIVAPI_SET_CONFIG_ANALYSIS, broken, u32Payload({1, 4, 1}));
    auto analysis = c.receive();
    ASSERT_TRUE(analysis.has_value());
    EXPECT_EQ(analysis->header.type, 16u);
    EXPECT_EQ(resultOf(*analysis), 0xC0000006u);
    // A working instance is needed for the next step: the free request gets no reply, and only a
    // following query with a known answer can show that without waiting for a timeout.
    const Id16 live = newInstance(c);
    c.send(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, broken);  // the engine cannot free it: no reply
    expectNextIsValidClidReply(c, live);
    // Silence did not mean that the free was ignored: the daemon has dropped its entry for the id.
    expectInstanceGone(c, broken);
}

TEST_F(DaemonTest, InstancesOutliveTheirConnection)
{
    startDaemon();
    Id16 first;
    Id16 second;
    {
        // The block ends the first connection while both instances still exist. Instances are
        // looked up by id and not tied to the connection that made them, so the second client can
        // use them without any step of its own.
        Client c = connect();
        first = newInstance(c);
        second = newInstance(c);
        EXPECT_NE(first, second);
        expectNextIsValidClidReply(c, first);
        expectNextIsValidClidReply(c, second);
    }
    Client other = connect();
    expectNextIsValidClidReply(other, first);
    expectNextIsValidClidReply(other, second);
}

TEST_F(DaemonTest, WrongLengthDropsTheInstanceWithoutReply)
{
    startDaemon();
    Client c = connect();
    const Id16 live = newInstance(c);
    const Id16 victim = newInstance(c);
    // This request takes three 32-bit values, 12 bytes, as in
    // FailedInitialisationStillRegistersAnInstanceWithoutEngine, so 11 is one short. The penalty
    // falls on the instance named in the header alone; the connection and the other instance go
    // on.
    c.send(QIVAPI_SET_CONFIG_ANALYSIS, victim, std::vector<std::uint8_t>(11, 0));
    expectNextIsValidClidReply(c, live);
    expectInstanceGone(c, victim);
}

TEST_F(DaemonTest, WrongMagicHeaderIsDroppedAndTheNextHeaderRead)
{
    startDaemon();
    Client c = connect();
    const Id16 live = newInstance(c);
    MsgHeader h;
    h.type = QIVAPI_IS_VALID_CLID;
    h.clid = live;
    auto bad = encodeHeader(h);
    // A single byte is changed in an otherwise good request. The daemon has to drop exactly this
    // one header, since dropping more or less would leave it out of step with the stream and the
    // following query would not be understood.
    bad[0] = 'X';
    c.sendRaw(std::vector<std::uint8_t>(bad.begin(), bad.end()));
    expectNextIsValidClidReply(c, live);
}

TEST_F(DaemonTest, SystemInformationReplies)
{
    startDaemon();
    Client c = connect();
    const Id16 live = newInstance(c);

    // Sent with an all-zero id: these queries concern the daemon, not an instance.
    c.send(QIVAPI_GET_CONFIG_SYSTEM, Id16{}, getConfigSystemPayload(1));
    auto versions = c.receive();
    ASSERT_TRUE(versions.has_value());
    EXPECT_EQ(versions->header.type, 34u);
    EXPECT_EQ(versions->header.format, 2u);
    // The reply has this fixed length whatever is asked; the process id below takes 4 bytes of
    // data and still arrives in 4129. How much of it counts is told by the size field.
    ASSERT_EQ(versions->header.length, 4129u);
    EXPECT_EQ(resultOf(*versions, GetConfigSystem::kReplyResult), 0u);
    EXPECT_EQ(getText(versions->payload.data() + 12 + 4, 16), "04.06.04.0064");
    EXPECT_EQ(getText(versions->payload.data() + 12 + 20, 16), "01.06.00.0000");

    c.send(QIVAPI_GET_CONFIG_SYSTEM, Id16{}, getConfigSystemPayload(6, 4));
    auto pid = c.receive();
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(pid->header.length, 4129u);
    EXPECT_EQ(resultOf(*pid, GetConfigSystem::kReplySize), 4u);
    EXPECT_EQ(resultOf(*pid, GetConfigSystem::kReplyData), static_cast<std::uint32_t>(daemonPid));

    // This kind gets no reply, which the query on a live instance proves by being answered next.
    c.send(QIVAPI_GET_CONFIG_SYSTEM, Id16{}, getConfigSystemPayload(3));
    expectNextIsValidClidReply(c, live);
}

TEST_F(DaemonTest, UpdateProgressIsRelayedAndResultsListed)
{
    startDaemon();
    Client c = connect();
    const Id16 clid = newInstance(c);
    std::vector<std::uint8_t> command(SetConfigClid::kLength, 0);
    putU32(command.data(), SetConfigClid::kKindUpdate);
    putText(command.data() + SetConfigClid::kDestination, SetConfigClid::kDestinationSize, dir);
    c.send(QIVAPI_SET_CONFIG_CLID, clid, command);
    // Two progress messages, 50 and 100 out of 100. Each needs its answer before the update goes
    // on, and 0 means continue.
    for (std::uint32_t done : {50u, 100u}) {
        auto progress = c.receive();
        ASSERT_TRUE(progress.has_value());
        EXPECT_EQ(progress->header.type, 23u);
        ASSERT_EQ(progress->header.length, 12u);
        EXPECT_EQ(resultOf(*progress, 0), 100u);
        EXPECT_EQ(resultOf(*progress, 4), done);
        c.send(QIVAPI_UPDATE_PROGRESS_ANSWER, clid, u32Payload({0}));
    }
    auto reply = c.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->header.type, 20u);
    // A result and a count of 4 bytes each, then 12 bytes per entry: 8 + 12 * 2 = 32. The entries
    // therefore begin at offsets 8 and 20, the places read below.
    ASSERT_EQ(reply->header.length, 8u + 12u * 2u);
    EXPECT_EQ(resultOf(*reply, 0), 0u);
    EXPECT_EQ(resultOf(*reply, 4), 2u);
    EXPECT_EQ(resultOf(*reply, 8), 1u);
    EXPECT_EQ(resultOf(*reply, 12), 1u);
    EXPECT_EQ(resultOf(*reply, 20), 2u);

    // A non-zero progress answer stops the update.
    c.send(QIVAPI_SET_CONFIG_CLID, clid, command);
    // After the answer 1 the second progress message must not come: the next message is already
    // the reply, and its length of 8 shows that no entries are listed.
    ASSERT_EQ(c.receive()->header.type, 23u);
    c.send(QIVAPI_UPDATE_PROGRESS_ANSWER, clid, u32Payload({1}));
    auto stopped = c.receive();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(resultOf(*stopped), 0xC0000001u);
    EXPECT_EQ(stopped->header.length, 8u);
}

TEST_F(DaemonTest, OversizedPayloadIsDroppedWithoutAllocating)
{
    startDaemon();
    Client probe = connect();
    const Id16 live = newInstance(probe);
    // Taken once an instance exists, so what the first use of the engine costs is not counted as
    // growth caused by the oversized request.
    const long before = rssKiB();
    {
        Client c = connect();
        MsgHeader h;
        h.type = QIVAPI_OPEN_ITEM;
        h.clid = live;
        // Declares one byte less than 2 GiB while only 100000 bytes follow, so a buffer made to
        // the declared size would have no relation to what arrives.
        h.length = 0x7fffffff;
        const auto bytes = encodeHeader(h);
        c.sendRaw(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        c.sendRaw(std::vector<std::uint8_t>(100000, 0));
        // The daemon meets the end of the stream only after it has read every
        // byte sent: its answer to the end proves the whole oversized request
        // went through the daemon before the memory is measured.
        ASSERT_EQ(::shutdown(c.fd(), SHUT_WR), 0);
        EXPECT_EQ(c.receiveRaw(36), errorMessageBytes(0xD000000Bu));
        EXPECT_TRUE(c.atEndOfStream());
    }
    Client fresh = connect();
    const Id16 other = newInstance(fresh);
    expectNextIsValidClidReply(fresh, other);
    // Leaves 16 MiB for ordinary growth, which is far below the declared size.
    EXPECT_LT(rssKiB() - before, 16 * 1024);
}

TEST_F(DaemonTest, SharedMemoryBufferOfThePeerIsAnalysed)
{
    startDaemon();
    Client c = connect();
    const Id16 clid = newInstance(c);
    const std::string content = std::string("buffer ") + kMarker;
    const Segment segment(0x48580000, content);
    const Id16 item = openItem(c, clid, openBufferPayload(static_cast<std::uint32_t>(segment.key), segment.size));
    c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
    auto pre = c.receive();
    ASSERT_TRUE(pre.has_value());
    // The callback reports the length of the buffer's content, 7 characters and the 15 of the
    // marker, 22 in all, just as it reports a file's length.
    EXPECT_EQ(resultOf(*pre, 8), content.size());
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, clid, u32Payload({0}));
    auto result = c.receive();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->header.type, 21u);
    EXPECT_EQ(resultOf(*result, Result::kNumMalware), 1u);
    c.send(QIVAPI_CALLBACK_RESULT_ANSWER, clid, u32Payload({0}));
    EXPECT_EQ(resultOf(*c.receive()), 0u);
    c.send(QIVAPI_CLOSE_ITEM, clid, idPayload(item));
    EXPECT_EQ(resultOf(*c.receive()), 0u);
}

// Every size a client declares is held to the area it describes before the
// engine sees it. The stand-in engine reads or fills as much as it is told, so
// under the sanitizer a size that slipped through ends the daemon.
TEST_F(DaemonTest, DeclaredSizesNeverReachTheEngineBeyondTheirAreas)
{
    startDaemon();
    Client c = connect();
    const Id16 clid = newInstance(c);
    // Lives to the end of the test, because several rows below name its key again and differ from
    // a good request only in the size.
    const Segment segment(0x485A0000, "buffer content");
    const auto key = static_cast<std::uint32_t>(segment.key);
    const Id16 buffer = openItem(c, clid, openBufferPayload(key, segment.size));

    // Starts from a valid request for a real file and overwrites the record size alone, so a
    // refusal can have no other cause.
    auto fileItem = [&](std::uint32_t cbSize) {
        auto p = openFilePayload(writeSample("s.bin", "content"));
        putU32(p.data() + OpenItem::kFileCbSize, cbSize);
        return p;
    };
    // Makes the payload at least as long as the 4096-byte field and always leaves a zero after the
    // text. With 4095 letters the text and its zero just fit; 5000 letters make a longer payload
    // whose text runs past the field.
    auto debugFolder = [](std::size_t length) {
        std::vector<std::uint8_t> p(SetConfigDebug::kValue + std::max<std::size_t>(length + 1, 4096), 0);
        putU32(p.data() + SetConfigDebug::kKind, 2);
        std::fill_n(p.begin() + SetConfigDebug::kValue, length, 'd');
        return p;
    };
    // The room left for data in the shortest message of this kind: the largest size that is still
    // accepted, and one more is refused.
    const std::uint32_t systemArea = SetConfigSystem::kMinLength - SetConfigSystem::kData;
    struct Row {
        const char* form;
        std::uint32_t type;
        std::vector<std::uint8_t> payload;
        // Offset of the result in the reply, which is not the same for every type: the system
        // queries have it at kReplyResult, the other rows at the start.
        std::size_t resultAt;
        std::uint32_t result;
    };
    // Not every excess is an error. The two system queries are served even with the largest size,
    // while sizes that describe the client's own data are refused once they pass it. Pairs such as
    // systemArea and systemArea + 1 pin the exact border.
    const Row rows[] = {
        {"machine identifier, largest size", 33, getConfigSystemPayload(4, 0xFFFFFFFFu), GetConfigSystem::kReplyResult,
         ZET_OK},
        {"process id, largest size", 33, getConfigSystemPayload(6, 0xFFFFFFFFu), GetConfigSystem::kReplyResult, ZET_OK},
        {"system setting, size of its data", 31, setConfigSystemPayload(5, systemArea), 0, ZET_OK},
        {"system setting, one byte past its data", 31, setConfigSystemPayload(5, systemArea + 1), 0, ZET_E_FAIL},
        {"system setting, largest size", 31, setConfigSystemPayload(3, 0xFFFFFFFFu), 0, ZET_E_FAIL},
        {"file item, record size past the record", 13, fileItem(OpenItem::kFileCbSizeValue + 1), 0, ZET_E_FAIL},
        {"file item, largest record size", 13, fileItem(0xFFFFFFFFu), 0, ZET_E_FAIL},
        {"buffer item, size past its segment", 13, openBufferPayload(key, segment.size + 1), 0, ZET_E_FAIL},
        {"buffer copy, size past its segment", 7, itemQueryPayload(2, buffer, {key, segment.size + 1}), 0, ZET_E_FAIL},
        {"changed record, its own size", 7, itemQueryPayload(3, buffer, {12, 0, 0}), 0, ZET_OK},
        {"changed record, size past the record", 7, itemQueryPayload(3, buffer, {4096, 0, 0}), 0, ZET_E_INVALID_STATE},
        {"debug folder filling its field", 17, debugFolder(4095), 0, ZET_OK},
        {"debug folder past its field", 17, debugFolder(5000), 0, ZET_E_FAIL},
    };
    for (const auto& row : rows) {
        c.send(row.type, clid, row.payload);
        const auto reply = c.receive();
        ASSERT_TRUE(reply.has_value()) << row.form;
        EXPECT_EQ(reply->header.type, replyTo(row.type)) << row.form;
        EXPECT_EQ(resultOf(*reply, row.resultAt), row.result) << row.form;
    }
    // No row may leave a second message behind or end the daemon; the new connection below checks
    // the latter once more.
    expectNextIsValidClidReply(c, clid);
    Client fresh = connect();
    newInstance(fresh);
}

TEST_F(DaemonTest, SharedMemoryOfAnotherUserIsRefused)
{
    startDaemon();
    Client c = connect();
    const Id16 clid = newInstance(c);
    // Built like the keys of Segment but with a tag of its own. Segment itself cannot be used,
    // since the creator has to be another user.
    const key_t key = static_cast<key_t>(0x48590000 | (::getpid() & 0xFFFF));
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. The test process needs the privilege to switch users; without it the child
        // ends with 2.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // Open to everyone on purpose: the permissions would let the daemon attach, so the refusal
        // has to come from who created the segment.
        const int id = ::shmget(key, 64, IPC_CREAT | IPC_EXCL | 0666);
        if (id < 0)
            ::_exit(3);
        void* at = ::shmat(id, nullptr, 0);
        std::memcpy(at, kMarker, std::strlen(kMarker));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Size 0 without IPC_CREAT only looks up the existing segment. It outlives the child that made
    // it, so the parent needs the id to remove it at the end.
    const int id = ::shmget(key, 0, 0);
    c.send(QIVAPI_OPEN_ITEM, clid, openBufferPayload(static_cast<std::uint32_t>(key), 64));
    auto opened = c.receive();
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(resultOf(*opened), 0xC0000001u) << "the engine got no buffer";
    EXPECT_TRUE(waitForLog("refused: created by uid 65534", 5s));
    ::shmctl(id, IPC_RMID, nullptr);
}

// ---- Peer check -------------------------------------------------------------------------------

// Connects as uid 65534 in a child; exit 0 when the daemon closed the
// connection without sending a byte.
int connectAsNobody(const std::string& unixPath, std::uint16_t tcpPort)
{
    // A child does the connecting because giving up the user id cannot be undone in the test
    // process. Its exit status is the answer: 1 when the daemon did not close in silence, 2 when
    // the user could not be changed, 3 when no connection was made, and 100 stands for a death by
    // signal.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        Client c = tcpPort != 0 ? Client::tcp(tcpPort) : Client::unix(unixPath);
        if (!c.connected())
            ::_exit(3);
        // Without a request, silence would prove little. A daemon that served this peer would
        // answer the query at least with an error, so a stream that ends without a byte means the
        // peer was turned away.
        c.send(QIVAPI_IS_VALID_CLID, Id16{});
        ::_exit(c.atEndOfStream() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(DaemonTest, OtherUsersAreRefusedOverTheUnixSocket)
{
    startDaemon();
    // So the check itself is reached: the folder and the socket open to everyone.
    ASSERT_EQ(::chmod(dir.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);
    EXPECT_EQ(connectAsNobody(socketPath, 0), 0);
    EXPECT_TRUE(waitForLog("qivapi-daemon ERROR: Refused connection from uid 65534", 5s));
    // The refusal must not affect others: the test's own user connects next and gets an instance.
    Client root = connect();
    newInstance(root);
}

TEST_F(DaemonTest, OtherUsersAreRefusedOverTcp)
{
    // The port is picked at run time, so the test does not depend on a fixed one being free.
    startDaemon("port=" + std::to_string(freeLoopbackPort()) + "\n");
    EXPECT_EQ(connectAsNobody("", port), 0);
    EXPECT_TRUE(waitForLog("qivapi-daemon ERROR: Refused connection from uid 65534", 5s));
    Client root = connect();
    newInstance(root);
}

// ---- Installation ------------------------------------------------------------------------------

TEST_F(DaemonTest, ProvisionedConfigurationStartsTheDaemon)
{
    const std::string app = dir + "/app";
    const std::string data = dir + "/data";
    ASSERT_EQ(::mkdir(app.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((app + "/qivapi").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(HX_STANDIN_DIR "/qivapi", (app + "/qivapi/qivapi").c_str()), 0);
    // The packaged files, which provisioning copies, are the build's.
    ASSERT_EQ(::symlink(HX_DAEMON_DIR "/../opts", (app + "/qivapi/opts").c_str()), 0);
    const std::vector<std::string> args = {HX_SOURCE_DIR "/install/provision-engine.sh", data, app};
    // The run folder given to the script is the one whose socket path launchDaemon is told further
    // down; the two have to agree or the client would look in the wrong place.
    const std::vector<std::string> env = {"QIVAPI_RUN_DIR=" HX_QIVAPI_RUN_DIR};
    const Run r = runProgram("/bin/bash", args, env);
    ASSERT_EQ(r.status, 0) << r.err;
    // The second run meets the folders and files of the first and has to succeed all the same.
    EXPECT_EQ(runProgram("/bin/bash", args, env).status, 0) << "runs again";

    struct stat st{};
    ASSERT_EQ(::stat((data + "/qivapi").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((data + "/qivapi/lock_file").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    const std::string ini = data + "/qivapi/qivapi-daemon.ini";
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[SYSTEM]\n"), std::string::npos);
    EXPECT_NE(text.find("qivapi_path=" + app + "/qivapi/qivapi\n"), std::string::npos) << text;
    EXPECT_NE(text.find("working_dir=" + data + "/qivapi\n"), std::string::npos) << text;
    EXPECT_NE(text.find("debug=0\n"), std::string::npos) << text;

    // The engine library's settings: 0600, written when absent, kept when present.
    const std::string engineIni = data + "/qivapi.ini";
    ASSERT_EQ(::stat(engineIni.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::ifstream engineIn(engineIni);
    const std::string engineText((std::istreambuf_iterator<char>(engineIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(engineText.find("muid_calculate=1\n"), std::string::npos) << engineText;
    EXPECT_NE(engineText.find("muid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n"), std::string::npos) << engineText;
    EXPECT_EQ(engineText.find("_url="), std::string::npos) << engineText;
    // Replaces the settings with a text the script would not write itself, so finding it unchanged
    // after the third run proves that the file was kept and not written again.
    std::ofstream(engineIni, std::ios::trunc) << "muid=kept\n";
    ASSERT_EQ(runProgram("/bin/bash", args, env).status, 0);
    std::ifstream keptIn(engineIni);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(keptIn)), std::istreambuf_iterator<char>()), "muid=kept\n");

    // Starts the daemon from the provisioned file and not from one the fixture wrote, so the
    // settings checked above are also shown to work together.
    launchDaemon(ini, HX_QIVAPI_RUN_DIR "/qivapi.sock");
    Client c = connect();
    newInstance(c);
    EXPECT_EQ(stopDaemon(), 0);
}

// ---- Inactivity sweep ----------------------------------------------------------------------------

TEST_F(DaemonTest, SweepRemovesIdleInstancesButNotOneWaitingForItsClient)
{
    // Both times are 1 s, so an idle instance is due for removal soon after it was made, well
    // within the 10 s waited for the log line.
    startDaemon("inactivitytimeout=1\nsweepinterval=1\n");
    Client idle = connect();
    const Id16 idleClid = newInstance(idle);
    Client busy = connect();
    const Id16 busyClid = newInstance(busy);
    const Id16 item = openFile(busy, busyClid, writeSample("s.bin", kMarker));
    busy.send(QIVAPI_ANTI_MALWARE_ANALYSIS, busyClid, idPayload(item));
    ASSERT_EQ(busy.receive()->header.type, 25u);
    // Moves the analysis on from its first callback to the result callback, where it stays
    // unanswered while the sweep runs.
    busy.send(QIVAPI_CALLBACK_RESULT_ANSWER, busyClid, u32Payload({0}));
    ASSERT_EQ(busy.receive()->header.type, 21u);  // the analysis now waits for us

    ASSERT_TRUE(waitForLog("SERVER inactivityThread elimino CLID", 10s));
    // Only the instance was swept: its connection is still open and can carry the query and the
    // error.
    expectInstanceGone(idle, idleClid);

    // The late answer still finds its analysis and ends it normally, and the query after it shows
    // that the instance survived the sweep that removed the idle one.
    expectAnswerEndsTheAnalysis(busy, busyClid);
    expectNextIsValidClidReply(busy, busyClid);
}

} // namespace
} // namespace Tivor::QivapiTest
