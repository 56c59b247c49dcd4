// The cache technology over the process's real verdict cache on a temporary data folder:
// records seeded through QIVProxy::insert on real files, then one lookup per row.

#include "Tivor/QIVTech/QIVCacheTech.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVCache/QIVCache.h"
#include "EngineTechnologies.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Sample/Sample.h"
#include "TechTesting.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {


namespace {

using Testing::fileSample;
using Testing::RecordingTechNeighbours;

// Checks how QIVCacheTech turns a cached record into sample properties, a hit, expired or unknown
// answer, and a threat count. A global environment brings the shared cache up before the first
// test and down after the last. Each test makes real files, seeds records for them, builds a
// configuration from Flags and passes a sample through run(). The cache outlives the single tests,
// so the fixture resets its signatures version and works in a directory of its own.
hx::test::TempDir* dataFolder = nullptr;

// The process-wide cache reads its data folder once, so it is made once for the binary.
class CacheEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        dataFolder = new hx::test::TempDir;
        // The folder and APP_DATAPATH have to be in place before initialize(), because the cache
        // will not look for its data folder again.
        hx::test::makeDataFolder(dataFolder->path());
        ::setenv("APP_DATAPATH", dataFolder->path().c_str(), 1);
        Testing::EngineTechnologies::verdictCache().initialize();
    }
    void TearDown() override
    {
        // The cache is shut down while its data folder still exists, the reverse of the order in
        // SetUp().
        Testing::EngineTechnologies::verdictCache().deinitialize();
        delete dataFolder;
        dataFolder = nullptr;
    }
};

// Registration happens during static initialization, before the tests run. GoogleTest takes
// ownership of the environment and deletes it, so nothing here may.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CacheEnvironment);

} // namespace


namespace {

// The defaults describe a synchronous lookup with the cache on, so a test names only the switch it
// is about.
struct Flags {
    bool detectPup = true;
    bool useCache = true;
    bool async = false;
    bool useRuvela = false;
    bool cacheUpdateAsync = false;
    bool analyzeArchives = false;
};

QIVTechConfig makeConfig(const Flags& flags)
{
    // The asynchronous choice goes through the helper because isAsync is a predicate called with
    // the file id, not a plain flag like the ones set below.
    QIVTechConfig config = Testing::detectingConfig(flags.async);
    config.detectPup = flags.detectPup;
    config.useCache = flags.useCache;
    config.useRuvela = flags.useRuvela;
    config.cacheUpdateAsync = flags.cacheUpdateAsync;
    config.analyzeArchives = flags.analyzeArchives;
    return config;
}

metadata record(uint32_t category, uint32_t detectionType, uint32_t action)
{
    metadata m;
    m.category = category;
    m.detectionType = detectionType;
    m.recomendedAction = action;
    // The two ids are non-zero only with an action, matching fillSampleFromMetadata(), which
    // writes them to the sample only when an action is recommended.
    m.code = action != 0 ? 7 : 0;
    m.malwareId = action != 0 ? 42 : 0;
    m.md5 = "00112233445566778899aabbccddeeff";
    // Differs from the 0 computed for the text files used here, so a test can tell whether FILE_ID
    // came from the record or from the file.
    m.fileId = 4;
    return m;
}

class QIVCacheTechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Undoes the version set by ExpiredRecordOnlyWhenAsync; a version left over in the shared
        // cache would change how later records are judged.
        Testing::EngineTechnologies::verdictCache().cache().setSignaturesVersion(0);
        Testing::EngineTechnologies::diagnostics().updateConnectionStatus(AutoDiagnostics::OFFLINE, {});
    }

    QIVTechContext context()
    {
        // The context holds references, so the technology counts into the fixture's own
        // neighbours, where the test can read the result.
        return QIVTechContext{Testing::EngineTechnologies::verdictCache(), Testing::EngineTechnologies::pool(),
                              Testing::EngineTechnologies::diagnostics(), Intercept::absentQuarantine(), neighbours};
    }

    std::string makeFile(const std::string& name, const std::string& content = "plain text")
    {
        const std::string path = files / name;
        hx::test::writeFile(path, content);
        return path;
    }

    static void seed(const std::string& path, metadata m, cache_type_t type = 0)
    {
        // A failed assertion returns from seed() only; the calling test is marked failed but keeps
        // running.
        ASSERT_TRUE(Testing::EngineTechnologies::verdictCache().insert(path.c_str(), type, m)) << path;
    }

    // Runs the technology as the state machine does and keeps its answers.
    struct Outcome {
        bool hit;
        bool expired;
        bool unknown;
    };
    // With configure false the sample gets no configuration, which is how a test reaches the early
    // return in analyze().
    Outcome run(Sample& sample, const Flags& flags, bool configure = true)
    {
        if (configure)
            sample.setQIVConfig(makeConfig(flags));
        // The constructor binds a reference to the sample's configuration, so the configuration
        // must be set before this line.
        QIVCacheTech tech(&sample, context());
        const bool hit = tech.analyze();
        // Expiry and the unknown state are derived from the lookup result, so they mean something
        // only after analyze().
        const Outcome outcome{hit, tech.isExpired(), tech.isUnknown()};
        tech.updateStatCounter();
        return outcome;
    }

    hx::test::TempDir files;
    RecordingTechNeighbours neighbours;
};

TEST_F(QIVCacheTechTest, LookupStates)
{
    struct Row {
        const char* name;
        metadata seeded;
        bool seed;
        Flags flags;
        bool hit;
        const char* infected;  // null: absent
        const char* recommended;
        std::vector<std::string> counters;
    };
    // Category and detection type pick the switch that decides counting: 200 with 112 follows
    // detectPup and counts, 100 with 112 does not once that is off, and 30 matches no detection
    // category. The last two are still hits, since a usable record answers whether or not it
    // counts.
    const Row rows[] = {
        {"miss", {}, false, {}, false, nullptr, nullptr, {}},
        {"clean", record(0, 0, 0), true, {}, true, nullptr, "0", {}},
        {"virus", record(100, 0, 2), true, {}, true, "1", "2", {"1+1"}},
        {"spyware", record(100, 108, 2), true, {}, true, "1", "2", {"1+1"}},
        {"pup counted", record(200, 112, 2), true, {}, true, "1", "2", {"1+1"}},
        {"pup switched off", record(100, 112, 2), true, Flags{.detectPup = false}, true, nullptr, "2", {}},
        {"goodware never counts", record(30, 0, 2), true, {}, true, nullptr, "2", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = makeFile(std::string(row.name) + ".bin");
        if (row.seed)
            seed(path, row.seeded);
        // The rows share one recorder, so without this the counts of earlier rows would add up.
        neighbours.clear();
        Sample sample = fileSample(path);
        const Outcome outcome = run(sample, row.flags);
        EXPECT_EQ(outcome.hit, row.hit);
        EXPECT_FALSE(outcome.expired);
        EXPECT_FALSE(outcome.unknown);
        EXPECT_EQ(sample.contains(Sample::INFECTED), row.infected != nullptr);
        if (row.infected != nullptr) {
            EXPECT_EQ(sample.get(Sample::INFECTED), row.infected);
        }
        // The recommended action is copied before the detection switches are looked at, so an
        // uncounted detection still shows "2" here while INFECTED stays absent.
        EXPECT_EQ(sample.contains(Sample::RECOMMENDED_ACTION), row.recommended != nullptr);
        if (row.recommended != nullptr) {
            EXPECT_EQ(sample.get(Sample::RECOMMENDED_ACTION), row.recommended);
            EXPECT_EQ(sample.get(Sample::MALWARE_TYPE), std::to_string(row.seeded.category));
            EXPECT_EQ(sample.get(Sample::MALWARE_SUBTYPE), std::to_string(row.seeded.detectionType));
            EXPECT_EQ(sample.get(Sample::FILE_MD5), row.seeded.md5);
            // Only a record of type 1 gives 128; the seeded records are of type 0.
            EXPECT_EQ(sample.get(Sample::MALWARE_TECHNOLOGY_ID), "0");
            EXPECT_EQ(sample.get(Sample::FILE_ID), "4");  // the record's, not computed
            EXPECT_EQ(sample.contains(Sample::MALWARE_ID), row.seeded.recomendedAction != 0);
            EXPECT_FALSE(sample.contains(Sample::PERFORMED_ACTION));
        } else {
            EXPECT_EQ(sample.get(Sample::FILE_ID), "0");  // computed: a text file
        }
        // "1+1" stands for counter 1 raised by 1, the single call updateStatCounter() makes for a
        // counted detection.
        EXPECT_EQ(neighbours.counters(), row.counters);
    }
}

// A clean verdict answers a sample that enters archives only when it was made entering them; a
// detection answers either way.
TEST_F(QIVCacheTechTest, ACleanVerdictWithoutArchivesDoesNotAnswerASampleThatEntersThem)
{
    struct Row {
        const char* name;
        metadata seeded;
        bool madeWithArchives;
        bool askedWithArchives;
        bool hit;
    };
    // In the first row the clean record lacks archives that the sample asks for, so
    // requireArchives() adds CACHE_REQUIRE_RESCAN and usable() fails. The virus row has action 2,
    // which skips that step.
    const Row rows[] = {
        {"clean without, asked with", record(0, 0, 0), false, true, false},
        {"clean with, asked with", record(0, 0, 0), true, true, true},
        {"clean without, asked without", record(0, 0, 0), false, false, true},
        {"clean with, asked without", record(0, 0, 0), true, false, true},
        {"virus without, asked with", record(100, 0, 2), false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = makeFile(std::string(row.name) + ".zip");
        metadata m = row.seeded;
        m.archivesAnalyzed = row.madeWithArchives;
        seed(path, m);
        Sample sample = fileSample(path);
        const Outcome outcome = run(sample, Flags{.analyzeArchives = row.askedWithArchives});
        EXPECT_EQ(outcome.hit, row.hit);
        // The lookups are synchronous, so a refused record leaves the sample without a
        // recommendation instead of declaring it unknown.
        EXPECT_EQ(sample.contains(Sample::RECOMMENDED_ACTION), row.hit);
    }
}

TEST_F(QIVCacheTechTest, ModifiedRecordIsNeverUsed)
{
    const std::string path = makeFile("changed.bin");
    seed(path, record(100, 0, 2));
    // The size goes from 10 to 28 bytes, so the change shows even if both writes fall within the
    // same clock tick.
    hx::test::writeFile(path, "a longer content than before");
    Sample sample = fileSample(path);
    const Outcome outcome = run(sample, Flags{.async = false});
    EXPECT_FALSE(outcome.hit);
    EXPECT_FALSE(sample.contains(Sample::INFECTED));
    EXPECT_EQ(sample.get(Sample::FILE_ID), "0");

    // Asynchronous: the sample becomes unknown, with the found record's digest.
    Sample async = fileSample(path);
    // Being asynchronous makes only CACHE_EXPIRED tolerable, not a changed file. The sample is
    // declared unknown, which zeroes the verdict fields but leaves the digest alone.
    const Outcome unknown = run(async, Flags{.async = true});
    EXPECT_FALSE(unknown.hit);
    EXPECT_TRUE(unknown.unknown);
    EXPECT_EQ(async.get(Sample::RECOMMENDED_ACTION), "0");
    EXPECT_EQ(async.get(Sample::MALWARE_TYPE), "0");
    EXPECT_EQ(async.get(Sample::FILE_MD5), "00112233445566778899aabbccddeeff");
}

// With the held open at hand, a clean record answers only for the opened file unchanged since
// the record was made: not for another file under the path, nor for a rewrite of the file with
// its size and modification time put back, nor for a file renamed into place with them.
TEST_F(QIVCacheTechTest, ARecordAnswersOnlyForTheOpenedFileUnchangedSince)
{
    // Every content written in this test is 10 bytes long, so size never tells the files apart.
    const std::string path = makeFile("cached.bin", "clean text");
    const std::string other = makeFile("other.bin", "other text");
    struct stat made {};
    ASSERT_EQ(::stat(path.c_str(), &made), 0);
    // Records are made in a later second than the files' last change.
    ASSERT_TRUE(hx::test::eventually([&] { return ::time(nullptr) > made.st_ctim.tv_sec; }, std::chrono::seconds(3)));
    // The check compares whole seconds strictly: a file last changed in second 100 is accepted
    // only with a record made in second 101 or later. Seeding without the wait could make the
    // first lookup fail.
    seed(path, record(0, 0, 0));
    const auto lookUp = [&](const std::string& opened) {
        Sample sample = fileSample(path);
        // A descriptor of zero or more is what switches the opened-file checks on. It is read-only
        // because a clean record is also refused when the file has a writer.
        sample.opened = ::open(opened.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(sample.opened, 0);
        return run(sample, Flags{}).hit;
    };
    EXPECT_TRUE(lookUp(path)) << "the opened file, unchanged";
    // The record for the path is still good; the refusal comes from the device and inode of the
    // descriptor differing from those the path names.
    EXPECT_FALSE(lookUp(other)) << "the path names another file than the opened one";

    // Rewritten with the same size, its modification time put back.
    hx::test::writeFile(path, "HX-TEST-MA");
    const timespec times[2] = {made.st_atim, made.st_mtim};
    // utimensat() restores the access and modification times but moves the change time to now,
    // which is no longer before the second the record was made in.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_FALSE(lookUp(path)) << "a rewrite with the modification time set back";

    // Another file of the same size and time renamed into place.
    seed(path, record(0, 0, 0));
    hx::test::writeFile(other, "HX-TEST-MB");
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    // The file is opened after the rename, so path and descriptor agree on the inode, and size and
    // modification time match too. Only the change time gives the replacement away.
    EXPECT_FALSE(lookUp(path)) << "a file renamed into place with the size and time of the cached one";
}

TEST_F(QIVCacheTechTest, MovedFileIsAnsweredFromItsOldPath)
{
    const std::string oldPath = makeFile("old.bin", "moved content");
    seed(oldPath, record(100, 0, 2));
    // Only a name at this point; the rename below creates it, keeping the size and modification
    // time the record was made with.
    const std::string newPath = files / "new.bin";
    ASSERT_EQ(::rename(oldPath.c_str(), newPath.c_str()), 0);

    Sample sample = fileSample(newPath);
    // A previous name makes analyze() look the record up there and tolerate
    // CACHE_INVALID_FILEINFO, since no file is left at that path.
    sample.set(Sample::KEY_FILENAME_OLD, oldPath);
    hx::test::LogCapture log("qivproxy");
    const Outcome outcome = run(sample, {});
    EXPECT_TRUE(outcome.hit);
    EXPECT_EQ(sample.get(Sample::INFECTED), "1");
    EXPECT_TRUE(log.contains("INFO CacheLookup(): recommended action(2) "));

    metadata stored;
    const cache_lookup_t found = Testing::EngineTechnologies::verdictCache().lookup(newPath.c_str(), 0, &stored);
    // Looking up the new path directly shows that the record was copied to it. The mask keeps the
    // low six bits, so equality means a record was found with no other flag among them.
    EXPECT_EQ(found & 0x3F, CACHE_RESULT);
    EXPECT_EQ(stored.recomendedAction, 2u);
}

TEST_F(QIVCacheTechTest, MissForAnAsyncFileIsUnknown)
{
    const std::string path = makeFile("async.bin");
    Sample sample = fileSample(path);
    const Outcome outcome = run(sample, Flags{.async = true});
    EXPECT_FALSE(outcome.hit);
    EXPECT_TRUE(outcome.unknown);
    EXPECT_FALSE(outcome.expired);
    // These zeros are written when the sample is declared unknown; a synchronous miss leaves the
    // same keys absent.
    for (auto key : {Sample::RECOMMENDED_ACTION, Sample::MALWARE_TYPE, Sample::MALWARE_SUBTYPE,
                     Sample::MALWARE_TECHNOLOGY_ID})
        EXPECT_EQ(sample.get(key), "0") << key;
    EXPECT_EQ(sample.get(Sample::ANALYZED_WITH_RUVELA), "false");
    EXPECT_EQ(sample.get(Sample::FILE_MD5), "");
    EXPECT_FALSE(sample.contains(Sample::MALWARE_ID));
    EXPECT_FALSE(sample.contains(Sample::INFECTED));
}

TEST_F(QIVCacheTechTest, ExpiredRecordOnlyWhenAsync)
{
    const std::string path = makeFile("expired.bin");
    // Made before the signatures changed, for an analysis kind that needs no rescan for it.
    metadata m = record(0, 0, 0);
    m.type = 2;
    // Stored under type 2 but looked up below as type 0, the type analyze() uses while useRuvela
    // is off.
    seed(path, m, 2);
    Testing::EngineTechnologies::verdictCache().cache().setSignaturesVersion(5);
    metadata probe;
    // Makes sure the record is expired and nothing else; with a further flag set, the asynchronous
    // run would be refused too.
    ASSERT_EQ(Testing::EngineTechnologies::verdictCache().lookup(path.c_str(), 0, &probe) & 0x3F, CACHE_RESULT | CACHE_EXPIRED);

    Sample sync = fileSample(path);
    const Outcome refused = run(sync, {});
    EXPECT_FALSE(refused.hit);
    // isExpired() also requires a hit, so an expired record that was refused does not report as
    // expired.
    EXPECT_FALSE(refused.expired);

    Sample async = fileSample(path);
    // The asynchronous predicate adds CACHE_EXPIRED to the tolerated bits, which makes the same
    // record usable and skips the unknown branch.
    const Outcome used = run(async, Flags{.async = true});
    EXPECT_TRUE(used.hit);
    EXPECT_TRUE(used.expired);
    EXPECT_FALSE(used.unknown);
}

TEST_F(QIVCacheTechTest, NothingWithoutCacheOrConfiguration)
{
    const std::string path = makeFile("nocache.bin");
    seed(path, record(100, 0, 2));
    Sample disinfecting = fileSample(path);
    EXPECT_FALSE(run(disinfecting, Flags{.useCache = false}).hit);
    Sample unconfigured = fileSample(path);
    EXPECT_FALSE(run(unconfigured, {}, false).hit);
    for (const Sample* sample : {&disinfecting, &unconfigured}) {
        // analyze() returns before it reaches the file id, whereas an ordinary miss would still
        // compute and store one.
        EXPECT_FALSE(sample->contains(Sample::FILE_ID));
        EXPECT_FALSE(sample->contains(Sample::RECOMMENDED_ACTION));
    }
    EXPECT_TRUE(neighbours.counters().empty());
}

TEST_F(QIVCacheTechTest, CountedDetectionMarksProtectedAndListedFiles)
{
    const std::string path = makeFile("tool.exe");
    // Category 100 with detection type 113 is governed by detectHackingTool. The record has to
    // count as a detection, because the protected and extension checks run only then.
    seed(path, record(100, 113, 2));
    neighbours.protectedPath = path;
    Sample sample = fileSample(path);
    // Using the test's own process lets the expected process name be read from /proc/self/exe.
    sample.pid = static_cast<int32_t>(::getpid());
    EXPECT_TRUE(run(sample, {}).hit);
    EXPECT_EQ(sample.get(Sample::IS_CRITICAL), "true");
    EXPECT_EQ(sample.get(Sample::EXTENSION_LISTED), "true");
    char self[4096] = {};
    // readlink() adds no terminator; the zeroed buffer and the one byte held back keep the text
    // terminated.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(sample.get(Sample::KEY_PROCESS_NAME), self);
}

} // namespace
} // namespace Tivor
