// The library instance's limit on threads talking to a centre at once.

#include "NetworkLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace RAVOSDK {
namespace {

// Eight threads enter repeatedly; returns the most seen inside at once.
int MostInside(CNetworkLimiter& limiter)
{
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                CNetworkLimiter::CEntry entry(&limiter);
                int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                --inside;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    return most.load();
}

TEST(NetworkLimiter, AtMostTheCountInside)
{
    CNetworkLimiter limiter;
    limiter.SetCount(2);
    EXPECT_LE(MostInside(limiter), 2);
    limiter.SetCount(1);
    EXPECT_EQ(1, MostInside(limiter));
}

TEST(NetworkLimiter, NoCountNoLimit)
{
    CNetworkLimiter limiter;
    EXPECT_GE(MostInside(limiter), 1);
    CNetworkLimiter::CEntry none(nullptr); // a session without a limiter
}

TEST(NetworkLimiter, ThreadInsideMayEnterAgain)
{
    CNetworkLimiter limiter;
    limiter.SetCount(1);
    CNetworkLimiter::CEntry outer(&limiter);
    // Would wait for ever if the outer unit were not handed over.
    CNetworkLimiter::CEntry inner(&limiter);
    SUCCEED();
}

} // namespace
} // namespace RAVOSDK
