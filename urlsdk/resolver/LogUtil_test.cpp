// LogUtil's copy on standard error: only the levels an operator must see.

#include "LogUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace RAVOSDK {
namespace {

TEST(LogUtil, StandardErrorForLevels0To3But2)
{
    // The prefix LogUtil puts before the text; the test runs in the same process, so the id
    // matches.
    const std::string pid = "(" + std::to_string(::getpid()) + ") ";
    struct {
        int level;
        bool shown;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {5, false}, {7, false}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        LogUtil(c.level, "ticket of client %d", 42);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.shown ? pid + "ticket of client 42\n" : "", err) << c.level;
    }
}

TEST(LogUtil, LongTextIsCut)
{
    std::string text(30000, 'x');
    ::testing::internal::CaptureStderr();
    // The buffer holds 20,480 characters including the terminating null, so 20,479 of the 30,000
    // remain. The process id is added when the cut text is printed, so it takes nothing from that
    // limit.
    LogUtil(3, "%s", text.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    const std::string pid = "(" + std::to_string(::getpid()) + ") ";
    EXPECT_EQ(pid + std::string(20479, 'x') + "\n", err);
}

} // namespace
} // namespace RAVOSDK
