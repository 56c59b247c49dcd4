// The quarantine on real archives, a real SQLCipher file and a real secrets file. Owner and
// mode checks need root.

#include "QuarantineArchive.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QuarantineStore/DiscardInfoComparator.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"
#include "UnstartedUpdateManager.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Timespan.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace {

using Properties = std::map<int32_t, std::string>;

// The QUARANTINE events posted while it lives.
class QuarantineEvents {
public:
    // The body runs once every member is built, so the observer, declared last, is registered only
    // when the mutex and the vector it feeds exist. The destructor body unregisters it before any
    // member is destroyed, so a notification cannot reach a dead object.
    QuarantineEvents() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~QuarantineEvents() { Poco::NotificationCenter::defaultCenter().removeObserver(_observer); }

    // Returns a copy taken under the lock, because the manager's automatic work may post events
    // from the timer's thread while a test is reading them.
    std::vector<Properties> all() const
    {
        const std::lock_guard lock(_mutex);
        return _events;
    }
    // Only for tests where every event carries a reason: at() throws std::out_of_range for an
    // event without QUAR_REASON, and the event for a file that changed before quarantine has none.
    // Such tests read all() instead.
    std::vector<std::string> reasons() const
    {
        std::vector<std::string> out;
        for (const Properties& event : all())
            out.push_back(event.at(Sample::QUAR_REASON));
        return out;
    }

private:
    void onNotification(const Poco::AutoPtr<Poco::Notification>& notification)
    {
        // The observer is registered for the base class Poco::Notification, so whatever else is
        // posted to the default center arrives here too. The cast gives null for other
        // notification types, and the name test then drops NtfEvents that are not QUARANTINE.
        const auto* event = dynamic_cast<const NtfEvent*>(notification.get());
        if (event == nullptr || event->name != "QUARANTINE")
            return;
        Properties properties;
        for (const auto& property : event->message.properties())
            properties[property.key()] = property.value();
        // The map is built before the lock is taken, so the mutex is held only for the append.
        const std::lock_guard lock(_mutex);
        _events.push_back(properties);
    }

    mutable std::mutex _mutex;
    std::vector<Properties> _events;
    Poco::NObserver<QuarantineEvents, Poco::Notification> _observer{*this, &QuarantineEvents::onNotification};
};

// Hex digest of the given bytes in lower case, the form FileIdentity carries as md5. Thirty-two
// characters come back even for empty content, so an empty string can stand for "no digest".
std::string md5Of(const std::string& content)
{
    Poco::MD5Engine md5;
    md5.update(content);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

// What a scan that never follows a link hands on for the file at path now: nothing for a link,
// a folder or a missing file; the whole file's digest unless told otherwise.
Sample::FileIdentity identityOf(const std::string& path, std::optional<std::string> md5 = std::nullopt)
{
    struct stat info {};
    // lstat describes a link itself and not its target, so the identity of a link never matches
    // the file it points to. A missing path gives a default identity.
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    // A digest passed in wins even when it is empty, which is how a test hands on an identity
    // without one. Otherwise only a regular file is read; a link or a folder gets an empty digest
    // and its target is never opened.
    return Sample::FileIdentity::of(info, md5 ? *md5 : S_ISREG(info.st_mode) ? md5Of(hx::test::readFile(path)) : "");
}

// The verdict put into a sample. Type and subtype choose what the automatic work does later: in
// AutomaticWorkByClass 100 with subtype 0 and type 5 are deleted, type 20 is restored, and 100
// with subtype 112 is left alone. The defaults therefore give an item that is deleted once it is
// old enough.
struct Detection {
    std::string type = "100";
    std::string subtype = "0";
    std::string detectionId = "0";
    std::string action = "0";
};

class QuarantineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder tree comes first because the secrets file opened next lies beneath it, and
        // start() needs both the secrets and the storage when it builds the manager.
        hx::test::makeDataFolder(data.path());
        secrets = std::make_unique<SecretStore>(data / "etc/hx_secrets.json");
        storage = std::make_unique<Storage>("quarantine-test-key");
        start();
    }

    // A manager over the data folder; its automatic work runs every work.periodMs on the
    // fixture's clock, shiftDays ahead of the wall clock.
    void start(QuarantineAutomaticWork work = {}, std::function<uint64_t(const std::string&)> dayCount = {})
    {
        // The clock is set here whatever the caller put in work. It reads shiftDays on each call,
        // so a test can move a running manager forward: with shiftDays at 31 the manager sees a
        // date 31 days after the real one.
        work.now = [this] {
            Poco::DateTime now;
            now += Poco::Timespan(shiftDays.load(), 0, 0, 0, 0);
            return now;
        };
        // Without a day count from the caller every key gets the same number, so days = 0 makes
        // deletion and restoration due together. A test that needs them apart passes its own
        // function, as ConfigurationChangesTakeEffectAtOnce does.
        if (!dayCount)
            dayCount = [this](const std::string&) { return days.load(); };
        // The new manager is constructed before the assignment destroys the one held. Tests that
        // restart therefore call reset() or deinitialize() first, so that no second working
        // manager is on the same data folder.
        manager = std::make_unique<QuarantineManager>(data.path(), *secrets, *storage, dayCount, work);
        // A fatal failure only leaves start(). Called from SetUp it keeps the test body from
        // running; called from a test body, the test goes on after it.
        ASSERT_TRUE(manager->initialize());
    }

    // The name may contain a folder, as in "one/x.txt"; the tests create that folder beforehand
    // with makeFolders. The mode matters for restores, since it is stored with the item.
    std::string makeFile(const std::string& name, const std::string& content, mode_t mode = 0644)
    {
        const std::string path = files / name;
        hx::test::writeFile(path, content, mode);
        return path;
    }

    // Takes the identity at the moment of the call, so the manager sees the file exactly as
    // analysed unless a hook changes it during the add. Tests for a file that changed between
    // analysis and quarantine call addAs with an older or altered identity.
    bool add(const std::string& path, const Detection& detection = {}, bool exclude = false, bool backup = false,
             Properties* out = nullptr)
    {
        return addAs(path, identityOf(path), detection, exclude, backup, out);
    }

    // Builds the sample a scan would hand over and passes it to the manager. The identity is a
    // separate argument from the path, so the two can disagree on purpose.
    bool addAs(const std::string& path, const Sample::FileIdentity& identity, const Detection& detection = {},
               bool exclude = false, bool backup = false, Properties* out = nullptr)
    {
        Sample sample;
        sample.analysed = identity;
        sample.set(Sample::FILENAME, path);
        sample.set(Sample::MALWARE_TYPE, detection.type);
        sample.set(Sample::MALWARE_SUBTYPE, detection.subtype);
        sample.set(Sample::DETECTION_ID, detection.detectionId);
        sample.set(Sample::RECOMMENDED_ACTION, detection.action);
        sample.set(Sample::MALWARE_ID, "77");
        const bool added = manager->add(&sample, exclude, backup);
        // The manager writes these values into the sample it was given, so they are copied out
        // after add() returns. They are copied on failure too, when they may not have been filled
        // in.
        if (out != nullptr) {
            for (const Sample::SampleKey key : {Sample::QUAR_DISCARD_INFO, Sample::QUAR_ELEMENT_TYPE})
                (*out)[key] = sample.get(key);
        }
        return added;
    }

    // A new verdict for an item already in quarantine goes through the same add(), marked by the
    // type and by the prefix in front of the original path. No file identity is set, since there
    // is no file on disk to compare; the row is updated and nothing is archived.
    bool reanalyse(const std::string& path, const Detection& detection)
    {
        Sample sample;
        sample.set(Sample::TYPE, Sample::TypeQuarantine);
        sample.set(Sample::FILENAME, Sample::QuarantinePrefix + path);
        sample.set(Sample::MALWARE_TYPE, detection.type);
        sample.set(Sample::MALWARE_SUBTYPE, detection.subtype);
        sample.set(Sample::DETECTION_ID, detection.detectionId);
        sample.set(Sample::RECOMMENDED_ACTION, detection.action);
        return manager->add(&sample, false, false);
    }

    std::string content(const std::string& path)
    {
        // The buffer starts as null and becomes the caller's to free with delete[]. If it stays
        // null the result is an empty string and delete[] does nothing, so a failed read shows up
        // as a mismatch with the expected text.
        char* buffer = nullptr;
        const size_t size = manager->getItemAsBuffer(path, buffer);
        std::string text(buffer == nullptr ? "" : std::string(buffer, size));
        delete[] buffer;
        return text;
    }

    int count(uint32_t filter)
    {
        // Starts at -1 so that a call that fails without setting n cannot pass for an empty
        // quarantine. The number includes exclusion entries, which getItems(0) does not list, as
        // SetExclusionsOperations shows.
        int n = -1;
        EXPECT_TRUE(manager->getItemsCount(filter, n));
        return n;
    }

    hx::test::TempDir data;
    hx::test::TempDir files;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Storage> storage;
    // Atomic, as is shiftDays, because the manager reads both from its timer's thread while the
    // test changes them.
    std::atomic<uint64_t> days{30};
    std::atomic<int> shiftDays{0};
    // Declared last and so destroyed first: its clock and day count read shiftDays and days
    // through the fixture, and it was built on secrets and storage, so all of these have to
    // outlive it.
    std::unique_ptr<QuarantineManager> manager;
};

TEST_F(QuarantineTest, AddArchivesTheFileEncipheredAndReadsItBack)
{
    QuarantineEvents events;
    const std::string path = makeFile("a.txt", "abc", 0640);
    Properties sample;
    ASSERT_TRUE(add(path, {}, false, false, &sample));

    // flags 7, size 3, CRC-32 of "abc", MD5 of "abc"
    EXPECT_EQ(sample[Sample::QUAR_DISCARD_INFO], "CAcQAxjCg5GpAyIgOTAwMTUwOTgzY2QyNGZiMGQ2OTYzZjdkMjhlMTdmNzI=");
    EXPECT_EQ(sample[Sample::QUAR_ELEMENT_TYPE], "2");
    EXPECT_FALSE(hx::test::fileExists(path));
    EXPECT_EQ(content(path), "abc");

    const std::string archive = manager->generateZipPath(path);
    struct stat folder {};
    ASSERT_EQ(::stat((data / "quarantine").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    const auto listing = hx::test::runChild({"/usr/bin/unzip", "-Z1", archive});
    // The entry carries only the file name and not the folder it came from; the full path is kept
    // in the row.
    EXPECT_EQ(listing.out, "a.txt\n");
    const auto entry = hx::test::runChild({"/usr/bin/unzip", "-p", archive});
    // Three bytes of content fill 16 in the archive, so plain unzip yields only the enciphered
    // form. Getting "abc" back takes decipher with the passphrase and salt from the secrets file.
    ASSERT_EQ(entry.out.size(), 16u);
    EXPECT_EQ(QuarantineArchive::decipher(entry.out, secrets->get("quarantine.archive.passphrase"),
                                          secrets->get("quarantine.archive.salt")),
              "abc");

    std::vector<QuarantinedInfoItem> items;
    ASSERT_TRUE(manager->getItems(0, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].discard.flags, 7);
    EXPECT_FALSE(items[0].excluded);
    // Owner, group and full st_mode in decimal, joined by colons. The test runs as root, so a 0640
    // file gives "0:0:33184": S_IFREG is 32768 and octal 0640 is 416. The file type bits are part
    // of the stored value.
    EXPECT_EQ(items[0].fileAttributes, "0:0:" + std::to_string(S_IFREG | 0640));
    ASSERT_EQ(events.all().size(), 1u);
    // Reason 0 marks a file newly put into quarantine; the other tests rely on the same value when
    // they compare lists of reasons.
    EXPECT_EQ(events.all()[0].at(Sample::QUAR_REASON), "0");
    EXPECT_EQ(events.all()[0].at(Sample::QUAR_ID), std::to_string(items[0].id));
}

TEST_F(QuarantineTest, AddInputs)
{
    struct Case {
        std::string name;
        std::function<std::string()> make;
        bool exclude;
        bool backup;
        bool added;
        bool originalStays;
        std::string log;
    };
    // The size limit is inclusive: 5242880 bytes are accepted and one byte more is refused with
    // the file left in place. An exclusion differs from a backup in that it writes a row but no
    // archive, although both keep the original.
    const std::vector<Case> cases = {
        {"limit", [&] { return makeFile("limit.bin", std::string(5242880, 'x')); }, false, false, true, false, ""},
        {"big", [&] { return makeFile("big.bin", std::string(5242881, 'x')); }, false, false, false, true,
         "File big.bin cannot be moved to quarantine. File size limit 5242880 bytes exceeded"},
        {"empty", [&] { return makeFile("empty.txt", ""); }, false, false, false, true,
         "Cannot calculate checksum for file empty.txt"},
        {"link",
         [&] {
             // The target exists and is an ordinary file, so a refusal can only come from the link
             // itself not being followed.
             const std::string target = makeFile("target.txt", "target");
             EXPECT_EQ(::symlink(target.c_str(), (files / "link.txt").c_str()), 0);
             return files / "link.txt";
         },
         false, false, false, true, "File does not exist or not a file "},
        {"folder",
         [&] {
             hx::test::makeFolders(files / "folder");
             return files / "folder";
         },
         false, false, false, true, "File does not exist or not a file "},
        {"missing", [&] { return files / "missing.txt"; }, false, false, false, false, "Failed to get file size ("},
        {"backup", [&] { return makeFile("backup.txt", "backup"); }, false, true, true, true, "Backupping file : "},
        {"exclude", [&] { return makeFile("exclude.txt", "exclude"); }, true, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarantineEvents events;
        // A fresh capture and a fresh event list for each case keep the messages of one input from
        // satisfying the check of the next.
        hx::test::LogCapture log("QRNTN");
        const std::string path = c.make();
        EXPECT_EQ(add(path, {}, c.exclude, c.backup), c.added);
        if (c.name != "missing") {
            EXPECT_EQ(::access(path.c_str(), F_OK) == 0, c.originalStays);
        }
        if (!c.log.empty()) {
            EXPECT_TRUE(log.contains(c.log));
        }
        QuarantinedInfoItem item;
        EXPECT_EQ(manager->getInfo(path, item), c.added);
        // An excluded item is a row alone: its original stays where it is, so there is nothing to
        // archive. A backup has both a row and an archive.
        const bool archived = c.added && !c.exclude;
        EXPECT_EQ(hx::test::fileExists(manager->generateZipPath(path)), archived);
        if (c.added) {
            EXPECT_EQ(item.excluded, c.exclude);
        }
        // Backups and exclusions post nothing.
        EXPECT_EQ(events.all().size(), c.added && !c.backup ? 1u : 0u);
    }
    EXPECT_TRUE(manager->isExcluded(files / "exclude.txt"));
}

TEST_F(QuarantineTest, RestoreGivesBackOwnerModeAndSetIdBits)
{
    QuarantineEvents events;
    for (const mode_t mode : {mode_t(0640), mode_t(04750)}) {
        SCOPED_TRACE(mode);
        const std::string path = makeFile("owned" + std::to_string(mode), "HX-TEST-MALWARE");
        // The owner is changed before the mode because chown can clear the set-user-ID bit on an
        // executable file. The other way round, the 04750 case could lose its bit before the
        // quarantine saw it.
        ASSERT_EQ(::chown(path.c_str(), 501, 20), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(add(path));
        ASSERT_FALSE(hx::test::fileExists(path));

        ASSERT_TRUE(manager->restore(path, true));
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        // The mask 07777 keeps the set-ID and sticky bits in the comparison; with 0777 a restore
        // that lost the set-user-ID bit would still pass.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(info.st_uid, 501u);
        EXPECT_EQ(info.st_gid, 20u);
        EXPECT_EQ(hx::test::readFile(path), "HX-TEST-MALWARE");
        EXPECT_FALSE(hx::test::fileExists(manager->generateZipPath(path)));
        QuarantinedInfoItem item;
        // A restore removes the archive but keeps the row and turns it into an exclusion. That row
        // is what lets unRestore find the item later and what keeps a scan from catching the file
        // again.
        ASSERT_TRUE(manager->getInfo(path, item));
        EXPECT_TRUE(item.excluded);
        // The restored file is now excluded, wherever a copy of it lies.
        EXPECT_TRUE(manager->isExcluded(path));
    }
    // One observer spans both rounds, so each mode contributes a 0 for the add and an 8 for the
    // restore.
    EXPECT_EQ(events.reasons(), (std::vector<std::string>{"0", "8", "0", "8"}));
}

TEST_F(QuarantineTest, PutBackOnlyRestoredItems)
{
    QuarantineEvents events;
    const std::string path = makeFile("m.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    // Not restored: nothing to put back, and the archive stays.
    EXPECT_FALSE(manager->unRestore(path));
    // This file was never quarantined, so there is no row for it. unRestore must not archive a
    // file just because it exists at the path given.
    const std::string other = makeFile("hostname", "host");
    hx::test::LogCapture log("QRNTN");
    EXPECT_FALSE(manager->unRestore(other));
    EXPECT_TRUE(log.contains("can't get QuarantinedInfoItem for " + other));
    EXPECT_EQ(hx::test::readFile(other), "host");

    ASSERT_TRUE(manager->restore(path, true));
    ASSERT_TRUE(manager->unRestore(path));
    EXPECT_FALSE(hx::test::fileExists(path));
    EXPECT_EQ(content(path), "HX-TEST-MALWARE");
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    // Putting back undoes both effects of the restore: the row is no longer excluded, and the
    // content key has left the exclusion set. If the key stayed, a copy of the malware would still
    // be passed over.
    EXPECT_FALSE(item.excluded);
    EXPECT_FALSE(manager->isExcluded(item.discard));
    EXPECT_EQ(events.reasons(), (std::vector<std::string>{"0", "8", "1"}));
}

// A restore that found the name taken placed the file beside it: putting it back takes that
// file, and the one that held the name stays where it is.
TEST_F(QuarantineTest, PutBackTakesTheFileARestorePlacedBesideAnother)
{
    const std::string path = makeFile("beside.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    hx::test::writeFile(path, "the user's new file");
    ASSERT_TRUE(manager->restore(path, true));
    // The quarantined name was taken by the new file, so the restore used the next free one, the
    // name followed by " (1)".
    ASSERT_EQ(hx::test::readFile(path + " (1)"), "HX-TEST-MALWARE");

    ASSERT_TRUE(manager->unRestore(path));
    EXPECT_EQ(hx::test::readFile(path), "the user's new file");
    EXPECT_FALSE(hx::test::fileExists(path + " (1)"));
    EXPECT_EQ(content(path), "HX-TEST-MALWARE");
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    EXPECT_FALSE(item.excluded);
    // Fifteen bytes is the length of "HX-TEST-MALWARE"; the user's file has 19. The row therefore
    // still describes the restored copy and not the file that holds the original name.
    EXPECT_EQ(item.discard.size, 15u);
}

// A copy restored beside another file and changed since cannot be told from that file:
// putting back takes neither, and both stay as they are.
TEST_F(QuarantineTest, PutBackOfAChangedCopyBesideAnotherFileTakesNeither)
{
    const std::string path = makeFile("beside2.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    hx::test::writeFile(path, "the user's new file");
    ASSERT_TRUE(manager->restore(path, true));
    // With the copy changed, neither file has the content the row describes, so nothing tells
    // which one is the restored file. PutBackOfAChangedRestoredFileDescribesItsNewContent covers
    // the other case, a changed file under its own name with nothing beside it, which is accepted.
    hx::test::writeFile(path + " (1)", "HX-TEST-MALWARE, changed beside");

    EXPECT_FALSE(manager->unRestore(path));
    EXPECT_EQ(hx::test::readFile(path), "the user's new file");
    EXPECT_EQ(hx::test::readFile(path + " (1)"), "HX-TEST-MALWARE, changed beside");
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    // The failed call leaves the item as the restore left it: a row that is still excluded and has
    // no archive.
    EXPECT_TRUE(item.excluded);
    EXPECT_FALSE(hx::test::fileExists(manager->generateZipPath(path)));
}

TEST_F(QuarantineTest, PutBackOfAChangedRestoredFileDescribesItsNewContent)
{
    QuarantineEvents events;
    const std::string path = makeFile("m.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    ASSERT_TRUE(manager->restore(path, true));
    // The row is read before the content changes, so that the old key is at hand to check that it
    // too has left the exclusion set.
    QuarantinedInfoItem before;
    ASSERT_TRUE(manager->getInfo(path, before));
    hx::test::writeFile(path, "HX-TEST-MALWARE, and more after the restore");
    ASSERT_TRUE(manager->unRestore(path));

    // Read back whole, not cut to the size the file had when it was restored.
    EXPECT_EQ(content(path), "HX-TEST-MALWARE, and more after the restore");
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    // The original 15 bytes plus the 28 added after the restore. The row has to carry the new
    // size, or a read or later restore would work from a stale description.
    EXPECT_EQ(item.discard.size, 43u);
    EXPECT_FALSE(item.excluded);
    EXPECT_FALSE(manager->isExcluded(before.discard));
    EXPECT_FALSE(manager->isExcluded(item.discard));
    // The changed content replaces the row for the path and does not add a second one.
    EXPECT_EQ(count(0), 1);
    ASSERT_EQ(events.all().size(), 3u);
    EXPECT_EQ(events.all()[2].at(Sample::QUAR_REASON), "1");
    EXPECT_EQ(events.all()[2].at(Sample::QUAR_ELEMENT_SIZE), "43");
    // Restored again, the new content comes back.
    ASSERT_TRUE(manager->restore(path, true));
    EXPECT_EQ(hx::test::readFile(path), "HX-TEST-MALWARE, and more after the restore");
}

TEST_F(QuarantineTest, RemoveByPathAndByKey)
{
    QuarantineEvents events;
    const std::string p = makeFile("p.txt", "HX-TEST-PUP");
    ASSERT_TRUE(add(p));
    EXPECT_TRUE(manager->remove(p, true));
    QuarantinedInfoItem item;
    EXPECT_FALSE(manager->getInfo(p, item));
    EXPECT_FALSE(hx::test::fileExists(manager->generateZipPath(p)));
    // An unknown path still posts its event, then fails on the missing archive.
    EXPECT_FALSE(manager->remove(files / "unknown", true));
    // The third reason belongs to the unknown path: its event is posted although the call returns
    // false.
    EXPECT_EQ(events.reasons(), (std::vector<std::string>{"0", "8", "8"}));

    hx::test::makeFolders(files / "one");
    hx::test::makeFolders(files / "two");
    const std::string one = makeFile("one/x.txt", "same content");
    const std::string two = makeFile("two/x.txt", "same content");
    ASSERT_TRUE(add(one));
    ASSERT_TRUE(add(two));
    // Both files have the same name and content, so the archive path must depend on the full
    // original path. Otherwise the second add would overwrite the first archive.
    ASSERT_NE(manager->generateZipPath(one), manager->generateZipPath(two));
    ASSERT_TRUE(manager->getInfo(one, item));
    // The key describes content, not a place, so the key read from one item removes every item
    // with the same content, here the one in folder two as well.
    EXPECT_TRUE(manager->remove(item.discard, true));
    EXPECT_FALSE(hx::test::fileExists(manager->generateZipPath(one)));
    EXPECT_FALSE(hx::test::fileExists(manager->generateZipPath(two)));
    EXPECT_EQ(count(0), 0);
}

TEST_F(QuarantineTest, LongNameIsArchivedAndRestoredWhole)
{
    // The name is 240 bytes long: 238 letters and one character that takes two bytes in UTF-8.
    // That fits the usual limit of 255 bytes but leaves little room for whatever the archive's own
    // name adds.
    const std::string name = std::string(238, 'n') + "\xc3\xa9";
    const std::string path = makeFile(name, "long");
    ASSERT_TRUE(add(path));
    const std::string archive = manager->generateZipPath(path);
    // Length of the last path component: for "/q/ab.zip" the size is 9 and the last slash is at 2,
    // which gives 6. The limit counts bytes, not characters.
    EXPECT_LE(archive.size() - archive.rfind('/') - 1, 255u);
    EXPECT_TRUE(hx::test::fileExists(archive));
    ASSERT_TRUE(manager->restore(path, false));
    EXPECT_EQ(hx::test::readFile(path), "long");
}

// Only the file the analysis read is archived and removed; anything else at its name, or a name
// reached through a folder that became a link, is refused with an event and left as it is.
TEST_F(QuarantineTest, OnlyTheAnalysedFileIsQuarantined)
{
    struct Case {
        std::string name;
        // Makes the file at the path and returns the identity handed to the quarantine.
        std::function<Sample::FileIdentity(const std::string& path)> analysed;
        bool added;
        std::string event;
    };
    // Turns a change to an identity into a function that fits Case::analysed. It takes the true
    // identity of the file and alters a single field, so each case shows that this field alone is
    // enough for a refusal.
    const auto changed = [](auto change) {
        return [change](const std::string& path) {
            Sample::FileIdentity identity = identityOf(path);
            change(identity);
            return identity;
        };
    };
    const std::string refused = "file changed before quarantine";
    const std::vector<Case> cases = {
        {"same file", [](const std::string& path) { return identityOf(path); }, true, ""},
        // A container found through a member is known by its identity alone: the member's
        // digest says nothing about the container, so the scan hands on none.
        {"container found through a member", [](const std::string& path) { return identityOf(path, ""); }, true,
         ""},
        {"other file of the same content",
         [&](const std::string& path) {
             // The twin has the same bytes and therefore the same digest, but it is another file.
             // The case fails if the quarantine compares content only.
             const std::string twin = path + ".twin";
             hx::test::writeFile(twin, hx::test::readFile(path));
             return identityOf(twin);
         },
         false, refused},
        {"other size", changed([](Sample::FileIdentity& identity) { ++identity.size; }), false, refused},
        {"changed since", changed([](Sample::FileIdentity& identity) { ++identity.changeNanoseconds; }), false,
         refused},
        {"other device", changed([](Sample::FileIdentity& identity) { ++identity.device; }), false, refused},
        {"other content", changed([](Sample::FileIdentity& identity) { identity.md5 = md5Of("other"); }), false,
         refused},
        {"rewritten in place",
         [](const std::string& path) {
             // The identity is taken before the rewrite, so it describes the 15 bytes that were
             // analysed while the path now holds 16.
             const Sample::FileIdentity identity = identityOf(path);
             hx::test::writeFile(path, "HX-TEST-MALWARE!");
             return identity;
         },
         false, refused},
        {"nothing analysed", [](const std::string&) { return Sample::FileIdentity{}; }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarantineEvents events;
        const std::string path = makeFile("id.txt", "HX-TEST-MALWARE");
        const Sample::FileIdentity identity = c.analysed(path);
        EXPECT_EQ(addAs(path, identity), c.added);
        EXPECT_EQ(hx::test::fileExists(path), !c.added);
        EXPECT_EQ(hx::test::fileExists(manager->generateZipPath(path)), c.added);
        QuarantinedInfoItem item;
        EXPECT_EQ(manager->getInfo(path, item), c.added);
        const std::vector<Properties> posted = events.all();
        if (c.added) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].at(Sample::QUAR_REASON), "0");
            // All cases use the same path, so the accepted item is removed before the next round;
            // its row and archive would otherwise make the later "not added" checks fail.
            ASSERT_TRUE(manager->remove(path, false));
        } else if (c.event.empty()) {
            // An empty identity means no file was analysed. That is refused as well, but without
            // an event, unlike a file that changed.
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].at(Sample::KEY_EVENT_TEXT), c.event);
            EXPECT_EQ(posted[0].at(Sample::FILEPATH), path);
            EXPECT_EQ(posted[0].count(Sample::QUAR_REASON), 0u);
        }
        ::unlink(path.c_str());
        ::unlink((path + ".twin").c_str());
    }
}

TEST_F(QuarantineTest, FolderSwappedForALinkIsNotFollowed)
{
    hx::test::makeFolders(files / "user");
    const std::string path = makeFile("user/secret.txt", "HX-TEST-MALWARE user");
    // Taken while the folder is still a real one. After the rename and the symlink the same path
    // string leads to the other secret.txt.
    const Sample::FileIdentity identity = identityOf(path);
    // A root-only folder holding a file of the same name: what the link would lead to.
    hx::test::TempDir rootOnly;
    // The manager runs as root here, so this mode would not stop it from reading or deleting the
    // file. Only the refusal to follow the folder link does.
    ASSERT_EQ(::chmod(rootOnly.path().c_str(), 0700), 0);
    hx::test::writeFile(rootOnly / "secret.txt", "HX-TEST-MALWARE root", 0600);
    ASSERT_EQ(::rename((files / "user").c_str(), (files / "user.real").c_str()), 0);
    ASSERT_EQ(::symlink(rootOnly.path().c_str(), (files / "user").c_str()), 0);

    QuarantineEvents events;
    EXPECT_FALSE(addAs(path, identity));
    EXPECT_EQ(hx::test::readFile(rootOnly / "secret.txt"), "HX-TEST-MALWARE root");
    EXPECT_FALSE(hx::test::fileExists(manager->generateZipPath(path)));
    EXPECT_EQ(count(0), 0);
    ASSERT_EQ(events.all().size(), 1u);
    EXPECT_EQ(events.all()[0].at(Sample::KEY_EVENT_TEXT), "file changed before quarantine");
}

#ifdef HX_TEST_HOOKS
TEST_F(QuarantineTest, FileSwappedBeforeRemovalIsLeftAlone)
{
    const std::string path = makeFile("swap.txt", "HX-TEST-MALWARE");
    const std::string victim = makeFile("victim.txt", "precious");
    // Runs inside add(), when the archive is already written and the original is about to be
    // removed. Swapping the name for a link at that point checks that the removal looks at the
    // file again and does not trust the earlier check.
    manager->afterDigestsHook = [&](const std::string&) {
        ::unlink(path.c_str());
        ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    };
    hx::test::LogCapture log("QRNTN");
    EXPECT_FALSE(add(path));
    // The hook captures locals of this test by reference, so it is cleared before they go out of
    // scope.
    manager->afterDigestsHook = nullptr;
    EXPECT_TRUE(log.contains("File changed during quarantine, not removed: " + path));
    EXPECT_EQ(hx::test::readFile(victim), "precious");
    QuarantinedInfoItem item;
    EXPECT_FALSE(manager->getInfo(path, item));
    // The archive was already in place when the hook ran, so a failed removal has to take it away
    // again; with no row it would be left behind for good.
    EXPECT_FALSE(hx::test::fileExists(manager->generateZipPath(path)));
}

// A new row is written once its archive is in place and before the original goes, so no
// moment shows a row whose archive is missing.
TEST_F(QuarantineTest, ANewRowComesAfterItsArchiveAndBeforeTheOriginalGoes)
{
    const std::string path = makeFile("order.txt", "HX-TEST-MALWARE");
    // Both flags start with the opposite of what is expected, so the test also fails if the hook
    // is never called.
    bool archiveThere = false;
    bool rowThere = true;
    manager->afterDigestsHook = [&](const std::string&) {
        archiveThere = hx::test::fileExists(manager->generateZipPath(path));
        QuarantinedInfoItem item;
        rowThere = manager->getInfo(path, item);
    };
    EXPECT_TRUE(add(path));
    manager->afterDigestsHook = nullptr;
    EXPECT_TRUE(archiveThere);
    EXPECT_FALSE(rowThere);
    QuarantinedInfoItem item;
    EXPECT_TRUE(manager->getInfo(path, item));
    EXPECT_FALSE(hx::test::fileExists(path));
}

TEST_F(QuarantineTest, FailedArchiveWriteKeepsTheEarlierArchive)
{
    const std::string path = makeFile("kept.txt", "first");
    // Added as a backup, so there is an archive for this path while the original stays and can be
    // given new content for the second add.
    ASSERT_TRUE(add(path, {}, false, true));
    const std::string archive = manager->generateZipPath(path);
    const std::string before = hx::test::readFile(archive);
    hx::test::writeFile(path, "second");
    // The flag fails one write and has to be set again for the next. The earlier archive must stay
    // byte for byte the same, because it is the only copy that the existing row refers to.
    manager->failNextArchiveWrite = true;
    EXPECT_FALSE(add(path));
    EXPECT_EQ(hx::test::readFile(archive), before);
    EXPECT_EQ(content(path), "first");

    // Here no earlier archive exists, so the failure has to leave no row, and the original must
    // remain, being the only copy.
    const std::string fresh = makeFile("fresh.txt", "fresh");
    manager->failNextArchiveWrite = true;
    EXPECT_FALSE(add(fresh));
    QuarantinedInfoItem item;
    EXPECT_FALSE(manager->getInfo(fresh, item));
    EXPECT_TRUE(hx::test::fileExists(fresh));
}
#endif

#ifdef HX_TEST_HOOKS
// A known item detected again is archived with its rows replaced before its file goes: rows
// that cannot be replaced leave the file where it was, with the rows it had.
TEST_F(QuarantineTest, AKnownItemWhoseRowsCannotBeReplacedKeepsItsFile)
{
    const std::string path = makeFile("again.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    // The restore leaves an excluded row without an archive. Adding changed content at that path
    // then replaces a known row, which is the step made to fail below.
    ASSERT_TRUE(manager->restore(path, false));
    hx::test::writeFile(path, "HX-TEST-MALWARE, again");
    manager->failNextRowReplace = true;
    EXPECT_FALSE(add(path));
    EXPECT_EQ(hx::test::readFile(path), "HX-TEST-MALWARE, again");
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    EXPECT_EQ(item.discard.size, 15u);
    EXPECT_TRUE(item.excluded);
    EXPECT_EQ(count(0), 1);

    // The flag was used up by the first attempt, so the same call now succeeds: the file goes and
    // the size becomes 22, the 15 original bytes plus the 7 of ", again".
    ASSERT_TRUE(add(path));
    EXPECT_FALSE(hx::test::fileExists(path));
    EXPECT_EQ(content(path), "HX-TEST-MALWARE, again");
    ASSERT_TRUE(manager->getInfo(path, item));
    EXPECT_EQ(item.discard.size, 22u);
    EXPECT_EQ(count(0), 1);
}
#endif

// Names that a ZIP reader would take for a Windows path are still this system's file names:
// each is archived, read back and restored under its own name.
TEST_F(QuarantineTest, NamesWithBackslashesAreQuarantinedAndRestored)
{
    for (const std::string name : {"back\\slash.txt", "\\lead.txt", "..\\up.txt", "x\\..\\y.txt", "c:\\drive.txt",
                                   "c:drive.txt", "trail\\"}) {
        SCOPED_TRACE(name);
        const std::string path = makeFile(name, "HX-TEST-MALWARE " + name);
        ASSERT_TRUE(add(path));
        EXPECT_FALSE(hx::test::fileExists(path));
        EXPECT_EQ(content(path), "HX-TEST-MALWARE " + name);
        ASSERT_TRUE(manager->restore(path, false));
        EXPECT_EQ(hx::test::readFile(path), "HX-TEST-MALWARE " + name);
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(files.path()));
    }
}

TEST_F(QuarantineTest, ChangedRestoredFileIsArchivedBeforeRemoval)
{
    const std::string path = makeFile("changed.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    ASSERT_TRUE(manager->restore(path, false));
    hx::test::writeFile(path, "HX-TEST-MALWARE, changed");
    // The row for this path is excluded, yet the file is not: while a file is there its content
    // decides, and the path alone does not protect it. Without this, malware written over a
    // restored file would be passed over.
    EXPECT_FALSE(manager->isExcluded(path));
    ASSERT_TRUE(add(path));
    EXPECT_FALSE(hx::test::fileExists(path));
    EXPECT_EQ(content(path), "HX-TEST-MALWARE, changed");
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    EXPECT_FALSE(item.excluded);
    // The 15 original bytes plus the 9 of ", changed", so the row describes the new content.
    EXPECT_EQ(item.discard.size, 24u);
}

TEST_F(QuarantineTest, ReanalysisUpdatesTheRow)
{
    QuarantineEvents events;
    const std::string path = makeFile("s.txt", "HX-TEST-SUSPECT");
    // Type 20 belongs to the class that the automatic work restores. The reanalysis raises it to
    // 100, which has to take it out of that class.
    ASSERT_TRUE(add(path, {"20"}));
    ASSERT_TRUE(reanalyse(path, {"100"}));
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    EXPECT_EQ(item.malwareType, "100");
    // Every item is now old enough, so restoreItems() would bring the file back if the row still
    // held the old type.
    days = 0;
    manager->restoreItems();
    EXPECT_FALSE(hx::test::fileExists(path));
    EXPECT_EQ(events.reasons(), (std::vector<std::string>{"0", "2"}));
}

TEST_F(QuarantineTest, RestoreThroughAFolderLinkGoesToLostAndFound)
{
    hx::test::makeFolders(files / "dir");
    const std::string path = makeFile("dir/r.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    hx::test::TempDir elsewhere;
    // rmdir succeeds because quarantining removed the folder's only file. The folder is then
    // replaced by a link to another place, so the original path leads elsewhere.
    ASSERT_EQ(::rmdir((files / "dir").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (files / "dir").c_str()), 0);
    ASSERT_TRUE(manager->restore(path, false));
    // Writing through the link would put the file wherever the link's owner chose, so it goes to
    // the lostandfound folder under the data folder.
    EXPECT_FALSE(hx::test::fileExists(elsewhere / "r.txt"));
    EXPECT_EQ(hx::test::readFile(data / "lostandfound/r.txt"), "HX-TEST-MALWARE");
}

// A restore never replaces a file: it takes the first free name beside it, and the archive goes
// only once the file is in place; when no name is free the archive and the row stay.
TEST_F(QuarantineTest, RestoreNeverReplacesAFile)
{
    struct Case {
        std::string name;
        // Quarantined (path, content) pairs, restored in this order.
        std::vector<std::pair<std::string, std::string>> items;
        // Run after the quarantine and before the restores.
        std::function<void()> meanwhile;
        bool restored;
        // Files expected afterwards (relative to the fixture's files folder or to the data folder).
        std::map<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"two restores of one name into lost+found",
         {{"d1/dup.com", "first copy"}, {"d2/dup.com", "second copy"}},
         [&] {
             // With both original folders gone, the two files fall back to the same folder under
             // the same name, and the second has to take " (1)".
             std::filesystem::remove_all(files / "d1");
             std::filesystem::remove_all(files / "d2");
         },
         true,
         {{"data:lostandfound/dup.com", "first copy"}, {"data:lostandfound/dup.com (1)", "second copy"}}},
        {"onto an existing file",
         {{"d3/x.com", "quarantined"}},
         [&] { hx::test::writeFile(files / "d3/x.com", "the user's new file"); },
         true,
         {{"d3/x.com", "the user's new file"}, {"d3/x.com (1)", "quarantined"}}},
        {"no free name",
         {{"d4/full.com", "quarantined"}},
         [&] {
             hx::test::writeFile(files / "d4/full.com", "taken");
             // Takes the names from (1) to (99), so together with the plain name all the names a
             // restore tries are in use. The check for "(100)" below confirms that the search
             // stops there.
             for (int n = 1; n < 100; ++n)
                 hx::test::writeFile(files / ("d4/full.com (" + std::to_string(n) + ")"), "taken");
         },
         false,
         {{"d4/full.com", "taken"}, {"d4/full.com (99)", "taken"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.items) {
            hx::test::makeFolders(files / name.substr(0, name.find('/')));
            ASSERT_TRUE(add(makeFile(name, text)));
        }
        c.meanwhile();
        for (const auto& [name, text] : c.items) {
            const std::string path = files / name;
            EXPECT_EQ(manager->restore(path, true), c.restored);
            // The archive is the only copy until the restored file is in place, so it is gone
            // exactly when the restore succeeded. After a failure the content can still be read
            // back.
            EXPECT_EQ(hx::test::fileExists(manager->generateZipPath(path)), !c.restored);
            QuarantinedInfoItem item;
            ASSERT_TRUE(manager->getInfo(path, item));
            EXPECT_EQ(item.excluded, c.restored);
            if (!c.restored) {
                EXPECT_EQ(content(path), text);
            }
        }
        for (const auto& [name, text] : c.expected) {
            // An expected name with the prefix "data:" lies in the data folder:
            // "data:lostandfound/dup.com" loses its first five characters and becomes
            // lostandfound/dup.com there. Other names are relative to the files folder.
            const std::string path = name.rfind("data:", 0) == 0 ? data / name.substr(5) : files / name;
            EXPECT_EQ(hx::test::readFile(path), text) << path;
        }
        EXPECT_FALSE(hx::test::fileExists(files / "d4/full.com (100)"));
    }
    // No temporary file of a restore stays behind.
    for (const auto& folder : {files.path() + "/d3", files.path() + "/d4", data.path() + "/lostandfound"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".hxq.", 0), 0u) << entry.path();
}

TEST_F(QuarantineTest, RestoreWithoutAttributesGivesAPrivateFile)
{
    const std::string path = makeFile("plain.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    std::vector<QuarantinedInfoItem> items;
    ASSERT_TRUE(manager->getItems(0, items));
    // Changes the database from outside, with the key the fixture gave to Storage. The update has
    // no condition, which is enough because the table holds this one item.
    const auto result = hx::test::runSqlcipher(
        data / "etc/quarantine_metadata.db",
        "PRAGMA key='quarantine-test-key';\nUPDATE quarantined_info SET fileAttributes = NULL;\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    hx::test::LogCapture log("QRNTN");
    ASSERT_TRUE(manager->restore(path, false));
    EXPECT_TRUE(log.contains("There is no attrs info in db"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The file had mode 0644. With its attributes unknown, the restore falls back to the narrowest
    // useful mode and does not guess at wider access.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(QuarantineTest, ExclusionsByContent)
{
    const std::string path = makeFile("e.txt", "excluded content");
    ASSERT_TRUE(add(path, {}, true, true));
    // Same content anywhere is excluded; other content of the same size is not.
    EXPECT_TRUE(manager->isExcluded(makeFile("copy.txt", "excluded content")));
    // Only the first letter differs and the size stays at 16 bytes, so the digest has to make the
    // difference.
    EXPECT_FALSE(manager->isExcluded(makeFile("other.txt", "Excluded content")));
    // The file is gone, but its exact path is in the set.
    ::unlink(path.c_str());
    EXPECT_TRUE(manager->isExcluded(path));
    EXPECT_FALSE(manager->isExcluded(files / "never.txt"));
}

// The file decided about is the opened one: its bytes are compared, whatever its name holds
// by then (another file swapped in under it, or its own content changed).
TEST_F(QuarantineTest, ExclusionsAreDecidedOnTheOpenedFile)
{
    const std::string excluded = "excluded content";
    ASSERT_TRUE(add(makeFile("e.txt", excluded), {}, true, true));
    struct Row {
        const char* what;
        std::string opened;
        std::string underTheName;
        bool expected;
    };
    // In the first two rows the opened file and the file under its name have the same size and
    // only one of them is excluded content, so a check that went by name, or by size alone, would
    // give the wrong answer.
    const Row rows[] = {
        {"the excluded bytes, another file under the name", excluded, "Excluded content", true},
        {"other bytes, a copy of the excluded file under the name", "HX-TEST-MALWARE!", excluded, false},
        {"the excluded file changed in place", "excluded contenT", excluded, false},
        {"the excluded file grown in place", excluded + "more", excluded, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = makeFile("opened.txt", row.opened);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Read from its start, wherever the opener's offset stands.
        ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
        const std::string other = makeFile("other.txt", row.underTheName);
        // rename puts the other file under the name, while the descriptor still refers to the file
        // opened before. From here the name and the descriptor lead to different files.
        ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
        EXPECT_EQ(manager->isExcluded(path, fd), row.expected);
        // The caller's offset is still 3 although the whole file was compared, so a caller can go
        // on reading where it was.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
        ::close(fd);
        ::unlink(path.c_str());
    }
    // A FIFO under the name is not waited on.
    ASSERT_EQ(::mkfifo((files / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(manager->isExcluded(files / "fifo"));
}

TEST_F(QuarantineTest, SetExclusionsOperations)
{
    hx::test::LogCapture log("QRNTN");
    const int before = count(0);
    // The fields begin with flags, size, CRC-32 and MD5. The third key has no MD5 and could not
    // identify any content, so it is skipped with a log line while the other two are stored; the
    // call still succeeds.
    const std::vector<QuarantinedInfoDiscard> keys = {
        {7, 10, 1234, "00112233445566778899aabbccddeeff", ""},
        {7, 20, 5678, "ffeeddccbbaa99887766554433221100", ""},
        {3, 30, 9, "", ""},
    };
    ASSERT_TRUE(manager->setExclusions(keys, QOP_ADD));
    EXPECT_EQ(count(0), before + 2);
    std::vector<QuarantinedInfoItem> items;
    ASSERT_TRUE(manager->getItems(0, items));
    // Exclusions set by key are counted but not listed: there is no quarantined file behind them.
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(log.contains("Skip incomplete discardInfo"));
    EXPECT_TRUE(manager->isExcluded(keys[0]));

    // Stored entries come back after a restart.
    manager->deinitialize();
    start();
    EXPECT_TRUE(manager->isExcluded(keys[1]));

    // Clearing needs no keys. It removes the stored rows as well as the set in memory, so the
    // count returns to what it was.
    ASSERT_TRUE(manager->setExclusions({}, QOP_CLEAR));
    EXPECT_EQ(count(0), before);
    EXPECT_FALSE(manager->isExcluded(keys[0]));
}

TEST_F(QuarantineTest, AutomaticWorkByClass)
{
    QuarantineEvents events;
    const std::string malware = makeFile("m.txt", "HX-TEST-MALWARE");
    const std::string suspect = makeFile("s.txt", "HX-TEST-SUSPECT");
    const std::string pup = makeFile("p.txt", "HX-TEST-PUP");
    const std::string other = makeFile("o.txt", "HX-TEST-OTHER");
    ASSERT_TRUE(add(malware, {"100"}));
    ASSERT_TRUE(add(suspect, {"20"}));
    ASSERT_TRUE(add(pup, {"100", "112"}));
    ASSERT_TRUE(add(other, {"5"}));
    // A day count of zero puts the cut-off at the present, so items added a moment ago are already
    // due.
    days = 0;
    manager->autoDelete();
    manager->restoreItems();
    QuarantinedInfoItem item;
    EXPECT_FALSE(manager->getInfo(malware, item));
    EXPECT_FALSE(manager->getInfo(other, item));
    EXPECT_EQ(hx::test::readFile(suspect), "HX-TEST-SUSPECT");
    ASSERT_TRUE(manager->getInfo(pup, item));
    EXPECT_FALSE(item.excluded);
    // Four adds, then three automatic actions, two deletions and one restoration, which share
    // reason 7. The fourth item is in neither class, so it has no second event.
    EXPECT_EQ(events.reasons(), (std::vector<std::string>{"0", "0", "0", "0", "7", "7", "7"}));
}

TEST_F(QuarantineTest, DeinitializedManagerFailsWithoutTouchingSQLite)
{
    const std::string path = makeFile("late.txt", "HX-TEST-MALWARE");
    // After this the database is closed. Each call must report failure and not use the closed
    // handle, and a file that add() could not record has to stay where it is.
    manager->deinitialize();
    hx::test::LogCapture log("QRNTN");
    std::vector<QuarantinedInfoItem> items;
    EXPECT_FALSE(manager->getItems(0, items));
    int n = 0;
    EXPECT_FALSE(manager->getItemsCount(0, n));
    EXPECT_FALSE(add(path));
    EXPECT_FALSE(manager->remove(path, false));
    EXPECT_TRUE(log.contains("Get Quarantine Items: Failed to build sql request with error: database is not open"));
    EXPECT_TRUE(log.contains("Failed to create table in DB with error: database is not open"));
    EXPECT_TRUE(log.contains("Failed to build sql request with error: database is not open"));
    EXPECT_TRUE(hx::test::fileExists(path));
}

using namespace std::chrono_literals;

TEST_F(QuarantineTest, TimerRunsAtStartAndThenEveryPeriod)
{
    QuarantineEvents events;
    const std::string malware = makeFile("m.txt", "HX-TEST-MALWARE");
    const std::string suspect = makeFile("s.txt", "HX-TEST-SUSPECT");
    ASSERT_TRUE(add(malware, {"100"}));
    ASSERT_TRUE(add(suspect, {"20"}));
    // The manager is stopped before days changes, so the items are still there when the next
    // manager starts and only its first run can have handled them.
    manager.reset();

    // The first run comes at once when the manager starts, not a period later.
    days = 0;
    start();
    QuarantinedInfoItem item;
    // The work runs on another thread, so the result is polled for; 30 seconds is only the limit
    // for a slow machine. The period is left at its default, so it is the run at start that is
    // being waited for.
    ASSERT_TRUE(hx::test::eventually([&] { return !manager->getInfo(malware, item) && hx::test::fileExists(suspect); },
                                     30s));
    EXPECT_EQ(hx::test::readFile(suspect), "HX-TEST-SUSPECT");
    manager.reset();

    // Then once a period.
    QuarantineAutomaticWork work;
    // A short period makes a second run come soon, and the file is added only after the start.
    work.periodMs = 50;
    start(work);
    const std::string late = makeFile("late.txt", "HX-TEST-MALWARE, late");
    ASSERT_TRUE(add(late, {"100"}));
    // The row goes first and its archive right after it, on the timer's thread.
    const std::string archive = manager->generateZipPath(late);
    EXPECT_TRUE(hx::test::eventually(
        [&] { return !manager->getInfo(late, item) && !hx::test::fileExists(archive); }, 30s));
}

// The automatic work running while files come in: it deletes every item, and none leaves an
// archive whose row went before the archive was written.
TEST_F(QuarantineTest, AutomaticWorkDuringAddsLeavesNoArchiveWithoutItsRow)
{
    manager.reset();
    days = 0;
    QuarantineAutomaticWork work;
    // A run every millisecond with a day count of zero makes each item due as soon as its row
    // exists, so deletions fall between the steps of the adds. This works only because the row is
    // written after the archive.
    work.periodMs = 1;
    start(work);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(add(makeFile("m" + std::to_string(i), "HX-TEST-MALWARE " + std::to_string(i)), {"100"}));
    EXPECT_TRUE(hx::test::eventually([&] { return count(0) == 0; }, 30s));
    // Stops the automatic work before the folder is listed. A row goes before its archive, so a
    // count of zero alone does not mean that the last archive has been deleted.
    manager->deinitialize();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(data / "quarantine"))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

TEST_F(QuarantineTest, CutOffCountsWholeDaysBackFromTheClock)
{
    const std::string malware = makeFile("m.txt", "HX-TEST-MALWARE");
    const std::string suspect = makeFile("s.txt", "HX-TEST-SUSPECT");
    ASSERT_TRUE(add(malware, {"100"}));
    ASSERT_TRUE(add(suspect, {"20"}));
    QuarantinedInfoItem item;
    // 29 days later neither is old enough for the default 30 days; 31 days later both are.
    shiftDays = 29;
    // With the clock at 29 days after the add, the cut-off of 30 days lies one day before the
    // items were stored, so they are still too new.
    manager->autoDelete();
    manager->restoreItems();
    EXPECT_TRUE(manager->getInfo(malware, item));
    EXPECT_FALSE(hx::test::fileExists(suspect));
    // Now the cut-off lies one day after the items were stored, so both are due.
    shiftDays = 31;
    manager->autoDelete();
    manager->restoreItems();
    EXPECT_FALSE(manager->getInfo(malware, item));
    EXPECT_EQ(hx::test::readFile(suspect), "HX-TEST-SUSPECT");
}

TEST_F(QuarantineTest, ConfigurationChangesTakeEffectAtOnce)
{
    using Configuration::IConfigurationManager;
    Configuration::ConfigurationManager configuration{SecretStore::instance()};
    // The assertion leaves only this lambda when it fails; the test itself goes on.
    const auto set = [&](const std::string& key, uint64_t value) {
        ASSERT_TRUE(configuration.setUInt64(IConfigurationManager::PROFILE_DEFAULT, key, value, true, false));
    };
    manager.reset();
    QuarantineAutomaticWork work;
    // The configuration is a local and is destroyed before the fixture's manager, so the test
    // stops the manager before it ends.
    work.configuration = &configuration;
    // The day counts come from the configuration by key, so deletion and restoration can be made
    // due one after the other.
    start(work, [&](const std::string& key) {
        return configuration.getUInt64(IConfigurationManager::PROFILE_DEFAULT, key, false);
    });
    const std::string malware = makeFile("m.txt", "HX-TEST-MALWARE");
    const std::string suspect = makeFile("s.txt", "HX-TEST-SUSPECT");
    ASSERT_TRUE(add(malware, {"100"}));
    ASSERT_TRUE(add(suspect, {"20"}));
    QuarantinedInfoItem item;

    set("quarantine.automatic.delete.malware.days", 0);
    // Only the deletion setting has changed, so the malware goes without waiting for a period
    // while the suspicious file must remain in quarantine.
    EXPECT_TRUE(hx::test::eventually([&] { return !manager->getInfo(malware, item); }, 30s));
    EXPECT_FALSE(hx::test::fileExists(suspect));
    set("quarantine.automatic.restoration.suspicious.days", 0);
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::fileExists(suspect); }, 30s));

    // The original stays while "debug.noremove.malware" is set.
    ASSERT_TRUE(configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, "debug.noremove.malware", true, true,
                                      false));
    // Type 100 with subtype 112 is neither deleted nor restored automatically. Both day counts are
    // zero by now, so any other class could vanish before the archive is checked.
    const std::string kept = makeFile("kept.txt", "HX-TEST-PUP");
    ASSERT_TRUE(add(kept, {"100", "112"}));
    EXPECT_TRUE(hx::test::fileExists(kept));
    EXPECT_TRUE(hx::test::fileExists(manager->generateZipPath(kept)));
    ASSERT_TRUE(configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, "debug.noremove.malware", false, true,
                                      false));
    const std::string removed = makeFile("removed.txt", "HX-TEST-PUP, removed");
    ASSERT_TRUE(add(removed, {"100", "112"}));
    EXPECT_FALSE(hx::test::fileExists(removed));

    // A stopped manager no longer follows the configuration.
    manager->deinitialize();
    // Capturing starts after the stop, so a line from earlier automatic work cannot be taken for a
    // reaction to the changes below.
    hx::test::LogCapture log("QRNTN");
    set("quarantine.automatic.delete.malware.days", 1);
    set("quarantine.automatic.restoration.suspicious.days", 1);
    EXPECT_FALSE(log.contains("AUTO-DELETING"));
    EXPECT_FALSE(log.contains("Restoring items from quarantine."));
}

TEST_F(QuarantineTest, SignatureUpdateHandsTheQuarantinedItemsToTheRescanner)
{
    Configuration::ConfigurationManager configuration{SecretStore::instance()};
    const auto updates = Tivor::Testing::unstartedUpdateManager(configuration);
    manager.reset();
    QuarantineAutomaticWork work;
    work.updates = updates.get();
    start(work);
    std::vector<std::vector<std::string>> rescans;
    manager->setRescanner([&](const std::vector<std::string>& paths) { rescans.push_back(paths); });
    const std::string malware = makeFile("m.txt", "HX-TEST-MALWARE");
    const std::string restored = makeFile("r.txt", "HX-TEST-RESTORED");
    ASSERT_TRUE(add(malware));
    ASSERT_TRUE(add(restored));
    ASSERT_TRUE(manager->restore(restored, true));

    bool updated = false;
    updates->notify(this, updated);
    // The notification also comes for an update that brought nothing new; without new signatures a
    // rescan could not change a verdict.
    EXPECT_TRUE(rescans.empty());
    updated = true;
    updates->notify(this, updated);
    // Only the item still in quarantine is handed on, with the prefix that marks it as a
    // quarantined path. The restored one is an exclusion now and has no archive to scan.
    EXPECT_EQ(rescans, (std::vector<std::vector<std::string>>{{Sample::QuarantinePrefix + malware}}));

    manager->deinitialize();
    updates->notify(this, updated);
    // The count stays at one although the notification came again, so a stopped manager has left
    // the update notifications.
    EXPECT_EQ(rescans.size(), 1u);
}

TEST_F(QuarantineTest, StartUpDumpsTheItems)
{
    const std::string path = makeFile("dumped.txt", "HX-TEST-MALWARE");
    ASSERT_TRUE(add(path));
    QuarantinedInfoItem item;
    ASSERT_TRUE(manager->getInfo(path, item));
    manager.reset();
    hx::test::LogCapture log("QRNTN");
    start();
    const std::vector<std::string> lines = log.lines();
    // Gives the index of the first line containing the text, or the number of lines if there is
    // none. Checking that end is below that number, and then begin < row < end, proves that all
    // three were found and are in order.
    const auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                   return line.find(text) != std::string::npos;
               }) - lines.begin();
    };
    const auto begin = at("DB dump begin at ");
    const auto row = at(std::to_string(item.id) + "\tdumped.txt\t");
    const auto end = at("DB dump end at ");
    ASSERT_LT(end, static_cast<long>(lines.size()));
    EXPECT_LT(begin, row);
    EXPECT_LT(row, end);
    EXPECT_EQ(log.count(std::string(66, '=')), 2u);
    // The row is separated by tabs. The values come from the sample that add() builds: the path,
    // type 100, subtype 0 and malware id 77, and further on the flags 7 and the size 15 of the
    // content.
    EXPECT_NE(lines[static_cast<size_t>(row)].find("\t" + path + "\t100\t0\t77\t0\t0\t\t7\t15\t"), std::string::npos)
        << lines[static_cast<size_t>(row)];
    EXPECT_TRUE(log.contains("DB dump successfully done"));
}

} // namespace

} // namespace Tivor
