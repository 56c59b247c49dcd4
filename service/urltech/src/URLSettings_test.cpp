/*
 * Checks that the settings snapshot follows the configuration: a change to a key it reads gives a
 * new snapshot, any other change gives the same one, and a snapshot already handed out stays as it
 * was. The managers live in memory, and their configChanged event is what the settings object
 * listens to. Further tests cover reading without that event, the parsing of list entries, and the
 * end of the subscription when the settings object is destroyed.
 */
#include "Tivor/URLTech/URLSettings.h"

#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Base/SecretStore.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tivor {
namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using Values = URLSettingsValues;

constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

// Reduces entries to their configured text, so that lists can be compared with plain strings.
std::vector<std::string> texts(const std::vector<URLListEntry>& list)
{
    std::vector<std::string> out;
    for (const URLListEntry& entry : list)
        out.push_back(entry.text);
    return out;
}

// Every key an analysis reads: a change of it is seen by the next call, and the value is
// the one written.
TEST(URLSettingsTest, AChangeOfEachReadKeyIsSeenByTheNextCall)
{
    struct Case {
        const char* key;
        // Writes a value other than the one read before, and tells whether values hold it.
        std::function<bool(ConfigurationManager&, const Values& before)> write;
        std::function<bool(const Values&, const Values& before)> holds;
    };
    // Writes the opposite of the value read before, so the write is a real change whatever the
    // default is.
    auto flag = [](const char* key, bool Values::*field) {
        return Case{key,
                    [key, field](ConfigurationManager& c, const Values& before) {
                        return c.setBool(P0, key, !(before.*field), false, false);
                    },
                    [field](const Values& v, const Values& before) { return v.*field != before.*field; }};
    };
    // The numbers are out of order on purpose: the comparison holds only if the list comes back as
    // written, 77 before 5.
    auto numbers = [](const char* key, std::vector<Poco::UInt64> Values::*field) {
        return Case{key,
                    [key](ConfigurationManager& c, const Values&) {
                        return c.setUInt64List(P0, key, {77, 5}, false, false);
                    },
                    [field](const Values& v, const Values&) { return v.*field == std::vector<Poco::UInt64>{77, 5}; }};
    };
    // One entry is bare and one has a scheme. Both must keep their text unchanged, although the
    // bare one is parsed with a scheme put in front.
    auto list = [](const char* key, std::vector<URLListEntry> Values::*field) {
        return Case{key,
                    [key](ConfigurationManager& c, const Values&) {
                        return c.setStringList(P0, key, {"a.example", "http://b.example/p"}, false, false);
                    },
                    [field](const Values& v, const Values&) {
                        return texts(v.*field) == std::vector<std::string>{"a.example", "http://b.example/p"};
                    }};
    };
    const Case cases[] = {
        flag("engine.url.detect.malware.enable", &Values::malwareDetection),
        flag("engine.url.detect.phishing.enable", &Values::phishingDetection),
        flag("engine.url.filtering.deny.unknown.enable", &Values::denyUnknown),
        flag("protection.url.filtering.enable", &Values::filteringEnabled),
        flag("protection.url.malware.enable", &Values::protectionEnabled),
        numbers("engine.url.filtering.deny.category.list", &Values::deniedCategories),
        numbers("engine.url.filtering.allow.category.list", &Values::allowedCategories),
        list("engine.url.product.white.list", &Values::productWhiteList),
        list("engine.url.filtering.white.list", &Values::filteringWhiteList),
        list("engine.url.filtering.black.list", &Values::filteringBlackList),
        list("engine.url.filtering.protection.white.list", &Values::protectionWhiteList),
    };
    for (const Case& c : cases) {
        // A new manager for each case, so a value written for one key cannot influence the next.
        ConfigurationManager configuration{SecretStore::instance()};  // in memory
        URLSettings settings(configuration, &configuration.configChanged);
        // This first call takes the snapshot; without it the later read would be the first one and
        // would prove nothing about noticing a change.
        const auto before = settings.current();
        // A copy, not a second pointer, so the original object can later be compared with what it
        // held at first.
        const Values kept = *before;
        // The written value must not be there already, or the check after the write would pass
        // without any change being seen.
        EXPECT_FALSE(c.holds(*before, kept)) << c.key;
        ASSERT_TRUE(c.write(configuration, kept)) << c.key;
        const auto after = settings.current();
        EXPECT_TRUE(c.holds(*after, kept)) << c.key;
        // What an analysis already took stays as it was.
        EXPECT_FALSE(c.holds(*before, kept)) << c.key;
    }
}

TEST(URLSettingsTest, WithoutAChangeTheSameSettingsAreHandedOut)
{
    ConfigurationManager configuration{SecretStore::instance()};
    URLSettings settings(configuration, &configuration.configChanged);
    const auto first = settings.current();
    // Compares the pointers and not the values: the very same object must come back.
    EXPECT_EQ(settings.current(), first);
    // A key the analysis does not read costs no new read.
    ASSERT_TRUE(configuration.setString(P0, "engine.url.tech.server.pattern", "127.0.0.%d", false, false));
    EXPECT_EQ(settings.current(), first);
    ASSERT_TRUE(
        configuration.setBool(P0, "protection.url.filtering.enable", !first->filteringEnabled, false, false));
    // The test still holds the first snapshot, so a new one cannot sit at the same address and the
    // pointers must differ.
    EXPECT_NE(settings.current(), first);
}

TEST(URLSettingsTest, WithNoAnnouncementToFollowEveryCallReads)
{
    ConfigurationManager configuration{SecretStore::instance()};
    // With no event to listen to, the settings object cannot know about changes, so it must not
    // keep a snapshot.
    URLSettings settings(configuration, nullptr);
    const bool before = settings.current()->filteringEnabled;
    ASSERT_TRUE(configuration.setBool(P0, "protection.url.filtering.enable", !before, false, false));
    EXPECT_EQ(settings.current()->filteringEnabled, !before);
}

TEST(URLSettingsTest, EntriesAreParsedOnceAndAnUnparsableOneIsKeptUnmatched)
{
    ConfigurationManager configuration{SecretStore::instance()};
    // Three kinds of entry: a bare host with a path, a full URL, and one whose opening bracket is
    // never closed, which the URI parser rejects.
    ASSERT_TRUE(configuration.setStringList(P0, "engine.url.filtering.black.list",
                                            {"a.example/p", "https://c.example", "http://[bad"}, false,
                                            false));
    const auto values = Values::read(configuration);
    const std::vector<URLListEntry>& list = values->filteringBlackList;
    // The rejected entry still counts, so positions in the list match the configured ones.
    ASSERT_EQ(list.size(), 3U);
    EXPECT_TRUE(list[0].parsed && list[0].bare);
    EXPECT_EQ(list[0].uri.getHost(), "a.example");
    EXPECT_EQ(list[0].uri.getPath(), "/p");
    EXPECT_TRUE(list[1].parsed && !list[1].bare);
    // An entry with its own scheme is parsed once and keeps it; "http" is put only before bare
    // ones.
    EXPECT_EQ(list[1].uri.getScheme(), "https");
    EXPECT_EQ(list[1].uri.getHost(), "c.example");
    EXPECT_FALSE(list[2].parsed);
    EXPECT_EQ(list[2].text, "http://[bad");
}

// The settings leave the announcement when destroyed, so a later change reaches no freed object
// (the sanitizer build reports it otherwise).
TEST(URLSettingsTest, ADestroyedSettingsObjectIsNoLongerNotified)
{
    ConfigurationManager configuration{SecretStore::instance()};
    {
        URLSettings settings(configuration, &configuration.configChanged);
        // Using the object once makes this the ordinary case of a settings object that has already
        // served a read.
        settings.current();
    }
    // The key is one the settings react to, so a subscription left behind would write to the
    // destroyed object.
    EXPECT_TRUE(configuration.setBool(P0, "protection.url.filtering.enable", true, false, false));
}

} // namespace
} // namespace Tivor
