// What storing an event and counting a file cost. Each row stands beside its floor in the same
// program: a bare prepared INSERT of the same serialized event into a second SQLCipher file
// under the same key, and an increment of a mutex-guarded map.
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Reports/ReportManager.h"
#include "Tivor/Storage/SQLCipherFile.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/Base/SecretStore.h"

#include "hx/test/TestSupport.h"

#include <Poco/AutoPtr.h>

#include <benchmark/benchmark.h>

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <sqlcipher/sqlite3.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Gives each benchmark a provisioned data folder of its own, so that no row writes into a database
// another one has filled.
struct Folder {
    Folder() { hx::test::makeDataFolder(dir.path()); }
    std::string key() const
    {
        // The secret is read from the same file and under the same name that ReportManager::key
        // uses for a given data folder, which is what lets the bare database share the store's
        // key.
        return Tivor::SecretStore(dir / Tivor::SecretStore::RelativePath).get(Tivor::ReportManager::KeySecretName);
    }
    hx::test::TempDir dir;
    // The database's key comes from the folder's secrets; this only switches SQLite's mode.
    Tivor::Storage storage{""};
};

// Builds one event with ten properties: i = 0 gives key 0x5E000010 with "property value 0", i = 9
// gives 0x5E000019 with "property value 9". The AutoPtr takes over the reference that new created,
// so the event lives until the caller's pointer goes.
Poco::AutoPtr<Tivor::NtfEvent> tenPropertyEvent()
{
    Poco::AutoPtr<Tivor::NtfEvent> event(new Tivor::NtfEvent("scan"));
    for (int i = 0; i < 10; ++i)
        event->addProperty(0x5E000010 + i, "property value " + std::to_string(i));
    return event;
}

// Measures the whole observer path on one thread: log line, serialization, queueing and commit.
// With a single caller every batch holds one event, so commitEvents opens no explicit transaction
// and the row compares directly with the bare insert.
void eventStore(benchmark::State& state)
{
    Folder folder;
    Tivor::ReportManager reports(Tivor::ReportManager::Options{folder.dir.path(), {}, nullptr, &folder.storage});
    if (!reports.connectDb()) {
        state.SkipWithError("cannot open the report database");
        return;
    }
    Poco::AutoPtr<Tivor::NtfEvent> event = tenPropertyEvent();
    for (auto _ : state) {
        // The observer releases the reference it is given.
        event->duplicate();
        reports.onNotificationGeneral(event.get());
    }
    state.SetItemsProcessed(state.iterations());
    reports.disconnectDb();
}

// Deciding threads storing at once into one store, as denied web requests do on the URL workers.
void eventStoreConcurrent(benchmark::State& state)
{
    // Static, because the library runs this function once per thread and all of them must reach
    // the same store. Thread 0 fills both pointers before its loop; the threads meet at the start
    // of the loop, so the others don't use them earlier.
    static std::unique_ptr<Folder> folder;
    static std::unique_ptr<Tivor::ReportManager> reports;
    if (state.thread_index() == 0) {
        folder = std::make_unique<Folder>();
        reports = std::make_unique<Tivor::ReportManager>(Tivor::ReportManager::Options{folder->dir.path(), {}, nullptr, &folder->storage});
        if (!reports->connectDb())
            state.SkipWithError("cannot open the report database");
    }
    // Each thread posts an event of its own, so the threads contend in the store and not on one
    // event's reference count.
    Poco::AutoPtr<Tivor::NtfEvent> event = tenPropertyEvent();
    for (auto _ : state) {
        event->duplicate();
        reports->onNotificationGeneral(event.get());
    }
    state.SetItemsProcessed(state.iterations());
    // All threads have left the loop by now, so thread 0 can close the store without pulling it
    // from under another one.
    if (state.thread_index() == 0) {
        reports->disconnectDb();
        // The store goes first, since its options point at the folder's Storage.
        reports.reset();
        folder.reset();
    }
}

// The floor for EventStore: the same table, key and event, but without the manager's locks, queue,
// logging or serialization.
void eventStoreBareInsert(benchmark::State& state)
{
    Folder folder;
    const std::string path = folder.dir / "etc/bare.db";
    Tivor::SQLCipherFile::createPrivateFile(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_stmt* insert = nullptr;
    // The key has to be applied before the first statement that touches the file, hence the order
    // of this chain; a failure at one step skips the later ones.
    if (!Tivor::SQLCipherFile::applyKey(db, folder.key()) ||
        sqlite3_exec(db,
                     "CREATE TABLE tivor_notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, notification_id INTEGER "
                     "NOT NULL, notification_type TEXT NOT NULL, notification_date BIGINT NOT NULL, notification_ntf "
                     "BLOB NOT NULL, scan_id INTEGER);",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO tivor_notifications (notification_id, notification_type, notification_date, "
                           "notification_ntf, scan_id) VALUES (?, ?, ?, ?, ?);",
                           -1, &insert, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the floor's database");
        sqlite3_close_v2(db);
        return;
    }
    const Poco::AutoPtr<Tivor::NtfEvent> event = tenPropertyEvent();
    // Serialized once outside the loop, so the floor holds the cost of the insert alone.
    const std::string blob = event->message.SerializeAsString();
    for (auto _ : state) {
        sqlite3_bind_int(insert, 1, event->id);
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying; event and blob both
        // outlive the loop.
        sqlite3_bind_text(insert, 2, event->name.data(), static_cast<int>(event->name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, event->message.date());
        sqlite3_bind_blob(insert, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, event->scanId);
        // No transaction is open, so each step commits its own row.
        benchmark::DoNotOptimize(sqlite3_step(insert));
        // A statement that has been stepped must be reset before values can be bound to it again.
        sqlite3_reset(insert);
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
}

// Counter 0 is written at most every 5 s, so nearly every iteration costs two locks, a map lookup
// and a clock reading, with a rare flush in between.
void statCounter(benchmark::State& state)
{
    Folder folder;
    Tivor::ReportManager reports(Tivor::ReportManager::Options{folder.dir.path(), {}, nullptr, &folder.storage});
    if (!reports.connectDb()) {
        state.SkipWithError("cannot open the report database");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(reports.incStatCounter(Tivor::ReportManager::FilesAnalysedCounter, 1));
    state.SetItemsProcessed(state.iterations());
    reports.disconnectDb();
}

// The floor for StatCounter: one uncontended lock and one map increment, with no clock, no
// connection lock and no write.
void statCounterMutexMap(benchmark::State& state)
{
    std::mutex mutex;
    std::map<int, int64_t> counters;
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        benchmark::DoNotOptimize(counters[0] += 1);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Each insert waits for the disk: wall time is what a poster spends.
BENCHMARK(eventStore)->Name("EventStore/10props")->UseRealTime();
// Eight threads give the store a chance to gather several events into one transaction, which the
// single-threaded row can't show.
BENCHMARK(eventStoreConcurrent)->Name("EventStore/10props/concurrent")->Threads(8)->UseRealTime();
BENCHMARK(eventStoreBareInsert)->Name("EventStore@sqlcipher_insert/10props")->UseRealTime();
// The counter rows stay in memory almost all the time, so they keep the library's default of CPU
// time.
BENCHMARK(statCounter)->Name("StatCounter/inc");
BENCHMARK(statCounterMutexMap)->Name("StatCounter@mutex_map/inc");

int main(int argc, char** argv)
{
    // The service's usual level: the INFO line of each stored event is built, and goes nowhere.
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    // INFO also keeps the DEBUG and TRACE lines of the store out of the measurement.
    root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; whatever is left is reported as a mistake and ends
    // the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
