#include "hx/test/Namespace.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace hx::test {

bool inNamespace(const char* marker)
{
    return std::getenv(marker) != nullptr;
}

void runInNamespace(const std::string& unshareFlag, const std::string& test, const char* marker,
                    std::chrono::seconds timeout)
{
    const ChildResult result =
        runChild({"/usr/bin/unshare", unshareFlag, std::filesystem::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=" + test},
                 ChildOptions{{{marker, "1"}}, {}}, timeout);
    EXPECT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out << result.err;
}

} // namespace hx::test
