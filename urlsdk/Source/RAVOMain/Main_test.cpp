/*
 * Checks the main object's life cycle, its process-wide hooks and the callback side of
 * classification. The life cycle tests build real objects on a loopback address and compare the
 * process's thread count before and after, so a thread left behind shows up as a difference. The
 * callback test swaps the step that needs a session for scripted answers and drives ClassifyUrl
 * directly. The log sink and the resolver outlive a single test, so the test that changes them
 * puts them back.
 */
#include "Exports.h"
#include "Main.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <thread>
#include <vector>

using namespace RAVOSDK;
using namespace std::chrono;

namespace {

// Linux lists one directory entry per thread here. Names starting with a dot are skipped, so ".",
// "..", "101" and "102" count as 2. A directory that cannot be opened gives 0.
size_t threadCount()
{
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(dir);
    }
    return count;
}

// Finished threads leave the task list shortly after they are joined.
bool threadCountReturnsTo(size_t expected)
{
    // Polls every 20 ms for up to 20 s. The match is exact, so a count that stays below the
    // expected one fails as well.
    auto deadline = steady_clock::now() + seconds(20);
    while (threadCount() != expected) {
        if (steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

// Each test gets a fresh fixture and with it a temporary folder of its own.
class MainTest : public ::testing::Test {
protected:
    std::string connection() const
    {
        return "ServerAddress=127.0.0.1;Port=9;BackgroundConnection=0;TempDir=" + folder.path();
    }
    hx::test::TempDir folder;
};

} // namespace

TEST_F(MainTest, InitStartsTheBrokerAndBothThreadsAndShutdownJoinsThem)
{
    // Taken before the create, so threads the test process already had cancel out.
    size_t before = threadCount();
    CPtr<CMain> main;
    CreateMain(connection().c_str(), main);
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->ServiceThreadsRunning());
    EXPECT_TRUE(main->GetSessionBroker().IsThreadRunning());
    EXPECT_FALSE(main->GetSessionBroker().GetBackgroundConnectionStatus());
    // The address has no %d mark, so all five centre hosts come out as the same name.
    EXPECT_EQ(main->GetSessionBroker().GetCenterHosts(), std::vector<std::string>(5, "127.0.0.1"));
    // The broker's worker and its curl thread, and the two periodic threads.
    EXPECT_EQ(threadCount(), before + 4);
    // This drops the test's reference, and the shutdown runs inside the assignment. The 2000 ms
    // bound would catch a shutdown that waits out a thread's long sleep.
    auto start = steady_clock::now();
    main = nullptr;
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2000);
    EXPECT_TRUE(threadCountReturnsTo(before));
}

TEST_F(MainTest, RejectedConnectionStringStartsNothing)
{
    size_t before = threadCount();
    CPtr<CMain> main;
    EXPECT_THROW(CreateMain(("ServerAddress=x;ProxyAuth=Digest;TempDir=" + folder.path()).c_str(), main),
                 CGeneralError);
    EXPECT_FALSE(main);
    // Compared at once, without polling: no thread may have been started, so there is none to wait
    // for.
    EXPECT_EQ(threadCount(), before);
}

TEST(SessionBroker, CenterHostsReplaceOnlyTheNumberMark)
{
    EXPECT_EQ(CSessionBroker::CenterHost("c%d.example.com", 3), "c3.example.com");
    // Both %d marks become 12 while %s and %n stay as text, which shows that the host is not used
    // as a printf format.
    EXPECT_EQ(CSessionBroker::CenterHost("%s%n%d%d", 12), "%s%n1212");
    EXPECT_EQ(CSessionBroker::CenterHost("plain", 1), "plain");
}

TEST_F(MainTest, ResolverAndLogSinkAreProcessWide)
{
    CPtr<CMain> first;
    CreateMain(connection().c_str(), first);
    CPtr<CMain> second;
    CreateMain(connection().c_str(), second);
    // Static, because a lambda without captures, the kind that converts to a plain function
    // pointer, can still reach it.
    static int lines = 0;
    drx::DRXGetHostByNameFunc resolver = [](const char*, drx::IPBufferArray*, int32_t) -> int32_t { return 0; };
    first->SetGetHostByNameCallBack(resolver);
    EXPECT_EQ(drx::g_DRX_gethostbyname, resolver);
    // The call on first changes the global resolver, while the broker of second still reports the
    // built-in one.
    EXPECT_EQ(second->GetSessionBroker().GetHostByName(), drx::DRXBuiltinGetHostByName);
    first->SetLogCallBack([](int32_t, const char*) { ++lines; });
    // Clearing the sink through second also removes the one set through first, so the next log
    // line is not counted.
    second->SetLogCallBack(nullptr);
    VxEngineLogCallBack(1, "x");
    EXPECT_EQ(lines, 0);
    second->SetLogCallBack([](int32_t, const char*) { ++lines; });
    VxEngineLogCallBack(1, "x");
    EXPECT_EQ(lines, 1);
    // Without these two resets, later tests in the same process would run with this test's sink
    // and resolver.
    second->SetLogCallBack(nullptr);
    first->SetGetHostByNameCallBack(drx::DRXBuiltinGetHostByName);
}

// Create and close from four threads at once, 200 cycles in all: nothing
// leaks (the sanitizer build checks at exit) and no thread is left behind.
TEST_F(MainTest, ManyCyclesFromFourThreads)
{
    size_t before = threadCount();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                CMain* main = CSDKMain_Create(connection().c_str());
                // Failures are counted in an atomic and checked after the join, so a failed create
                // does not end the worker's loop.
                if (!main)
                    ++failures;
                CSDKMain_Close(main);
            }
            // Called once per thread, after its last cycle and before the thread ends.
            CSDKThread_Detach();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(threadCountReturnsTo(before));
}

namespace {

// A main object whose URL road answers what the test gives it.
class ScriptedMain : public CMain {
public:
    // Stands in for the step that fetches a session and sets up the engine, so ClassifyUrl runs
    // without either. fail is looked at first and wins over answer.
    CPtr<CUrlCat> ClassifyUrlInternal(const char*, const char*, const char*, CAsyncContext*) override
    {
        if (fail)
            throw CCommError("no centre", 201);
        return answer;
    }
    CPtr<CUrlCat> answer;
    bool fail = false;
};

struct Calls {
    int finished = 0;
    int errors = 0;
    int32_t code = 0;
    std::string text;
};

// The context keeps the address of calls, so calls must outlive each classification made with it.
CPtr<CAsyncContext> contextFor(Calls& calls)
{
    CPtr<CAsyncContext> context = MakeObject<CAsyncContext>();
    context->data = &calls;
    context->onFinish = [](void* data) { ++static_cast<Calls*>(data)->finished; };
    context->onError = [](void* data, int32_t code, const char* text) {
        auto* c = static_cast<Calls*>(data);
        ++c->errors;
        c->code = code;
        // Copied into a string, because the pointer comes from the exception's description and is
        // good only while that exception lives.
        c->text = text;
    };
    return context;
}

} // namespace

// One context serves three calls, so the counts add up: finished goes 1, 2 and stays 2 when the
// third call fails.
TEST(MainUrl, ClassificationWithAContextReportsThroughItsCallbacks)
{
    CPtr<ScriptedMain> main = MakeObject<ScriptedMain>();
    Calls calls;
    CPtr<CAsyncContext> context = contextFor(calls);

    // No result is still a finished classification, with urlCat empty.
    EXPECT_FALSE(main->ClassifyUrl("http://a/", nullptr, nullptr, context.get()));
    EXPECT_EQ(calls.finished, 1);
    EXPECT_FALSE(context->urlCat);

    main->answer = MakeObject<CUrlCat>();
    EXPECT_FALSE(main->ClassifyUrl("http://a/", nullptr, nullptr, context.get()));
    EXPECT_EQ(calls.finished, 2);
    EXPECT_EQ(context->urlCat.get(), main->answer.get());

    // A failure calls onError and leaves the earlier result in place.
    main->fail = true;
    EXPECT_FALSE(main->ClassifyUrl("http://a/", nullptr, nullptr, context.get()));
    EXPECT_EQ(calls.finished, 2);
    EXPECT_EQ(calls.errors, 1);
    EXPECT_EQ(calls.code, 201);
    EXPECT_EQ(calls.text, "no centre");
    EXPECT_EQ(context->urlCat.get(), main->answer.get());

    // Without a context the failure is the caller's.
    EXPECT_THROW(main->ClassifyUrl("http://a/", nullptr, nullptr, nullptr), CCommError);
}
