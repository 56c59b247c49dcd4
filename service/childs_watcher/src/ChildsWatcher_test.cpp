/*
 * Runs the watcher against a fake process table in a temporary folder and checks the exact list,
 * order included, that reaches a subscriber of pidsChanged.
 */
#include "Tivor/ChildsWatcher/ChildsWatcher.h"

#include "hx/test/TestSupport.h"

#include <Poco/Delegate.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Tivor::PIDVec;

struct Receiver {
    void onPids(const void*, const PIDVec& pids) { last = pids; }
    PIDVec last;
};

// A process tree: 1 -> {2 (proxy) -> {4 (acl_helper) -> 5}, 3 (engine daemon)}.
class ChildsWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        process(1, "/opt/hx/bin/hx_service", "2 3");
        process(2, "/opt/hx/squid/squid", "4");
        process(3, "/opt/hx/qivapi/daemon/QivapiDaemon", "");
        process(4, "/opt/hx/squid/acl_helper", "5");
        process(5, "/opt/hx/squid/worker", "");
        watcher.pidsChanged += Poco::delegate(&receiver, &Receiver::onPids);
    }
    // Unsubscribes while both objects exist: the receiver, declared after the watcher, is
    // destroyed first.
    void TearDown() override { watcher.pidsChanged -= Poco::delegate(&receiver, &Receiver::onPids); }

    void process(int pid, const std::string& exe, const std::string& children)
    {
        const std::string folder = proc.path() + "/" + std::to_string(pid);
        hx::test::makeFolders(folder + "/task/" + std::to_string(pid));
        hx::test::writeFile(folder + "/task/" + std::to_string(pid) + "/children", children);
        // The link can be created although its target does not exist.
        std::filesystem::create_symlink(exe, folder + "/exe");
    }

    hx::test::TempDir proc;
    Tivor::ChildsWatcher watcher{proc.path()};
    Receiver receiver;
};

TEST_F(ChildsWatcherTest, AnEmptyNameTrustsEveryDescendant)
{
    watcher.update({1}, "");
    // Depth first: 2 is followed by its own branch, 4 and 5, before its sibling 3.
    EXPECT_EQ(receiver.last, (PIDVec{1, 2, 4, 5, 3}));
}

TEST_F(ChildsWatcherTest, ANameLeavesOutMatchingProcessesAndTheirChildren)
{
    watcher.update({1}, "acl_helper");
    // Only the path of 4 matches; 5 is missing because the walk never descends into 4.
    EXPECT_EQ(receiver.last, (PIDVec{1, 2, 3}));
}

TEST_F(ChildsWatcherTest, AParentThatCannotBeReadStillEndsUpInTheList)
{
    // 77 has no folder, so its read fails and it is listed only as a seeded parent; the loop still
    // goes on to 3.
    watcher.update({77, 3}, "");
    EXPECT_EQ(receiver.last, (PIDVec{77, 3}));
}

} // namespace
