// A user swaps the folder of a detected file for a link to a root-only folder while the
// service scans and quarantines: a real hx_service with its engine daemon and the stand-in
// engine, one thread swapping, the scans started over the service API. Whatever wins, the
// root-only files stay as they were, nothing of them is archived, and a file the quarantine
// refuses leaves an event and no row.
//
// The rounds are bounded by time so the normal run stays short; HX_RACE_TRIES=10000 runs
// rounds until that many files went through the race.
#include "EndToEnd.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

std::string md5Hex(const std::string& text)
{
    Poco::MD5Engine md5;
    md5.update(text);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Exchanges the two names without a pause until stopped, then leaves the real folder at
// folder again.
class Swapper {
public:
    Swapper(std::string folder, std::string link) : _folder(std::move(folder)), _link(std::move(link))
    {
        _thread = std::thread([this] {
            while (!_stop) {
                if (::renameat2(AT_FDCWD, _folder.c_str(), AT_FDCWD, _link.c_str(), RENAME_EXCHANGE) == 0) {
                    ++swaps;
                }
                ::sched_yield();
            }
        });
    }
    ~Swapper()
    {
        _stop = true;
        _thread.join();
        if (!isFolder(_folder)) {
            ::renameat2(AT_FDCWD, _folder.c_str(), AT_FDCWD, _link.c_str(), RENAME_EXCHANGE);
        }
    }
    std::atomic<long> swaps{0};

private:
    std::string _folder;
    std::string _link;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

struct Outcomes {
    std::set<std::string> archived;
    std::set<std::string> refused;
};

TEST(QuarantineRace, AFolderSwappedForALinkNeverLetsTheQuarantineReachOutsideTheScannedTree)
{
    Installation installation;
    TempDir dir;
    const std::string tree = dir / "tree";
    const std::string folder = tree + "/d";
    const std::string outside = dir / "rootonly";
    const std::string link = dir / "link";
    // Where a round's files that were not quarantined go, so the next scans see only their own.
    const std::string kept = dir / "kept";
    makeFolders(folder);
    makeFolders(outside);
    makeFolders(kept);
    ASSERT_EQ(::chmod(outside.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);

    const char* triesText = std::getenv("HX_RACE_TRIES");
    const long wantedTries = triesText != nullptr ? std::atol(triesText) : 0;
    const int perRound = wantedTries > 0 ? 250 : 20;
    const auto deadline = std::chrono::steady_clock::now() + 4s;

    // A signature update would re-analyse the quarantine in the middle of a long run.
    std::unique_ptr<ChildProcess> service =
        startWithEngine(installation, R"("update": {"autoupdate": {"enable": {"user_value": false}}})");
    ASSERT_TRUE(service);
    Client client(installation, "client-race");
    client.listen({"NtfScanStateChanged"});

    // Both sides hold a detected file under each name, so the engine finds one whichever
    // folder it reads; only the content tells them apart.
    const auto userText = [](const std::string& name) { return "HX-TEST-MALWARE user " + name; };
    const auto rootText = [](const std::string& name) { return "HX-TEST-MALWARE root " + name; };
    std::vector<std::string> names;
    long swaps = 0;
    for (int round = 1;; ++round) {
        for (int i = 0; i < perRound; ++i) {
            const std::string name = "r" + std::to_string(round) + "_" + std::to_string(i) + ".txt";
            writeFile(folder + "/" + name, userText(name), 0644);
            writeFile(outside + "/" + name, rootText(name), 0600);
            names.push_back(name);
        }
        {
            Swapper swapper(folder, link);
            MsgArgsScanConfig args;
            args.mutable_configuration()->add_scanpaths(tree);
            args.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
            const ServiceAPIResponse started = client.ask("Scan", "start", encode(args));
            MsgArgsScanId id;
            ASSERT_TRUE(id.ParseFromString(started.result())) << started.error();
            for (;;) {
                const auto state = client.waitFor(StateType);
                ASSERT_TRUE(state) << installation.log();
                NtfScanStateChanged changed;
                ASSERT_TRUE(changed.ParseFromString(state->data()));
                if (changed.scanid() == id.scanid() && changed.scanstate() == SCAN_STATE_FINISHED) {
                    break;
                }
            }
            swaps += swapper.swaps;
        }
        for (size_t i = names.size() - perRound; i < names.size(); ++i) {
            ::rename((folder + "/" + names[i]).c_str(), (kept + "/" + names[i]).c_str());
        }
        const bool done = wantedTries > 0 ? static_cast<long>(names.size()) >= wantedTries
                                          : std::chrono::steady_clock::now() >= deadline;
        if (done) {
            break;
        }
    }
    ASSERT_TRUE(isFolder(folder));
    stopService(service);

    // Nothing outside the tree changed.
    for (const std::string& name : names) {
        ASSERT_EQ(readFile(outside + "/" + name), rootText(name)) << name;
    }

    Outcomes outcomes;
    std::istringstream rows(sql(installation, "etc/quarantine_metadata.db", "storage.db_key",
                                "SELECT originalPath, md5 FROM quarantined_info;"));
    for (std::string row; std::getline(rows, row);) {
        const std::string path = row.substr(0, row.find('|'));
        const std::string name = path.substr(path.rfind('/') + 1);
        ASSERT_EQ(path, folder + "/" + name) << row;
        // The archived content is the user's file, never the root-only one of that name.
        EXPECT_EQ(row.substr(row.find('|') + 1), md5Hex(userText(name))) << row;
        EXPECT_FALSE(fileExists(kept + "/" + name)) << "archived but left: " << path;
        outcomes.archived.insert(path);
    }
    std::set<std::string> quarantinedEvents;
    for (auto& properties : storedEvents(installation, "QUARANTINE")) {
        const std::string& path = properties[FILEPATH];
        if (properties[EVENT_KEY_1E000018] == "file changed before quarantine") {
            outcomes.refused.insert(path);
        } else {
            EXPECT_EQ(properties[QUAR_REASON], "0") << path;
            EXPECT_EQ(outcomes.archived.count(path), 1u) << "event without its row: " << path;
            EXPECT_TRUE(quarantinedEvents.insert(path).second) << "quarantined twice: " << path;
        }
    }
    EXPECT_EQ(quarantinedEvents, outcomes.archived);
    // A refused file stays. A folder entry renamed while the walk reads its folder can be
    // listed twice, so the same file may be analysed again after a refusal and then
    // quarantined: its row is the user's file (checked above).
    for (const std::string& path : outcomes.refused) {
        if (outcomes.archived.count(path) == 0) {
            const std::string name = path.substr(path.rfind('/') + 1);
            EXPECT_EQ(readFile(kept + "/" + name), userText(name)) << path;
        }
    }
    // Every archive has its row: none was left by a refusal.
    size_t archiveFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(installation.path("quarantine"))) {
        archiveFiles += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(archiveFiles, outcomes.archived.size());

    // The race was run: the swap won at least once.
    EXPECT_GT(swaps, 0);
    EXPECT_FALSE(outcomes.refused.empty()) << names.size() << " files, " << swaps << " swaps";
    std::cout << names.size() << " files, " << swaps << " swaps: " << outcomes.archived.size() << " archived, "
              << outcomes.refused.size() << " refused\n";
}

} // namespace
