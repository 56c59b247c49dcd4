// A black-listed URL denied through the real road: curl names the product's Squid as its
// proxy, Squid asks the ACL helpers it started, they ask a real hx_service.

#include "hx/test/Installation.h"
#include "hx/test/LocalHttpServer.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// Builds the whole chain for each test: an installation with one black-listed host, the service,
// then Squid with its helpers. Both processes belong to the fixture, because a test may stop and
// restart the service under a running Squid.
class AclSquidEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || !hx::test::ensureProductAccounts() || ::access("/usr/sbin/squid", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account and squid-openssl";
        for (int& port : ports)
            port = freeLoopbackPort();
        // All three ports go into the installation; the tests use the third as curl's plain HTTP
        // proxy.
        installation = std::make_unique<Installation>(Installation::Setup{
            true,
            {"--squid-ports",
             std::to_string(ports[0]) + "," + std::to_string(ports[1]) + "," + std::to_string(ports[2])}});
        installation->configure(
            "all:1", R"("engine": {"url": {"filtering": {"black": {"list": {"user_value": "bad.example"}}},
                                           "redirection": {"template": {"user_value":
                                               "http://block.example/b?cat={Category}&u={URLBlocked}"}}}})");
        // Started before Squid, so that the helpers find the channel's socket when they connect.
        startService();
        ChildOptions options = installation->environment();
        // With -N Squid stays in the foreground, so the child watched here is Squid itself and can
        // be waited for and killed.
        squid = std::make_unique<ChildProcess>(
            std::vector<std::string>{installation->app() + "/squid/sbin/squid", "-N", "-f",
                                     installation->path("etc/squid.conf")},
            options);
        ASSERT_TRUE(eventually([&] { return acceptsOnLoopback(ports[2]); }, 20s)) << squid->err() << squidLog();
        // Squid starts its first helper at once; until it reached the service, it answers
        // with the default action.
        ASSERT_TRUE(eventually([&] { return squidLog().find(": Connected to hx_service") != std::string::npos; }, 20s))
            << squidLog();
    }

    // Also runs after a skipped or failed SetUp(), so either process may not exist.
    void TearDown() override
    {
        if (squid) {
            // Squid is asked to shut down through its own command and is killed only if it is
            // still there after five seconds. It goes before the service, the reverse of the
            // start.
            runChild({installation->app() + "/squid/sbin/squid", "-k", "shutdown", "-f",
                      installation->path("etc/squid.conf")},
                     installation->environment(), 10s);
            if (!squid->wait(5s).exited)
                squid->sendSignal(SIGKILL);
        }
        if (service)
            stopService(service);
    }

    void startService()
    {
        service = installation->startWithApi({}, {"-n", "-f", "-pd", "-e"});
        ASSERT_TRUE(service);
        // A started process is not yet listening; the socket file in the run folder shows that the
        // service has bound its channel.
        ASSERT_TRUE(eventually(
            [&] {
                struct stat status {};
                return ::lstat(installation->path("run/hx_acl.ipc").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
            },
            10s));
    }

    ChildResult curl(const std::string& url)
    {
        // The headers go to standard output and the body is thrown away, so the result holds
        // headers only. Redirects are not followed, which leaves the 302 itself to be checked;
        // curl's own limit of 10 s ends it before the child's 20 s.
        return runChild({"/usr/bin/curl", "-s", "-D", "-", "-o", "/dev/null", "--max-time", "10", "-x",
                         "http://127.0.0.1:" + std::to_string(ports[2]), url},
                        {}, 20s);
    }

    std::string squidLog() const
    {
        // The helpers' error stream ends up in this log. An absent file reads as empty text, so
        // the waiting loops can start before Squid has created it.
        const std::string path = installation->path("log/squid/cache.log");
        return fileExists(path) ? readFile(path) : "";
    }
    std::string accessLog() const
    {
        const std::string path = installation->path("log/squid/access.log");
        return fileExists(path) ? readFile(path) : "";
    }

    int ports[3] = {};
    std::unique_ptr<Installation> installation;
    std::unique_ptr<ChildProcess> service;
    std::unique_ptr<ChildProcess> squid;
};

TEST_F(AclSquidEndToEnd, ABlackListedUrlIsRedirectedToTheBlockPageAndAnotherReachesItsOrigin)
{
    const ChildResult denied = curl("http://bad.example/x");
    EXPECT_NE(denied.out.find("HTTP/1.1 302 Found\r\n"), std::string::npos) << denied.out << squidLog();
    // Both placeholders of the configured template must be filled, the second with the address
    // that was asked for.
    EXPECT_NE(denied.out.find("Location: http://block.example/b?cat=1001&u=http://bad.example/x\r\n"),
              std::string::npos)
        << denied.out;

    LocalHttpServer origin;
    origin.answer(200, "the origin's own page");
    // Not through curl(), which drops the body: here the page itself proves that the request
    // reached its origin.
    const ChildResult passed =
        runChild({"/usr/bin/curl", "-s", "--max-time", "10", "-x", "http://127.0.0.1:" + std::to_string(ports[2]),
                  origin.url("/page")},
                 {}, 20s);
    EXPECT_EQ(passed.out, "the origin's own page") << squidLog();
    EXPECT_EQ(origin.requests(), std::vector<std::string>{"GET /page"});

    // Squid may write its access log after curl has its answer, so these checks wait.
    EXPECT_TRUE(eventually([&] { return accessLog().find("TCP_DENIED/302") != std::string::npos; }, 10s))
        << accessLog();
    EXPECT_TRUE(eventually([&] { return accessLog().find("TCP_MISS/200") != std::string::npos; }, 10s))
        << accessLog();
    // Two posted requests show that the service was asked about the allowed page as well, rather
    // than a helper deciding it alone.
    EXPECT_TRUE(eventually([&] { return hx::test::occurrences(installation->log(), "Posting ACL request") >= 2; }, 10s));
}

// The helpers outlive a service restart: meanwhile the last default answers, and the new
// service is greeted again.
TEST_F(AclSquidEndToEnd, HelpersAnswerWithTheDefaultWhileTheServiceIsDownAndGreetTheNextOne)
{
    // Shows that the service's verdict is in force before it is taken away; without this, the
    // missing redirect further down would prove nothing.
    ASSERT_NE(curl("http://bad.example/x").out.find("HTTP/1.1 302 Found"), std::string::npos) << squidLog();
    stopService(service);
    ASSERT_TRUE(eventually([&] { return squidLog().find(": Disconnected from hx_service") != std::string::npos; }, 10s))
        << squidLog();
    const ChildResult unasked = curl("http://bad.example/x");
    // The default action does not deny, so there is no block page, although the host is still on
    // the list.
    EXPECT_EQ(unasked.out.find("HTTP/1.1 302"), std::string::npos) << unasked.out;
    EXPECT_NE(squidLog().find("No connection to HX Service, IPC message not sent."), std::string::npos);

    startService();
    // Two occurrences are needed because the first start has already logged one.
    EXPECT_TRUE(eventually([&] { return hx::test::occurrences(squidLog(), ": Connected to hx_service") >= 2; }, 10s)) << squidLog();
    // Repeated until it succeeds: a helper may have reconnected while others, or its new settings,
    // are still on their way.
    EXPECT_TRUE(eventually([&] { return curl("http://bad.example/x").out.find("HTTP/1.1 302 Found") != std::string::npos; },
                           10s));
}

} // namespace
