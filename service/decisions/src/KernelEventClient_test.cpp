/*
 * Drives the client from one thread with the test acting as the kernel daemon. The fixture
 * connects the client without a daemon, then gives it one end of a socketpair, so packets written
 * to the other end reach the client's callbacks and whatever the client sends can be read back.
 * The callbacks copy what they are given into globals, which the tests compare and the fixture
 * clears before each test. Arrival and departure are played through kernel events posted into a
 * temporary run folder, with a real listener there when the client has to connect.
 */
#include "Tivor/Decisions/KernelEventClient.h"

#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/Records.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Tivor::Intercept;
namespace Kctl = Tivor::Kctl;

namespace {

// What the event callback saw, copied out of the receive buffer.
struct Seen {
    int64_t id = 0;
    uint32_t type = 0, pid = 0, ppid = 0, uid = 0, pgid = 0, timeout = 0, probe = 0, special = 0;
    std::string path;
    // A null pointer from the client is kept apart from an empty text: the first is nullopt, the
    // second "".
    std::optional<std::string> second, owner, fourth;
};
// Global because the client takes plain function pointers; its address also serves as the context
// the event callback must get back.
std::vector<Seen> seen;
// The inode behind the descriptor the last event carried (0 for none), and its number.
ino_t seenInode = 0;
int seenDescriptor = -1;

// What each callback was handed back as its context, in order.
std::vector<void*> eventContexts;
std::vector<void*> statusContexts;

void record(const fsps_kevent_st* e, void* context)
{
    eventContexts.push_back(context);
    struct stat st {};
    seenDescriptor = e->descriptor;
    // The descriptor is examined during the callback, as the client closes it afterwards. The
    // inode identifies the file, since a passed descriptor may arrive under another number.
    seenInode = e->descriptor >= 0 && ::fstat(e->descriptor, &st) == 0 ? st.st_ino : 0;
    const auto text = [](const char* t) { return t == nullptr ? std::nullopt : std::optional<std::string>(t); };
    // The values follow the order of the fields in Seen, where uid comes after ppid; in the packet
    // uid comes before pid.
    seen.push_back({e->id, e->type, e->pid, e->ppid, e->uid, e->pgid, e->timeout, e->probe, e->special, e->path,
                    text(e->second), text(e->owner), text(e->fourth)});
}

std::vector<int> statuses;
void status(int s, void* context)
{
    statusContexts.push_back(context);
    statuses.push_back(s);
}

// Builds packet bytes in the encoding of the records, four bytes for each value.
std::string words(std::initializer_list<uint32_t> values)
{
    std::string out;
    for (const uint32_t v : values)
        Kctl::putU32(out, v);
    return out;
}

// The client over one end of a socketpair; the test plays the daemon on the other.
class KernelEventClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client's state is process-wide and outlives a test, so what the last one left is
        // cleared first.
        fsps_kevent_reset();
        seen.clear();
        statuses.clear();
        eventContexts.clear();
        statusContexts.clear();
        // Mode 0750 satisfies the client's folder check whatever the umask is. That check also
        // wants the folder owned by uid 0, so these tests need to run as root.
        hx::test::makeFolders(dir / "run");
        ::chmod((dir / "run").c_str(), 0750);
        ASSERT_EQ(fsps_kevent_init(nullptr, nullptr), FSPS_OK);
        fsps_kevent_set_run_folder(dir / "run");
        // No daemon listens: connect binds the kernel-event socket and keeps the callback.
        ASSERT_EQ(fsps_kevent_connect(&record, nullptr, &seen), FSPS_OK);
        ASSERT_EQ(fsps_kevent_set_status_callback(&status, &statuses), FSPS_OK);
        EXPECT_EQ(fsps_kevent_get_fd(), -1);
        ASSERT_GE(fsps_kevent_get_sys_fd(), 0);
        int ends[2];
        // SOCK_SEQPACKET keeps packet borders, so one send is one receive, and a closed peer shows
        // as a read of zero bytes.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        // Leaves ample room for the largest packets of the tests, which are a little over 10240
        // bytes.
        const int big = 64 * 1024;
        ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
        ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
        // Has to come after connect, which drops any control connection already held before it
        // tries its own.
        fsps_kevent_adopt_control(ends[0]);
        daemon = ends[1];
    }
    void TearDown() override
    {
        // Resets the client first, then closes the test's end. A test that closes that end itself
        // sets daemon to -1, so the number is not closed twice.
        fsps_kevent_reset();
        if (daemon >= 0)
            ::close(daemon);
    }
    // Sends one packet and lets the client read it.
    int deliver(const std::string& packet)
    {
        // The packet is queued in the socket by the time send returns, so the receive that follows
        // finds it without waiting.
        EXPECT_EQ(::send(daemon, packet.data(), packet.size(), MSG_EOR), static_cast<ssize_t>(packet.size()));
            return fsps_kevent_receive();
    }
    // What the client sent: one packet, without its tag.
    std::string sent(uint32_t& tag)
    {
        // The extra 64 bytes hold the tag and the record's own header, which come on top of data
        // that may itself be MaxPacket long.
        char buffer[Kctl::MaxPacket + 64];
        // Does not wait, so a client that sent nothing gives "<nothing>" and not a hanging test;
        // the tag is then left as it was.
        const ssize_t got = ::recv(daemon, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got < static_cast<ssize_t>(Kctl::TagSize))
            return "<nothing>";
        tag = Kctl::getU32(buffer);
        return std::string(buffer + Kctl::TagSize, static_cast<std::size_t>(got) - Kctl::TagSize);
    }

    hx::test::TempDir dir;
    int daemon = -1;
};

// The expected values are compared only when called is true.
struct RecordCase {
    const char* name;
    std::string packet;
    int result;
    bool called;
    Seen expected;
};

TEST_F(KernelEventClientTest, EventRecordsAsBytes)
{
    // In packet order: id, type 1, uid 501, pid 4242, ppid 1, pgid 4242, timeout 1000 and flags 3,
    // which sets both probe and special. Eight words make the 32 bytes the case names count from.
    const std::string header = words({0x0100001a, 1, 501, 4242, 1, 4242, 1000, 3});
    // 10240 - 32 - 3 = 10205 letters: with the header and a three-byte tail the packet is exactly
    // as long as allowed, and with a four-byte tail one byte too long.
    const std::string big(Kctl::MaxPacket - 32 - 3, 'p');
    // Texts with NULs inside are given with their length, as a plain literal would end at the
    // first one: "/a", "(null)" and "(null)" with their NULs are 3 + 7 + 7 = 17 bytes. The text
    // "(null)" must arrive as absent.
    const std::vector<RecordCase> cases{
        {"32 bytes: no path", header, FSPS_INVALID, false, {}},
        {"33 bytes: empty path, nothing after", header + std::string(1, '\0'), FSPS_OK, true,
         {0x0100001a, 1, 4242, 1, 501, 4242, 1000, 1, 1, "", {}, {}, {}}},
        {"(null) texts", header + std::string("/a\0(null)\0(null)\0", 17), FSPS_OK, true,
         {0x0100001a, 1, 4242, 1, 501, 4242, 1000, 1, 1, "/a", {}, {}, {}}},
        {"second absent, owner named", header + std::string("/a\0(null)\0cat\0", 14), FSPS_OK, true,
         {0x0100001a, 1, 4242, 1, 501, 4242, 1000, 1, 1, "/a", {}, "cat", {}}},
        {"a fourth text", header + std::string("/n\0/o\0mv\0why\0", 13), FSPS_OK, true,
         {0x0100001a, 1, 4242, 1, 501, 4242, 1000, 1, 1, "/n", "/o", "mv", "why"}},
        {"last text without its NUL", header + std::string("/a\0(null)\0ca", 12), FSPS_OK, true,
         {0x0100001a, 1, 4242, 1, 501, 4242, 1000, 1, 1, "/a", {}, "ca", {}}},
        {"type 6", words({7, 6, 0, 1, 1, 1, 0, 0}) + std::string("/a\0", 3), FSPS_INVALID, false, {}},
        {"10240 bytes", header + big + std::string("\0-\0-", 4).substr(0, 3), FSPS_OK, true,
         {0x0100001a, 1, 4242, 1, 501, 4242, 1000, 1, 1, big, "-", {}, {}}},
        {"10241 bytes", header + big + std::string("\0--\0", 4), FSPS_INVALID, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        EXPECT_EQ(deliver(c.packet), c.result);
        // Stops the test on a wrong count, so that front() below is not called on an empty vector.
        ASSERT_EQ(seen.size(), c.called ? 1u : 0u);
        if (!c.called)
            continue;
        const Seen& s = seen.front();
        const Seen& e = c.expected;
        EXPECT_EQ(s.id, e.id);
        EXPECT_EQ(s.type, e.type);
        EXPECT_EQ(s.pid, e.pid);
        EXPECT_EQ(s.ppid, e.ppid);
        EXPECT_EQ(s.uid, e.uid);
        EXPECT_EQ(s.pgid, e.pgid);
        EXPECT_EQ(s.timeout, e.timeout);
        EXPECT_EQ(s.probe, e.probe);
        EXPECT_EQ(s.special, e.special);
        EXPECT_EQ(s.path, e.path);
        EXPECT_EQ(s.second, e.second);
        EXPECT_EQ(s.owner, e.owner);
        EXPECT_EQ(s.fourth, e.fourth);
    }
}

// The iterator's own descriptor is in the listing too, but equally in each call, so two counts can
// be compared while one alone says little.
size_t openDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The opened file's descriptor that came with a record reaches the callback naming that file,
// and is not kept once the record is handled, whether the record was good or refused.
TEST_F(KernelEventClientTest, TheOpenedFilesDescriptorReachesTheCallbackAndIsNotKept)
{
    hx::test::writeFile(dir / "opened", "opened");
    const int file = ::open((dir / "opened").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(file, &st), 0);
    // Counted with the test's file already open, so any increase by the end is a descriptor the
    // client kept.
    const size_t before = openDescriptors();
    const std::string good = words({9, 1, 501, 4242, 1, 4242, 1000, 0}) + std::string("/a\0", 3);
    ASSERT_TRUE(Kctl::sendRecord(daemon, good, file));
    EXPECT_EQ(fsps_kevent_receive(), FSPS_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seenInode, st.st_ino);
    EXPECT_EQ(::fcntl(seenDescriptor, F_GETFD), -1) << "closed once the callback returned";
    // Type 6 is above the highest accepted type, so the record is refused before the callback, yet
    // the descriptor that came with it must still be closed.
    const std::string refused = words({7, 6, 0, 1, 1, 1, 0, 0}) + std::string("/a\0", 3);
    ASSERT_TRUE(Kctl::sendRecord(daemon, refused, file));
    EXPECT_EQ(fsps_kevent_receive(), FSPS_INVALID);
    EXPECT_EQ(openDescriptors(), before);
    // A record without one says so.
    ASSERT_TRUE(Kctl::sendRecord(daemon, good));
    EXPECT_EQ(fsps_kevent_receive(), FSPS_OK);
    EXPECT_EQ(seenDescriptor, -1);
    ::close(file);
}

struct ConfigCase {
    const char* name;
    uint32_t type;
    std::string data;
    int result;
};

TEST_F(KernelEventClientTest, ConfigurationChecksAndBytes)
{
    // The type word is the high half and the option in one number: 0x10004 is 1 with option 4,
    // 0x28000 is 2 with option 32768, and 0x30080 is 3 with option 128. The cases come in pairs on
    // either side of a limit where there is one.
    const std::vector<ConfigCase> cases{
        {"option 4 value 2", 0x10004, words({2}), FSPS_INVALID},
        {"option 4 value 1", 0x10004, words({1}), FSPS_OK},
        {"length 10241", 0x10040, std::string(Kctl::MaxPacket + 1, 'x'), FSPS_INVALID},
        {"length 10240", 0x10040, std::string(Kctl::MaxPacket, 'x'), FSPS_OK},
        {"type word 0x60001", 0x60001, words({1}), FSPS_INVALID},
        {"type word 0x50001", 0x50001, words({1}), FSPS_OK},
        {"option 3", 0x10003, words({1}), FSPS_INVALID},
        {"the longest analysis", 0x28000, words({94000}), FSPS_OK},
        {"clearing record", 0x30080, "", FSPS_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fsps_kevent_config_st config{c.type, c.data};
        fsps_kevent_config_st* list = &config;
        EXPECT_EQ(fsps_kevent_configure(&list), c.result);
        uint32_t tag = 0;
        const std::string body = sent(tag);
        if (c.result != FSPS_OK) {
            // A refused record must not reach the daemon even in part.
            EXPECT_EQ(body, "<nothing>");
            continue;
        }
        EXPECT_EQ(tag, 1u);
        // The expected bytes come from the same encoder the client uses, so this checks that the
        // type word is split and passed on correctly, not the layout itself.
        EXPECT_EQ(body, Kctl::encodeConfiguration(c.type >> 16, c.type & 0xFFFF, c.data));
    }
    uint32_t tag = 0;
    fsps_kevent_config_st clearing{0x30080, ""};
    fsps_kevent_config_st* list = &clearing;
    ASSERT_EQ(fsps_kevent_configure(&list), FSPS_OK);
    EXPECT_EQ(sent(tag).size(), 8u) << "a clearing record is the 8-byte header alone";
    EXPECT_EQ(fsps_kevent_configure(nullptr), FSPS_INVALID);
}

TEST_F(KernelEventClientTest, AnswersEchoTheWholeIdAndFailWithoutAConnection)
{
    fsps_kevent_response_st answer{static_cast<int32_t>(0x0100001a), FSPS_KEVENT_DENY, 60000};
    ASSERT_EQ(fsps_kevent_send_response(&answer), FSPS_OK);
    uint32_t tag = 0;
    // Three words: the id with its high byte intact, the action and the value. The tags tell the
    // records apart: 1 for a configuration, 2 for an answer, 3 for still analysing.
    EXPECT_EQ(sent(tag), words({0x0100001a, 1, 60000}));
    EXPECT_EQ(tag, 2u);
    EXPECT_EQ(fsps_kevent_send_response(nullptr), FSPS_INVALID);
    ASSERT_EQ(fsps_kevent_send_still_analysing(0x0100001b), FSPS_OK);
    EXPECT_EQ(sent(tag), words({0x0100001b}));
    EXPECT_EQ(tag, 3u);

    // The peer goes: the receive that finds the end closes the control socket.
    ::close(daemon);
    daemon = -1;
    // Only this read notices that the peer is gone; the calls after it then report a missing
    // connection without trying to send.
    EXPECT_EQ(fsps_kevent_receive(), FSPS_NOT_CONNECTED);
    EXPECT_EQ(fsps_kevent_get_fd(), -1);
    const char* text = nullptr;
    EXPECT_EQ(fsps_kevent_get_status(&text), 1);
    EXPECT_STREQ(text, "Invalid socket");
    EXPECT_EQ(fsps_kevent_send_response(&answer), FSPS_NOT_CONNECTED);
    EXPECT_EQ(fsps_kevent_send_still_analysing(0x1b), FSPS_NOT_CONNECTED);
    fsps_kevent_config_st config{0x10001, words({1})};
    fsps_kevent_config_st* list = &config;
    EXPECT_EQ(fsps_kevent_configure(&list), FSPS_NOT_CONNECTED);
}

TEST_F(KernelEventClientTest, NotInitializedResults)
{
    // Undoes the init done by the fixture, so each call below meets the uninitialized state.
    fsps_kevent_reset();
    const char* text = nullptr;
    EXPECT_EQ(fsps_kevent_get_status(&text), 1);
    // Compared letter for letter, so the wording in the client cannot change without this line.
    EXPECT_STREQ(text, "FSPS doesn't initialized");
    EXPECT_EQ(fsps_kevent_connect(&record, nullptr, nullptr), FSPS_FAILED);
    EXPECT_EQ(fsps_kevent_receive(), FSPS_FAILED);
    EXPECT_EQ(fsps_kevent_set_nonblocking(), FSPS_INVALID);
    EXPECT_EQ(fsps_kevent_set_status_callback(&status, nullptr), FSPS_INVALID);
    EXPECT_EQ(fsps_kevent_get_fd(), -1);
    EXPECT_EQ(fsps_kevent_get_sys_fd(), -1);
}

TEST_F(KernelEventClientTest, DepartureAndRegistrationOverTheKernelEventSocket)
{
    // A departure while the vendor code is still unknown and nothing is connected means nothing.
    fsps_kevent_detach();
    // After the detach there is no connection through which the client would look up the vendor
    // code, so it cannot match this event to the daemon.
    ASSERT_TRUE(Kctl::postKernelEvent(dir / "run", Kctl::stopEvent()));
    ASSERT_TRUE(hx::test::eventually([] { return fsps_process_system_event() == FSPS_OK; }));
    EXPECT_TRUE(statuses.empty());

    Kctl::ControlListener listener;
    // Must listen before the event is posted, because the client connects as soon as it reads the
    // registration.
    ASSERT_EQ(listener.listen(dir / "run", "halvex.kctl"), 0);
    ASSERT_TRUE(Kctl::postKernelEvent(dir / "run", Kctl::controlRegisteredEvent()));
    // FSPS_OK also comes back when nothing was read, so the wait is for the status to arrive as
    // well.
    ASSERT_TRUE(hx::test::eventually([] { return fsps_process_system_event() == FSPS_OK && !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector<int>{10});
    EXPECT_GE(fsps_kevent_get_fd(), 0);

    // The same event as at the start, but the registration has made the vendor code known, so now
    // it counts: status 10 for connected is followed by 2 for departed.
    ASSERT_TRUE(Kctl::postKernelEvent(dir / "run", Kctl::stopEvent()));
    ASSERT_TRUE(hx::test::eventually([] { return fsps_process_system_event() == FSPS_OK && statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector<int>{10, 2}));
    EXPECT_EQ(fsps_kevent_get_fd(), -1);
}

// The service's worker finds itself through these: each callback gets its own context back.
TEST_F(KernelEventClientTest, EachCallbackGetsBackTheContextItWasRegisteredWith)
{
    const std::string good = words({9, 1, 501, 4242, 1, 4242, 1000, 0}) + std::string("/a\0", 3);
    ASSERT_TRUE(Kctl::sendRecord(daemon, good));
    EXPECT_EQ(fsps_kevent_receive(), FSPS_OK);
    // The two contexts are different addresses, so a mix-up between the callbacks would show.
    EXPECT_EQ(eventContexts, std::vector<void*>{&seen});

    fsps_kevent_detach();
    Kctl::ControlListener listener;
    ASSERT_EQ(listener.listen(dir / "run", "halvex.kctl"), 0);
    ASSERT_TRUE(Kctl::postKernelEvent(dir / "run", Kctl::controlRegisteredEvent()));
    ASSERT_TRUE(hx::test::eventually([] { return fsps_process_system_event() == FSPS_OK && !statuses.empty(); }));
    EXPECT_EQ(statusContexts, std::vector<void*>{&statuses});
}

TEST_F(KernelEventClientTest, UnsafeRunFolderIsRefused)
{
    // The fixture has already bound an event socket, and connect checks the folder only when there
    // is none; without the reset the open folder would go unnoticed.
    fsps_kevent_reset();
    ASSERT_EQ(fsps_kevent_init(nullptr, nullptr), FSPS_OK);
    std::vector<std::string> lines;
    fsps_kevent_set_log_hook([&](int, const std::string& text) { lines.push_back(text); });
    // The mode is set explicitly to 0777, so the folder is refused for its write bits whatever the
    // umask left.
    hx::test::makeFolders(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    fsps_kevent_set_run_folder(dir / "open");
    EXPECT_EQ(fsps_kevent_connect(&record, nullptr, nullptr), FSPS_FAILED);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), "Unsafe run folder " + (dir / "open"));
    // The refusal comes before the bind, so no event socket exists.
    EXPECT_EQ(fsps_kevent_get_sys_fd(), -1);
}

} // namespace
