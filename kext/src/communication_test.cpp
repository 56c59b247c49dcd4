#include "kext/communication.h"
#include "kext/configuration.h"
#include "kext/logger.h"

#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Kpi/Log.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace Tivor::Kctl;
using namespace std::chrono_literals;

// The communication module on a real control socket in a private run folder, with the
// service's side played by the channel library.
class Communication : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tivor::Kpi::setLogHook([this](const std::string& line) {
            std::lock_guard lock(_linesMutex);
            _lines.push_back(line);
        });
        logger_set_level(12);
        hx::test::makeFolders(run);
        ASSERT_EQ(avpm_cfg_init(), 0);
        avpm_comm_set_run_folder(run);
        ASSERT_EQ(avpm_comm_init(), 0);
        ASSERT_TRUE(client.connect(run));
        ASSERT_TRUE(waitFor([] { return avpm_comm_is_active() == 1; }));
    }
    void TearDown() override
    {
        client.close();
        avpm_comm_stop();
        avpm_cfg_stop();
        logger_set_level(0);
        Tivor::Kpi::setLogHook(nullptr);
    }

    template <typename Predicate>
    static bool waitFor(Predicate ready, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    bool logged(const std::string& text)
    {
        return waitFor([&] {
            std::lock_guard lock(_linesMutex);
            for (const auto& line : _lines)
                if (line.find(text) != std::string::npos)
                    return true;
            return false;
        });
    }

    EventRecord nextRecord()
    {
        std::string packet;
        EXPECT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet);
        return decodeEvent(packet).value_or(EventRecord{});
    }

    static avpm_request request(uint32_t type, uint32_t timeout, uint32_t pid = 77, const char* path = "/data/f")
    {
        return avpm_request{type, 501, pid, 1, 77, timeout, 0, path, nullptr, nullptr, nullptr};
    }

    hx::test::TempDir dir;
    const std::string run = dir / "run";
    ControlClient client;

private:
    std::mutex _linesMutex;
    std::vector<std::string> _lines;
};

TEST_F(Communication, AnswerBeforeTheWaitIsNeverMissed)
{
    // The service answers as soon as it reads the record, often before the waiter sleeps.
    std::thread service([&] {
        for (int i = 0; i < 10000; ++i) {
            const auto record = nextRecord();
            client.send(Tag::Answer, encodeAnswer({record.id, i % 2 == 0 ? 1u : 0u, 7}));
        }
    });
    logger_set_level(0);
    for (uint32_t id = 1; id <= 10000; ++id) {
        const auto r = request(1, 0);
        avpm_answer answer{0, 3, 0};
        ASSERT_EQ(avpm_comm_service_msg_trap(id, &answer, &r), TRAP_CACHEABLE) << id;
        ASSERT_EQ(answer.action, id % 2 == 1 ? 2u : 3u) << id;
        ASSERT_EQ(answer.value, 7u);
    }
    service.join();
}

TEST_F(Communication, TrapChoice)
{
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t pid;
        const char* path;
        int result;
        uint32_t wireId; // the id bits the record carries beyond the request id
    } cases[] = {
        {"prefetch goes without waiting", 3, 77, "/data/f", TRAP_NO_WAIT, 0},
        {"pid 1 opening the loader is fake sync", 1, 1, "/lib64/ld-linux-x86-64.so.2", TRAP_NO_WAIT, 0x1000000},
        {"the other loader name", 1, 1, "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", TRAP_NO_WAIT, 0x1000000},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        const auto r = request(c.type, 1000, c.pid, c.path);
        avpm_answer answer{0, 3, 0};
        EXPECT_EQ(avpm_comm_service_msg_trap(++id, &answer, &r), c.result) << c.name;
        const auto record = nextRecord();
        EXPECT_EQ(record.id, id | c.wireId) << c.name;
    }
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({id | 0x1000000, 0, 0})));
    EXPECT_TRUE(logged("got response id=" + std::to_string(id) + ", action=ALLOW type=FAKE_SYNC"));

    // A path that only begins with the loader's is waited for as usual.
    auto waiting = std::async(std::launch::async, [&] {
        const auto r = request(1, 5000, 1, "/lib64/ld-linux-x86-64.so.2.bak");
        avpm_answer answer{0, 3, 0};
        return avpm_comm_service_msg_trap(200, &answer, &r);
    });
    const auto record = nextRecord();
    EXPECT_EQ(record.id, 200u);
    client.send(Tag::Answer, encodeAnswer({200, 2, 0}));
    EXPECT_EQ(waiting.get(), TRAP_CACHEABLE);
}

TEST_F(Communication, UnansweredWaitEndsAtItsTimeOut)
{
    const auto r = request(1, 100);
    avpm_answer answer{0, 3, 0};
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(avpm_comm_service_msg_trap(1, &answer, &r), 5);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 100ms);
    // A late answer wakes nobody.
    nextRecord();
    client.send(Tag::Answer, encodeAnswer({1, 1, 0}));
    client.send(Tag::Answer, encodeAnswer({2, 1, 0}).substr(0, 11));
    EXPECT_TRUE(logged("received bad response from client(invalid size), expected(12) current(11)"));
}

// While the service says the file of a held open is still in the engine, the open waits past its
// time-out for the answer; each word holds it for one time-out more, and never beyond the
// longest analysis of its profile, counted from the request: a service that says it for ever
// still gets the default at that bound.
TEST_F(Communication, StillAnalysingHoldsTheOpenUpToTheLongestAnalysis)
{
    struct Case {
        const char* name;
        uint32_t longest; // ms, the profile's longest analysis
        int words;        // still-analysing words, one each 30 ms; -1: until the wait ends
        bool answer;      // a refusal after the words
        int result;
        std::chrono::milliseconds atLeast, below;
    } cases[] = {
        {"answered long after the time-out", 5000, 10, true, TRAP_CACHEABLE, 300ms, 3000ms},
        {"said for ever: the default at the bound", 700, -1, false, TRAP_CACHEABLE | TRAP_NO_WAIT, 700ms, 3000ms},
        {"said once: one time-out more", 5000, 1, false, TRAP_CACHEABLE | TRAP_NO_WAIT, 130ms, 2500ms},
        {"no longest analysis: the time-out alone", 0, -1, false, TRAP_CACHEABLE | TRAP_NO_WAIT, 100ms, 2500ms},
    };
    uint32_t id = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client.send(Tag::Configuration, encodeConfigurationU32(1, CFG_LONGEST_ANALYSIS, c.longest)));
        ASSERT_TRUE(logged("profile(1) option(32768) value(" + std::to_string(c.longest) + ")"));
        ++id;
        std::atomic<bool> ended{false};
        const auto begin = std::chrono::steady_clock::now();
        auto waiting = std::async(std::launch::async, [&] {
            const auto r = request(1, 100);
            avpm_answer answer{0, 3, 0};
            const int result = avpm_comm_service_msg_trap(id, &answer, &r);
            ended = true;
            return std::make_pair(result, answer.action);
        });
        ASSERT_EQ(nextRecord().id, id);
        for (int word = 0; (c.words < 0 || word < c.words) && !ended; ++word) {
            std::this_thread::sleep_for(30ms);
            ASSERT_TRUE(client.send(Tag::StillAnalysing, encodeStillAnalysing({id})));
        }
        if (c.answer) {
            ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({id, 1, 0})));
        }
        ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        const auto [result, action] = waiting.get();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(action, c.answer ? 2u : 3u);
        EXPECT_GE(elapsed, c.atLeast);
        EXPECT_LT(elapsed, c.below);
        if (!c.answer)
            nextRecord(); // the report of the open let through unanswered
    }
    // A word for nobody, and one of the wrong size, change nothing.
    ASSERT_TRUE(client.send(Tag::StillAnalysing, encodeStillAnalysing({999})));
    EXPECT_TRUE(logged("still analysing id=999, nobody waits for it"));
    ASSERT_TRUE(client.send(Tag::StillAnalysing, std::string(5, '\1')));
    EXPECT_TRUE(logged("received bad still-analysing record from client(invalid size), expected(4) current(5)"));
}

TEST_F(Communication, DisconnectReleasesEveryWaiter)
{
    std::vector<std::future<std::pair<int, avpm_answer>>> waiters;
    for (uint32_t id = 1; id <= 3; ++id)
        waiters.push_back(std::async(std::launch::async, [id] {
            const auto r = request(4, 0);
            avpm_answer answer{0, 0, 99};
            const int result = avpm_comm_service_msg_trap(id, &answer, &r);
            return std::make_pair(result, answer);
        }));
    for (int i = 0; i < 3; ++i)
        nextRecord();
    const auto begin = std::chrono::steady_clock::now();
    client.close();
    for (auto& waiter : waiters) {
        ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
        const auto [result, answer] = waiter.get();
        EXPECT_EQ(result, TRAP_CACHEABLE);
        EXPECT_EQ(answer.action, 3u);
        EXPECT_EQ(answer.value, 0u);
    }
    EXPECT_TRUE(logged("user daemon has been disconnected"));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 1s);
    EXPECT_EQ(avpm_comm_is_active(), 0);
    ASSERT_TRUE(client.connect(run)) << "a new client is taken after the disconnect";
    EXPECT_TRUE(waitFor([] { return avpm_comm_is_active() == 1; }));
}

TEST_F(Communication, ConfigurationInput)
{
    struct Case {
        const char* name;
        std::string packet;
        const char* line;
    } cases[] = {
        {"profile 5", encodeConfigurationU32(5, 1, 1), "halvex: COMMUNICATION: ERROR: invalid profile(5)"},
        {"default action 2", encodeConfigurationU32(1, 4, 2),
         "halvex: COMMUNICATION: update_config: default_action: got wrong value"},
        {"empty entry", encodeConfiguration(1, 64, std::string("a\0\0b\0", 5)), "received bad config request"},
        {"no final NUL", encodeConfiguration(1, 64, "ab"), "received bad config request"},
        {"pid list of 5 bytes", encodeConfiguration(1, 16, std::string(5, '\1')), "received bad config request"},
        {"length past the packet", encodeConfigurationU32(1, 2, 5).substr(0, 10), "received bad config request"},
        {"log level", encodeConfigurationU32(0, 2048, 12), "key(2048) value(12)"},
        {"profile 4 is profile 3", encodeConfiguration(4, 64, std::string("/x\0", 3)), "profile(4) option(64) value(/x)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(client.send(Tag::Configuration, c.packet)) << c.name;
        EXPECT_TRUE(logged(c.line)) << c.name;
    }
    ASSERT_TRUE(client.send(static_cast<Tag>(9), "x"));
    // A change is stored before its line is logged, so once the last line is seen every change
    // before it can be read back.
    auto* p3 = avpm_cfg_subscribe(3, 0);
    EXPECT_TRUE(avpm_cfg_list_find(p3, CFG_TRUSTED_PREFIXES, "/x/y"));
    // The options kept their values: the time-out is still its default.
    auto* p1 = avpm_cfg_subscribe(1, 0);
    uint32_t value = 0;
    avpm_cfg_value_u32(p1, CFG_DEFAULT_ACTION, &value, 1);
    EXPECT_EQ(value, 3u);
    avpm_cfg_value_u32(p1, CFG_TIMEOUT, &value, 1);
    EXPECT_EQ(value, 1000u);
    EXPECT_FALSE(avpm_cfg_list_find(p1, CFG_TRUSTED_PREFIXES, "/b"));
}

TEST_F(Communication, SecondClientIsRefusedTheFirstKeepsWorking)
{
    ControlClient second;
    ASSERT_TRUE(second.connect(run));
    std::string packet;
    EXPECT_EQ(second.receive(packet, 5000), ControlClient::Received::Closed);
    EXPECT_TRUE(logged("userspace daemon has been already connected"));
    const auto r = request(3, 0);
    avpm_answer answer{0, 3, 0};
    EXPECT_EQ(avpm_comm_service_msg_trap(5, &answer, &r), TRAP_NO_WAIT);
    EXPECT_EQ(nextRecord().id, 5u);
}

// Notices (renames) the service has not read yet never take the room a request needs: they are
// refused once half the buffer is taken, and a request still goes out. A request that finds the
// buffer full waits for room within its time-out instead of falling back at once.
TEST_F(Communication, NoticesLeaveRoomForRequests)
{
    logger_set_level(0);
    uint32_t id = 1;
    for (; id < 10000; ++id) {
        const auto r = request(3, 0);
        avpm_answer answer{0, 3, 0};
        if (avpm_comm_service_msg_trap(id, &answer, &r) == TRAP_SEND_FAILED)
            break;
    }
    ASSERT_GT(id, 1u);
    ASSERT_LT(id, 10000u) << "notices were never refused";
    const auto answered = [&](uint32_t waited) {
        for (;;) {
            const auto record = nextRecord();
            if (record.id == 0)
                return false;
            if (record.id == waited)
                return client.send(Tag::Answer, encodeAnswer({waited, 1, 0}));
        }
    };
    auto asked = std::async(std::launch::async, [] {
        const auto r = request(1, 5000);
        avpm_answer answer{0, 3, 0};
        return std::make_pair(avpm_comm_service_msg_trap(20000, &answer, &r), answer.action);
    });
    ASSERT_TRUE(answered(20000));
    EXPECT_EQ(asked.get(), std::make_pair(static_cast<int>(TRAP_CACHEABLE), 2u));

    // Requests sent without a wait (pid 1's loader) until no room is left; then a request waits.
    for (id = 30000; id < 40000; ++id) {
        const auto r = request(1, 0, 1, "/lib64/ld-linux-x86-64.so.2");
        avpm_answer answer{0, 3, 0};
        if (avpm_comm_service_msg_trap(id, &answer, &r) == TRAP_SEND_FAILED)
            break;
    }
    ASSERT_LT(id, 40000u) << "the buffer never filled";
    auto waiting = std::async(std::launch::async, [] {
        const auto r = request(1, 5000);
        avpm_answer answer{0, 3, 0};
        return avpm_comm_service_msg_trap(50000, &answer, &r);
    });
    ASSERT_TRUE(answered(50000));
    EXPECT_EQ(waiting.get(), TRAP_CACHEABLE);
}

} // namespace
