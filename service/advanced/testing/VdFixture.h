/*
 * Drives one detection at a time through VDTech and returns what that pass wrote to the daemon's
 * journal. SetUp prepares the configuration, the journal folder, the daemon and the engine in that
 * order, then seeds the cache with the digest of the process that detected() names. A test may add
 * file entries with cacheFile() and then call run(), more than once if needed, since digests
 * stored by one pass are seen by the next. recordOf() and fieldsOf() cut a returned line into
 * values to compare.
 */
#pragma once

// A reporting pass over the real engine control and the stand-in daemon, whose journal shows
// what reached the engine; the verdict cache is a fake holding digests and both cache times.

#include "FakeVerdictCache.h"
#include "VdSettings.h"
#include "XevTestSupport.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Verdane/VDTech.h"
#include "Tivor/Verdane/XEVEngine.h"
#include "Tivor/Verdane/XEVEngineAPI.h"

#include "hx/test/XevDaemon.h"

#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace hx::test::advanced {

inline constexpr const char* ProcessPath = "/opt/tool/bin/actor";
inline constexpr const char* ProcessMd5 = "0123456789abcdef0123456789abcdef";
inline constexpr int64_t CacheCreated = 1700000000;
inline constexpr int64_t CacheUpdated = 1700000100;

// googletest makes a new object for each test, so cache and storage start afresh, while the
// configuration, VdSettings and the data folder are shared by the whole process.
class VdEngineTest : public ::testing::Test {
protected:
    using VdTaskProcessor = Tivor::Verdane::VdTaskProcessor;

    // Before any member: the data path is resolved once per process.
    const std::string folder = dataFolder();

    // The settings a pass reads follow the configuration, as the service's task processor
    // keeps them.
    struct SettingsFollower {
        SettingsFollower()
        {
            // Loading comes first because onChange() hears only of later changes; without it the
            // settings could still hold what an earlier test left.
            load();
            configuration().configChanged += Poco::delegate(this, &SettingsFollower::onChange);
        }
        // Poco matches a delegate by object and method, so this equal one ends the subscription.
        // Left in place, the process-wide configuration would call a destroyed object.
        ~SettingsFollower() { configuration().configChanged -= Poco::delegate(this, &SettingsFollower::onChange); }
        SettingsFollower(const SettingsFollower&) = delete;
        SettingsFollower& operator=(const SettingsFollower&) = delete;
        void onChange(const void*, const std::string& key)
        {
            if (Tivor::Verdane::VdSettings::isCachedKey(key))
                load();
        }
        static void load() { Tivor::Verdane::VdSettings::instance().load(configuration()); }
    } follower;

    void SetUp() override
    {
        resetConfiguration();
        setFlag(Tivor::Configuration::module_vd_sendfile_enable, false);
        setFlag(Tivor::Configuration::engine_cache_compute_md5_enable, false);
        setNumber(Tivor::Configuration::engine_sample_send_maxsize_kb, 51200);
        // The folder outlives a test, so the journal of an earlier one is removed before the new
        // daemon starts.
        makeFolders(xevFolder() + "spool/");
        ::unlink((xevFolder() + "journal.log").c_str());
        daemon = std::make_unique<XevDaemon>(xevFolder(), XevDaemon::journalIni());
        engine = std::make_unique<Tivor::Verdane::XEVEngine>(std::make_unique<Tivor::Verdane::XEVEngineAPI>(),
                                                             configuration(), std::make_shared<FixedIdentity>(),
                                                             Tivor::Logger::instance());
        ASSERT_TRUE(engine->initialize());
        Tivor::Verdane::VerdictCacheEntry process;
        process.md5 = ProcessMd5;
        cache.put(ProcessPath, process);
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp failed, and the engine may not have been made by then.
        if (engine)
            engine->deinitialize();
    }

    static std::string xevFolder() { return dataFolder() + "xev/"; }
    static std::string spoolFolder() { return xevFolder() + "spool/"; }

    // A file entry as the cache holds it: found, with its digest, both times and the
    // modification time it was cached at.
    void cacheFile(const std::string& path, const std::string& md5, uint64_t mtime = UINT64_MAX / 2,
                   int64_t created = CacheCreated, int64_t updated = CacheUpdated)
    {
        Tivor::Verdane::VerdictCacheEntry entry;
        entry.md5 = md5;
        entry.mtime = mtime;
        entry.creationTime = created;
        entry.updateTime = updated;
        cache.put(path, entry);
    }

    static Tivor::Sample detected(const std::string& path, int profile = 1)
    {
        Tivor::Sample sample;
        sample.profile = profile;
        sample.pid = 4321;
        sample.uid = 0;
        sample.set(Tivor::Sample::TYPE, "file");
        sample.set(Tivor::Sample::FILENAME, path);
        sample.set(Tivor::Sample::KEY_PROCESS_NAME, ProcessPath);
        sample.set(Tivor::Sample::PPID, 1234);
        sample.set(Tivor::Sample::MALWARE_TYPE, 30);
        sample.set(Tivor::Sample::MALWARE_SUBTYPE, 33);
        sample.set(Tivor::Sample::MALWARE_TECHNOLOGY_ID, 9);
        sample.set(Tivor::Sample::DETECTION_ID, 77);
        sample.set(Tivor::Sample::PERFORMED_ACTION, 3);
        return sample;
    }

    // Runs one pass and gives the journal lines it added.
    std::vector<std::string> run(const Tivor::Sample& sample, unsigned char flags, bool* result = nullptr,
                                 int* sendStatus = nullptr, bool cacheHit = false)
    {
        const size_t before = daemon->journal().size();
        // The task sample is built on the address of the caller's sample, and tech on the address
        // of the task sample. Declared in this order, tech is destroyed before what it points to.
        const VdTaskProcessor::VDTaskSample copy(&sample, cacheHit, flags,
                                                 [this](const std::string& hash) { return storage.containsHash(hash); });
        VdTaskProcessor::VDTech tech(&copy, engine.get(), cache, spoolFolder());
        const bool done = tech.processTask();
        if (result != nullptr)
            *result = done;
        if (sendStatus != nullptr)
            *sendStatus = tech.sendStatus();
        // Status 11 puts the file's digest in storage, so a later run() that asks for the same
        // digest finds it there.
        if (tech.sendStatus() == 11)
            storage.addHash(tech.fileMd5());
        // Lines are taken by position, which relies on the journal only growing: with 4 lines
        // before and 6 after, the last 2 are returned.
        const auto lines = daemon->journal();
        return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
    }

    std::unique_ptr<XevDaemon> daemon;
    std::unique_ptr<Tivor::Verdane::XEVEngine> engine;
    FakeVerdictCache cache;
    MemoryVDDBStorage storage;
};

// The record of a "LOG <code> <channel> <record>" journal line.
inline std::string recordOf(const std::string& line)
{
    // Steps past three tabs; a line with fewer gives an empty string, and further tabs stay in the
    // record.
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        at = line.find('\t', at);
        if (at == std::string::npos)
            return {};
        ++at;
    }
    return line.substr(at);
}

inline std::vector<std::string> fieldsOf(const std::string& record)
{
    // Empty fields are kept so that positions hold: "a;;b" gives three fields, "a;" gives two, and
    // an empty record gives one empty field.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = record.find(';', start);
        fields.push_back(record.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

} // namespace hx::test::advanced
