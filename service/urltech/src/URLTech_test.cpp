#include "Tivor/URLTech/URLTech.h"

#include "Tivor/URLTech/URLScheduler.h"
#include "Tivor/URLTech/URLSettings.h"

#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Base/SecretStore.h>
#include <Tivor/Intercept/Collaborators.h>
#include <Tivor/Sample/Sample.h>
#include <hx/test/LogCapture.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tivor {
namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;

constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

// Each URL statistics call as "<category> allowed|denied".
class RecordingNeighbours : public Intercept::TechNeighbours {
public:
    void incStatCounter(int, uint64_t) override {}
    void incUrlStatCounter(uint32_t category, bool allowed) override
    {
        calls.push_back(std::to_string(category) + (allowed ? " allowed" : " denied"));
    }
    bool isProtected(const std::string&) override { return false; }
    std::vector<std::string> calls;
};

using Setup = std::function<void(ConfigurationManager&)>;

Setup lists(const char* key, std::vector<std::string> entries)
{
    return [=](ConfigurationManager& c) { ASSERT_TRUE(c.setStringList(P0, key, entries, false, false)); };
}
Setup numbers(const char* key, std::vector<Poco::UInt64> values)
{
    return [=](ConfigurationManager& c) { ASSERT_TRUE(c.setUInt64List(P0, key, values, false, false)); };
}
Setup flag(const char* key, bool value)
{
    return [=](ConfigurationManager& c) { ASSERT_TRUE(c.setBool(P0, key, value, false, false)); };
}

struct Row {
    const char* what;
    std::vector<Setup> setup;
    std::string url;
    // The categorizer's answer; none is a failed classification.
    std::optional<std::vector<uint16_t>> categories;
    const char* action;  // recommended_action, or "" when the technology set none
    std::vector<uint16_t> results;
    const char* classification;
    const char* malwareType;
    uint16_t blockingCategory;
    std::vector<std::string> counted;
    bool categorized;
};

struct Outcome {
    std::string action;
    std::vector<uint16_t> results;
    std::string classification;
    std::string malwareType;
    uint16_t blockingCategory = 0;
    std::vector<std::string> counted;
    int categorizerCalls = 0;
};

Outcome analyse(const Row& row)
{
    ConfigurationManager configuration{SecretStore::instance()};  // in memory
    for (const Setup& setup : row.setup) {
        setup(configuration);
    }
    URLScheduler scheduler(configuration);
    RecordingNeighbours neighbours;
    Outcome outcome;
    URLTechContext context{configuration, scheduler,
                           [&](const std::string& url, std::vector<uint16_t>& categories) {
                               ++outcome.categorizerCalls;
                               EXPECT_EQ(url, row.url);
                               if (!row.categories) {
                                   return false;
                               }
                               categories.insert(categories.end(), row.categories->begin(), row.categories->end());
                               return true;
                           },
                           neighbours};
    Sample sample(7);
    sample.set(Sample::TYPE, "url");
    sample.set(Sample::URL, row.url);
    URLTech tech(&sample, context);
    EXPECT_TRUE(tech.analyze());
    tech.updateStatCounter();

    outcome.action = sample.contains(Sample::RECOMMENDED_ACTION) ? sample.get(Sample::RECOMMENDED_ACTION) : "";
    outcome.results = sample.categories;
    outcome.classification = sample.contains(Sample::CLASSIFICATION) ? sample.get(Sample::CLASSIFICATION) : "";
    outcome.malwareType = sample.contains(Sample::MALWARE_TYPE) ? sample.get(Sample::MALWARE_TYPE) : "";
    outcome.blockingCategory = sample.blockingCategory;
    outcome.counted = neighbours.calls;
    return outcome;
}

const char* const White = "engine.url.filtering.white.list";
const char* const Black = "engine.url.filtering.black.list";
const char* const ProtectionWhite = "engine.url.filtering.protection.white.list";
const char* const Denied = "engine.url.filtering.deny.category.list";
const char* const Allowed = "engine.url.filtering.allow.category.list";
const char* const DenyUnknown = "engine.url.filtering.deny.unknown.enable";

TEST(URLTechTest, AnalysisTable)
{
    const std::vector<Row> rows = {
        {"both protections off: untouched, nothing counted",
         {flag("protection.url.malware.enable", false), flag("protection.url.filtering.enable", false),
          lists(Black, {"bad.example"})},
         "http://bad.example/x", std::vector<uint16_t>{10}, "", {}, "", "", 0, {}, false},
        {"product white list: allowed without results",
         {lists(Black, {"tivor.example"})},
         "https://www.tivor.example/update", std::vector<uint16_t>{10}, "allow", {}, "", "", 0, {}, false},
        {"white-listed phishing URL",
         {lists(White, {"phish.example"})},
         "http://phish.example/login", std::vector<uint16_t>{31}, "deny", {31, 1000}, "malware", "PhisFraud", 31,
         {"31 denied", "1000 allowed"}, true},
        {"white-listed URL: its denied filtering category is not weighed",
         {lists(White, {"fine.example"}), numbers(Denied, {5})},
         "http://fine.example/", std::vector<uint16_t>{5}, "allow", {1000}, "", "", 0, {"1000 allowed"}, true},
        {"black-listed without security categories",
         {lists(Black, {"bad.example"}), numbers(Allowed, {7}), flag(DenyUnknown, true)},
         "http://bad.example/x", std::vector<uint16_t>{5, 7}, "deny", {1001, 5, 7}, "PUI", "Undefined", 1001,
         {"1001 denied", "5 denied", "7 allowed"}, true},
        {"black list wins over the protection white list",
         {lists(Black, {"bad.example"}), lists(ProtectionWhite, {"bad.example"})},
         "http://bad.example/x", std::vector<uint16_t>{}, "deny", {1001}, "PUI", "Undefined", 1001,
         {"1001 denied"}, true},
        {"protection white list skips the classification",
         {lists(ProtectionWhite, {"cdn.example"})},
         "https://cdn.example/a.js", std::vector<uint16_t>{10}, "allow", {1002}, "", "", 0, {"1002 allowed"}, false},
        {"outside today's window: no lists, malware still denies",
         {flag("engine.url.schedule.enable", true), lists(Black, {"bad.example"}), flag(DenyUnknown, true)},
         "http://bad.example/x", std::vector<uint16_t>{5, 10}, "deny", {10}, "malware", "MaliciousUrl", 10,
         {"10 denied"}, true},
        {"classification failure: lists only",
         {flag(DenyUnknown, true)},
         "http://any.example/", std::nullopt, "allow", {}, "", "", 0, {}, true},
        {"classification failure on a black-listed URL",
         {lists(Black, {"bad.example"})},
         "http://bad.example/", std::nullopt, "deny", {1001}, "PUI", "Undefined", 1001, {"1001 denied"}, true},
        {"security categories first, the last returned first",
         {numbers(Denied, {5})},
         "http://x.example/", std::vector<uint16_t>{5, 10, 31, 42}, "deny", {42, 31, 10, 5}, "malware",
         "MaliciousUrl", 42, {"42 denied", "31 denied", "10 denied", "5 denied"}, true},
        {"malware detection off: its categories are skipped",
         {flag("engine.url.detect.malware.enable", false)},
         "http://x.example/", std::vector<uint16_t>{10, 61}, "allow", {}, "", "", 0, {}, true},
        {"protection off: security categories neither weighed nor denying",
         {flag("protection.url.malware.enable", false)},
         "http://x.example/", std::vector<uint16_t>{31, 100}, "allow", {}, "", "", 0, {}, true},
        {"the denied list is asked before the allowed list",
         {numbers(Denied, {5}), numbers(Allowed, {5})},
         "http://x.example/", std::vector<uint16_t>{5}, "deny", {5}, "PUI", "Undefined", 5, {"5 denied"}, true},
        {"an entry above 65535 never matches its low 16 bits",
         {numbers(Denied, {65536 + 5})},
         "http://x.example/", std::vector<uint16_t>{5}, "allow", {5}, "", "", 0, {"5 allowed"}, true},
        {"unknown category allowed unless told otherwise",
         {},
         "http://x.example/", std::vector<uint16_t>{5}, "allow", {5}, "", "", 0, {"5 allowed"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = analyse(row);
        EXPECT_EQ(outcome.action, row.action);
        EXPECT_EQ(outcome.results, row.results);
        EXPECT_EQ(outcome.classification, row.classification);
        EXPECT_EQ(outcome.malwareType, row.malwareType);
        EXPECT_EQ(outcome.blockingCategory, row.blockingCategory);
        EXPECT_EQ(outcome.counted, row.counted);
        EXPECT_EQ(outcome.categorizerCalls, row.categorized ? 1 : 0);
    }
}

TEST(URLTechTest, FailuresAndListHitsAreLoggedWithoutTheUrlsSecrets)
{
    hx::test::LogCapture log("url_tech");
    const Row black{"", {lists(Black, {"bad.example"})}, "http://user:hunter2@bad.example/x", std::nullopt,
                    "deny", {1001}, "PUI", "Undefined", 1001, {"1001 denied"}, true};
    analyse(black);
    const Row unparsable{"", {lists(Black, {"bad.example"})}, "http://user:hunter2@[bad.example/", std::nullopt,
                         "allow", {}, "", "", 0, {}, true};
    analyse(unparsable);
    EXPECT_TRUE(log.contains("ERROR Unable to parse URIs: "));
    EXPECT_TRUE(log.contains("ERROR Categorization URL failed"));
    EXPECT_TRUE(log.contains("MONITOR_BLACKLIST matched: "));
    EXPECT_TRUE(log.contains("URLTech:("));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
}

struct CompareCase {
    const char* url;
    const char* pattern;
    bool match;
};
const CompareCase CompareCases[] = {
    {"http://a.example.com/x", "example.com", true},
    {"https://example.com", "example.com", true},
    {"http://badexample.com", "example.com", false},
    {"https://example.com/a", "http://example.com/a", false},
    {"http://example.com/a", "http://example.com/a", true},
    {"http://example.com/abc/d", "example.com/a", true},
    {"http://example.com/b/a", "example.com/a", false},
    {"https://example.com", "example.com/a", false},
    {"http://user:pw@example.com:8080/x?q=1#f", "example.com", true},
    {"http://example.com:8080/x", "example.com:9090", true},
    {"http://example.org/", "example.com", false},
    {"http://ex.com/", "a.much.longer.example.com", false},
    {"http://[bad.example/", "example.com", false},
    {"http://example.com/path/", "http://[bad", false},
    {"ftp://example.com/a", "example.com", true},
};

TEST(URLTechTest, CompareURLTable)
{
    for (const CompareCase& c : CompareCases) {
        EXPECT_EQ(URLTech::compareURL(c.url, c.pattern), c.match) << c.url << " against " << c.pattern;
    }
}

// A list's entries are parsed when the list is read, not at each match: the verdict must be the
// one compareURL gives, through settings that follow the configuration's changes.
TEST(URLTechTest, ListEntriesMatchAsCompareURLDoes)
{
    ConfigurationManager configuration{SecretStore::instance()};  // in memory
    ASSERT_TRUE(configuration.setBool(P0, "protection.url.filtering.enable", true, false, false));
    URLScheduler scheduler(configuration);
    RecordingNeighbours neighbours;
    URLSettings settings(configuration, &configuration.configChanged);
    const URLTechContext context{configuration, scheduler, {}, neighbours, &settings};
    for (const CompareCase& c : CompareCases) {
        ASSERT_TRUE(configuration.setStringList(P0, Black, {c.pattern}, false, false));
        Sample sample(7);
        sample.set(Sample::TYPE, "url");
        sample.set(Sample::URL, c.url);
        URLTech tech(&sample, context);
        EXPECT_TRUE(tech.analyze());
        const bool blacklisted = sample.categories == std::vector<uint16_t>{1001};
        EXPECT_EQ(blacklisted, c.match) << c.url << " against " << c.pattern;
    }
}

TEST(URLTechTest, AnUnparsableEntryIsLoggedAndTheNextOneTried)
{
    hx::test::LogCapture log("url_tech");
    const Row row{"", {lists(Black, {"http://[bad", "bad.example"})}, "http://bad.example/page", std::vector<uint16_t>{},
                  "deny", {1001}, "PUI", "Undefined", 1001, {"1001 denied"}, true};
    const Outcome outcome = analyse(row);
    EXPECT_EQ(outcome.results, row.results);
    EXPECT_TRUE(log.contains("ERROR Unable to parse URIs: "));
}

} // namespace
} // namespace Tivor
