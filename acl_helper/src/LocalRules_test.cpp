/*
 * Checks the local rules in two passes. A table of requests shows which ones are decided locally
 * and by which kind of line, with the near misses that must fall through to the service. A second
 * test then compares whole lines, so that the pid, prefix or process named in them is the one that
 * decided.
 */
#include "Tivor/ACLHelperClient/LocalRules.h"

#include "Tivor/ACLHelperClient/SquidProtocol.h"

#include <gtest/gtest.h>

namespace {

using namespace Tivor::ACLHelper;

// The defaults keep a request clear of the rules a row does not aim at: the tag is not the
// pre-check's, and pid 50 with ancestors 10 and 1 counts only once a whitelist names one of them.
ACLRequest request(int protocol, const std::string& uri, const std::string& tag = "hxaclhttps", int32_t pid = 50,
                   std::set<int32_t> parents = {10, 1})
{
    ACLRequest made;
    made.protocol = protocol;
    made.uri = uri;
    made.aclTag = tag;
    made.pid = pid;
    made.uid = 1000;
    made.parentPids = std::move(parents);
    made.processName = "curl";
    return made;
}

TEST(LocalRules, EachRuleAllowsWithItsLineAndTheRestGoesToTheService)
{
    using P = ACLRequest::Protocol;
    struct Row {
        const char* name;
        ACLRequest request;
        // Becomes the pid whitelist; while it is empty, only the rules on protocol, tag and uri
        // can match.
        std::set<int32_t> trusted;
        const char* logged; // the start of the rule's line; null when the service decides
    };
    const Row rows[] = {
        {"TLS pre-check", request(P::HTTPS, "anything.example:443", "hxaclhttp"), {}, "SSL Request "},
        {"own block page", request(P::HTTP, "http://block.tivor.example/b?u=x"), {}, "Request "},
        {"own block page host alone", request(P::HTTP, "http://block.tivor.example"), {}, "Request "},
        {"own block page with port", request(P::HTTP, "http://block.tivor.example:80/"), {}, "Request "},
        {"own web site", request(P::HTTP, "http://www.tivor.example/page"), {}, "Request "},
        {"own host as a prefix of another", request(P::HTTP, "http://block.tivor.example.evil.example/"), {}, nullptr},
        {"own services only for http", request(P::HTTPS, "http://www.tivor.example/page"), {}, nullptr},
        {"localhost with port", request(P::HTTPS, "127.0.0.1:8080"), {}, "Allowing request to localhost"},
        {"localhost alone", request(P::OTHER, "127.0.0.1"), {}, "Allowing request to localhost"},
        {"ipv6 localhost", request(P::HTTPS, "::1"), {}, "Allowing request to localhost"},
        {"localhost path", request(P::HTTP, "127.0.0.1/x"), {}, "Allowing request to localhost"},
        {"another loopback host", request(P::HTTP, "127.0.0.10:80"), {}, nullptr},
        {"localhost as a prefix", request(P::HTTPS, "127.0.0.1.evil.example:443"), {}, nullptr},
        {"an absolute url to localhost", request(P::HTTP, "http://127.0.0.1/x"), {}, nullptr},
        {"trusted process", request(P::HTTP, "http://x.test/"), {50}, "Request "},
        {"trusted ancestor", request(P::HTTP, "http://x.test/"), {10, 99}, "Request "},
        {"pid 1 trusts every readable chain", request(P::HTTP, "http://x.test/"), {1}, "Request "},
        {"nothing trusted", request(P::HTTP, "http://x.test/"), {99}, nullptr},
        {"no pid is not trusted by -1", request(P::HTTP, "http://x.test/", "hxaclhttp", -1, {}), {-1}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ACLWorkerSettings settings;
        settings.pidWhitelist = row.trusted;
        const auto decided = localDecision(row.request, settings);
        // Must be fatal: the check below dereferences the result, which is empty when no rule
        // matched. An unexpected line is printed with the failure.
        ASSERT_EQ(decided.has_value(), row.logged != nullptr) << decided.value_or("");
        if (row.logged != nullptr) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            EXPECT_EQ(decided->rfind(row.logged, 0), 0u) << *decided;
        }
    }
}

TEST(LocalRules, TheLinesNameWhatDecided)
{
    // Taken from a request equal to those decided below, so the expected text follows whatever
    // format describe uses.
    const std::string description = describe(request(ACLRequest::HTTP, "http://x.test/"));
    ACLWorkerSettings settings;
    settings.pidWhitelist = {50};
    EXPECT_EQ(localDecision(request(ACLRequest::HTTP, "http://x.test/"), settings),
              "Request " + description + " processed locally, pid 50 is trusted.");
    // Both ancestors are trusted and pid 50 no longer is; the walk meets 1 before 10, so the line
    // names 1.
    settings.pidWhitelist = {10, 1};
    EXPECT_EQ(localDecision(request(ACLRequest::HTTP, "http://x.test/"), settings),
              "Request " + description + " processed locally, pid 1 (parent) is trusted.");
    const ACLRequest own = request(ACLRequest::HTTP, "http://www.tivor.example/");
    // Empty settings trust no pid, which leaves the uri as the only reason to allow.
    EXPECT_EQ(localDecision(own, {}),
              "Request " + describe(own) + " processed locally, own services \"http://www.tivor.example/\" is trusted.");
    const ACLRequest local = request(ACLRequest::HTTPS, "::1");
    EXPECT_EQ(localDecision(local, {}), "Allowing request to localhost from process \"curl\" (" + describe(local) + ")");
    // The tag is passed explicitly because the default one would let this HTTPS request through to
    // the later rules, none of which matches "x:443".
    const ACLRequest precheck = request(ACLRequest::HTTPS, "x:443", "hxaclhttp");
    EXPECT_EQ(localDecision(precheck, {}),
              "SSL Request " + describe(precheck) + " skipped because it doesnt have SSL info yet, ignore this.");
}

} // namespace
