#include "Tivor/Proc/ProcessTable.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Tivor::Proc::ProcessTable;

void fixtureTable(const hx::test::TempDir& proc, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        hx::test::makeFolders(proc / name);
    hx::test::writeFile(proc / "cpuinfo", "x");
}

// After a wrap the newest processes have the lowest pids: those up to the last pid handed out
// come first, downwards, then those above it. A table that tells no last pid, or a last pid
// above every entry, gives the highest first.
TEST(ProcessTable, TheNewestProcessesComeFirstAcrossAWrapOfThePids)
{
    struct Row {
        const char* loadLine;
        std::vector<pid_t> order;
    };
    const Row rows[] = {
        {nullptr, {32000, 30001, 300, 42, 7}},
        {"0.52 0.58 0.59 2/1234 300\n", {300, 42, 7, 32000, 30001}},
        {"0.52 0.58 0.59 2/1234 301", {300, 42, 7, 32000, 30001}},
        {"0.52 0.58 0.59 2/1234 6\n", {32000, 30001, 300, 42, 7}},
        {"0.52 0.58 0.59 2/1234 40000\n", {32000, 30001, 300, 42, 7}},
        {"garbled", {32000, 30001, 300, 42, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.loadLine == nullptr ? "no load line" : row.loadLine);
        const hx::test::TempDir proc;
        fixtureTable(proc, {"7", "300", "42", "32000", "30001", "self", "12x", "-3"});
        if (row.loadLine != nullptr)
            hx::test::writeFile(proc / "loadavg", row.loadLine);
        const ProcessTable table(proc.path());
        ASSERT_EQ(table.error(), 0);
        EXPECT_EQ(table.newestFirst(), row.order);
    }
    EXPECT_EQ(ProcessTable("/nonexistent-table").error(), ENOENT);
}

TEST(ProcessTable, TheRealTableHoldsThisProcessWithItsOwner)
{
    const ProcessTable table;
    ASSERT_EQ(table.error(), 0);
    const std::vector<pid_t>& pids = table.newestFirst();
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    uid_t uid = 12345;
    ASSERT_TRUE(table.owner(::getpid(), uid));
    EXPECT_EQ(uid, ::geteuid());
    EXPECT_FALSE(table.owner(-1, uid));
    EXPECT_FALSE(table.owner(0, uid));
}

// Only a descriptor on one of the sockets counts; the first in the folder's order answers.
TEST(ProcessTable, ADescriptorOnOneOfTheSocketsIsFound)
{
    const hx::test::TempDir proc;
    fixtureTable(proc, {"77/fd", "78/fd"});
    for (const auto& [fd, target] : std::vector<std::pair<const char*, const char*>>{
             {"0", "/dev/null"},
             {"1", "pipe:[555]"},
             {"3", "socket:[1234]"},
             {"4", "socket:[98765]"},
             {"5", "socket:[4321"},
             {"6", "socket:[12x]"},
             {"7", "anon_inode:[eventpoll]"}})
        std::filesystem::create_symlink(target, proc / (std::string("77/fd/") + fd));
    // A process of thousands of descriptors is listed over several reads.
    for (int fd = 10; fd < 2010; ++fd)
        std::filesystem::create_symlink("socket:[" + std::to_string(100000 + fd) + "]",
                                        proc / ("78/fd/" + std::to_string(fd)));
    const ProcessTable table(proc.path());
    struct Row {
        pid_t pid;
        std::set<uint64_t> inodes;
        int fd;
    };
    const Row rows[] = {
        {77, {1234}, 3},  {77, {98765, 1}, 4}, {77, {555}, -1},       {77, {4321}, -1},     {77, {12}, -1},
        {77, {}, -1},     {79, {1234}, -1},    {78, {102009}, 2009},  {78, {102010}, -1},   {-1, {1234}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pid);
        SCOPED_TRACE(row.inodes.empty() ? 0 : *row.inodes.begin());
        EXPECT_EQ(table.socketDescriptor(row.pid, row.inodes), row.fd);
    }
}

} // namespace
