/*
 * Checks the answers that a Sample gives and the log lines it leaves. Recording inputs act as the
 * sample's source and keep the verdicts they receive, while a log capture collects what the
 * "sample" logger writes; tables of cases then compare both with the expected result. Further
 * tests cover the text of describe, the order of the filter checks, a sample whose configuration
 * holder is gone, and the match between sample keys and service event keys. The table rows build
 * their own inputs and sample, so no row sees the state of another.
 */
#include "Tivor/Intercept/InterceptedActionInput.h"
#include "Tivor/Sample/Sample.h"

#include "service_api/service_api.pb.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace Tivor;

namespace {

// One answer as the input saw it. The value is text, so that a number from postResponse and an
// address from postRedirect go through the same comparison.
struct Posted {
    int eventId;
    int verdict;
    std::string value;  // the number or the URI
    bool operator==(const Posted& other) const = default;
};

// Records the answers that reach it.
template <class Base>
class Recording : public Base {
public:
    // Through its base, a recording input subscribes to the process-wide configuration manager and
    // unsubscribes when it is destroyed at the end of its row.
    Recording() : Base(Configuration::ConfigurationManager::instance()) {}
    using Base::postResponse;
    int init() override { return 0; }
    int start() override { return 0; }
    void stop() override {}
    void postResponse(int eventId, int verdict, unsigned value) override
    {
        posted.push_back({eventId, verdict, std::to_string(value)});
    }
    void setTrustedPids(const PIDVec&) override {}

    // Answers are appended and not overwritten, so a second answer to the same event would show in
    // the size checks.
    std::vector<Posted> posted;
};

using RecordingInput = Recording<Intercept::InterceptedActionInput>;

// The web proxy's channel: the only one that can redirect.
class RecordingUrlInput : public RecordingInput {
public:
    // The recorded verdict is 1, the number that a denial has. The true returned tells redirect
    // that the answer was taken; RecordingInput keeps the base version, whose false makes redirect
    // log an error.
    bool postRedirect(int eventId, const std::string& uri, uint16_t blockingCategory) override
    {
        // The category goes along: without a redirect address the proxy's own page names it.
        posted.push_back({eventId, 1, uri + " category " + std::to_string(blockingCategory)});
        return true;
    }
};

// None leaves the source null, File is an input that refuses redirects and Url is one that takes
// them.
enum class Source { None, File, Url };
enum class Call { Allow, Deny, Redirect, Ignore };

// posted is empty where no answer may reach an input, and responded is what isResponded has to
// give after the call. log starts with the level and, for described samples, stops before the
// receive time, which changes from run to run.
struct VerdictCase {
    const char* kind;
    int profile;
    Source source;
    Call call;
    std::optional<Posted> posted;
    bool responded;
    const char* log;
};

TEST(SampleVerdicts, Table)
{
    // Allow is called with 1500 and deny with 0, so the last field of Posted shows that the value
    // is passed on. Profile 5 is prefetch: a file is neither answered nor marked there, while an
    // allowed process is. A redirect that no input takes is still marked as responded. The two
    // blanks after TRACE arise because " ALLOW " and " DENY " begin with one, unlike the texts
    // that go through ignore. In the url rows the description starts with the protocol, http.
    const std::vector<VerdictCase> cases{
        {"file", 2, Source::File, Call::Allow, Posted{26, 0, "1500"}, true, "TRACE  ALLOW file RECV "},
        {"file", 2, Source::File, Call::Deny, Posted{26, 1, "0"}, true, "TRACE  DENY file RECV "},
        {"file", 5, Source::File, Call::Allow, std::nullopt, false, "TRACE ALLOW/IGNORE file RECV "},
        {"file", 5, Source::File, Call::Deny, std::nullopt, false, "TRACE DENY/IGNORE file RECV "},
        {"process", 5, Source::File, Call::Allow, Posted{26, 0, "1500"}, true, "TRACE  ALLOW process RECV "},
        {"process", 5, Source::File, Call::Deny, std::nullopt, false, "TRACE DENY/IGNORE process RECV "},
        {"process", 1, Source::None, Call::Allow, std::nullopt, false, "ERROR Cant allow sample without source."},
        {"file", 2, Source::None, Call::Deny, std::nullopt, false, "ERROR Cant deny sample without source."},
        {"file", 2, Source::File, Call::Redirect, std::nullopt, true, "ERROR Cant redirect sample without source."},
        {"url", 0, Source::None, Call::Redirect, std::nullopt, true, "ERROR Cant redirect sample without source."},
        {"url", 0, Source::Url, Call::Redirect, Posted{26, 1, "http://block/ category 77"}, true, "TRACE  DENY http RECV "},
        {"url", 0, Source::Url, Call::Allow, Posted{26, 0, "1500"}, true, "TRACE  ALLOW http RECV "},
        {"file", 2, Source::File, Call::Ignore, std::nullopt, false, "TRACE why file RECV "},
    };
    for (const VerdictCase& c : cases) {
        // The call appears as its number, from 0 for allow to 3 for ignore. The source is not part
        // of the label, so the two url redirects share one.
        SCOPED_TRACE(std::string(c.kind) + " profile " + std::to_string(c.profile) + " call " +
                     std::to_string(static_cast<int>(c.call)));
        // Both inputs exist in each row, though at most one becomes the source.
        RecordingInput fileInput;
        RecordingUrlInput urlInput;
        Intercept::InterceptedActionInput* source = nullptr;
        if (c.source == Source::File)
            source = &fileInput;
        else if (c.source == Source::Url)
            source = &urlInput;
        Sample sample(26, source);
        sample.profile = c.profile;
        sample.set(Sample::TYPE, c.kind);
        // Set for all kinds, but describe prints it only for url samples.
        sample.set(Sample::PROTOCOL, "http");
        sample.blockingCategory = 77;
        // Created before the call under test, since it can hold only lines that are logged while
        // it exists.
        hx::test::LogCapture log("sample");
        switch (c.call) {
        case Call::Allow:
            sample.allow(1500);
            break;
        case Call::Deny:
            sample.deny(0);
            break;
        case Call::Redirect:
            sample.redirect("http://block/");
            break;
        case Call::Ignore:
            sample.ignore("why");
            break;
        }
        // The two recordings are joined, so a size of 1 also rules out an answer that went to the
        // other input.
        std::vector<Posted> posted = fileInput.posted;
        posted.insert(posted.end(), urlInput.posted.begin(), urlInput.posted.end());
        if (c.posted) {
            // An assertion that ends the test, because front on an empty vector is undefined.
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted.front(), *c.posted);
        } else {
            EXPECT_TRUE(posted.empty());
        }
        // Being marked and having posted are separate facts: a redirect without a taker is
        // responded although nothing was posted.
        EXPECT_EQ(sample.isResponded(), c.responded);
        // On failure this shows the first captured line, and the test for empty keeps front from
        // being called on nothing.
        EXPECT_TRUE(log.contains(c.log)) << (log.lines().empty() ? "(nothing logged)" : log.lines().front());
    }
}

// A file still being written to when it was last read is let through for this open only: the
// kernel side is told to keep nothing, whatever the decision offered; a refusal stays one.
TEST(SampleVerdicts, AnUnsettledFileIsAnsweredForThisOpenOnly)
{
    struct Row {
        bool unsettled;
        Call call;
        Posted posted;
    };
    // The settled allow keeps its 1500 and the unsettled one sends 0. The unsettled denial keeps
    // 1500, because deny does not look at the flag.
    const Row rows[] = {
        {false, Call::Allow, Posted{26, 0, "1500"}},
        {true, Call::Allow, Posted{26, 0, "0"}},
        {true, Call::Deny, Posted{26, 1, "1500"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.unsettled) + " " + std::to_string(static_cast<int>(row.call)));
        RecordingInput input;
        Sample sample(26, &input);
        // Not the prefetch profile, so that both calls get as far as the input.
        sample.profile = 2;
        sample.set(Sample::TYPE, "file");
        sample.unsettled = row.unsettled;
        if (row.call == Call::Allow)
            sample.allow(1500);
        else
            sample.deny(1500);
        ASSERT_EQ(input.posted.size(), 1u);
        EXPECT_EQ(input.posted.front(), row.posted);
        EXPECT_EQ(Sample(sample).unsettled, row.unsettled) << "a copy keeps it";
    }
}

// The receive time is not known in advance, so the text is compared only at its start and its end.
TEST(SampleVerdicts, Describe)
{
    Sample file(26, nullptr);
    file.uid = 501;
    file.pid = 1234;
    file.profile = 2;
    file.set(Sample::TYPE, "file");
    file.set(Sample::FILENAME, "/data/a");
    std::ostringstream out;
    file.describe(out);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("file RECV ", 0), 0u) << text;
    // An unanswered sample has a response time of zero, which prints as midnight with six
    // decimals. Fields are padded on the left to four characters: 501 gets one blank, 1234 and
    // file get none, and the id 26 appears as 0x1a.
    const std::string tail = " RESP 00:00:00.000000 UID( 501)  PID(1234)  PROFILE(2)  TYPE(file)  ID(0x1a) /data/a";
    // Protects the subtraction below: with a shorter text the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Its hexadecimal form is longer than four characters; setw sets a minimum width only, so
    // nothing is cut off.
    Sample url(0x12345, nullptr);
    url.set(Sample::TYPE, "url");
    url.set(Sample::PROTOCOL, "https");
    url.set(Sample::URL, "https://example.test/");
    // Sets the response time, so the zero time must no longer appear in the text.
    url.markResponded();
    std::ostringstream urlOut;
    url.describe(urlOut);
    const std::string urlText = urlOut.str();
    EXPECT_EQ(urlText.rfind("https RECV ", 0), 0u);
    EXPECT_EQ(urlText.find("RESP 00:00:00.000000"), std::string::npos);
    // An unset uid or pid prints as -1 behind two blanks. TYPE still says url, although the line
    // opens with the protocol.
    EXPECT_NE(urlText.find(" UID(  -1)  PID(  -1)  PROFILE(0)  TYPE( url)  ID(0x12345) https://example.test/"),
              std::string::npos)
        << urlText;
}

// One run of filtered. The reason "<non existed>" is what get returns for a property that was not
// set, so it shows that no reason was written.
struct FilterCase {
    const char* name;
    const char* kind;
    const char* path;
    bool predicate;  // what the filter predicate answers; unused without one
    bool withPredicate;
    bool filtered;
    const char* reason;  // KEY_FILTER_REASON afterwards
};

TEST(SampleVerdicts, Filtered)
{
    // Excludes a single path, so only the rows that use it could end with reason 3.
    const Sample::ExclusionCheck isExcluded = [](const std::string& path) { return path == "/data/excluded"; };
    // The url row has an excluded path and a predicate that answers true, yet passes, so the type
    // is tested before either. In the quarantine row the predicate answers false, so the reason 3
    // can come only from the exclusion. Reason 12 comes from the predicate alone, as its path is
    // not excluded.
    const std::vector<FilterCase> cases{
        {"url never", "url", "/data/excluded", true, true, false, "<non existed>"},
        {"quarantine exclusion", "file", "/data/excluded", false, true, true, "3"},
        {"technology filter", "file", "/data/b", true, true, true, "12"},
        {"not filtered", "file", "/data/b", false, true, false, "<non existed>"},
        {"no predicate", "file", "/data/b", true, false, false, "<non existed>"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample;
        sample.set(Sample::TYPE, c.kind);
        sample.set(Sample::FILENAME, c.path);
        std::string seenId;
        if (c.withPredicate) {
            QIVTechConfig config;
            // seenId is captured by reference, so the predicate may be called only within this
            // turn of the loop; the answer is captured by value.
            config.isFilteredOut = [&seenId, answer = c.predicate](const std::string&, const std::string& id) {
                seenId = id;
                return answer;
            };
            // config is a named object, so this takes the copying overload.
            sample.setQIVConfig(config);
        }
        EXPECT_EQ(sample.filtered(isExcluded), c.filtered);
        EXPECT_EQ(sample.get(Sample::KEY_FILTER_REASON), c.reason);
        // Making one side a std::string compares the characters and not two pointers. The sample
        // has no FILE_ID, so the predicate receives the text for a missing property.
        if (c.reason == std::string("12")) {
            EXPECT_EQ(seenId, "<non existed>");
        }
    }
}

TEST(SampleVerdicts, SetQIVConfigWithoutHolder)
{
    Sample sample;
    delete sample._qivConfig;
    // Cleared after the delete, because setQIVConfig and filtered test the pointer against null
    // and would otherwise use freed memory.
    sample._qivConfig = nullptr;
    hx::test::LogCapture log("sample");
    // A temporary selects the moving overload, which has to log and return without touching the
    // missing holder.
    sample.setQIVConfig(QIVTechConfig());
    EXPECT_TRUE(log.contains("ERROR _qivConfig is nullptr"));
    // Neither check is present here, no exclusion function and no holder, so the file is not
    // filtered.
    EXPECT_FALSE(sample.filtered(nullptr));
    // Copying creates a holder with default flags even though the source sample has none.
    const Sample copy(sample);
    ASSERT_NE(copy._qivConfig, nullptr);
    EXPECT_FALSE(copy._qivConfig->useCache);
}

// Sample keys are written into event messages as plain numbers, without translation. The two
// enumerations therefore have to agree value by value, or a receiver would read a property under
// the wrong key.
TEST(SampleKeys, AreServiceApiEventKeys)
{
    using K = Sample::SampleKey;
    namespace API = Tivor::ServiceAPI;
    // The pairs are listed by hand, so a new sample key is checked only once it has a row here.
    const std::vector<std::pair<K, int>> keys{
        {Sample::TYPE, API::TYPE}, {Sample::PROTOCOL, API::PROTOCOL}, {Sample::PID, API::PID},
        {Sample::UID, API::UID}, {Sample::URL, API::URL}, {Sample::FILENAME, API::FILENAME},
        {Sample::CATEGORIES, API::CATEGORIES}, {Sample::RECOMMENDED_ACTION, API::RECOMMENDED_ACTION},
        {Sample::POPUP, API::POPUP}, {Sample::ASK_USER_SUSPICIOUS, API::ASK_USER_SUSPICIOUS},
        {Sample::ASK_USER_SUSPICIOUS_RESPONSE, API::ASK_USER_SUSPICIOUS_RESPONSE}, {Sample::INFECTED, API::INFECTED},
        {Sample::ONDEMAND, API::ONDEMAND}, {Sample::SCAN_ID, API::SCAN_ID},
        {Sample::CLASSIFICATION, API::CLASSIFICATION}, {Sample::SUB_CLASSIFICATION, API::SUB_CLASSIFICATION},
        {Sample::MALWARE_ID, API::MALWARE_ID}, {Sample::DETECTION_ID, API::DETECTION_ID},
        {Sample::MALWARE_TYPE, API::MALWARE_TYPE}, {Sample::MALWARE_SUBTYPE, API::MALWARE_SUBTYPE},
        {Sample::RESULT, API::RESULT}, {Sample::IS_CRITICAL, API::IS_CRITICAL},
        {Sample::MALWARE_IS_STORED, API::MALWARE_IS_STORED}, {Sample::ASYNC, API::ASYNC},
        {Sample::MALWARE_TECHNOLOGY_ID, API::MALWARE_TECHNOLOGY_ID},
        {Sample::EXTENSION_LISTED, API::EVENT_KEY_5E00001A}, {Sample::ANALYZED_WITH_RUVELA, API::EVENT_KEY_5E00001C},
        {Sample::FILE_MD5, API::EVENT_KEY_5E00001D}, {Sample::PPID, API::EVENT_KEY_5E00001E},
        {Sample::FILE_ID, API::EVENT_KEY_5E00001F}, {Sample::PERFORMED_ACTION, API::EVENT_KEY_5E000108},
        {Sample::FILEPATH, API::FILEPATH}, {Sample::SCAN_ORIGIN, API::SCAN_ORIGIN},
        {Sample::SCAN_NAME, API::SCAN_NAME}, {Sample::QUAR_ID, API::QUAR_ID},
        {Sample::QUAR_DISCARD_INFO, API::QUAR_DISCARD_INFO}, {Sample::QUAR_ELEMENT_SIZE, API::QUAR_ELEMENT_SIZE},
        {Sample::QUAR_ELEMENT_TYPE, API::QUAR_ELEMENT_TYPE}, {Sample::QUAR_REASON, API::QUAR_REASON},
        {Sample::KEY_FILENAME_OLD, API::KEY_FILENAME_OLD}, {Sample::KEY_PROCESS_NAME, API::KEY_PROCESS_NAME},
        {Sample::KEY_FILTER_REASON, API::EVENT_KEY_1E000017}, {Sample::KEY_EVENT_TEXT, API::EVENT_KEY_1E000018},
    };
    for (const auto& [sampleKey, eventKey] : keys) {
        EXPECT_EQ(static_cast<int>(sampleKey), eventKey);
        // Generated by protobuf: true only for numbers that the EventKey enumeration defines.
        EXPECT_TRUE(API::EventKey_IsValid(static_cast<int>(sampleKey)));
    }
}

} // namespace
