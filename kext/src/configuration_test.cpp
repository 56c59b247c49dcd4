/*
 * Checks the configuration store through its public calls: default values per profile, replacing a
 * value, refcount-like use of one handler by two subscribers, and matching of paths and numbers
 * against lists. The fixture brings the store up before each test and stops it afterwards, so
 * handlers must not be carried from one test to the next. Numbers go in and out as 32-bit values,
 * while lists go in as raw bytes with an explicit length.
 */
#include "kext/configuration.h"
#include "kext/wildcard_match.h"

#include "Tivor/Kpi/Memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Configuration : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test subscribes to a
    // store that did not come up.
    void SetUp() override { ASSERT_EQ(avpm_cfg_init(), 0); }
    void TearDown() override
    {
        // Cleared here too, so a refusing hook cannot outlive a test that ended before clearing it
        // itself.
        Tivor::Kpi::setAllocationHook(nullptr);
        avpm_cfg_stop();
    }
    static uint32_t value(avpm_cfg_handler* h, uint32_t option)
    {
        // 0xDEAD (57005) equals none of the expected values, so a read that leaves v untouched
        // fails the comparison.
        uint32_t v = 0xDEAD;
        avpm_cfg_value_u32(h, option, &v, 1);
        return v;
    }
};

TEST_F(Configuration, ProfileDefaults)
{
    auto* p0 = avpm_cfg_subscribe(0, 0);
    auto* p1 = avpm_cfg_subscribe(1, 1, CFG_TRUSTED_PIDS);
    auto* p2 = avpm_cfg_subscribe(2, 0);
    struct Case {
        avpm_cfg_handler* handler;
        uint32_t option;
        uint32_t expected;
    } cases[] = {
        {p0, CFG_PROBE_THRESHOLD, 3}, {p0, CFG_PROBE_PERIOD, 8000}, {p0, CFG_PROBE_VALIDITY, 5000},
        {p1, CFG_ENABLED, 0},         {p1, CFG_TIMEOUT, 1000},      {p1, CFG_DEFAULT_ACTION, 3},
        {p1, CFG_DEFAULT_TTL, 5000},  {p2, CFG_TIMEOUT, 30000},     {p2, CFG_DEFAULT_ACTION, 3},
        {p1, CFG_TRUSTED_PIDS, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.handler, c.option), c.expected) << "option " << c.option;
    EXPECT_EQ(avpm_cfg_update_u32(p0, CFG_ENABLED, 1), -1) << "profile 0 holds no option 1";
}

TEST_F(Configuration, UpdatesAndFailedAllocationKeepsOldValue)
{
    auto* p1 = avpm_cfg_subscribe(1, 1, CFG_TRUSTED_PREFIXES);
    // The length is explicit because the constructor would otherwise stop at the first NUL and
    // keep 2 bytes of 6. Each entry ends with its own NUL.
    const std::string two("/a\0/b\0", 6);
    ASSERT_EQ(avpm_cfg_update(p1, CFG_TRUSTED_PREFIXES, two.data(), 6), 0);
    EXPECT_TRUE(avpm_cfg_list_find(p1, CFG_TRUSTED_PREFIXES, "/b/x"));
    // Also 6 bytes, so a store that took equal length for an unchanged value would still find
    // "/b/x" below.
    const std::string other("/c\0/d\0", 6);
    ASSERT_EQ(avpm_cfg_update(p1, CFG_TRUSTED_PREFIXES, other.data(), 6), 0) << "same length";
    EXPECT_FALSE(avpm_cfg_list_find(p1, CFG_TRUSTED_PREFIXES, "/b/x"));
    EXPECT_TRUE(avpm_cfg_list_find(p1, CFG_TRUSTED_PREFIXES, "/d"));

    // "/e" with its NUL takes 3 bytes, so refusing that size fails the update. The old list can
    // survive only if the new buffer is obtained before the old one is given up.
    Tivor::Kpi::setAllocationHook([](const std::string&, std::size_t size) { return size != 3; });
    EXPECT_EQ(avpm_cfg_update(p1, CFG_TRUSTED_PREFIXES, "/e", 3), -1);
    EXPECT_TRUE(avpm_cfg_list_find(p1, CFG_TRUSTED_PREFIXES, "/d")) << "the old value was lost";
    Tivor::Kpi::setAllocationHook(nullptr);

    // Null data with length 0 empties the list and counts as success.
    ASSERT_EQ(avpm_cfg_update(p1, CFG_TRUSTED_PREFIXES, nullptr, 0), 0);
    EXPECT_FALSE(avpm_cfg_list_find(p1, CFG_TRUSTED_PREFIXES, "/d"));
}

TEST_F(Configuration, SubscribeTwiceUnsubscribeTwice)
{
    // The second argument is the number of options that follow. Subscribing again to profile 1
    // must give the same handler and keep the 77 already set.
    auto* first = avpm_cfg_subscribe(1, 0);
    avpm_cfg_update_u32(first, CFG_TIMEOUT, 77);
    auto* second = avpm_cfg_subscribe(1, 1, CFG_TRUSTED_UIDS);
    EXPECT_EQ(first, second);
    EXPECT_EQ(value(second, CFG_TIMEOUT), 77u);
    avpm_cfg_unsubscribe(first);
    avpm_cfg_unsubscribe(first); // must not free twice: ASan would report it
}

TEST_F(Configuration, ListMatching)
{
    auto* p1 = avpm_cfg_subscribe(1, 3, CFG_TRUSTED_PREFIXES, CFG_TRUSTED_SUFFIXES, CFG_TRUSTED_WILDCARDS);
    // A list of numbers is passed as the array's bytes, 8 here, and looked up through a pointer to
    // one number.
    const uint32_t pids[] = {10, 20};
    auto* pidHandler = avpm_cfg_subscribe(2, 1, CFG_TRUSTED_PIDS);
    avpm_cfg_update(pidHandler, CFG_TRUSTED_PIDS, pids, sizeof(pids));
    const uint32_t twenty = 20, thirty = 30;
    EXPECT_TRUE(avpm_cfg_list_find(pidHandler, CFG_TRUSTED_PIDS, &twenty));
    EXPECT_FALSE(avpm_cfg_list_find(pidHandler, CFG_TRUSTED_PIDS, &thirty));

    // A prefix matches whole path components: "/Applications/Tool" takes "/Applications/Tool/x"
    // but not "/Applications/Toolbox", unless the entry itself ends in a slash. In wildcards a
    // star also spans slashes, a question mark needs exactly one character, and letter case
    // counts.
    struct Case {
        uint32_t option;
        const char* entry;
        const char* path;
        bool match;
    } cases[] = {
        {CFG_TRUSTED_PREFIXES, "/Applications/Tool", "/Applications/Tool", true},
        {CFG_TRUSTED_PREFIXES, "/Applications/Tool", "/Applications/Tool/x", true},
        {CFG_TRUSTED_PREFIXES, "/Applications/Tool", "/Applications/Toolbox", false},
        {CFG_TRUSTED_PREFIXES, "/Applications/", "/Applications/Toolbox", true},
        {CFG_TRUSTED_SUFFIXES, ".docx", "/a", false},
        {CFG_TRUSTED_SUFFIXES, ".docx", "/a/b.docx", true},
        {CFG_TRUSTED_WILDCARDS, "/Users/*/Downloads/*", "/Users/u/x/Downloads/f", true},
        {CFG_TRUSTED_WILDCARDS, "/data/?", "/data/", false},
        {CFG_TRUSTED_WILDCARDS, "/data/?", "/data/x", true},
        {CFG_TRUSTED_WILDCARDS, "*.DMG", "/a/b.dmg", false},
        {CFG_TRUSTED_WILDCARDS, "*a*b*c", "xxaxxbxxbxc", true},
    };
    for (const auto& c : cases) {
        // The added NUL is part of size(), so ".docx" is sent as 6 bytes. Each update replaces the
        // option's whole list, so entries of earlier cases cannot match later ones.
        const std::string list = std::string(c.entry) + '\0';
        ASSERT_EQ(avpm_cfg_update(p1, c.option, list.data(), static_cast<uint32_t>(list.size())), 0);
        EXPECT_EQ(avpm_cfg_list_find(p1, c.option, c.path) == 1, c.match) << c.entry << " against " << c.path;
    }
    EXPECT_FALSE(avpm_cfg_list_find(p1, CFG_TRUSTED_PREFIXES, "/x")) << "a missing option matched";
}

} // namespace
