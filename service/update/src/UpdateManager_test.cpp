/*
 * Tests the update manager against a real store and configuration in a temporary folder, with a
 * scripted engine in place of the real one. The fixture builds the manager with a fixed clock; a
 * test places client files on disk, sets which subtypes the fake engine takes, runs an update and
 * compares the rows, the files the engine saw, the log and the notifications in their order. Timer
 * tests mostly call the tick directly, and tests of locking hold a run inside the fake engine's
 * callbacks until another thread has reached the point of interest.
 */
#include "Tivor/UpdateManager/UpdateManager.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/UpdateManager/SignatureUpdater.h"
#include "Md5Hex.h"

#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>

#include <Poco/Delegate.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <thread>

namespace Tivor::UpdateManager {

// Reaches the timer's tick without waiting minutes for it.
class UpdateManagerPeer {
public:
    // Runs the tick on the caller's thread, so its effects can be checked as soon as it returns.
    static void tick(UpdateManager& manager) { manager._onTimer(manager._timer); }
    static bool timerStarted(UpdateManager& manager) { return manager._timerStarted; }
    static long periodicInterval(UpdateManager& manager) { return manager._timer.getPeriodicInterval(); }
    static InternalUpdateStorage& storage(UpdateManager& manager) { return manager._storage; }
};

namespace {

using Configuration::IConfigurationManager;
using hx::test::md5Hex;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

// The engine's side, scripted: which subtypes it takes from the folder, what an update does.
class FakeUpdater : public SignatureUpdater {
public:
    bool update(bool& updated, bool) override
    {
        ++updates;
        if (onUpdate)
            onUpdate();
        updated = updateChanged;
        return updateResult;
    }
    // Returns false on purpose: a true result of updateSFs then proves that a pending row's
    // subtype was among the reported ids, and not just that the engine said so.
    bool upgrade(const std::string& folder, std::vector<int>& ids) override
    {
        // Counts the calls under way and keeps the highest count, which shows whether two runs
        // ever overlapped in here.
        const int now = ++running;
        maxRunning = std::max(maxRunning.load(), now);
        {
            std::lock_guard lock(mutex);
            // The contents are copied now, because the manager removes the folder after the call.
            // The map is refilled each time and so shows the last run alone.
            seen.clear();
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                seen[entry.path().filename().string()] = hx::test::readFile(entry.path().string());
        }
        // Called after the mutex is released, so a callback that waits does not block access to
        // the recorded files.
        if (onUpgrade)
            onUpgrade();
        ids = takes;
        --running;
        return false;
    }
    bool updateLastUpdatedDatetime() override
    {
        ++dateRefreshes;
        return true;
    }
    std::vector<SignatureMetaData> installedFiles() override { return installed; }
    bool loadInstalled(SignatureItem& item) override
    {
        // Counted before the lookup, so an attempt that fails is counted as well.
        ++loads;
        const auto content = contents.find(item.file_name);
        if (content == contents.end())
            return false;
        item.file_blob.assign(content->second.begin(), content->second.end());
        item.file_hash = md5Hex(content->second);
        return true;
    }

    std::vector<int> takes;
    // What the engine has in force, and the files' contents by name.
    std::vector<SignatureMetaData> installed;
    std::map<std::string, std::string> contents;
    std::atomic<int> loads{0};
    bool updateResult = true;
    bool updateChanged = false;
    std::function<void()> onUpdate;
    std::function<void()> onUpgrade;
    std::mutex mutex;
    std::map<std::string, std::string> seen;
    std::atomic<int> updates{0};
    std::atomic<int> dateRefreshes{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
};

// Update notifications as "N<type> <result>" and UPDATE events as "E<result>", in order.
class Recorder {
public:
    Recorder()
    {
        Poco::NotificationCenter::defaultCenter().addObserver(_updates);
        Poco::NotificationCenter::defaultCenter().addObserver(_events);
    }
    ~Recorder()
    {
        // The default center outlives the test, so the observers must be taken out before this
        // object goes.
        Poco::NotificationCenter::defaultCenter().removeObserver(_updates);
        Poco::NotificationCenter::defaultCenter().removeObserver(_events);
    }
    std::vector<std::string> seen() const
    {
        std::lock_guard lock(_mutex);
        return _seen;
    }
    void clear()
    {
        std::lock_guard lock(_mutex);
        _seen.clear();
    }

private:
    void onUpdate(const Poco::AutoPtr<NtfUpdate>& update)
    {
        // Posts arrive on whichever thread runs the update, while the test reads the list on its
        // own.
        std::lock_guard lock(_mutex);
        _seen.push_back("N" + std::to_string(update->updateType) + (update->result ? " 1" : " 0"));
    }
    void onEvent(const Poco::AutoPtr<NtfEvent>& event)
    {
        if (event->name != "UPDATE")
            return;
        std::lock_guard lock(_mutex);
        for (const auto& property : event->message.properties())
            if (property.key() == 0x5E000014)
                _seen.push_back("E" + property.value());
    }
    Poco::NObserver<Recorder, NtfUpdate> _updates{*this, &Recorder::onUpdate};
    Poco::NObserver<Recorder, NtfEvent> _events{*this, &Recorder::onEvent};
    mutable std::mutex _mutex;
    std::vector<std::string> _seen;
};

// A manager over a fresh data folder, with automatic updates off and the fake engine set.
class UpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        // The manager creates its signature folder with a plain mkdir and its temporary files with
        // mkstemp; neither makes the parent folder, so tmp must be there first.
        ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 0700), 0);
        secrets = std::make_unique<SecretStore>(dir / "etc/hx_secrets.json");
        configuration = std::make_unique<Configuration::ConfigurationManager>(*secrets);
        // Set before the manager exists, so that initialize does not start the timer.
        configuration->setBool(P0, Configuration::update_autoupdate_enable, false, false, false);
        manager = make();
        manager->setUpdater(&updater);
        ASSERT_TRUE(manager->initialize());
    }

    void TearDown() override
    {
        // The manager refers to the other members, and its destructor unsubscribes from the
        // configuration and stops the timer, so it goes while they are still there.
        manager.reset();
    }

    std::unique_ptr<UpdateManager> make(std::string bspatch = HX_BSPATCH)
    {
        UpdateManager::Settings settings;
        settings.dataFolder = dir.path();
        settings.bspatch = std::move(bspatch);
        // The clock is read anew at each call and stands still unless a test changes it, which
        // makes intervals exact.
        settings.now = [this] { return now.load(); };
        return std::make_unique<UpdateManager>(*configuration, storage, *secrets, settings);
    }

    // A client's file on disk and the item that names it.
    SignatureItem file(int32_t id, const std::string& name, const std::string& content, bool full = true)
    {
        const std::string path = dir / ("in/" + name);
        hx::test::makeFolders(dir / "in");
        hx::test::writeFile(path, content);
        SignatureItem item;
        item.file_id = id;
        item.file_name = name;
        item.file_path = path;
        item.file_date = Poco::DateTime(2025, 1, 4);
        item.file_hash = md5Hex(content);
        item.is_full = full;
        return item;
    }

    // A missing row fails the test but still returns an empty value, so the remaining checks can
    // run.
    SignatureMetaData row(int32_t id)
    {
        for (const auto& info : manager->getCurrentFilesInfo())
            if (info.file_id == id)
                return info;
        ADD_FAILURE() << "no row for " << id;
        return {};
    }

    hx::test::TempDir dir;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Configuration::ConfigurationManager> configuration;
    // The key is just a value for the constructor; the tests do not depend on it.
    Storage storage{"unused-shared-key"};
    FakeUpdater updater;
    std::atomic<int64_t> now{1'700'000'000};
    std::unique_ptr<UpdateManager> manager;
};

// Each case breaks one check and must be turned away before a run starts: no phase is posted and
// the row stays the nameless one from the start.
TEST_F(UpdateManagerTest, PushedFilesAreCheckedBeforeTheEngineSeesThem)
{
    ::mkfifo((dir / "fifo").c_str(), 0600);
    struct Case {
        const char* name;
        // A function and not a ready item, because the cases write to the same a.sig; each file is
        // made just before its case runs. The MD5 of "abc" contains letters, so the upper-case
        // form really differs. In the name cases the path stays valid, so that nothing but the
        // name can be the cause.
        std::function<SignatureItem()> item;
        const char* log;
    };
    const Case cases[] = {
        {"upper-case digest", [&] { auto i = file(0x10000001, "a.sig", "abc"); for (auto& c : i.file_hash) c = static_cast<char>(std::toupper(c)); return i; },
         "ERROR Invalid hash of "},
        {"wrong digest", [&] { auto i = file(0x10000001, "a.sig", "abc"); i.file_hash = md5Hex("abd"); return i; },
         "ERROR Invalid hash of "},
        {"empty file against the empty file's MD5", [&] { return file(0x10000001, "a.sig", ""); }, "ERROR Invalid hash of "},
        {"a FIFO", [&] { auto i = file(0x10000001, "a.sig", "x"); i.file_path = dir / "fifo"; return i; },
         "ERROR Failed reading of the file:"},
        {"a folder", [&] { auto i = file(0x10000001, "a.sig", "x"); i.file_path = dir.path(); return i; },
         "ERROR Failed reading of the file:"},
        {"a missing file", [&] { auto i = file(0x10000001, "a.sig", "x"); i.file_path = dir / "none"; return i; },
         "ERROR Failed reading of the file:"},
        {"name ..", [&] { auto i = file(0x10000001, "a.sig", "x"); i.file_name = ".."; return i; },
         "ERROR Invalid signature file name: .."},
        {"name with a folder", [&] { auto i = file(0x10000001, "a.sig", "x"); i.file_name = "../etc/x"; return i; },
         "ERROR Invalid signature file name: "},
        {"name with a new line", [&] { auto i = file(0x10000001, "a.sig", "x"); i.file_name = "a\nb"; return i; },
         "ERROR Invalid signature file name: "},
        {"no name", [&] { auto i = file(0x10000001, "a.sig", "x"); i.file_name = ""; return i; },
         "ERROR Invalid signature file name: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::LogCapture log("upd_mngr");
        Recorder recorder;
        std::vector<SignatureItem> items{c.item()};
        EXPECT_FALSE(manager->updateSFs(items));
        EXPECT_TRUE(log.contains(c.log)) << c.log;
        // Nothing was accepted, so updateSFs returns before _apply could announce a run.
        EXPECT_TRUE(recorder.seen().empty());
        EXPECT_EQ(row(0x10000001).file_name, "");
        EXPECT_TRUE(row(0x10000001).updated);
    }
    // An empty file is accepted when its expected digest is empty.
    updater.takes = {1};
    auto empty = file(0x10000001, "e.sig", "");
    // The manager's digest of empty content is an empty string, so this matches, while the MD5 of
    // no bytes was refused above.
    empty.file_hash = "";
    std::vector<SignatureItem> items{empty};
    EXPECT_TRUE(manager->updateSFs(items));
    EXPECT_EQ(row(0x10000001).file_name, "e.sig");
}

TEST_F(UpdateManagerTest, OneGoodAndOneBadItemApplyTheGoodOne)
{
    updater.takes = {1};
    // The bad item comes first, to show that the loop goes on after refusing it.
    auto bad = file(0x10000005, "b.sig", "bad");
    bad.file_hash = md5Hex("other");
    std::vector<SignatureItem> items{bad, file(0x10000001, "exeid_20250104_000000.sig", "content one")};
    hx::test::LogCapture log("upd_mngr");
    Recorder recorder;
    EXPECT_TRUE(manager->updateSFs(items));
    // The engine saw only the accepted, pending file, by its name and content.
    EXPECT_EQ(updater.seen, (std::map<std::string, std::string>{{"exeid_20250104_000000.sig", "content one"}}));
    const auto one = row(0x10000001);
    EXPECT_TRUE(one.updated);
    EXPECT_EQ(one.file_hash, md5Hex("content one"));
    EXPECT_EQ(one.file_date, Poco::DateTime(2025, 1, 4));
    // Running, finished with success, then the event without failure: one run for the whole batch.
    EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"N2 1", "N3 1", "E0"}));
    // The engine took a file: the signature date follows its set.
    EXPECT_EQ(updater.dateRefreshes, 1);
    // The folder is gone afterwards.
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp/QIV_SIGS"));
}

// Three runs on one store, in which pending rows carry over from one to the next.
TEST_F(UpdateManagerTest, SubtypesTheEngineDidNotTakeStayPending)
{
    // The engine takes subtype 5 only; the 0x1000000C file stays pending for the next run.
    updater.takes = {5};
    std::vector<SignatureItem> items{file(0x10000005, "five.sig", "5"), file(0x1000000C, "twelve.sig", "12")};
    hx::test::LogCapture log("upd_mngr");
    Recorder recorder;
    // One pending file taken is enough for success, even though the other one was not.
    EXPECT_TRUE(manager->updateSFs(items));
    EXPECT_TRUE(row(0x10000005).updated);
    EXPECT_FALSE(row(0x1000000C).updated);
    EXPECT_TRUE(log.contains("ERROR Not updated signature subtype: 12"));

    // The engine takes nothing: a failure, the date stays, and the file is handed over again.
    updater.takes = {};
    recorder.clear();
    std::vector<SignatureItem> more{file(0x10000006, "six.sig", "6")};
    EXPECT_FALSE(manager->updateSFs(more));
    // With no ids reported, no pending row was taken, so both the last phase and the event tell of
    // a failure.
    EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"N2 1", "N3 0", "E1"}));
    // The file from the first run is still pending and is written again beside the new one;
    // five.sig was taken and is left out.
    EXPECT_EQ(updater.seen, (std::map<std::string, std::string>{{"six.sig", "6"}, {"twelve.sig", "12"}}));
    EXPECT_EQ(updater.dateRefreshes, 1);

    // The engine reports only a file already in force: none of the pushed files went in.
    updater.takes = {1};
    recorder.clear();
    std::vector<SignatureItem> seven{file(0x10000007, "seven.sig", "7")};
    // Subtype 1 belongs to a row that is not pending, so it is passed over. This keeps a list that
    // is merely not empty from counting as success.
    EXPECT_FALSE(manager->updateSFs(seven));
    EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"N2 1", "N3 0", "E1"}));
    EXPECT_FALSE(row(0x10000007).updated);
}

// Applies real patches made by bsdiff and checks the stored name, digest and content.
TEST_F(UpdateManagerTest, PatchesAreAppliedToTheStoredFile)
{
    const std::string oldContent(4096, 'o');
    std::string newContent = oldContent;
    // Twenty characters replace twenty, so the length stays 4096 and only the content in the
    // middle differs.
    newContent.replace(100, 20, "a new pattern inside");
    updater.takes = {1};
    std::vector<SignatureItem> base{file(0x10000001, "sigs.sig", oldContent)};
    ASSERT_TRUE(manager->updateSFs(base));

    hx::test::writeFile(dir / "old", oldContent);
    hx::test::writeFile(dir / "new", newContent);
    // bsdiff takes the old file, the new file and the patch to write, the same order in which the
    // manager calls bspatch.
    const auto made = hx::test::runChild({"/usr/bin/bsdiff", dir / "old", dir / "new", dir / "sigs.dif"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string patch = hx::test::readFile(dir / "sigs.dif");

    struct Case {
        const char* name;
        std::string fileName;
        std::string expectedHash;
        bool stored;
        const char* storedName;
        // Null in the cases that succeed; it is read only in the branch for those that do not.
        const char* log;
    };
    const Case cases[] = {
        {"sigs.dif", "sigs.dif", md5Hex(newContent), true, "sigs.sig", nullptr},
        {"a.b.c", "a.b.c", md5Hex(newContent), true, "a.b.sig", nullptr},
        {"abc", "abc", md5Hex(newContent), true, "abc.sig", nullptr},
        {"result does not match", "sigs.dif", md5Hex("something else"), false, nullptr, "ERROR hash check failed for file:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the original content back, since a successful case has replaced it and the same
        // patch would no longer fit. The base item can be used again because its file is still on
        // disk.
        ASSERT_TRUE(manager->updateSFs(base));
        hx::test::LogCapture log("upd_mngr");
        auto item = file(0x10000001, c.fileName, patch, false);
        // Replaces the patch's own digest, which file() filled in, with the one expected of the
        // result.
        item.file_hash = c.expectedHash;
        std::vector<SignatureItem> items{item};
        manager->updateSFs(items);
        const auto info = row(0x10000001);
        if (c.stored) {
            EXPECT_EQ(info.file_name, c.storedName);
            EXPECT_EQ(info.file_hash, md5Hex(newContent));
            // The engine gets the complete new file under the derived name, not the patch.
            EXPECT_EQ(updater.seen, (std::map<std::string, std::string>{{c.storedName, newContent}}));
        } else {
            // The refused result was not stored, so the row still has the file that the patch was
            // meant for.
            EXPECT_EQ(info.file_name, "sigs.sig");
            EXPECT_TRUE(log.contains(c.log));
        }
    }
}

// Uses a wrapper around bspatch to see whether the program was started at all.
TEST_F(UpdateManagerTest, APatchForAnIdWithoutARowRunsNothing)
{
    // A patch program that leaves a mark, then patches.
    const std::string program = dir / "bspatch";
    // exec hands over the arguments and the exit code unchanged, so apart from the mark the
    // wrapper acts like the real program.
    hx::test::writeFile(program, "#!/bin/sh\necho ran >> " + (dir / "ran") + "\nexec /usr/bin/bspatch \"$@\"\n", 0700);
    // The old manager goes first, so that two of them do not work on the same data folder.
    manager.reset();
    manager = make(program);
    manager->setUpdater(&updater);
    ASSERT_TRUE(manager->initialize());
    updater.takes = {1};
    // No row has this id, so __patch ends before it makes temporary files or runs the program.
    auto patch = file(0x10000077, "x.dif", "not a patch", false);
    std::vector<SignatureItem> items{patch, file(0x10000001, "one.sig", "1")};
    // The other item of the batch still reaches the engine.
    EXPECT_TRUE(manager->updateSFs(items));
    EXPECT_FALSE(hx::test::fileExists(dir / "ran"));
    EXPECT_EQ(updater.seen.count("one.sig"), 1u);

    // A stored id with a broken patch does run it, and fails.
    hx::test::LogCapture log("upd_mngr");
    // This id has a row by now, so the program is started; it finds no valid patch and ends with
    // an error.
    std::vector<SignatureItem> broken{file(0x10000001, "one.dif", "not a patch", false)};
    manager->updateSFs(broken);
    EXPECT_TRUE(hx::test::fileExists(dir / "ran"));
    EXPECT_TRUE(log.contains("ERROR bspatch utility failed to patch signature file:"));
}

TEST_F(UpdateManagerTest, PendingSeedsAreNotWrittenAndSetSigsPendingHandsEverythingOver)
{
    updater.takes = {1, 5};
    std::vector<SignatureItem> items{file(0x10000001, "one.sig", "1"), file(0x10000005, "five.sig", "5")};
    ASSERT_TRUE(manager->updateSFs(items));
    ASSERT_TRUE(manager->setSigsPending());
    for (const auto& info : manager->getCurrentFilesInfo())
        EXPECT_FALSE(info.updated) << info.file_id;

    // Seed rows have no name: nothing is written for them and they stay pending unless the
    // engine reports their subtype.
    updater.takes = {1, 5, 0x12};
    // Three named rows are written: the two set back to pending and the new one. Subtype 0x12 is
    // reported although its row has no file.
    std::vector<SignatureItem> six{file(0x10000006, "six.sig", "6")};
    ASSERT_TRUE(manager->updateSFs(six));
    EXPECT_EQ(updater.seen, (std::map<std::string, std::string>{{"five.sig", "5"}, {"one.sig", "1"}, {"six.sig", "6"}}));
    EXPECT_TRUE(row(0x10000001).updated);
    // Follows the engine's report alone: a nameless row is marked too once its subtype is listed.
    EXPECT_TRUE(row(0x10000012).updated);
    // File 6 was handed over but its subtype was not reported; 0x15 has neither a file nor a
    // report.
    EXPECT_FALSE(row(0x10000006).updated);
    EXPECT_FALSE(row(0x10000015).updated);
}

TEST_F(UpdateManagerTest, ALeftoverFolderOrLinkIsRemovedNeverFollowed)
{
    const std::string victim = dir / "victim";
    hx::test::makeFolders(victim);
    hx::test::writeFile(victim + "/keep", "keep");
    // The link stands where the manager makes its signature folder, and it points to a folder with
    // a file that must survive.
    ASSERT_EQ(::symlink(victim.c_str(), (dir / "tmp/QIV_SIGS").c_str()), 0);
    updater.takes = {1};
    hx::test::LogCapture log("upd_mngr");
    // Named like the victim's file on purpose: a write or a removal through the link would change
    // or delete it.
    std::vector<SignatureItem> items{file(0x10000001, "keep", "new")};
    EXPECT_TRUE(manager->updateSFs(items));
    EXPECT_TRUE(log.contains("WARN temp dir for signatures already exist, clean up it"));
    EXPECT_EQ(hx::test::readFile(victim + "/keep"), "keep");
    EXPECT_EQ(updater.seen, (std::map<std::string, std::string>{{"keep", "new"}}));
}

// Checks the notifications for each outcome of an update on request. The fake posts no phases, so
// what is seen comes from the manager.
TEST_F(UpdateManagerTest, UpdatesOnRequestReportTheirOutcome)
{
    struct Case {
        const char* name;
        bool installed;
        bool result;
        bool changed;
        std::vector<std::string> seen;
    };
    // The updater posts the phases of a download itself; only without one does the manager.
    const Case cases[] = {
        {"failure", true, false, false, {"E1"}},
        {"nothing new", true, true, false, {}},
        {"new files", true, true, true, {"E0"}},
        {"no engine", false, false, false, {"N2 1", "N5 1", "E1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setUpdater(c.installed ? &updater : nullptr);
        updater.updateResult = c.result;
        updater.updateChanged = c.changed;
        Recorder recorder;
        // The update runs on another thread; after the wait everything it posted has been
        // recorded.
        manager->updateNow(true).wait();
        EXPECT_EQ(recorder.seen(), c.seen);
    }
    // Without an updater the switch fails too.
    std::vector<SignatureItem> items{file(0x10000001, "one.sig", "1")};
    // The last case has left the manager without an updater. The file is still accepted and
    // stored, but nothing can take it.
    EXPECT_FALSE(manager->updateSFs(items));
}

// The engine's updater posts its phases and writes the new date on the update's thread: the
// run is heard once per phase, with one end.
TEST_F(UpdateManagerTest, AnUpdateOnRequestPostsEachPhaseOnceInOrder)
{
    updater.updateChanged = true;
    // The second 2 is a repeat and is dropped. The date is written inside the run, so it adds no
    // end of its own. The 3 is then the end, and the failure after it comes too late to be heard.
    updater.onUpdate = [&] {
        for (const int phase : {0, 1, 2, 2})
            manager->postUpdateNotification(phase, true);
        configuration->setUInt64(P0, Configuration::update_lastupdate_datetime, 139552416000000000ULL, false, false);
        manager->postUpdateNotification(3, true);
        manager->postUpdateFailure(UpdateManager::Failure::NoSource);
    };
    Recorder recorder;
    manager->updateNow(false).wait();
    EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"N0 1", "N1 1", "N2 1", "N3 1", "E0"}));
    // The next run is a run of its own.
    recorder.clear();
    // The new run starts with clear flags, so its failure is posted although the run before has
    // already ended with phase 3.
    updater.onUpdate = [&] { manager->postUpdateFailure(UpdateManager::Failure::NoSpace); };
    updater.updateResult = false;
    manager->updateNow(false).wait();
    EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"N3 0", "E1"}));
}

// After a download the store lists the files the engine has in force, read once per file.
TEST_F(UpdateManagerTest, AnUpdateRecordsTheInstalledSetInTheStore)
{
    SignatureMetaData set;
    set.file_name = "exeid_20250103_000000.sig";
    set.file_id = 0x10000001;
    set.file_date = Poco::DateTime(2025, 1, 3);
    updater.installed = {set};
    updater.contents = {{"exeid_20250103_000000.sig", "the set"}};
    updater.updateChanged = true;
    manager->updateNow(false).wait();
    SignatureMetaData stored = row(0x10000001);
    EXPECT_EQ(stored.file_name, "exeid_20250103_000000.sig");
    EXPECT_EQ(stored.file_date, Poco::DateTime(2025, 1, 3));
    EXPECT_EQ(stored.file_hash, md5Hex("the set"));
    EXPECT_TRUE(stored.updated);
    EXPECT_TRUE(stored.is_full);
    EXPECT_EQ(updater.loads, 1);
    // Its content is the engine's file, ready for a later patch or switch.
    const auto item = UpdateManagerPeer::storage(*manager).get(0x10000001);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::string(item->file_blob.begin(), item->file_blob.end()), "the set");

    // The same set again: nothing is read; a failed update records nothing.
    manager->updateNow(false).wait();
    EXPECT_EQ(updater.loads, 1);
    // The new name has no entry in contents, so loading it has to fail once an update succeeds.
    updater.installed[0].file_name = "exeid_20250104_000000.sig";
    updater.updateResult = false;
    manager->updateNow(false).wait();
    EXPECT_EQ(updater.loads, 1);
    EXPECT_EQ(row(0x10000001).file_name, "exeid_20250103_000000.sig");
    // A file that cannot be read leaves the row as it was.
    updater.updateResult = true;
    manager->updateNow(false).wait();
    // The attempt was made, but nothing was stored: loadInstalled returned false before the row
    // could change.
    EXPECT_EQ(updater.loads, 2);
    EXPECT_EQ(row(0x10000001).file_name, "exeid_20250103_000000.sig");
}

// The date is written outside a run here, so besides the manager's own event a finished phase is
// posted. A change of another key, the period, must not fire the event.
TEST_F(UpdateManagerTest, TheSignatureDateFiresTheEventAndANotification)
{
    struct Counter {
        void onSignatures(const void*, bool& updated) { fired += updated ? 1 : 0; }
        int fired = 0;
    } counter;
    *manager += Poco::delegate(&counter, &Counter::onSignatures);
    Recorder recorder;
    configuration->setUInt64(P0, Configuration::update_lastupdate_datetime, 139552416000000000ULL, false, false);
    EXPECT_EQ(counter.fired, 1);
    // Only the phase is posted; the UPDATE event belongs to a run.
    EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"N3 1"}));
    configuration->setUInt64(P0, Configuration::update_autoupdate_period_minutes, 30, false, false);
    EXPECT_EQ(counter.fired, 1);
    *manager -= Poco::delegate(&counter, &Counter::onSignatures);
}

TEST_F(UpdateManagerTest, TwoApplicationsDoNotShareTheFolderAtOnce)
{
    updater.takes = {1};
    std::mutex gate;
    std::unique_lock closed(gate);
    // The first run stops here, inside the engine's call, for as long as the test holds the gate.
    updater.onUpgrade = [&] { std::lock_guard pass(gate); };
    std::thread first([&] {
        std::vector<SignatureItem> items{file(0x10000001, "a.sig", "a")};
        manager->updateSFs(items);
    });
    // From this point the first run has the signature folder and the apply lock.
    ASSERT_TRUE(hx::test::eventually([&] { return updater.running.load() == 1; }));
    std::atomic<pid_t> secondTid{0};
    std::thread second([&] {
        // The id is published before the second run starts, so that the test knows which thread to
        // watch.
        secondTid = static_cast<pid_t>(::gettid());
        std::vector<SignatureItem> items{file(0x10000005, "b.sig", "b")};
        manager->updateSFs(items);
    });
    ASSERT_TRUE(hx::test::eventually([&] { return secondTid.load() != 0; }));
    // The second run sleeps (on the apply lock) while the first holds the folder.
    EXPECT_TRUE(hx::test::waitForThreadAsleep(secondTid.load()));
    EXPECT_EQ(updater.running.load(), 1);
    closed.unlock();
    first.join();
    second.join();
    // Even after the gate was opened, the second call began only when the first had ended.
    EXPECT_EQ(updater.maxRunning.load(), 1);
    EXPECT_TRUE(row(0x10000001).updated);
}

// The same fixture under another name, so that the timer's tests form a suite of their own.
class UpdateTimerTest : public UpdateManagerTest {};

// Calls the tick by hand with three ages of the last check and a period of 60 minutes, that is
// 3,600,000 ms.
TEST_F(UpdateTimerTest, ATickChecksWhenTheLastCheckIsDue)
{
    configuration->setUInt64(P0, Configuration::update_autoupdate_period_minutes, 60, false, false);
    // The tick runs an update only while the switch is on.
    configuration->setBool(P0, Configuration::update_autoupdate_enable, true, false, false);
    struct Case {
        const char* name;
        int64_t lastCheck;
        const char* log;
        bool checks;
    };
    const int64_t t = now.load();
    // Ten minutes are 600,000 ms, which leaves 3,000,000 to wait. A time in the future gives a
    // negative age and is checked at once. After a full hour nothing is left, so the limit itself
    // counts as due.
    const Case cases[] = {
        {"ten minutes ago", t - 600, "INFO Last check is still valid: next check[milliseconds] = 3000000", false},
        {"in the future", t + 600, "ERROR Incorrect time : timer will be restarted", true},
        {"an hour ago", t - 3600, "INFO Time to next update[milliseconds] = 3600000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configuration->setUInt64(P0, Configuration::update_lastupdatecheck_datetime, static_cast<uint64_t>(c.lastCheck),
                                 false, false);
        hx::test::LogCapture log("upd_mngr");
        Recorder recorder;
        const int before = updater.updates;
        UpdateManagerPeer::tick(*manager);
        EXPECT_TRUE(log.contains(c.log));
        EXPECT_EQ(updater.updates - before, c.checks ? 1 : 0);
        if (c.checks) {
            // The notice that a check is due comes before whatever the update posts.
            EXPECT_EQ(recorder.seen().front(), "N4 1");
            EXPECT_EQ(configuration->getUInt64(P0, Configuration::update_lastupdatecheck_datetime, false),
                      static_cast<uint64_t>(t));
        } else {
            EXPECT_TRUE(recorder.seen().empty());
            // The restarted timer now waits for the time that was left and not for the full
            // period.
            EXPECT_EQ(UpdateManagerPeer::periodicInterval(*manager), 3000000);
        }
    }
}

// The change of the configuration alone does it; no method of the manager is called in between.
TEST_F(UpdateTimerTest, TheSwitchStartsAndStopsTheTimer)
{
    hx::test::LogCapture log("upd_mngr");
    configuration->setBool(P0, Configuration::update_autoupdate_enable, true, false, false);
    EXPECT_TRUE(UpdateManagerPeer::timerStarted(*manager));
    EXPECT_TRUE(log.contains("INFO Update timer has been enabled"));
    configuration->setBool(P0, Configuration::update_autoupdate_enable, false, false, false);
    EXPECT_FALSE(UpdateManagerPeer::timerStarted(*manager));
    EXPECT_TRUE(log.contains("INFO Update timer has been disabled"));
}

// Stops the manager while a tick is inside an update and about to write the signature date. The
// stop waits for the tick, so the test would hang at the join if that write needed a lock that the
// stop holds.
TEST_F(UpdateTimerTest, UninitializeReturnsWhileATickWritesTheDate)
{
    manager->uninitialize();
    manager.reset();
    UpdateManager::Settings settings;
    settings.dataFolder = dir.path();
    settings.bspatch = HX_BSPATCH;
    settings.now = [this] { return now.load(); };
    // The first tick comes without the usual delay.
    settings.startDelayMs = 0;
    manager = std::make_unique<UpdateManager>(*configuration, storage, *secrets, settings);
    manager->setUpdater(&updater);
    std::atomic<bool> inside{false};
    std::atomic<bool> stopping{false};
    // Holds the tick until the other thread is about to call uninitialize, and only then writes
    // the date.
    updater.onUpdate = [&] {
        inside = true;
        // The tick writes the date while the stop is under way.
        hx::test::eventually([&] { return stopping.load(); });
        configuration->setUInt64(P0, Configuration::update_lastupdate_datetime, 139551552000000000ULL, false, false);
    };
    // A last check at 0 lies far more than a period before the fixed clock, so the first tick is
    // due.
    configuration->setUInt64(P0, Configuration::update_lastupdatecheck_datetime, 0, false, false);
    configuration->setBool(P0, Configuration::update_autoupdate_enable, true, false, false);
    ASSERT_TRUE(manager->initialize());
    ASSERT_TRUE(hx::test::eventually([&] { return inside.load(); }));
    std::thread stop([&] {
        stopping = true;
        manager->uninitialize();
    });
    stop.join();
    // The write went through before the stop returned, so the tick was finished and not cut off.
    EXPECT_EQ(configuration->getUInt64(P0, Configuration::update_lastupdate_datetime, false), 139551552000000000ULL);
    EXPECT_FALSE(UpdateManagerPeer::timerStarted(*manager));
}

TEST(UpdateManagerStoreOnly, OpensOnlyTheStore)
{
    hx::test::TempDir dir;
    hx::test::makeDataFolder(dir.path());
    SecretStore secrets(dir / "etc/hx_secrets.json");
    Storage storage("unused-shared-key");
    auto manager = UpdateManager::storeOnly(storage, secrets, dir.path());
    // The store is not open yet, so the call is refused.
    EXPECT_FALSE(manager->setSigsPending());
    hx::test::LogCapture log("upd_mngr");
    ASSERT_TRUE(manager->initialize());
    // Without a configuration neither initialize nor uninitialize comes near the timer, so not
    // even the message about an already stopped timer appears.
    EXPECT_FALSE(log.contains("timer"));
    // A new store starts with its seed rows already in place.
    EXPECT_EQ(manager->getCurrentFilesInfo().size(), 12u);
    EXPECT_TRUE(manager->setSigsPending());
    for (const auto& info : manager->getCurrentFilesInfo())
        EXPECT_FALSE(info.updated);
    manager->uninitialize();
    EXPECT_FALSE(log.contains("timer"));
}

} // namespace
} // namespace Tivor::UpdateManager
