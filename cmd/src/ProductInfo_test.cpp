/*
 * Checks timeToString for zero, the Unix epoch and both sides of it.
 */
#include "hx/cmd/ProductInfo.h"

#include <gtest/gtest.h>

namespace hx::cmd {
namespace {

TEST(TimeToString, NeverSetAndUtcTimes)
{
    EXPECT_EQ(timeToString(0), "<not available>");
    EXPECT_EQ(timeToString(122192928000000000LL), "1970-01-01T00:00:00");
    // The last tick of a second must not round up.
    EXPECT_EQ(timeToString(122192928000000000LL + 1700000000LL * 10000000LL + 9999999), "2023-11-14T22:13:20");
    EXPECT_EQ(timeToString(122192928000000000LL - 1), "1969-12-31T23:59:59");
}

} // namespace
} // namespace hx::cmd
