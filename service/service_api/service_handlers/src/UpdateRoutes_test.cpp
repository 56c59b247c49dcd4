// The "Update" and "Upgrade" routes.
#include "HandlersFixture.h"

#include <Tivor/Base/SecretStore.h>
#include <Tivor/Configuration/ConfigurationKeys.h>
#include <Tivor/Storage/Storage.h>
#include <Tivor/UpdateManager/SignatureUpdater.h>
#include <Tivor/UpdateManager/UpdateManager.h>
#include <Tivor/Upgrade/UpgradeManager.h>

#include <Poco/MD5Engine.h>
#include <Poco/ThreadPool.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <future>

namespace Tivor::ServiceAPI::Testing {
namespace {

// The engine's side of signature updates: takes every subtype it is offered.
struct TakingUpdater : UpdateManager::SignatureUpdater {
    // Succeeds but reports that nothing was updated.
    bool update(bool& updated, bool) override
    {
        updated = false;
        return true;
    }
    // Gives the same ids whatever is passed in.
    bool upgrade(const std::string&, std::vector<int>& ids) override
    {
        ids = {1, 5, 6};
        return true;
    }
    bool updateLastUpdatedDatetime() override { return true; }
};

// Puts real update and upgrade managers behind the routes, working in the fixture's temporary
// directory; only the engine's side is replaced.
class UpdateRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 0700), 0);
        storage = std::make_unique<Storage>("routes-test-key");
        UpdateManager::UpdateManager::Settings settings;
        settings.dataFolder = dir.path();
        settings.bspatch = "/usr/bin/bspatch";
        manager = std::make_unique<UpdateManager::UpdateManager>(*configuration, *storage, *secrets, settings);
        // The manager gets a plain pointer, so the updater member has to outlive it. It is set
        // before initialize(), so the manager has its updater from the start.
        manager->setUpdater(&updater);
        ASSERT_TRUE(manager->initialize());
        Upgrade::UpgradeManager::Settings upgradeSettings;
        upgradeSettings.dataFolder = dir.path();
        upgradeManager = std::make_unique<Upgrade::UpgradeManager>(*configuration, upgradeSettings);
        // The script source is on the local host, so the engine update route does not depend on an
        // outside server.
        configuration->setString(IConfigurationManager::PROFILE_DEFAULT, Configuration::upgrade_engine_url,
                                 "ftp://127.0.0.1/upgrade-engine", true, false);
        // The base fixture gets raw pointers; ownership stays with the unique_ptr members here.
        updateRoutes = manager.get();
        upgrades = upgradeManager.get();
    }

    void TearDown() override
    {
        // The base goes down first, while the managers its raw pointers refer to still exist.
        // Resetting them earlier would leave those pointers dangling.
        HandlersTest::TearDown();
        manager.reset();
        upgradeManager.reset();
    }

    // Members are destroyed in reverse order, so the updater and the storage, which the manager
    // was given, are declared before it.
    TakingUpdater updater;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<UpdateManager::UpdateManager> manager;
    std::unique_ptr<Upgrade::UpgradeManager> upgradeManager;
};

// Builds one entry per pair; the bool tells whether the text goes in as a path or as a name. Id,
// date, hash and the full flag are the same for each entry.
MsgArgsSignatureFilesInfo filesArgs(const std::vector<std::pair<std::string, bool>>& entries, const std::string& hash = {})
{
    MsgArgsSignatureFilesInfo args;
    for (const auto& [text, isPath] : entries) {
        auto* entry = args.add_infos();
        if (isPath)
            entry->set_filepath(text);
        else
            entry->set_filename(text);
        entry->set_fileid(0x10000001);
        // In 100-nanosecond steps from 1582 this is 13955241600 seconds. Less the 12219292800
        // seconds up to 1970, that leaves 1735948800, which is 4 January 2025, 00:00 UTC, the date
        // in the test file's name.
        entry->set_filedate(139552416000000000);
        entry->set_filehash(hash);
        entry->set_isfull(true);
    }
    return args;
}

// Sends the table's requests in order through the server, then reads the file list back to see
// what the one accepted push has stored.
TEST_F(UpdateRoutesTest, RoutesAnswerTheManagersResults)
{
    const std::string file = dir / "exeid_20250104_000000.sig";
    hx::test::writeFile(file, "signature content");
    Poco::MD5Engine md5;
    md5.update(std::string("signature content"));
    const std::string digest = Poco::DigestEngine::digestToHex(md5.digest());
    // digestToHex writes lower-case letters. The upper-case copy stands for the same digest but is
    // expected to be refused, so the comparison is by exact text.
    std::string upper = digest;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* name;
        std::string service;
        std::string operation;
        std::optional<std::string> data;
        std::string error;
    };
    // The order matters: the refused pushes come before the good file, so the list read afterwards
    // shows that they left no row behind. An empty error means success.
    const Case cases[] = {
        {"no entries", "Update", "updateSigFiles", encode(MsgArgsSignatureFilesInfo()), "Failed update of signature files"},
        {"only a name", "Update", "updateSigFiles", encode(filesArgs({{"a.sig", false}}, digest)),
         "Failed update of signature files"},
        {"upper-case digest", "Update", "updateSigFiles", encode(filesArgs({{file, true}}, upper)),
         "Failed update of signature files"},
        {"a path ending in ..", "Update", "updateSigFiles", encode(filesArgs({{dir / "..", true}}, digest)),
         "Failed update of signature files"},
        {"update now", "Update", "updateNow", encode([] { MsgArgsUpdateNow a; a.set_force(false); return a; }()), ""},
        {"no script", "Upgrade", "upgradeProduct", std::nullopt, "Failed to upgrade product"},
        {"no script source", "Upgrade", "upgradeEngineUpdate", std::nullopt, "Failed to update upgrade engine"},
        {"a good file", "Update", "updateSigFiles", encode(filesArgs({{file, true}}, digest)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceAPIResponse response = ask(c.service, c.operation, c.data);
        EXPECT_EQ(response.error(), c.error);
    }

    // The list: the stored rows in order, by name, never by path.
    const ServiceAPIResponse listed = ask("Update", "currentFilesInfo");
    EXPECT_FALSE(listed.has_error()) << listed.error();
    MsgArgsSignatureFilesInfo infos;
    ASSERT_TRUE(infos.ParseFromString(listed.result()));
    // Fatal on a mismatch, because the checks below index rows 0 and 11.
    ASSERT_EQ(infos.infos_size(), 12);
    // The replaced row went to the end; the seeds keep their order.
    EXPECT_EQ(infos.infos(0).fileid(), 0x10000005);
    // A seed row has no file behind it yet, so its name is empty.
    EXPECT_EQ(infos.infos(0).filename(), "");
    // This is 12219292800 seconds in 100-nanosecond steps, the distance from 1582 to 1970, so the
    // seed's date is the Unix epoch.
    EXPECT_EQ(infos.infos(0).filedate(), 122192928000000000);
    const auto& last = infos.infos(11);
    EXPECT_EQ(last.fileid(), 0x10000001);
    // Name and path are alternatives of one oneof. The file was pushed by path, but the list must
    // answer with the name.
    EXPECT_EQ(last.fileinfo_case(), MsgArgsSignatureFilesInfo::SignatureInfoEntry::kFilename);
    EXPECT_EQ(last.filename(), "exeid_20250104_000000.sig");
    EXPECT_FALSE(last.has_filepath());
    // The date comes back exactly as sent: it is a whole number of seconds, so keeping it to the
    // microsecond loses nothing.
    EXPECT_EQ(last.filedate(), 139552416000000000);
    EXPECT_EQ(last.filehash(), digest);
    EXPECT_TRUE(last.isfull());
    EXPECT_TRUE(last.updated());
}

TEST_F(HandlersTest, ClientsCannotChooseTheUpgradeScriptOrItsPublisher)
{
    // Either would let a client pick the code that root runs.
    for (const std::string key : {"upgrade.sign.public.key", "upgrade.engine.url"}) {
        // The key follows the text with no space between, as in "cant set
        // valueupgrade.engine.url".
        EXPECT_EQ(ask("Configuration", "setString", encode(valueArgs<MsgArgsOptionString>(key, std::string("x")))).error(),
                  "internal error, cant set value" + key);
        // The error alone would not prove that nothing was stored, so the configuration is read as
        // well.
        EXPECT_NE(configuration->getString(P0, key, false), "x");
    }
}

// Runs on the plain base fixture, which creates neither manager, so the handlers meet null
// pointers in their context.
TEST_F(HandlersTest, UpdateRoutesWithoutManagersAnswerAsUninitialised)
{
    MsgArgsUpdateNow now;
    now.set_force(true);
    EXPECT_FALSE(ask("Update", "updateNow", encode(now)).has_error());
    const std::string file = dir / "a.sig";
    hx::test::writeFile(file, "a");
    // The hash is the MD5 of "a", the file's content. File and digest therefore match, and the
    // error can only come from the absent manager.
    EXPECT_EQ(ask("Update", "updateSigFiles", encode(filesArgs({{file, true}}, "0cc175b9c0f1b6a831c399e269772661"))).error(),
              "Failed update of signature files");
    const ServiceAPIResponse listed = ask("Update", "currentFilesInfo");
    EXPECT_FALSE(listed.has_error());
    MsgArgsSignatureFilesInfo infos;
    ASSERT_TRUE(infos.ParseFromString(listed.result()));
    EXPECT_EQ(infos.infos_size(), 0);
    for (const char* operation : {"upgradeProduct", "upgradeEngineUpdate"})
        EXPECT_EQ(ask("Upgrade", operation).error(), "No UpgradeManager instance") << operation;
}

// With the pool full, starting the update throws. That must end as an error answer for this one
// request, while the server goes on serving later ones.
TEST_F(UpdateRoutesTest, UpdateNowWithoutAFreeThreadFailsTheRequestOnly)
{
    // Occupy every thread of Poco's default pool until the request has been answered.
    std::promise<void> release;
    // A shared future lets every blocker wait on the one promise.
    std::shared_future<void> released = release.get_future().share();
    // Counts the blockers that have got past their wait; the test may not leave before all of them
    // have.
    std::atomic<size_t> finished{0};
    struct Blocker : Poco::Runnable {
        Blocker(std::shared_future<void> f, std::atomic<size_t>& d) : until(std::move(f)), done(d) {}
        void run() override
        {
            until.wait();
            ++done;
        }
        std::shared_future<void> until;
        std::atomic<size_t>& done;
    };
    std::vector<std::unique_ptr<Blocker>> blockers;
    auto& pool = Poco::ThreadPool::defaultPool();
    // Starts blockers until the pool refuses one. The refused blocker is not kept, so
    // blockers.size() is exactly the number of threads held.
    for (;;) {
        auto blocker = std::make_unique<Blocker>(released, finished);
        try {
            pool.start(*blocker);
        } catch (const Poco::NoThreadAvailableException&) {
            break;
        }
        blockers.push_back(std::move(blocker));
    }
    MsgArgsUpdateNow args;
    args.set_force(false);
    // UpdateNow does not catch the pool's exception, so the client gets this general text and not
    // one written by the handler.
    EXPECT_EQ(ask("Update", "updateNow", encode(args)).error(), "internal error, failed to get response msg.");
    release.set_value();
    // The pool's threads still use the blockers and the counter, both local to this test, so it
    // waits until each has counted itself.
    ASSERT_TRUE(hx::test::eventually([&] { return finished.load() == blockers.size(); }));
    // The worker lives on.
    EXPECT_FALSE(ask("Update", "updateNow", encode(args)).has_error());
    EXPECT_FALSE(ask("Update", "currentFilesInfo").has_error());
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
