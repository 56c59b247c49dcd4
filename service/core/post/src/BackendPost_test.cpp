/*
 * Posts through the real in-process backend and reads the frames back as the broker would. The
 * fixture binds the ROUTER, the tests post from one or many threads, and nextData unpacks what
 * arrives. The main thread's posting socket outlives a single test, so the tests also depend on
 * unbindBackend making that thread connect afresh.
 */
#include "Tivor/ServiceAPIPost/BackendPost.h"
#include "Tivor/ServiceAPIPost/BackendFrames.h"

#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Tivor::ServiceAPI {
namespace {

log4cplus::Logger testLogger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("post_test"));
}

// The returned ServerMsg owns the envelope. The empty destination adds no frame, which is why
// nextData expects five parts.
ServerMsg notification(const std::string& data)
{
    auto* envelope = new ServiceAPIServerMsg();
    envelope->mutable_notification()->set_type("Tivor.ServiceAPI.NtfScanProgress");
    envelope->mutable_notification()->set_data(data);
    return ServerMsg("", envelope);
}

// The data of the next notification on the backend: [poster][type][ntf type][""][envelope].
std::string nextData(zsock_t* backend)
{
    // The time limit turns a lost message into "<nothing>" instead of a hang.
    zsock_set_rcvtimeo(backend, 5000);
    zmsg_t* frames = zmsg_recv(backend);
    if (frames == nullptr)
        return "<nothing>";
    std::vector<std::string> parts;
    for (zframe_t* frame = zmsg_first(frames); frame != nullptr; frame = zmsg_next(frames))
        parts.emplace_back(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
    zmsg_destroy(&frames);
    // The ROUTER puts the poster's identity in parts[0], so the message type is in parts[1] and
    // the envelope in parts[4].
    if (parts.size() != 5 || parts[1] != BackendFrames::ServerMsgNtf)
        return "<malformed>";
    ServiceAPIServerMsg envelope;
    return envelope.ParseFromString(parts[4]) ? envelope.notification().data() : "<unparsable>";
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses, so only the
// difference between two calls means anything.
int openDescriptors()
{
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (folder != nullptr && readdir(folder) != nullptr)
        ++count;
    if (folder != nullptr)
        closedir(folder);
    return count;
}

class BackendPostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = bindBackend();
        ASSERT_NE(backend, nullptr);
    }
    // Unbinding raises the backend generation, so the next post from this thread drops its old
    // connection. It also accepts the null pointer left by a failed SetUp.
    void TearDown() override { unbindBackend(&backend); }

    zsock_t* backend = nullptr;
    log4cplus::Logger logger = testLogger();
};

TEST_F(BackendPostTest, PostsFromManyThreadsArriveInOrderPerThread)
{
    constexpr int Threads = 8;
    constexpr int PerThread = 500;
    std::atomic<int> failures{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.emplace_back([this, t, &failures] {
            for (int i = 0; i < PerThread; ++i) {
                if (postToBackend(notification(std::to_string(t) + ":" + std::to_string(i)), logger) != ERR_SUCCESS)
                    ++failures;
            }
        });
    }
    // Holds the sequence number expected next from each thread. Threads may interleave freely, but
    // "3:17" must be the eighteenth message seen from thread 3.
    std::vector<int> next(Threads, 0);
    // Reading starts before the posters are joined, so a poster waiting for room on the backend
    // can go on.
    for (int n = 0; n < Threads * PerThread; ++n) {
        const std::string data = nextData(backend);
        ASSERT_NE(data.find(':'), std::string::npos) << data;
        const int thread = std::stoi(data.substr(0, data.find(':')));
        const int sequence = std::stoi(data.substr(data.find(':') + 1));
        ASSERT_EQ(sequence, next[thread]) << "thread " << thread;
        next[thread] = sequence + 1;
    }
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(BackendPostTest, AThreadKeepsOneSocketForAllItsPosts)
{
    // The first post opens the thread's socket (a ZeroMQ socket holds a descriptor).
    ASSERT_EQ(postToBackend(notification("first"), logger), ERR_SUCCESS);
    ASSERT_EQ(nextData(backend), "first");
    // Taken after the first post, so the thread's own socket is already counted.
    const int before = openDescriptors();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(postToBackend(notification(std::to_string(i)), logger), ERR_SUCCESS);
        ASSERT_EQ(nextData(backend), std::to_string(i));
    }
    EXPECT_LE(openDescriptors(), before + 1);
}

TEST_F(BackendPostTest, AThreadReachesABackendBoundAgain)
{
    ASSERT_EQ(postToBackend(notification("old"), logger), ERR_SUCCESS);
    ASSERT_EQ(nextData(backend), "old");
    // The thread still holds a socket connected to the old ROUTER. The raised generation makes
    // acquire replace it, without which "new" would not reach the new one.
    unbindBackend(&backend);
    backend = bindBackend();
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(postToBackend(notification("new"), logger), ERR_SUCCESS);
    EXPECT_EQ(nextData(backend), "new");
}

TEST_F(BackendPostTest, FilterChangesAreFramedForTheBroker)
{
    ASSERT_EQ(postFilterToBackend("client-1", 1, {"NtfEvent", "ALL"}, logger), ERR_SUCCESS);
    zsock_set_rcvtimeo(backend, 5000);
    zmsg_t* frames = zmsg_recv(backend);
    ASSERT_NE(frames, nullptr);
    std::vector<std::string> parts;
    for (zframe_t* frame = zmsg_first(frames); frame != nullptr; frame = zmsg_next(frames))
        parts.emplace_back(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
    zmsg_destroy(&frames);
    // The poster's identity is followed by the command, client identity, action and two filters.
    // Unlike a notification, this message has no empty separator frame.
    ASSERT_EQ(parts.size(), 6u);
    // The comparison skips the first part because the ROUTER generates that identity. The action
    // arrives as decimal text.
    EXPECT_EQ(std::vector<std::string>(parts.begin() + 1, parts.end()),
              (std::vector<std::string>{BackendFrames::ConfigFilter, "client-1", "1", "NtfEvent", "ALL"}));
}

TEST(BackendPost, IncompleteEnvelopeIsRefusedBeforeSending)
{
    auto* envelope = new ServiceAPIServerMsg();
    // The data field is left unset. postMsg serializes the body before it builds any other frame,
    // so a refusal there returns with nothing sent.
    envelope->mutable_notification()->set_type("Tivor.ServiceAPI.NtfScanProgress");
    log4cplus::Logger logger = testLogger();
    EXPECT_EQ(postToBackend(ServerMsg("", envelope), logger), ERR_MSG_NOT_SENT);
}

} // namespace
} // namespace Tivor::ServiceAPI
