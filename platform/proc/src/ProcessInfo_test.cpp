#include "Tivor/ProcessInfo.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

TEST(ProcessInfo, ExecutableOfThisProcess)
{
    EXPECT_EQ(Tivor::Proc::executablePath(::getpid()), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(ProcessInfo, UnknownOrInvalidPidGivesEmpty)
{
    hx::test::TempDir proc;
    EXPECT_EQ(Tivor::Proc::executablePath(4242, proc.path()), "");
    EXPECT_EQ(Tivor::Proc::executablePath(0), "");
    EXPECT_EQ(Tivor::Proc::executablePath(-1), "");
}

TEST(ProcessInfo, ReadsTheLinkUnderAnotherRoot)
{
    hx::test::TempDir proc;
    hx::test::makeFolders(proc / "77");
    std::filesystem::create_symlink("/usr/local/halvex/bin/hx service", proc / "77/exe");
    EXPECT_EQ(Tivor::Proc::executablePath(77, proc.path()), "/usr/local/halvex/bin/hx service");
}

} // namespace
