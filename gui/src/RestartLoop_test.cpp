/*
 * Drives runWithRestart with scripted results to check the number of lives, the final status and
 * the order of calls.
 */
#include "RestartLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tivor::Gui {
namespace {

TEST(RestartLoop, ARestartResultStartsANewLifeAndTheLastResultIsTheStatus)
{
    struct Case {
        std::vector<int> results;
        int status;
        int lives;
    };
    for (const Case& c : {Case{{0}, 0, 1}, Case{{RestartCode, 0}, 0, 2}, Case{{RestartCode, RestartCode, 1}, 1, 3},
                          Case{{2}, 2, 1}}) {
        std::size_t lives = 0;
        // at() throws when a life too many is started, so a loop that fails to stop ends the test.
        const int status = runWithRestart([&] { return c.results.at(lives++); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(lives, static_cast<std::size_t>(c.lives));
    }
}

TEST(RestartLoop, EachFurtherLifeIsRenewedFirst)
{
    std::vector<std::string> order;
    const std::vector<int> results = {RestartCode, RestartCode, 0};
    std::size_t lives = 0;
    runWithRestart(
        [&] {
            order.push_back("life");
            return results.at(lives++);
        },
        [&] { order.push_back("renew"); });
    // Two restarts give two renewals, each between lives: none precedes the first or follows the
    // last.
    EXPECT_EQ(order, (std::vector<std::string>{"life", "renew", "life", "renew", "life"}));
}

} // namespace
} // namespace Tivor::Gui
