/*
 * Checks the DNS-over-HTTP cache from outside: the query it builds, the entries and lifetime it
 * takes from an answer's text, and the addresses it then hands out. Times are passed in as plain
 * numbers, so the tests run without a clock or a network.
 */
#include "DnsOverHttpCache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

using Entries = std::map<std::string, std::string>;

TEST(DnsOverHttpCache, QueryNamesEveryCentreInOrder)
{
    EXPECT_EQ("/httpdns?domains=c1.test,c2.test,c3.test", CDnsOverHttpCache::Query({"c1.test", "c2.test", "c3.test"}));
}

TEST(DnsOverHttpCache, AnswerParsing)
{
    // The body lines read as name, status, address and an optional TTL. In the first case c3.test
    // has status 3 and leaves no entry, and of the TTLs 300 and 120 the cache keeps 120. Without a
    // TTL the result is 999.
    struct {
        const char* body;
        Entries entries;
        int32_t ttl;
    } cases[] = {
        {"domain: c1.test,0,127.0.0.1,300\r\ndomain: c2.test,0,127.0.0.2,120\r\ndomain: c3.test,3,127.0.0.3\r\n",
         {{"c1.test", "127.0.0.1"}, {"c2.test", "127.0.0.2"}},
         120},
        {"\r\ndomain: c1.test,0,127.0.0.1,5\r\n", {}, 999},                                  // no header block
        {"Domain: a,0,1.1.1.1\r\ndomains: b,0,2.2.2.2\r\ndom: c,0,3.3.3.3\r\n", {{"a", "1.1.1.1"}, {"b", "2.2.2.2"}}, 999},
        {"domain: a,0,1.1.1.1\r\ndomain: a,0,9.9.9.9\r\n", {{"a", "1.1.1.1"}}, 999},          // the first wins
        {"domain: a,0\r\ndomain: b\r\nX-Other: c,0,3.3.3.3\r\n", {}, 999},                     // missing tokens
        {"domain: a,0,1.1.1.1,5000\r\n", {{"a", "1.1.1.1"}}, 999},                             // capped
        {"domain: a,0,1.1.1.1,soon\r\n", {{"a", "1.1.1.1"}}, 0},                               // not a number
        {"domain: a\\,b,0,\r\n 1.1.1.1 ,60\r\n", {{"a,b", "1.1.1.1"}}, 60},                    // escape, folding
    };
    for (const auto& c : cases) {
        CDnsOverHttpCache cache;
        cache.Parse(c.body, 1000);
        EXPECT_EQ(c.entries, cache.GetEntries()) << c.body;
        EXPECT_EQ(c.ttl, cache.GetTTL()) << c.body;
    }
}

TEST(DnsOverHttpCache, KeptForItsTtlAndFallingBackToCurrentAddresses)
{
    CDnsOverHttpCache cache;
    EXPECT_TRUE(cache.IsDue(0)) << "the first call asks";
    // Parsed at time 1000 with a TTL of 120, the answer holds through 1119 and is due again at
    // 1120.
    cache.Parse("domain: c1.test,0,127.0.0.1,300\r\ndomain: c2.test,0,127.0.0.2,120\r\n", 1000);
    EXPECT_FALSE(cache.IsDue(1119));
    EXPECT_TRUE(cache.IsDue(1120));
    // c3.test has no entry, so it gets the fallback at its own position, 10.0.0.3.
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.2", "10.0.0.3"}),
              cache.Addresses({"c1.test", "c2.test", "c3.test"}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
}

} // namespace
} // namespace RAVOSDK
