// The task processor: its queue, its one worker, its start and stop, and the settings it
// caches for the interception threads.

#include "VdFixture.h"
#include "VdSettings.h"

#include "DecisionFixture.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/Decisions/VdTaskProcessorAccess.h"
#include "Tivor/Configuration/ConfigurationKeys.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace hx::test::advanced;
using namespace std::chrono_literals;
using Tivor::Sample;
using Tivor::Verdane::VdTaskProcessor;
namespace Keys = Tivor::Configuration;

namespace {

// Holds every look-up until released, counting them.
class GatedCache : public FakeVerdictCache {
public:
    // Counts the look-up and wakes waitForLookups before it blocks, so a test can tell that the
    // worker has arrived here. Waiting releases the mutex, which lets the test call open or read
    // the count meanwhile.
    uint32_t lookup(const std::string& path, int32_t type, Tivor::Verdane::VerdictCacheEntry& entry) override
    {
        std::unique_lock lock(_mutex);
        ++_lookups;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _open; });
        return FakeVerdictCache::lookup(path, type, entry);
    }
    // Opens the gate for good: _open is never set back, so later look-ups pass straight through.
    void open()
    {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    // Returns true once at least count look-ups have begun, finished or not, and false after 10 s.
    bool waitForLookups(int count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 10s, [&] { return _lookups >= count; });
    }
    int lookups()
    {
        std::lock_guard lock(_mutex);
        return _lookups;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _lookups = 0;
    bool _open = false;
};

// Builds processors on the fixture's engine with a list held in memory. Tests declare their cache
// before the processor, so the cache is destroyed after it.
class VDProcessor : public VdEngineTest {
protected:
    // Stores the process's entry in the given cache, so a task finds its process there. The engine
    // is shut down before it is handed over, which leaves its start to the processor. The
    // fixture's engine is given away here, so a test calls this once.
    std::unique_ptr<VdTaskProcessor> makeProcessor(FakeVerdictCache& over)
    {
        Tivor::Verdane::VerdictCacheEntry process;
        process.md5 = ProcessMd5;
        over.put(ProcessPath, process);
        engine->deinitialize();
        return std::make_unique<VdTaskProcessor>(over, configuration(), std::move(engine),
                                                 std::make_unique<MemoryVDDBStorage>());
    }

    static Sample sample(int n)
    {
        Sample made = detected("/srv/queued/" + std::to_string(n));
        return made;
    }
};

// Fills the queue to its limit while the worker is held in a look-up, then checks that one more
// task is refused and that room returns once the worker goes on.
TEST_F(VDProcessor, QueueLimit)
{
    GatedCache gated;
    auto processor = makeProcessor(gated);
    processor->start();
    const Sample first = sample(0);
    ASSERT_TRUE(processor->addTask(&first, VdTaskProcessor::FlagSampleToLog, false));
    // The first task must have left the queue before it is filled; still waiting, it would take
    // one of the places and the last addition in the loop would fail.
    ASSERT_TRUE(gated.waitForLookups(1)) << "the worker runs the first task";
    for (size_t i = 1; i <= VdTaskProcessor::MaxQueued; ++i) {
        const Sample queued = sample(static_cast<int>(i));
        ASSERT_TRUE(processor->addTask(&queued, VdTaskProcessor::FlagSampleToLog, false)) << i;
    }
    hx::test::LogCapture log("vd_tech");
    const Sample refused = sample(999);
    EXPECT_FALSE(processor->addTask(&refused, VdTaskProcessor::FlagSampleToLog, false));
    EXPECT_TRUE(log.contains("ERROR Verdane task processor can not add a new task, reached max queue size. "
                             "Current(366) limit:(366)"));
    gated.open();
    // Room appears only when the worker takes the next task, so the addition is retried until it
    // succeeds.
    EXPECT_TRUE(hx::test::eventually([&] { return processor->addTask(&refused, VdTaskProcessor::FlagSampleToLog, false); }));
    processor->stop();
}

// The state of a thread of this process ('S' while it sleeps in a wait).
char threadState(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The thread's name stands in parentheses and may itself hold spaces or a ")", so the last ")"
    // is the one to go by. In "12 (a) b) S 1" the state is two characters after it. A thread that
    // has ended has no such file and gives '?'.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Stops the processor while one task runs and five wait: the running one finishes and the waiting
// ones are dropped.
TEST_F(VDProcessor, StopDropsQueuedTasks)
{
    GatedCache gated;
    auto processor = makeProcessor(gated);
    processor->start();
    const Sample running = sample(0);
    ASSERT_TRUE(processor->addTask(&running, VdTaskProcessor::FlagSampleToLog, false));
    ASSERT_TRUE(gated.waitForLookups(1));
    for (int i = 1; i <= 5; ++i) {
        const Sample queued = sample(i);
        ASSERT_TRUE(processor->addTask(&queued, VdTaskProcessor::FlagSampleToLog, false));
    }
    hx::test::LogCapture log("vd_tech");
    // Holds the kernel's thread id, which is what /proc uses; 0 means the thread has not yet
    // stored it.
    std::atomic<pid_t> stopper{0};
    std::thread stopping([&] {
        stopper = static_cast<pid_t>(::syscall(SYS_gettid));
        processor->stop();
    });
    // The stop waits for the worker once it has told the pool to end.
    ASSERT_TRUE(hx::test::eventually([&] {
        // The gate may open only when the stop is already waiting. Opened earlier, the worker
        // could take queued tasks before the stop takes effect and raise the count checked below.
        return log.contains("INFO Stopping verdane task processor.") && stopper != 0 && threadState(stopper) == 'S';
    }));
    gated.open();
    stopping.join();
    EXPECT_TRUE(log.contains("INFO Stopped verdane task processor."));
    EXPECT_FALSE(processor->isStarted());
    // The running task looked up its process and its file; no queued one ran.
    EXPECT_EQ(gated.lookups(), 2);
    const Sample late = sample(9);
    EXPECT_FALSE(processor->addTask(&late, VdTaskProcessor::FlagSampleToLog, false));
}

// The processor is never started or stopped by hand here: changing the setting does both, and a
// sample is sent through while it is on.
TEST_F(VDProcessor, ModuleSwitch)
{
    const std::string path = "/srv/files/switched.doc";
    cacheFile(path, "fedcba9876543210fedcba9876543210");
    auto processor = makeProcessor(cache);
    EXPECT_FALSE(processor->isStarted());
    hx::test::LogCapture log("vd_tech");
    // Switching off a processor that has not been started must leave it stopped.
    setFlag(Keys::module_vd_enable, false);
    EXPECT_FALSE(processor->isStarted());
    setFlag(Keys::module_vd_enable, true);
    EXPECT_TRUE(processor->isStarted());
    EXPECT_TRUE(daemon->waitForLine("START"));
    const Sample process = detected(path);
    EXPECT_TRUE(VdTaskProcessor::isSampleToLog(&process));
    ASSERT_TRUE(processor->addTask(&process, VdTaskProcessor::FlagSampleToLog, false));
    // The worker runs the task on its own thread, so the journal is polled until the record shows.
    EXPECT_TRUE(hx::test::eventually([&] {
        for (const auto& line : daemon->journal())
            if (recordOf(line).rfind("1;0;0;", 0) == 0)
                return true;
        return false;
    }));

    setFlag(Keys::module_vd_enable, false);
    EXPECT_FALSE(processor->isStarted());
    EXPECT_FALSE(VdTaskProcessor::isModuleEnabled());
    EXPECT_FALSE(VdTaskProcessor::isSampleToLog(&process));
    // Checked without polling: the engine must have been released by the time the change of the
    // setting returns.
    EXPECT_EQ(daemon->journal().back(), "RELEASE");
    EXPECT_FALSE(processor->addTask(&process, VdTaskProcessor::FlagSampleToLog, false));
    EXPECT_TRUE(log.contains("ERROR Verdane task processor is not initialized."));
}

// Interception threads read the cached settings while another thread changes them.
TEST_F(VDProcessor, SettingsChangedFromAnotherThread)
{
    auto processor = makeProcessor(cache);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 300; ++i) {
            // Every version begins with "1.0." and carries 64 more characters, so the reader can
            // recognise a whole value by its beginning while the text is replaced again and again.
            setText(Keys::product_version, "1.0." + std::to_string(i) + std::string(64, 'v'));
            setNumber(Keys::engine_sample_send_maxsize_kb, static_cast<uint64_t>(i));
        }
        done = true;
    });
    size_t reads = 0;
    while (!done) {
        // Loaded once for each pass, so both checks and the failure message look at the same value
        // even when the changer has set a newer one since. An empty text is accepted because the
        // reader may come before the first change.
        const auto version = Tivor::Verdane::VdSettings::instance().productVersion.load();
        ASSERT_EQ(version->rfind("1.0.", 0) == 0 || version->empty(), true) << *version;
        ++reads;
    }
    changer.join();
    EXPECT_GT(reads, 0u);
    // The loop's last value is 299, and after the join no change is under way.
    EXPECT_EQ(*Tivor::Verdane::VdSettings::instance().productVersion.load(), "1.0.299" + std::string(64, 'v'));
    EXPECT_EQ(Tivor::Verdane::VdSettings::instance().sendMaxSizeKb.load(), 299u);
    setNumber(Keys::engine_sample_send_maxsize_kb, 51200);
    // A key the cache does not hold leaves it as it was.
    setText(Keys::product_managed_device_id, "dev-2");
    EXPECT_EQ(Tivor::Verdane::VdSettings::instance().sendMaxSizeKb.load(), 51200u);
}

// A "vd_file" sample through the real controller reaches the real processor.
TEST(VDProcessorController, VdFileSample)
{
    Tivor::Testing::DecisionFixture world;
    FakeVerdictCache cache;
    // No engine is given: the test is only about whether the controller's sample is accepted.
    VdTaskProcessor processor(cache, configuration(), nullptr, std::make_unique<MemoryVDDBStorage>());
    {
        // The controller asks the callback for the processor. The inner block ends the
        // controller's life before the processor's.
        Tivor::Intercept::ActionController controller(*world.engine, world.configuration(), [&] { return &processor; });
        // Makes a sample on the heap, because who frees it depends on the result of postSample.
        const auto vdSample = [&] {
            auto* made = new Sample(1, &world.input);
            made->set(Sample::TYPE, Sample::TypeVdFile);
            made->set(Sample::FILENAME, "/srv/vd");
            made->profile = 1;
            return made;
        };
        Sample* refused = vdSample();
        EXPECT_EQ(controller.postSample(refused), Tivor::ERR_COMPONENT_FAILED);
        // A refused sample still belongs to the caller. The one accepted below is not deleted
        // here, since success passes it on.
        delete refused;
        processor.start();
        EXPECT_EQ(controller.postSample(vdSample()), Tivor::ERR_SUCCESS);
        processor.stop();
    }
}

} // namespace
