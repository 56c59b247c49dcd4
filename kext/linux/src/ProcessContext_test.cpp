// The opener as /proc shows it, through the test's own process: a group of its own makes the
// group differ from the one it was started in, so a field read from the wrong place shows.

#include "kext/linux/ProcessContext.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Kext::Linux::ProcessContext;

TEST(ProcessContext, ReadsTheUidParentAndGroupOfAProcess)
{
    for (const bool ownGroup : {false, true}) {
        SCOPED_TRACE(ownGroup ? "own group" : "group it was started in");
        if (ownGroup) {
            ASSERT_EQ(::setpgid(0, 0), 0);
        }
        ProcessContext context(::getpid());
        EXPECT_EQ(context.pid(), ::getpid());
        EXPECT_EQ(context.uid(), ::geteuid());
        EXPECT_EQ(context.ppid(), ::getppid());
        EXPECT_EQ(context.pgid(), ::getpgrp());
    }
}

TEST(ProcessContext, AProcessThatIsGoneReadsAsNobodys)
{
    // Above any pid the kernel hands out (pid_max is at most 2^22).
    ProcessContext context(0x7FFFFFF0);
    EXPECT_EQ(context.uid(), 0u);
    EXPECT_EQ(context.ppid(), 0);
    EXPECT_EQ(context.pgid(), 0);
}

} // namespace
