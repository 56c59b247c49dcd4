/*
 * Checks that scheduled tasks survive a trip through the encrypted task database, and that bad
 * keys or bad rows are refused. Tests write through one store, then reopen the same file with a
 * second one, so what is read comes from disk and not from memory. The sqlcipher shell gives an
 * outside view of the file and plants a row for the decoding test. The last test carries the
 * failure one level up, into the scheduler's start.
 */
#include "TaskStore.h"

#include "Tivor/Scan/Scheduler.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

namespace Tivor {
namespace {

constexpr const char* Key = "Ab3dE6gH9j";

class TaskStoreTest : public ::testing::Test {
protected:
    void SetUp() override { hx::test::makeFolders(dir / "etc"); }

    std::string sql(const std::string& script, const std::string& key = Key)
    {
        const hx::test::ChildResult result = hx::test::runSqlcipher(path, "PRAGMA key='" + key + "';\n" + script + "\n");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    // Must stay declared before path, which is built from it during member initialisation.
    hx::test::TempDir dir;
    const std::string path = dir / TaskStore::RelativePath;
    // The stores have keys of their own; this one only switches SQLite's mode.
    Storage storage{Key};
};

// Gives equal content on each call, so a test can compare a loaded task with a freshly built one.
TaskConfig fullTask(int32_t id)
{
    ServiceAPI::SchedulerTaskConfig config;
    config.set_taskname("Nightly");
    config.set_enabled(true);
    config.set_frequency(ServiceAPI::FREQUENCY_WEEKLY);
    config.set_day(4);
    // 22:45 as microseconds: 81,900 s × 1,000,000 = 81,900,000,000, too large for 32 bits, hence
    // the LL factors.
    config.set_timespan((22 * 3600LL + 45 * 60) * 1000000LL);
    config.set_lastruntime(Poco::DateTime(2026, 12, 10, 22, 45, 3).utcTime());
    config.set_validwindowtime(7200);
    ServiceAPI::SchedulerTaskOptions options;
    options.set_tasktype(ServiceAPI::SCHEDULER_SCAN);
    auto* scan = options.mutable_scanoptions();
    scan->add_scanpaths("/home");
    scan->add_excludedpaths("/home/cache");
    scan->add_excludedextensions("iso");
    auto* option = scan->add_option();
    option->set_key("detect_virus");
    option->set_value(false);
    scan->set_scantype(ServiceAPI::SCAN_TYPE_CUSTOM);
    scan->set_scanname("weekly home");
    return TaskConfig(id, config, options);
}

TEST_F(TaskStoreTest, TaskReadBackKeepsEveryFieldAndItsWindow)
{
    {
        TaskStore store(&storage);
        ASSERT_TRUE(store.connect(path, Key));
        EXPECT_TRUE(store.flush(fullTask(3)));
        // The same id again replaces its row.
        EXPECT_TRUE(store.flush(fullTask(3)));
        // Removing an id that has no row still counts as success.
        EXPECT_TRUE(store.remove(99));
        EXPECT_TRUE(store.disconnect());
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(sql("SELECT taskId FROM hx_url_scheduler;"), "3\n");
    // Compared as exact text, so even a change of spacing in the CREATE statement fails here.
    EXPECT_EQ(sql(".schema"), "CREATE TABLE hx_url_scheduler(taskId            INTEGER  PRIMARY KEY, schedulerConfig   "
                              "BLOB  NOT NULL, taskOptions       BLOB  NOT NULL);\n");

    TaskStore store(&storage);
    ASSERT_TRUE(store.connect(path, Key));
    std::map<int32_t, TaskConfig> tasks;
    ASSERT_TRUE(store.load(tasks));
    ASSERT_EQ(tasks.size(), 1u);
    const TaskConfig& read = tasks.at(3);
    const TaskConfig written = fullTask(3);
    EXPECT_EQ(read.getId(), 3);
    EXPECT_EQ(read.getName(), "Nightly");
    EXPECT_TRUE(read.isEnabled());
    EXPECT_EQ(read.getType(), ServiceAPI::SCHEDULER_SCAN);
    EXPECT_EQ(read.getFrequency(), ServiceAPI::FREQUENCY_WEEKLY);
    EXPECT_EQ(read.getDay(), 4);
    EXPECT_EQ(read.getTimeOfDay(), written.getTimeOfDay());
    EXPECT_EQ(read.getLastRun(), Poco::DateTime(2026, 12, 10, 22, 45, 3));
    EXPECT_EQ(read.getWindow(), 7200);
    // Comparing the serialised bytes covers the nested scan options, paths and extensions in one
    // step.
    EXPECT_EQ(read.getOptions().SerializeAsString(), written.getOptions().SerializeAsString());
    // Clients never see the window.
    EXPECT_FALSE(read.toSchedulerTaskConfig().has_validwindowtime());
    // The stored form has to carry the window, or the 7200 would be lost on reload.
    EXPECT_TRUE(read.toStoredConfig().has_validwindowtime());

    store.remove(3);
    // The map still holds task 3, so without this the emptiness check would say nothing about the
    // load.
    tasks.clear();
    ASSERT_TRUE(store.load(tasks));
    EXPECT_TRUE(tasks.empty());
}

TEST_F(TaskStoreTest, TaskWithoutLastRunOrWindowTakesTheEpochAndTheDefault)
{
    ServiceAPI::SchedulerTaskConfig config;
    config.set_taskname("n");
    config.set_enabled(false);
    config.set_frequency(ServiceAPI::FREQUENCY_MONTHLY);
    config.set_day(31);
    config.set_timespan(0);
    ServiceAPI::SchedulerTaskOptions options;
    options.set_tasktype(ServiceAPI::SCHEDULER_NTF);
    const TaskConfig task(1, config, options);
    EXPECT_EQ(task.getLastRun().utcTime(), 0);
    // Poco counts utcTime from October 1582, so zero falls in that year and not in 1970.
    EXPECT_EQ(task.getLastRun().year(), 1582);
    // 2678400 is 31 × 86400, the number of seconds in 31 days.
    EXPECT_EQ(task.getWindow(), 2678400);
    EXPECT_FALSE(task.toSchedulerTaskConfig().has_lastruntime());

    TaskStore store(&storage);
    ASSERT_TRUE(store.connect(path, Key));
    ASSERT_TRUE(store.flush(task));
    std::map<int32_t, TaskConfig> tasks;
    ASSERT_TRUE(store.load(tasks));
    EXPECT_EQ(tasks.at(1).getLastRun().utcTime(), 0);
    EXPECT_EQ(tasks.at(1).getWindow(), 2678400);
}

TEST_F(TaskStoreTest, WrongKeyIsRefusedAndClosed)
{
    {
        TaskStore store(&storage);
        ASSERT_TRUE(store.connect(path, Key));
        ASSERT_TRUE(store.flush(fullTask(1)));
    }
    hx::test::LogCapture log("scheduler");
    TaskStore store(&storage);
    EXPECT_FALSE(store.connect(path, std::string("Wrong0Key1")));
    EXPECT_TRUE(log.contains("ERROR Failed to set secure_key for data base"));
    EXPECT_FALSE(store.connect(path, std::nullopt));
    // Nothing is open: the statements fail cleanly.
    std::map<int32_t, TaskConfig> tasks;
    EXPECT_FALSE(store.load(tasks));
    EXPECT_FALSE(store.flush(fullTask(2)));
    // The rejected key must not leak into any captured log line.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("Wrong0Key1"), std::string::npos) << line;
    }
}

TEST_F(TaskStoreTest, UndecodableRowStopsTheLoadAndTheScheduler)
{
    hx::test::makeDataFolder(dir.path());
    // The store is filled under the scheduler's own secret, so that its start fails on the bad row
    // and not on the key.
    const std::string key = SecretStore(dir / "etc/hx_secrets.json").get(Scheduler::KeySecretName);
    {
        TaskStore store(&storage);
        ASSERT_TRUE(store.connect(path, key));
        ASSERT_TRUE(store.flush(fullTask(1)));
    }
    // A lone ff byte is a varint that promises another byte, so protobuf cannot parse it.
    sql("INSERT INTO hx_url_scheduler VALUES(2, x'ff', x'08');", key);

    hx::test::LogCapture log("scheduler");
    TaskStore store(&storage);
    ASSERT_TRUE(store.connect(path, key));
    std::map<int32_t, TaskConfig> tasks;
    EXPECT_FALSE(store.load(tasks));
    // A failed load can leave earlier rows in the map, so callers must go by the return value.
    EXPECT_EQ(tasks.count(1), 1u);
    EXPECT_TRUE(log.contains("ERROR Cannot deserialize taskFrequencyBlob"));
    store.disconnect();

    Scheduler::Collaborators collaborators;
    collaborators.dataFolder = dir.path();
    collaborators.storage = &storage;
    Scheduler scheduler(collaborators);
    EXPECT_FALSE(scheduler.initialize());
    EXPECT_TRUE(log.contains("ERROR Failed to load scheduled task from db."));
}

} // namespace
} // namespace Tivor
