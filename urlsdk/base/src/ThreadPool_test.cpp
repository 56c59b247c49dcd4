/*
 * Runs the pool against requests that write to a shared log, then checks the log and the pool's
 * counters. A test usually keeps the workers busy with gates, queues more requests behind them,
 * opens the gates and waits for the expected number of entries. Waiting on the log rather than
 * sleeping ties each check to work that has really run. Gate, Recording, Throwing and Capturing
 * are the requests; runOrdered wraps the one-worker sequence that the ordering test repeats.
 */
#include "drx/Exceptions.h"
#include "drx/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using drx::CRequest;
using drx::CThreadPool;
using drx::CWorkerThread;

namespace {

struct Log {
    std::mutex mutex;
    std::vector<std::string> entries;
    DRXEvent changed{false, false};

    void add(const std::string& entry)
    {
        {
            // The lock ends before the event is set, so a woken waiter can take the mutex at once.
            std::lock_guard<std::mutex> lock(mutex);
            entries.push_back(entry);
        }
        changed.Set();
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy made under the lock, so callers can read it while workers keep adding
        // entries.
        return entries;
    }
    // Waits until count entries exist (or 5 s passed).
    bool waitFor(size_t count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (snapshot().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The wait is short, so the loop looks at the entries again even if no signal comes,
            // and the deadline is still noticed.
            changed.Lock(50);
        }
        return true;
    }
};

class Recording : public CRequest {
public:
    Recording(Log& log, std::string name, int priority, int ageMs) : m_log(log), m_name(std::move(name))
    {
        m_nPriority = priority;
        // Moves the submit time back by ageMs so that a test can queue a request that already
        // looks old. Seconds and microseconds are handled apart: with 100000 us on the clock and
        // an age of 200 ms the result is -100000, which becomes 900000 with one second borrowed.
        long usec = m_submitTime.tv_usec - static_cast<long>(ageMs % 1000) * 1000;
        m_submitTime.tv_sec -= ageMs / 1000;
        if (usec < 0) {
            usec += 1000000;
            m_submitTime.tv_sec -= 1;
        }
        m_submitTime.tv_usec = usec;
    }
    bool Run(CWorkerThread*) override
    {
        m_log.add(m_name);
        return true;
    }

private:
    Log& m_log;
    std::string m_name;
};

// Holds the only worker until released, so that the others queue up.
class Gate : public CRequest {
public:
    explicit Gate(Log& log) : m_log(log) {}
    bool Run(CWorkerThread*) override
    {
        // Logged before blocking, so a test that sees "gate" knows that the worker is taken.
        m_log.add("gate");
        m_open.Lock(5000);
        return true;
    }
    void open() { m_open.Set(); }

private:
    Log& m_log;
    DRXEvent m_open{false, true};
};

class Throwing : public CRequest {
public:
    // The "%s" in the text shows whether it reaches the hook unformatted.
    bool Run(CWorkerThread*) override { throw drx::DRXExcep("boom %s", false); }
};

class Capturing : public CRequest {
public:
    explicit Capturing(Log& log) : m_log(log) {}
    bool Run(CWorkerThread*) override
    {
        // Holding a reference keeps the thread object alive after the worker has ended, so the
        // test can still ask whether it runs. It is stored before the log entry, whose mutex makes
        // it visible to the test that waits for that entry.
        thread = drx::g_DRXThreadParent;
        m_log.add("captured");
        return true;
    }
    CRefCount<drx::DRXThread> thread;

private:
    Log& m_log;
};

class RecordingPool : public CThreadPool {
public:
    void OnUnhandledException(const char* text) override
    {
        CThreadPool::OnUnhandledException(text);
        log.add(std::string("unhandled:") + text);
    }
    Log log;
};

// Returns the order in which one worker serves the requests from make. The gate holds that worker
// while they are all queued, so the pool chooses among the whole set and not among those that
// happened to arrive first.
std::vector<std::string> runOrdered(std::vector<CRefCount<CRequest>> (*make)(Log&))
{
    CThreadPool pool;
    pool.SetInitialThreads(1);
    pool.SetMaxThreads(1);
    pool.Start();
    Log log;
    CRefCount<Gate> gate(new Gate(log));
    pool.AddRequest(CRefCount<CRequest>(gate));
    EXPECT_TRUE(log.waitFor(1));
    auto requests = make(log);
    for (auto& r : requests)
        pool.AddRequest(r);
    // The gate is already running and no longer counts as queued.
    EXPECT_EQ(pool.GetCount(), static_cast<int32_t>(requests.size()));
    gate->open();
    EXPECT_TRUE(log.waitFor(requests.size() + 1));
    pool.Stop();
    auto entries = log.snapshot();
    // Drops the gate's own entry, which is first because nothing else could run before it.
    entries.erase(entries.begin());
    return entries;
}

} // namespace

// An unconfigured pool starts two workers, and a second Start returns false without adding more.
TEST(ThreadPool, StartMakesInitialWorkers)
{
    CThreadPool pool;
    EXPECT_TRUE(pool.Start());
    EXPECT_FALSE(pool.Start());
    EXPECT_EQ(pool.GetThreadCount(), 2);
    EXPECT_EQ(pool.GetCount(), 0);
    pool.Stop();
    EXPECT_EQ(pool.GetThreadCount(), 0);
}

TEST(ThreadPool, NoInitialWorkersFirstRequestMakesOne)
{
    CThreadPool pool;
    pool.SetInitialThreads(0);
    pool.Start();
    EXPECT_EQ(pool.GetThreadCount(), 0);
    Log log;
    pool.AddRequest(CRefCount<CRequest>(new Recording(log, "a", 3, 0)));
    EXPECT_TRUE(log.waitFor(1));
    EXPECT_EQ(pool.GetThreadCount(), 1);
}

TEST(ThreadPool, PriorityOrder)
{
    // Level 7 first whatever its age; then the larger age x level; one level in arrival order.
    auto order = runOrdered([](Log& log) {
        return std::vector<CRefCount<CRequest>>{
            new Recording(log, "old3", 3, 1000), new Recording(log, "new7", 7, 0),
            new Recording(log, "c2", 2, 1000),   new Recording(log, "d6", 6, 200),
            new Recording(log, "e1", 1, 5000),   new Recording(log, "zero0", 0, 9000),
        };
    });
    // Scores: old3 3000, c2 2000, d6 1200, e1 5000, zero0 always 0.
    EXPECT_EQ(order, (std::vector<std::string>{"new7", "e1", "old3", "c2", "d6", "zero0"}));
    // "second" looks 800 ms older, yet stays behind "first": age is not compared within one level.
    auto fifo = runOrdered([](Log& log) {
        return std::vector<CRefCount<CRequest>>{new Recording(log, "first", 4, 0), new Recording(log, "second", 4, 800),
                                                new Recording(log, "third", 4, 0)};
    });
    EXPECT_EQ(fifo, (std::vector<std::string>{"first", "second", "third"}));
    // Out-of-range priorities are clamped into the eight levels.
    auto clamped = runOrdered([](Log& log) {
        // -5 becomes level 0, where an age of 5000 ms still scores 0, and 99 becomes level 7,
        // which goes first.
        return std::vector<CRefCount<CRequest>>{new Recording(log, "low", -5, 5000), new Recording(log, "high", 99, 0)};
    });
    EXPECT_EQ(clamped, (std::vector<std::string>{"high", "low"}));
}

TEST(ThreadPool, ThrowingRequestReachesHookAndWorkerKeepsServing)
{
    RecordingPool pool;
    pool.SetInitialThreads(1);
    pool.SetMaxThreads(1);
    pool.Start();
    pool.AddRequest(CRefCount<CRequest>(new Throwing));
    pool.AddRequest(CRefCount<CRequest>(new Recording(pool.log, "after", 3, 0)));
    ASSERT_TRUE(pool.log.waitFor(2));
    EXPECT_EQ(pool.log.snapshot(), (std::vector<std::string>{"unhandled:boom %s", "after"}));
    EXPECT_EQ(pool.GetThreadCount(), 1);
    // Stops the worker while the log still exists: the log belongs to the derived class and is
    // destroyed before the base pool.
    pool.Stop();
}

TEST(ThreadPool, LoweringMaxThreadsJoinsOldestAndStopJoinsAll)
{
    CThreadPool pool;
    pool.SetInitialThreads(3);
    pool.Start();
    ASSERT_EQ(pool.GetThreadCount(), 3);
    pool.SetMaxThreads(1);
    // Checked without waiting, so SetMaxThreads must have removed two workers by the time it
    // returns.
    EXPECT_EQ(pool.GetThreadCount(), 1);
    Log log;
    CRefCount<Capturing> capture(new Capturing(log));
    pool.AddRequest(CRefCount<CRequest>(capture));
    ASSERT_TRUE(log.waitFor(1));
    ASSERT_TRUE(capture->thread);
    EXPECT_TRUE(capture->thread->IsRunning());
    pool.Stop();
    EXPECT_FALSE(capture->thread->IsRunning());
    EXPECT_EQ(pool.GetThreadCount(), 0);
    // Stop leaves queued requests queued; Start serves them again.
    pool.AddRequest(CRefCount<CRequest>(new Recording(log, "queued", 3, 0)));
    EXPECT_EQ(pool.GetCount(), 1);
    pool.Start();
    EXPECT_TRUE(log.waitFor(2));
}

TEST(ThreadPool, ClearEmptiesQueue)
{
    CThreadPool pool;
    Log log;
    // The pool has not been started, so these requests only queue up.
    for (int i = 0; i < 3; ++i)
        pool.AddRequest(CRefCount<CRequest>(new Recording(log, "x", 3, 0)));
    EXPECT_EQ(pool.GetCount(), 3);
    pool.Clear();
    EXPECT_EQ(pool.GetCount(), 0);
    pool.SetInitialThreads(1);
    pool.Start();
    pool.AddRequest(CRefCount<CRequest>(new Recording(log, "y", 3, 0)));
    EXPECT_TRUE(log.waitFor(1));
    // "y" alone in the log shows that the cleared requests never ran.
    EXPECT_EQ(log.snapshot(), std::vector<std::string>{"y"});
}

TEST(ThreadPool, GrowsOnlyPastTheBacklogThresholdAndUpToMax)
{
    CThreadPool pool;
    pool.Start();
    Log log;
    // Keeps a reference to each gate so that it can be opened after the pool has taken the
    // request.
    std::vector<CRefCount<Gate>> gates;
    auto add = [&] {
        gates.emplace_back(new Gate(log));
        pool.AddRequest(CRefCount<CRequest>(gates.back()));
    };
    add();
    add();
    ASSERT_TRUE(log.waitFor(2)); // both workers busy
    for (int i = 0; i < 5; ++i)
        add();
    EXPECT_EQ(pool.GetThreadCount(), 2); // busy 2 + queued 5 - workers 2 = 5: tolerated
    // The sixth queued request gives 2 + 6 - 2 = 6, one past the tolerated backlog, so a third
    // worker starts.
    add();
    EXPECT_EQ(pool.GetThreadCount(), 3);
    pool.SetMaxThreads(4);
    for (int i = 0; i < 20; ++i)
        add();
    EXPECT_EQ(pool.GetThreadCount(), 4);
    // Opens the queued gates too, so their later wait ends at once; all 2 + 5 + 1 + 20 = 28 must
    // log.
    for (auto& gate : gates)
        gate->open();
    EXPECT_TRUE(log.waitFor(gates.size()));
    pool.Stop();
}
