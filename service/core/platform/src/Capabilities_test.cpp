/*
 * Covers the capability query for empty, invalid and real requests, on this process and on a child
 * that has given its privileges up.
 */
#include "Tivor/Platform/Capabilities.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Tivor::Platform;

TEST(Capabilities, NoCapabilitiesAskedIsAlwaysHeld)
{
    EXPECT_TRUE(hasEffectiveCapabilities({}));
}

TEST(Capabilities, InvalidNumberOrProcessIsNotHeld)
{
    EXPECT_FALSE(hasEffectiveCapabilities({-1}));
    // Two words of 32 bits hold the numbers 0 to 63, so 64 is the first one out of range.
    EXPECT_FALSE(hasEffectiveCapabilities({64}));
    EXPECT_FALSE(hasEffectiveCapabilities({CAP_CHOWN}, 0x3fffffff));
}

TEST(Capabilities, ChildThatDroppedItsCapabilitiesHasNoFullDiskAccess)
{
    // A non-root child keeps no effective capabilities; whoever runs the test, it must say no.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Changing from root to another user id clears the effective set. The byte is written only
        // afterwards, so the parent's read returns once the privileges are gone.
        if (::getuid() == 0 && ::setuid(65534) != 0)
            ::_exit(2);
        char c = 'x';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(3);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_FALSE(hasFullDiskAccess(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(Capabilities, RootHoldsFullDiskAccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    EXPECT_TRUE(hasFullDiskAccess());
}

} // namespace
