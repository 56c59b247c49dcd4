/*
 * Checks the wire format of the engine protocol against literal numbers and bytes, and its
 * blocking socket calls over a real connected socket pair. The layout tests come first, because
 * the socket tests build and read their messages with the same header encoder and decoder. A
 * fixture gives each socket test a fresh pair of ends, and a second thread plays the other side
 * where one thread alone could block. The last tests count how often a waiting thread goes to
 * sleep, read from the kernel's own counters, so they depend on Linux's /proc.
 */
#include "QivapiWire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Tivor::QivapiWire;

namespace {

// Both numbers are held in 64 bits so that constants of different integer types fit one table on
// either word size.
struct SizeRow {
    const char* what;
    std::uint64_t actual;
    std::uint64_t expected;
};

// The same table runs in the i386 engine tree and in the x86_64 tree: both ends
// must agree on every size and offset whatever their word size.
TEST(QivapiWireLayout, SizesAndOffsets)
{
    // The expected side is written out in numbers, so a changed constant cannot move both sides at
    // once. Some rows pin where the last field ends: the init flags start at 4097 and the payload
    // is 4101 long, which leaves exactly the four bytes of a 32-bit value; extra2 must end at 42,
    // the size of the whole malware record.
    const SizeRow rows[] = {
        {"header", kHeaderSize, 32},
        {"header type offset", kOffType, 6},
        {"header format offset", kOffFormat, 10},
        {"header clid offset", kOffClid, 12},
        {"header length offset", kOffLength, 28},
        {"init payload", Init::kLength, 4101},
        {"init flags offset", Init::kFlags, 4097},
        {"open item payload", OpenItem::kLength, 4120},
        {"open item mode offset", OpenItem::kFileMode, 4108},
        {"open item shm key offset", OpenItem::kShmKey, 4116},
        {"open item reply", OpenItem::kReplyLength, 20},
        {"set config debug minimum", SetConfigDebug::kMinLength, 4100},
        {"set config clid payload", SetConfigClid::kLength, 4108},
        {"set config system minimum", SetConfigSystem::kMinLength, 4104},
        {"get config system minimum", GetConfigSystem::kMinLength, 4125},
        {"get config system reply", GetConfigSystem::kReplyLength, 4129},
        {"get config system reply data", GetConfigSystem::kReplyData + GetConfigSystem::kDataSize, 4129},
        {"send file minimum", SendFile::kMinLength, 8216},
        {"send file detection info end", SendFile::kDetectionInfo + SendFile::kDetectionInfoSize, 8216},
        {"malware record", kMalwareSize, 42},
        {"malware record end", MalwareField::kExtra2 + 4, 42},
        {"pre-scanning fixed part", PreScanning::kFixed, 16},
        {"result fixed part", Result::kFixed, 32},
        {"iexm reply, no entries", GetConfigClid::lengthFor(0), 8},
        {"iexm reply, 3 entries", GetConfigClid::lengthFor(3), 8 + 69 * 3},
        {"iexm payload cap", kMaxIexmPayload, 8 + 69ull * 100000},
        {"update reply, no records", SetConfigClid::replyLengthFor(0), 8},
        {"update reply, 2 records", SetConfigClid::replyLengthFor(2), 8 + 12 * 2},
    };
    // EXPECT keeps going after a mismatch, so one run names each wrong row.
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
}

TEST(QivapiWireHeader, EncodesFieldsLittleEndianAtTheirOffsets)
{
    MsgHeader h;
    h.type = QIVAPI_IS_VALID_CLID;
    h.format = kFormatExtended;
    // The id bytes run from 0xA0 to 0xAF, all different, so a shifted or reversed copy shows at
    // bytes 12 and 27.
    for (std::size_t i = 0; i < kIdSize; ++i)
        h.clid[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Four different bytes make the byte order visible: the low byte 0x04 must land at offset 28
    // and the high byte 0x01 at 31.
    h.length = 0x01020304;
    const HeaderBytes bytes = encodeHeader(h);

    // Six letters, then the type in four bytes from offset 6 and the format in two from offset 10,
    // which ends right where the id begins at 12. Literal bytes are needed because a round trip
    // alone would also pass if encoder and decoder shared the same wrong order.
    const std::uint8_t expectedStart[] = {'Q', 'I', 'V', 'A', 'P', 'I', 29, 0, 0, 0, 2, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), expectedStart, sizeof expectedStart), 0);
    EXPECT_EQ(bytes[12], 0xA0);
    EXPECT_EQ(bytes[27], 0xAF);
    EXPECT_EQ(bytes[28], 0x04);
    EXPECT_EQ(bytes[31], 0x01);

    const MsgHeader back = decodeHeader(bytes.data());
    EXPECT_TRUE(back.magicOk);
    EXPECT_EQ(back.type, h.type);
    EXPECT_EQ(back.format, h.format);
    EXPECT_EQ(back.clid, h.clid);
    EXPECT_EQ(back.length, h.length);
}

TEST(QivapiWireHeader, WrongMagicIsReported)
{
    // A default header already carries the right magic, since the encoder writes it. Spoiling its
    // last letter also catches a comparison that stops one byte early.
    HeaderBytes bytes = encodeHeader(MsgHeader{});
    bytes[5] = 'X';
    EXPECT_FALSE(decodeHeader(bytes.data()).magicOk);
}

TEST(QivapiWireMalware, RoundTripKeepsEveryFieldAtItsPackedOffset)
{
    // The one-byte flag at offset 28 puts the next 32-bit value at the odd offset 29, so copying a
    // naturally aligned struct instead of packing field by field would fail the offset checks
    // below.
    Malware m;
    m.typeFlags = 1;
    m.subclass = 0x20;
    m.recommendedAction = 2;
    m.detectionId = 7;
    m.performedAction = 1;
    m.detectionClass = 100;
    m.detectionType = 0x11223344;
    m.cloudFlag = 0xEE;
    m.cloudValue = 0xCAFEBABE;
    m.secondCloudFlag = 0x5A;
    m.extra1 = 0xDEADBEEF;
    m.extra2 = 0x0BADF00D;
    // Two spare bytes behind the record are filled with 0x77 first, so an encoder that runs past
    // the end changes buf[42].
    std::uint8_t buf[kMalwareSize + 2];
    std::memset(buf, 0x77, sizeof buf);
    encodeMalware(m, buf);
    EXPECT_EQ(getU32(buf + 20), 100u);
    EXPECT_EQ(buf[28], 0xEE);
    EXPECT_EQ(getU32(buf + 29), 0xCAFEBABEu);
    EXPECT_EQ(buf[33], 0x5A);
    EXPECT_EQ(getU32(buf + 38), 0x0BADF00Du);
    EXPECT_EQ(buf[kMalwareSize], 0x77) << "wrote past the 42 bytes";
    EXPECT_EQ(decodeMalware(buf), m);
}

TEST(QivapiWireText, CutsToTheFieldAndZeroFillsTheRest)
{
    std::uint8_t field[8];
    // Filled with 0xFF so that the zero later found in field[7] can only come from putText, which
    // has to clear the bytes behind a short text.
    std::memset(field, 0xFF, sizeof field);
    putText(field, sizeof field, "abc");
    EXPECT_EQ(getText(field, sizeof field), "abc");
    EXPECT_EQ(field[7], 0);
    // Ten characters meet eight bytes: seven are kept, the eighth is the NUL, and \"0123456\"
    // comes back.
    putText(field, sizeof field, "0123456789");
    EXPECT_EQ(field[7], 0) << "NUL must always fit";
    EXPECT_EQ(getText(field, sizeof field), "0123456");
    // With no NUL in the field, only the size given to getText ends the text.
    std::uint8_t full[3] = {'x', 'y', 'z'};
    EXPECT_EQ(getText(full, sizeof full), "xyz") << "an unterminated field stops at its end";
}

TEST(QivapiWireErrors, ServerResultToEngineCode)
{
    // Each server result from 0 to 17 has its own row, so a changed mapping shows by number. The
    // mapping is not one to one: 0 and 13 both give 0, and 8, 11 and 15 share 0xD000000B. Values
    // past the known ones, here 17 and the largest 32-bit number, give 0xC0000001, as 1 to 4 and 9
    // do.
    const std::pair<std::uint32_t, ZETRESULT> table[] = {
        {0, 0},           {1, 0xC0000001u},  {2, 0xC0000001u},  {3, 0xC0000001u},  {4, 0xC0000001u},
        {5, 0xD000000Eu}, {6, 0xD0000010u},  {7, 0xD000000Fu},  {8, 0xD000000Bu},  {9, 0xC0000001u},
        {10, 0xD000000Cu}, {11, 0xD000000Bu}, {12, 0xD0000011u}, {13, 0},           {14, 0xD000000Du},
        {15, 0xD000000Bu}, {16, 0xD0000012u}, {17, 0xC0000001u}, {0xFFFFFFFFu, 0xC0000001u},
    };
    for (const auto& [error, code] : table)
        EXPECT_EQ(eErrorToQivapiError(error), code) << "server result " << error;
}

// Two connected stream sockets, new for each test. A stream keeps no message borders, so the code
// under test has to find them by length alone. Either index can play the client or the server.
class SocketPair : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on descriptors
    // of -1.
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    // Runs also when an ASSERT ended the test early, so the ends are closed on each way out.
    void TearDown() override
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void closeEnd(int i)
    {
        ::close(fds[i]);
        // Without the -1, TearDown would close the same number again, by which time it may belong
        // to another open file.
        fds[i] = -1;
    }
    int fds[2] = {-1, -1};
};

TEST_F(SocketPair, ReadExactCollectsAMessageSentInPieces)
{
    // The byte pattern repeats after 256 bytes while the pieces are 1000 long, so neighbouring
    // pieces start at different points of it and a swapped or lost piece breaks the comparison.
    std::vector<std::uint8_t> data(300000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    // The writer has its own thread because 300000 bytes may be more than the socket holds: the
    // writes then block until the reader below takes bytes out.
    std::thread writer([&] {
        for (std::size_t off = 0; off < data.size(); off += 1000)
            ASSERT_TRUE(writeExact(fds[0], data.data() + off, std::min<std::size_t>(1000, data.size() - off)).ok());
    });
    std::vector<std::uint8_t> got(data.size());
    EXPECT_TRUE(readExact(fds[1], got.data(), got.size()).ok());
    writer.join();
    EXPECT_EQ(got, data);
}

TEST_F(SocketPair, EndOfStreamInTheMiddleIsClosed)
{
    // Ten of the 32 bytes arrive, then the stream ends. An orderly end sets no errno, so the error
    // stays 0, unlike the EPIPE of a write to a closed peer.
    const std::uint8_t part[10] = {};
    ASSERT_TRUE(writeExact(fds[0], part, sizeof part).ok());
    closeEnd(0);
    std::uint8_t buf[32];
    const IoResult r = readExact(fds[1], buf, sizeof buf);
    EXPECT_EQ(r.status, IoStatus::Closed);
    EXPECT_EQ(r.error, 0);
}

TEST_F(SocketPair, WriteToAClosedPeerFailsWithoutSignal)
{
    closeEnd(1);
    // A plain write to a closed stream socket raises SIGPIPE, which by default ends the process,
    // so reaching the checks at all shows that the signal was held back.
    std::vector<std::uint8_t> buf(1 << 20);
    const IoResult r = writeExact(fds[0], buf.data(), buf.size());
    EXPECT_EQ(r.status, IoStatus::Closed);
    EXPECT_EQ(r.error, EPIPE);
}

TEST_F(SocketPair, ClearedFlagStopsBeforeReading)
{
    // Nothing is queued on the socket, so a read that looked at the flag only after receiving
    // would hang here. A length of zero wins over the cleared flag: it succeeds even though the
    // caller is stopping.
    std::atomic<bool> keepRunning{false};
    std::uint8_t buf[4];
    EXPECT_EQ(readExact(fds[1], buf, sizeof buf, &keepRunning).status, IoStatus::Stopped);
    EXPECT_EQ(writeExact(fds[0], buf, sizeof buf, &keepRunning).status, IoStatus::Stopped);
    EXPECT_TRUE(readExact(fds[1], buf, 0, &keepRunning).ok()) << "nothing to read is done at once";
}

TEST_F(SocketPair, ReceiveTimeLimitIsTimedOut)
{
    // 50000 microseconds, or 50 ms. The kernel then ends a blocking receive with EAGAIN, which
    // must come out as TimedOut and not as a closed connection.
    timeval tv{0, 50000};
    ASSERT_EQ(::setsockopt(fds[1], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
    std::uint8_t buf[4];
    EXPECT_EQ(readExact(fds[1], buf, sizeof buf).status, IoStatus::TimedOut);
}

TEST_F(SocketPair, DiscardSkipsExactlyTheAnnouncedBytes)
{
    // 200000 filler bytes and then one marker. If the discard took one byte too few, the next read
    // would give 0x11; one too many, and the marker would be gone.
    std::vector<std::uint8_t> data(200000, 0x11);
    data.push_back(0x42);
    std::thread writer([&] { ASSERT_TRUE(writeExact(fds[0], data.data(), data.size()).ok()); });
    EXPECT_TRUE(discardExact(fds[1], 200000).ok());
    std::uint8_t next = 0;
    EXPECT_TRUE(readExact(fds[1], &next, 1).ok());
    writer.join();
    EXPECT_EQ(next, 0x42);
}

// A payload larger than the socket's buffer is sent in more pieces and still arrives whole and
// in order behind its header.
TEST_F(SocketPair, WriteMessageSendsHeaderAndPayloadTogether)
{
    struct Row {
        const char* what;
        std::size_t length;
    };
    // The empty row may pass a null payload pointer, which has to be accepted as long as the
    // length is 0.
    for (const Row row : {Row{"no payload", 0}, Row{"small payload", 12}, Row{"larger than the buffer", 600000}}) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> payload(row.length);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<std::uint8_t>(i * 13 + 1);
        MsgHeader header;
        header.type = QIVAPI_CALLBACK_RESULT;
        header.format = kFormatExtended;
        header.clid[3] = 0x5A;
        header.length = static_cast<std::uint32_t>(row.length);
        // The thread uses header and payload by reference, so it is joined before this round of
        // the loop ends and destroys them.
        std::thread writer([&] { EXPECT_TRUE(writeMessage(fds[0], header, payload.data()).ok()); });
        std::uint8_t raw[kHeaderSize];
        ASSERT_TRUE(readExact(fds[1], raw, sizeof raw).ok());
        const MsgHeader got = decodeHeader(raw);
        EXPECT_TRUE(got.magicOk);
        EXPECT_EQ(got.type, header.type);
        EXPECT_EQ(got.format, header.format);
        EXPECT_EQ(got.clid, header.clid);
        ASSERT_EQ(got.length, row.length);
        std::vector<std::uint8_t> body(row.length);
        EXPECT_TRUE(readExact(fds[1], body.data(), body.size()).ok());
        writer.join();
        EXPECT_EQ(body, payload);
    }
}

TEST_F(SocketPair, WriteMessageStopsAndFailsLikeWriteExact)
{
    MsgHeader header;
    header.length = 4;
    const std::uint8_t payload[4] = {1, 2, 3, 4};
    std::atomic<bool> keepRunning{false};
    // The order of the three calls matters: the first two need a live peer, so that Stopped comes
    // from the flag alone and Closed from the null payload alone. After closeEnd(1) the same
    // Closed status also carries EPIPE.
    EXPECT_EQ(writeMessage(fds[0], header, payload, &keepRunning).status, IoStatus::Stopped);
    EXPECT_EQ(writeMessage(fds[0], header, nullptr).status, IoStatus::Closed) << "a length without its bytes";
    closeEnd(1);
    const IoResult r = writeMessage(fds[0], header, payload);
    EXPECT_EQ(r.status, IoStatus::Closed);
    EXPECT_EQ(r.error, EPIPE);
}

// Whether the thread sleeps, as the kernel shows it; false once the deadline passed.
bool sleepsBefore(pid_t thread, std::chrono::steady_clock::time_point deadline)
{
    // Each thread has its own folder under task, named by its kernel thread id, which is why
    // callers pass the value of gettid and not a std::thread id.
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may hold spaces or a ')' itself, so the last
        // ')' is the one to search for. In \"12 (a) b) S 1\" the state letter stands two
        // characters behind it; S means an interruptible sleep.
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
            return true;
        std::this_thread::yield();
    }
    return false;
}

long voluntarySwitches()
{
    // RUSAGE_THREAD covers the calling thread only, so the measured thread must call this itself.
    // A voluntary switch is counted when the thread gives up the processor, as it does when it
    // blocks, so the difference across a wait is its number of sleeps.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The voluntary switches of another thread of this process so far.
long voluntarySwitchesOf(pid_t thread)
{
    // The match must be at the start of the line, because the line for nonvoluntary switches
    // contains the same words. The prefix is 24 characters long, and stol skips the blank space
    // behind it. A thread that is gone or a missing line gives -1.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return -1;
}

// Plays the peer of an asker that sent a question on fds[0] and then waits with `wait`: once
// the asker sleeps, it takes the question and, the asker still asleep, sends the answer piece by
// piece, each once the asker has gone to sleep again. Gives the asker's sleeps during its wait.
template <typename Wait>
long sleepsOfAnAsker(const int fds[2], const std::vector<std::vector<std::uint8_t>>& answer, Wait wait)
{
    // Sent before the peer thread exists, so the four bytes are still unread when the asker starts
    // to wait, and the peer's read falls into that wait.
    const std::uint8_t question[4] = {1, 2, 3, 4};
    EXPECT_TRUE(writeExact(fds[0], question, sizeof question).ok());
    // Zero means that the asker has not yet given its thread id; the peer spins on it before
    // looking the thread up.
    std::atomic<pid_t> asker{0};
    std::thread peer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (asker.load() == 0)
            std::this_thread::yield();
        EXPECT_TRUE(sleepsBefore(asker.load(), deadline)) << "the asker never waited";
        std::uint8_t got[4];
        EXPECT_TRUE(readExact(fds[1], got, sizeof got).ok());
        for (const auto& piece : answer) {
            EXPECT_TRUE(sleepsBefore(asker.load(), deadline)) << "the asker did not wait";
            // Taken while the asker sleeps, so the number stands still until it has been woken and
            // has gone to sleep again.
            const long asleep = voluntarySwitchesOf(asker.load());
            EXPECT_TRUE(writeExact(fds[1], piece.data(), piece.size()).ok());
            // The next piece waits for that change. Sent sooner, two pieces could be taken in one
            // waking and the count would come out too low. Behind the last piece there is nothing
            // to wait for, as the asker is then done.
            while (&piece != &answer.back() && voluntarySwitchesOf(asker.load()) == asleep
                   && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
    });
    const long before = voluntarySwitches();
    asker = ::gettid();
    wait();
    // Read before the join, because waiting for the peer thread may sleep as well and would be
    // counted.
    const long slept = voluntarySwitches() - before;
    peer.join();
    return slept;
}

// The side that asked sleeps until the answer comes: the peer taking the question off the
// socket must not wake it, which would cost every exchange a second wake-up.
TEST_F(SocketPair, WaitReadableSleepsThroughThePeersReadAndWakesForTheAnswer)
{
    IoResult waited;
    // One sleep is the whole allowance. Being woken by the peer's read of the question and
    // sleeping again would make it two.
    const long slept = sleepsOfAnAsker(fds, {{7}}, [&] { waited = waitReadable(fds[0]); });
    ASSERT_TRUE(waited.ok());
    std::uint8_t answer = 0;
    EXPECT_TRUE(readExact(fds[0], &answer, 1).ok());
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(slept, 1) << "woken before the answer came";
}

// An answer already queued is read without sleeping; one still to come is slept for as
// waitReadable sleeps, once for each piece it comes in, and read whole.
TEST_F(SocketPair, ReadWaitingTakesWhatIsQueuedAndSleepsOnceForWhatIsNot)
{
    // The initialisers fill the first seven bytes and the rest of the 32 are zero; a whole header
    // is queued before the read begins.
    const std::uint8_t queued[kHeaderSize] = {'Q', 'I', 'V', 'A', 'P', 'I', 7};
    ASSERT_TRUE(writeExact(fds[1], queued, sizeof queued).ok());
    std::uint8_t got[kHeaderSize] = {};
    const long before = voluntarySwitches();
    ASSERT_TRUE(readWaiting(fds[0], got, sizeof got).ok());
    EXPECT_EQ(voluntarySwitches() - before, 0) << "slept although the bytes were there";
    EXPECT_EQ(0, std::memcmp(got, queued, sizeof got));

    IoResult read;
    std::uint8_t answer[3] = {};
    // Three bytes come as one and then two, so the read has to go back to sleep once with its
    // buffer partly filled.
    const long slept
        = sleepsOfAnAsker(fds, {{7}, {8, 9}}, [&] { read = readWaiting(fds[0], answer, sizeof answer); });
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(answer[0], 7);
    EXPECT_EQ(answer[2], 9);
    EXPECT_EQ(slept, 2) << "one sleep for each piece of the answer, none for the peer's read";
}

TEST_F(SocketPair, ReadWaitingEndsForAGonePeerAndForACleanStop)
{
    std::atomic<bool> keepRunning{false};
    std::uint8_t got[4] = {};
    EXPECT_EQ(readWaiting(fds[0], got, sizeof got, &keepRunning).status, IoStatus::Stopped);
    // Two of the four bytes are there before the end, so a partial read must neither count as
    // success nor hide the closed stream.
    ASSERT_TRUE(writeExact(fds[1], got, 2).ok());
    closeEnd(1);
    EXPECT_EQ(readWaiting(fds[0], got, sizeof got).status, IoStatus::Closed) << "half a message, then the end";
}

TEST_F(SocketPair, WaitReadableEndsForAGonePeerAndForACleanStop)
{
    std::atomic<bool> keepRunning{false};
    // Nothing is queued and the peer is still open, so only the cleared flag can end this wait.
    EXPECT_EQ(waitReadable(fds[0], &keepRunning).status, IoStatus::Stopped);
    closeEnd(1);
    // The end of a stream makes a socket readable, so the wait itself succeeds and the caller
    // learns of the close from its next read.
    EXPECT_TRUE(waitReadable(fds[0]).ok()) << "the read that follows tells the end";
    std::uint8_t byte = 0;
    EXPECT_EQ(readExact(fds[0], &byte, 1).status, IoStatus::Closed);
}

} // namespace
