// The web proxy as the real hx_service runs it: Squid, the firewall manager, the ACL server and
// checkpoints, on a provisioned installation of its own, in private network and mount
// namespaces so that neither the ports nor the packet filter are the host's.

#include "ProxyChecks.h"
#include "TestCentre.h"

#include "hx/test/Installation.h"
#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <mutex>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <csignal>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hx::test;
using namespace hx::test::web;
using namespace std::chrono_literals;

constexpr const char* Marker = "HX_WEB_PROXY_ROAD";

bool canRunProxy()
{
    return ::geteuid() == 0 && hx::test::ensureProductAccounts() && ::access("/usr/sbin/squid", X_OK) == 0;
}

::testing::AssertionResult inOrder(const std::string& log, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const auto& text : texts) {
        const size_t found = log.find(text, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << text << "\" missing after offset " << at;
        at = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

// The module's status as a client reads it over the service API.
std::optional<Tivor::ServiceAPI::ModuleStatusInfo> moduleStatus(const Installation& installation, const std::string& name)
{
    Tivor::ServiceAPI::MsgArgsModuleList request;
    request.add_modulename(name);
    const ChildResult answer =
        installation.probe({"call", "Diagnostic", "getModuleStatus", "--data", toHex(request.SerializeAsString())});
    const size_t at = answer.out.find("result=");
    if (at == std::string::npos)
        return std::nullopt;
    const std::string hex = answer.out.substr(at + 7, answer.out.find('\n', at) - at - 7);
    Tivor::ServiceAPI::MsgArgsModuleStatus statuses;
    if (!statuses.ParseFromString(fromHex(hex)) || statuses.items_size() != 1)
        return std::nullopt;
    return statuses.items(0);
}

// The pids an ACL helper is told to trust, as hx_acl_probe prints them.
std::vector<int> trustedPidsOfInit(const std::string& out)
{
    std::vector<int> pids;
    const size_t open = out.find("pids=[");
    if (open == std::string::npos)
        return pids;
    std::string list = out.substr(open + 6, out.find(']', open) - open - 6);
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream numbers(list);
    for (int pid = 0; numbers >> pid;)
        pids.push_back(pid);
    return pids;
}

class WebProxyRoad : public ::testing::Test {
protected:
    // An installation of its own with the proxy on free ports.
    void provision()
    {
        for (int& port : ports)
            port = freeLoopbackPort();
        // On the shipped configuration: the switches a client writes keep their attributes.
        installation = std::make_unique<Installation>(Installation::Setup{
            true,
            {"--squid-ports", std::to_string(ports[0]) + "," + std::to_string(ports[1]) + "," + std::to_string(ports[2])},
            true});
    }

    void start()
    {
        bringLoopbackUp();
        provision();
        installation->configure("all:1", R"("interception": {"network": {"enable": {"user_value": true}}})");
        service = installation->startWithApi({}, {"-pd", "-e"});
        ASSERT_TRUE(service);
        ASSERT_TRUE(eventually([&] { return pidAfter(installation->log(), "Squid started with PID ") > 0; }, 30s))
            << installation->log();
    }

    void TearDown() override
    {
        if (service) {
            service->sendSignal(SIGKILL);
            service->wait(10s);
        }
        if (installation)
            for (const int pid : proxiesOf(installation->path("etc/squid.conf")))
                ::kill(pid, SIGKILL);
    }

    // A write over the service API, as a client makes it; the service must take it.
    void setSwitch(const std::string& key, bool value) const
    {
        Tivor::ServiceAPI::MsgArgsOptionBool request;
        request.set_profile(Tivor::ServiceAPI::DEFAULT);
        request.set_key(key);
        request.set_value(value);
        expectTaken(installation->probe({"call", "Configuration", "setBool", "--data", toHex(request.SerializeAsString())}));
    }

    void setList(const std::string& key, const std::vector<std::string>& values) const
    {
        Tivor::ServiceAPI::MsgArgsOptionListString request;
        request.set_profile(Tivor::ServiceAPI::DEFAULT);
        request.set_key(key);
        for (const std::string& value : values)
            request.add_value(value);
        expectTaken(
            installation->probe({"call", "Configuration", "setListString", "--data", toHex(request.SerializeAsString())}));
    }

    static void expectTaken(const ChildResult& answer)
    {
        EXPECT_EQ(answer.exitCode, 0) << answer.out << answer.err;
        EXPECT_EQ(answer.out.find("error="), std::string::npos) << answer.out;
    }

    int ports[3] = {};
    std::unique_ptr<Installation> installation;
    std::unique_ptr<ChildProcess> service;
};

TEST_F(WebProxyRoad, TheServiceRunsItsProxyWatchesItAndStopsIt)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy())
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account and squid-openssl";
        runInNamespaces({"--net", "--mount"}, "WebProxyRoad.TheServiceRunsItsProxyWatchesItAndStopsIt", Marker, 120s);
        return;
    }
    start();
    const std::string conf = installation->path("etc/squid.conf");
    const std::string log = installation->log();
    const int pid = pidAfter(log, "Squid started with PID ");
    EXPECT_NE(log.find("Starting SquidDaemon at (" + installation->app() + "/squid/sbin/squid), config:(" + conf + ")"),
              std::string::npos);
    EXPECT_TRUE(inOrder(log, {"Creating SolvarSDK connection.", "Starting SquidManager", "Initializing FirewallManager",
                              "Starting ACL Server"}));
    for (const int port : ports)
        EXPECT_TRUE(eventually([&] { return hx::test::acceptsOnLoopback(port); }, 10s)) << port;
    EXPECT_TRUE(eventually([&] { return pidInFile(installation->path("run/squid.pid")) == pid; }, 10s));
    std::optional<Tivor::ServiceAPI::ModuleStatusInfo> squid;
    EXPECT_TRUE(eventually(
        [&] {
            squid = moduleStatus(*installation, "Squid");
            return squid && squid->state();
        },
        10s));

    // A helper's settings trust the service and its proxy, never the helpers themselves.
    const std::string folder = std::filesystem::path(installation->data()).parent_path().string();
    const std::string probe = folder + "/hx_acl_probe";
    std::filesystem::copy_file(programPath("hx_acl_probe"), probe);
    ASSERT_EQ(::chmod(probe.c_str(), 0755), 0);
    const ChildResult init =
        runChild({"/usr/bin/setpriv", "--reuid", "SquidProxy", "--regid", "SquidProxy", "--init-groups", probe,
                  "--endpoint", "ipc://" + installation->path("run/hx_acl.ipc"), "init"},
                 installation->environment(), 15s);
    const std::vector<int> trusted = trustedPidsOfInit(init.out);
    EXPECT_NE(std::find(trusted.begin(), trusted.end(), service->pid()), trusted.end()) << init.out << init.err;
    EXPECT_NE(std::find(trusted.begin(), trusted.end(), pid), trusted.end()) << init.out;
    for (const int trustedPid : trusted)
        EXPECT_EQ(executable(trustedPid).find("hx_acl_helper"), std::string::npos)
            << trustedPid << " " << init.out;

    // Killed from outside: reported once, then a new proxy.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return pidAfter(installation->log(), "Squid started with PID ", 2) > 0; }, 30s))
        << installation->log();
    EXPECT_NE(pidAfter(installation->log(), "Squid started with PID ", 2), pid);
    size_t exits = 0;
    for (size_t at = 0; (at = installation->log().find("SquidDaemon exited with code -9", at)) != std::string::npos;
         ++at)
        ++exits;
    EXPECT_GE(exits, 1u);

    // SIGTERM: the proxy goes with the service.
    const auto before = std::chrono::steady_clock::now();
    stopService(service);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
    EXPECT_NE(installation->log().find("Squid stopped"), std::string::npos);
    EXPECT_FALSE(fileExists(installation->path("run/squid.pid")));
    EXPECT_TRUE(proxiesOf(conf).empty());
    const std::string stopped = installation->log();
    EXPECT_TRUE(inOrder(stopped.substr(stopped.find("Starting ACL Server")),
                        {"Stopping ACL Server", "Stopping FirewallManager", "Stopping SquidManager", "Stopping SolvarSDK"}))
        << stopped;
}

// With both URL protections off the feature starts nothing; switching one on over the service
// API starts it.
TEST_F(WebProxyRoad, WithNoURLProtectionNothingStartsUntilAClientSwitchesOneOn)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy())
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account and squid-openssl";
        runInNamespaces({"--net", "--mount"}, "WebProxyRoad.WithNoURLProtectionNothingStartsUntilAClientSwitchesOneOn",
                        Marker, 120s);
        return;
    }
    bringLoopbackUp();
    provision();
    installation->configure("all:1", R"("interception": {"network": {"enable": {"user_value": true}}},
                    "protection": {"url": {"malware": {"enable": {"user_value": false}},
                                           "filtering": {"enable": {"user_value": false}}}})");
    service = installation->startWithApi({}, {"-pd", "-e"});
    ASSERT_TRUE(service);
    ASSERT_TRUE(eventually(
        [&] { return installation->log().find(Installation::StartedLine) != std::string::npos; }, 30s))
        << installation->log();
    EXPECT_NE(installation->log().find("Skip starting url interception, no url feature enabled"), std::string::npos)
        << installation->log();
    EXPECT_EQ(installation->log().find("Starting SquidDaemon"), std::string::npos);
    EXPECT_TRUE(proxiesOf(installation->path("etc/squid.conf")).empty());

    setSwitch("protection.url.filtering.enable", true);
    // The proxy must stay up 3 s before its start counts; a client waits 3 s for its answer.
    EXPECT_EQ(installation->log().find("Squid started with PID "), std::string::npos)
        << "the answer waited for the proxy's start";
    ASSERT_TRUE(eventually([&] { return installation->log().find("Starting ACL Server") != std::string::npos; }, 30s))
        << installation->log();
    EXPECT_GT(pidAfter(installation->log(), "Squid started with PID "), 0);
    EXPECT_TRUE(inOrder(installation->log(), {"Skip starting url interception, no url feature enabled",
                                              "Starting SquidManager", "Initializing FirewallManager",
                                              "Starting ACL Server"}));
    stopService(service);
}

// The white list a client writes becomes the proxy's line and the proxy rereads it; an entry
// that is no host name changes nothing.
TEST_F(WebProxyRoad, TheWhiteListAClientWritesReachesTheProxy)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy())
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account and squid-openssl";
        runInNamespaces({"--net", "--mount"}, "WebProxyRoad.TheWhiteListAClientWritesReachesTheProxy", Marker, 120s);
        return;
    }
    bringLoopbackUp();
    provision();
    // What ships keeps the list closed to clients; this installation opens it to reach the edit
    // through the service API.
    installation->configure("all:1", R"("interception": {"network": {"enable": {"user_value": true}}},
                    "engine": {"url": {"product": {"white": {"list": {"attrs": 3}}}}})");
    service = installation->startWithApi({}, {"-pd", "-e"});
    ASSERT_TRUE(service);
    ASSERT_TRUE(eventually([&] { return pidAfter(installation->log(), "Squid started with PID ") > 0; }, 30s))
        << installation->log();
    const std::string conf = installation->path("etc/squid.conf");

    setList("engine.url.product.white.list", {"a.example", "b.example"});
    ASSERT_TRUE(eventually([&] { return installation->log().find("Squid reconfigured") != std::string::npos; }, 20s))
        << installation->log();
    const std::string edited = readFile(conf);
    EXPECT_NE(edited.find("\nacl whitelist dstdomain .a.example .b.example\n"), std::string::npos) << edited;
    const ChildResult parsed = runChild({"/usr/sbin/squid", "-k", "parse", "-f", conf}, {}, 30s);
    EXPECT_TRUE(parsed.exited && parsed.exitCode == 0) << parsed.err;

    setList("engine.url.product.white.list", {"a.example", "x.example http_access allow all"});
    EXPECT_TRUE(eventually(
        [&] {
            return installation->log().find("Refusing white-list domain: x.example http_access allow all") !=
                   std::string::npos;
        },
        20s))
        << installation->log();
    EXPECT_EQ(readFile(conf), edited);
    stopService(service);
}

TEST_F(WebProxyRoad, AConfigurationTheProxyRefusesEndsInTheGiveUpStatus)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy())
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account and squid-openssl";
        runInNamespaces({"--net", "--mount"}, "WebProxyRoad.AConfigurationTheProxyRefusesEndsInTheGiveUpStatus", Marker,
                        120s);
        return;
    }
    bringLoopbackUp();
    provision();
    const std::string conf = installation->path("etc/squid.conf");
    writeFile(conf, readFile(conf) + "http_access allow nonexistent_acl_name\n", 0644);
    installation->configure("all:1", R"("interception": {"network": {"enable": {"user_value": true}}})");
    service = installation->startWithApi({}, {"-pd", "-e"});
    ASSERT_TRUE(service);
    ASSERT_TRUE(eventually(
        [&] {
            return installation->log().find("Stop trying to launch SquidDaemon (3 unsuccessful attempts)") !=
                   std::string::npos;
        },
        60s))
        << installation->log();
    std::optional<Tivor::ServiceAPI::ModuleStatusInfo> squid = moduleStatus(*installation, "Squid");
    ASSERT_TRUE(squid);
    EXPECT_FALSE(squid->state());
    EXPECT_EQ(squid->errormsg(), "Failed to start Squid");
    EXPECT_NE(installation->log().find("Failed to start SquidDaemon 3 times"), std::string::npos);
    stopService(service);
}

} // namespace

namespace {

// The road a web request takes: the test centre answers on the library's default port on
// 127.0.0.1 to 127.0.0.5 ("deny.example" is category 77, "allow.example" 5), the origin sits in a
// namespace of its own behind a veth pair, the private hosts file sends both sites there, and the
// service denies category 77 with the block page.
class WebRoad : public WebProxyRoad {
protected:
    // With an empty template the shipped one (empty) stands, and a deny gets the proxy's own page.
    void startRoad(const std::string& redirectTemplate = "http://block.tivor.example/blocked?cat={Category}&u={URLBlocked}")
    {
        bringLoopbackUp();
        writeFile(scratch / "hosts", "127.0.0.1 localhost\n198.18.0.2 www.deny.example www.allow.example\n", 0644);
        bindFile(scratch / "hosts", "/etc/hosts");

        centre = std::make_unique<drx::test::TestCentre>(
            std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 80);
        // The centre's list of category names, one of them with characters a page must escape.
        writeFile(std::filesystem::path(centre->filesDir()) / "kit.ini",
                  "[5]\nName=Business\n[77]\nName=" + std::string(CategoryName) + "\nDescription=Betting\n", 0644);
        centre->setFixture({{"records", {{"deny.example", {{"ids", {77}}}}, {"allow.example", {{"ids", {5}}}}}},
                            {"x_settings", "X-URLFReplKitUrl: http://127.0.0.1/files/kit.ini\r\n"}});

        origin = std::make_unique<PeerNamespace>("hxweb0", "198.18.0.1/24", "hxweb1", "198.18.0.2/24");
        makeFolders(scratch / "site");
        writeFile(scratch / "site/index.html", "the origin's own page", 0644);
        site = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/nsenter", "--net=/proc/" + std::to_string(origin->holder()) + "/ns/net", "/usr/bin/python3",
            "-m", "http.server", "80", "--bind", "198.18.0.2", "--directory", scratch / "site"});

        provision();
        installation->configure(
            "all:1", R"("interception": {"network": {"enable": {"user_value": true}}},
                        "protection": {"url": {"malware": {"enable": {"user_value": true}},
                                               "filtering": {"enable": {"user_value": true}}}},
                        "engine": {"url": {"product": {"white": {"list": {"attrs": 3}}},
                                           "tech": {"server": {"pattern": {"user_value": "127.0.0.%d"}}},
                                           "filtering": {"deny": {"category": {"list": {"user_value": "[77]"}}},
                                                         "black": {"list": {"user_value": "bad.example\n198.18.0.6"}}})" +
                std::string(redirectTemplate.empty() ? "" : R"(,
                                           "redirection": {"template": {"user_value": ")" + redirectTemplate + R"("}})") +
                "}}");
        service = installation->startWithApi({}, {"-pd", "-e"});
        ASSERT_TRUE(service);
        ASSERT_TRUE(eventually([&] { return pidAfter(installation->log(), "Squid started with PID ") > 0; }, 30s))
            << installation->log();
        ASSERT_TRUE(eventually([&] { return hx::test::acceptsOnLoopback(ports[2]); }, 10s));
        EXPECT_NE(installation->log().find("RAVO Main object initialization complete"), std::string::npos);
        // Until its first helper reached the service, the proxy answers with the helper's default.
        ASSERT_TRUE(eventually(
            [&] {
                const std::string path = installation->path("log/squid/cache.log");
                return fileExists(path) && readFile(path).find(": Connected to hx_service") != std::string::npos;
            },
            20s));
    }

    // curl with these arguments; through the explicit port with viaProxy, as uid 65534 with
    // asNobody.
    ChildResult curl(const std::vector<std::string>& arguments, bool viaProxy, bool asNobody = false) const
    {
        std::vector<std::string> argv;
        if (asNobody)
            argv = {"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"};
        argv.insert(argv.end(), {"/usr/bin/curl", "-s", "--max-time", "20"});
        // A plain request ignores any proxy the environment names.
        if (viaProxy)
            argv.insert(argv.end(), {"-x", "http://127.0.0.1:" + std::to_string(ports[2])});
        else
            argv.insert(argv.end(), {"--noproxy", "*"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runChild(argv, {}, 30s);
    }

    size_t classifications() const
    {
        size_t count = 0;
        for (const nlohmann::json& request : centre->requests())
            for (const nlohmann::json& op : request.value("ops", nlohmann::json::array()))
                count += op.value("code", 0) == 22 ? 1 : 0;
        return count;
    }

    size_t aclRequests() const
    {
        const std::string log = installation->log();
        size_t count = 0;
        for (size_t at = log.find("Posting ACL request"); at != std::string::npos; at = log.find("Posting ACL request", at + 1))
            ++count;
        return count;
    }

    static constexpr const char* BlockPage = "Location: http://block.tivor.example/blocked?cat=77&u=http://www.deny.example/page\r\n";
    static constexpr const char* CategoryName = "Gambling & <Betting>";

    TempDir scratch;
    std::unique_ptr<drx::test::TestCentre> centre;
    std::unique_ptr<PeerNamespace> origin;
    std::unique_ptr<ChildProcess> site;
};

TEST_F(WebRoad, ADeniedCategoryIsRedirectedToTheBlockPageAndAnAllowedSiteReachesItsOrigin)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl and nsenter";
        runInNamespaces({"--net", "--mount"},
                        "WebRoad.ADeniedCategoryIsRedirectedToTheBlockPageAndAnAllowedSiteReachesItsOrigin", Marker,
                        180s);
        return;
    }
    startRoad();
    const ChildResult denied = curl({"-D", "-", "-o", "/dev/null", "http://www.deny.example/page"}, true);
    EXPECT_NE(denied.out.find("HTTP/1.1 302 Found\r\n"), std::string::npos) << denied.out;
    EXPECT_NE(denied.out.find(BlockPage), std::string::npos) << denied.out;
    const ChildResult allowed = curl({"-w", "\n%{http_code}", "http://www.allow.example/"}, true);
    EXPECT_EQ(allowed.out, "the origin's own page\n200") << allowed.err;

    // One classification each; asked again, the library answers from its cache.
    EXPECT_EQ(classifications(), 2u);
    curl({"-o", "/dev/null", "http://www.deny.example/page"}, true);
    curl({"-o", "/dev/null", "http://www.allow.example/"}, true);
    EXPECT_EQ(classifications(), 2u);

    for (const char* module : {"URLFilteringModule", "URLProtectionModule", "Squid"}) {
        const std::optional<Tivor::ServiceAPI::ModuleStatusInfo> status = moduleStatus(*installation, module);
        ASSERT_TRUE(status) << module;
        EXPECT_TRUE(status->state()) << module << ": " << status->errormsg();
    }
    stopService(service);
}

// The packet filter sends a user's plain web traffic to the proxy; root's it leaves alone.
TEST_F(WebRoad, WithoutATemplateADeniedRequestGetsTheProductsOwnPageInTheClientsLanguage)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl and nsenter";
        runInNamespaces({"--net", "--mount"},
                        "WebRoad.WithoutATemplateADeniedRequestGetsTheProductsOwnPageInTheClientsLanguage", Marker,
                        180s);
        return;
    }
    startRoad("");
    struct Row {
        const char* acceptLanguage;
        const char* sentence;
    };
    const Row rows[] = {
        {"de-DE,de;q=0.9,en;q=0.5", "Halvex hat den Zugriff auf www.deny.example gesperrt."},
        // The language the client names first decides; one the product lacks falls back to English.
        {"ko-KR, de;q=0.5", "Halvex has blocked access to www.deny.example."},
        {"", "Halvex has blocked access to www.deny.example."},
        {"pt-BR", "configurações de proteção"},
        {"pt", "definições de proteção"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments{"-D", "-", "http://www.deny.example/page?q=%3Cb%3E"};
        if (*row.acceptLanguage != '\0')
            arguments.insert(arguments.begin(), {"-H", std::string("Accept-Language: ") + row.acceptLanguage});
        const ChildResult page = curl(arguments, true);
        EXPECT_NE(page.out.find("HTTP/1.1 403 Forbidden\r\n"), std::string::npos) << row.acceptLanguage << page.out;
        EXPECT_EQ(page.out.find("Location:"), std::string::npos) << row.acceptLanguage << page.out;
        EXPECT_NE(page.out.find(row.sentence), std::string::npos) << row.acceptLanguage << page.out;
        // The category by its name from the centre's list, escaped as the page's own text.
        EXPECT_NE(page.out.find("<dd>Gambling &amp; &lt;Betting&gt;</dd>"), std::string::npos)
            << row.acceptLanguage << page.out;
        EXPECT_EQ(page.out.find("<Betting>"), std::string::npos) << page.out;
        // Nothing of the page comes from elsewhere, and the client's own text does not reach it.
        EXPECT_EQ(page.out.find("src="), std::string::npos) << page.out;
        EXPECT_EQ(page.out.find("href="), std::string::npos) << page.out;
        EXPECT_EQ(page.out.find("<b>"), std::string::npos) << page.out;
    }
    // The same road as the redirect's: a black-listed host names its list's category, by its
    // number, as the centre's list has no name for it.
    const ChildResult listed = curl({"-D", "-", "http://bad.example/x"}, true);
    EXPECT_NE(listed.out.find("Halvex has blocked access to bad.example."), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("<dd>1001</dd>"), std::string::npos) << listed.out;
    const ChildResult allowed = curl({"-w", "\n%{http_code}", "http://www.allow.example/"}, true);
    EXPECT_EQ(allowed.out, "the origin's own page\n200") << allowed.err;
    stopService(service);
}

TEST_F(WebRoad, AUsersPlainRequestIsRedirectedToTheProxyAndRootsIsNot)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0 ||
            ::access("/usr/sbin/nft", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl, nsenter and nft";
        runInNamespaces({"--net", "--mount"}, "WebRoad.AUsersPlainRequestIsRedirectedToTheProxyAndRootsIsNot", Marker,
                        180s);
        return;
    }
    startRoad();
    ASSERT_TRUE(eventually(
        [] {
            return runChild({"/usr/sbin/nft", "list", "table", "inet", "hx_firewall"}).out.find("rdr http") !=
                   std::string::npos;
        },
        10s))
        << installation->log();

    const ChildResult denied = curl({"-D", "-", "-o", "/dev/null", "http://www.deny.example/page"}, false, true);
    EXPECT_NE(denied.out.find("HTTP/1.1 302 Found\r\n"), std::string::npos)
        << denied.out << denied.err << runChild({"/usr/sbin/nft", "list", "ruleset"}).out;
    EXPECT_NE(denied.out.find(BlockPage), std::string::npos) << denied.out;
    const ChildResult allowed = curl({"-w", "\n%{http_code}", "http://www.allow.example/"}, false, true);
    EXPECT_EQ(allowed.out, "the origin's own page\n200") << allowed.err;

    const size_t asked = aclRequests();
    const ChildResult root = curl({"-o", "/dev/null", "-w", "%{http_code}", "http://www.deny.example/page"}, false);
    EXPECT_EQ(root.out, "404") << "root's request reaches the origin itself, which has no such page";
    // A later request through the proxy proves the log would have shown root's.
    curl({"-o", "/dev/null", "http://www.allow.example/"}, true);
    EXPECT_TRUE(eventually([&] { return aclRequests() == asked + 1; }, 10s)) << aclRequests() - asked;
    stopService(service);
}

// Both URL protections switched off by a client: the packet filter's rules go, a user's plain
// request reaches the origin itself, and the proxy lets everything through.
TEST_F(WebRoad, SwitchedOffTheRedirectGoesAndEveryRequestPasses)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0 ||
            ::access("/usr/sbin/nft", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl, nsenter and nft";
        runInNamespaces({"--net", "--mount"}, "WebRoad.SwitchedOffTheRedirectGoesAndEveryRequestPasses", Marker, 180s);
        return;
    }
    startRoad();
    const auto redirecting = [] {
        return runChild({"/usr/sbin/nft", "list", "table", "inet", "hx_firewall"}).out.find("rdr http") !=
               std::string::npos;
    };
    ASSERT_TRUE(eventually(redirecting, 10s)) << installation->log();
    const ChildResult before = curl({"-D", "-", "-o", "/dev/null", "http://www.deny.example/page"}, false, true);
    ASSERT_NE(before.out.find(BlockPage), std::string::npos) << before.out;

    setSwitch("protection.url.filtering.enable", false);
    setSwitch("protection.url.malware.enable", false);
    ASSERT_TRUE(eventually([&] { return !redirecting(); }, 20s)) << runChild({"/usr/sbin/nft", "list", "ruleset"}).out;

    const size_t asked = aclRequests();
    const ChildResult plain = curl({"-o", "/dev/null", "-w", "%{http_code}", "http://www.deny.example/page"}, false, true);
    EXPECT_EQ(plain.out, "404") << "the origin itself answers, which has no such page";
    const ChildResult proxied = curl({"-w", "\n%{http_code}", "http://www.deny.example/"}, true);
    EXPECT_EQ(proxied.out, "the origin's own page\n200") << proxied.err;
    // Only the proxied request was the proxy's to ask about.
    EXPECT_TRUE(eventually([&] { return aclRequests() == asked + 1; }, 10s)) << aclRequests() - asked;
    stopService(service);
}

// Without a centre a URL gets no category and passes; the lists still decide.
TEST_F(WebRoad, WithoutACentreTheCategoryIsMissingAndOnlyTheListsDeny)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl and nsenter";
        runInNamespaces({"--net", "--mount"}, "WebRoad.WithoutACentreTheCategoryIsMissingAndOnlyTheListsDeny", Marker,
                        180s);
        return;
    }
    startRoad();
    centre->stop();
    const ChildResult passed = curl({"-o", "/dev/null", "-w", "%{http_code}", "http://www.deny.example/page"}, true);
    EXPECT_EQ(passed.out, "404") << "the origin answers: no category, no block";
    EXPECT_TRUE(eventually([&] { return installation->log().find("Categorization URL failed") != std::string::npos; },
                           10s));
    EXPECT_NE(installation->log().find("SolvarSDK: Error:"), std::string::npos);
    const ChildResult listed = curl({"-D", "-", "-o", "/dev/null", "http://bad.example/x"}, true);
    EXPECT_NE(listed.out.find("HTTP/1.1 302 Found\r\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Location: http://block.tivor.example/blocked?cat=1001&u=http://bad.example/x\r\n"),
              std::string::npos)
        << listed.out;
    stopService(service);
}

} // namespace

namespace {

// An origin that speaks TLS only, on 443 of several addresses of the origin's namespace, each
// with a certificate of its own, and answers any request with a body naming its address.
constexpr const char* TlsOriginScript = R"(import socket, ssl, sys, threading
def serve(address, context):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, 443))
    server.listen(64)
    while True:
        client, _ = server.accept()
        threading.Thread(target=answer, args=(client, context, address), daemon=True).start()
def answer(client, context, address):
    try:
        tls = context.wrap_socket(client, server_side=True)
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = tls.recv(4096)
            if not chunk:
                return
            data += chunk
        body = ('the TLS origin at ' + address).encode()
        tls.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n' % len(body) + body)
        tls.unwrap().close()
    except Exception:
        client.close()
threads = []
for spec in sys.argv[1:]:
    address, certificate, key, newest = spec.split(',')
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    if newest == '1.2':
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    threads.append(threading.Thread(target=serve, args=(address, context), daemon=True))
for thread in threads:
    thread.start()
print('listening', flush=True)
for thread in threads:
    thread.join()
)";

// HTTPS through the proxy, redirected by the packet filter or through the named port. The
// origin's addresses: .2 names both sites in its certificate; .3 and .4 speak TLS 1.2 at most,
// so that the proxy sees their certificates (common names www.allow.example and
// www.deny.example); .5 and .6 are only addresses, .6 black-listed.
class TlsRoad : public WebRoad {
protected:
    void startTlsRoad()
    {
        startRoad();
        for (const char* address : {"198.18.0.3/24", "198.18.0.4/24", "198.18.0.5/24", "198.18.0.6/24"})
            origin->run({"/usr/sbin/ip", "addr", "add", address, "dev", "hxweb1"});
        makeCertificate("both", "www.allow.example", "subjectAltName=DNS:www.allow.example,DNS:www.deny.example");
        makeCertificate("allow", "www.allow.example", "");
        makeCertificate("deny", "www.deny.example", "");
        makeCertificate("bare", "origin.invalid", "");
        writeFile(scratch / "tls_origin.py", TlsOriginScript, 0644);
        // The redirected clients run as nobody and read the trusted certificate.
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((scratch / "both.pem").c_str(), 0644), 0);
        const auto spec = [&](const char* address, const char* name, const char* newest) {
            return std::string(address) + "," + (scratch / (std::string(name) + ".pem")) + "," +
                   (scratch / (std::string(name) + ".key")) + "," + newest;
        };
        tlsSite = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/nsenter", "--net=/proc/" + std::to_string(origin->holder()) + "/ns/net", "/usr/bin/python3",
            scratch / "tls_origin.py", spec("198.18.0.2", "both", "1.3"), spec("198.18.0.3", "allow", "1.2"),
            spec("198.18.0.4", "deny", "1.2"), spec("198.18.0.5", "bare", "1.3"), spec("198.18.0.6", "bare", "1.3")});
        ASSERT_TRUE(eventually([&] { return tlsSite->out().find("listening") != std::string::npos; }, 10s))
            << tlsSite->err();
        ASSERT_TRUE(eventually(
            [] {
                return runChild({"/usr/sbin/nft", "list", "table", "inet", "hx_firewall"}).out.find("rdr https") !=
                       std::string::npos;
            },
            10s))
            << installation->log();
    }

    void makeCertificate(const std::string& name, const std::string& commonName, const std::string& extension)
    {
        std::vector<std::string> argv{"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                      "-subj", "/O=Origin/CN=" + commonName, "-keyout", scratch / (name + ".key"),
                                      "-out", scratch / (name + ".pem")};
        if (!extension.empty())
            argv.insert(argv.end(), {"-addext", extension});
        const ChildResult made = runChild(argv, {}, 30s);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    // The URLs of the service's URL events, each with the text of its other properties.
    std::map<std::string, std::string> urlEvents() const
    {
        std::map<std::string, std::string> events;
        const ChildResult asked = installation->probe({"call", "Reports", "getEvents", "--data", "0800"});
        const size_t at = asked.out.find("result=");
        Tivor::ServiceAPI::MsgArgsReport report;
        if (at == std::string::npos ||
            !report.ParseFromString(fromHex(asked.out.substr(at + 7, asked.out.find('\n', at) - at - 7))))
            return events;
        for (const auto& event : report.events()) {
            std::string url;
            std::string text;
            for (const auto& property : event.properties()) {
                if (property.value().rfind("https://", 0) == 0)
                    url = property.value();
                text += std::to_string(property.key()) + "=" + property.value() + ";";
            }
            if (!url.empty())
                events[url] += text;
        }
        return events;
    }

    // The ends of the proxy's own logs, for a failure's message.
    std::string proxyLogs() const
    {
        std::string text;
        for (const char* name : {"log/squid/cache.log", "log/squid/access.log"}) {
            const std::string path = installation->path(name);
            const std::string log = fileExists(path) ? readFile(path) : "";
            text += std::string("\n--- ") + name + "\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        }
        return text;
    }

    std::unique_ptr<ChildProcess> tlsSite;
};

TEST_F(TlsRoad, AConnectionIsJudgedByItsServerNameElseItsCertificateElseItsTarget)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0 ||
            ::access("/usr/sbin/nft", X_OK) != 0 || ::access("/usr/bin/openssl", X_OK) != 0 ||
            ::access("/usr/sbin/ip", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl, nsenter, nft, ip and "
                            "openssl";
        runInNamespaces({"--net", "--mount"}, "TlsRoad.AConnectionIsJudgedByItsServerNameElseItsCertificateElseItsTarget",
                        Marker, 240s);
        return;
    }
    startTlsRoad();
    const std::string proxy = "127.0.0.1:" + std::to_string(ports[2]);
    const std::string trusted = scratch / "both.pem";
    // curl names the server it asks for a host name, never for an address.
    const auto byCurl = [&](const std::string& url, bool viaProxy, const std::vector<std::string>& tls) {
        std::vector<std::string> argv;
        if (!viaProxy)
            argv = {"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"};
        argv.insert(argv.end(), {"/usr/bin/curl", "-s", "--max-time", "20"});
        if (viaProxy)
            argv.insert(argv.end(), {"-x", "http://" + proxy});
        else
            argv.insert(argv.end(), {"--noproxy", "*"});
        argv.insert(argv.end(), tls.begin(), tls.end());
        argv.push_back(url);
        return runChild(argv, {}, 30s);
    };
    // A hello without a server name over TLS 1.3, which keeps the certificate from the proxy.
    const std::string request = scratch / "request";
    writeFile(request, "GET / HTTP/1.0\r\n\r\n", 0644);
    const auto byHello = [&](const std::string& target, bool viaProxy) {
        std::vector<std::string> argv;
        if (!viaProxy)
            argv = {"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"};
        argv.insert(argv.end(), {"/usr/bin/openssl", "s_client", "-quiet", "-noservername", "-tls1_3", "-connect",
                                 target});
        if (viaProxy)
            argv.insert(argv.end(), {"-proxy", proxy});
        ChildOptions options;
        options.stdinPath = request;
        return runChild(argv, options, 30s);
    };

    struct Row {
        const char* name;
        bool viaProxy;
        bool byOpenssl;
        std::string target;
        std::vector<std::string> tls;
        // The body when the connection passes, empty when it is refused.
        std::string body;
        // The URL event a refusal leaves.
        const char* event;
    };
    const std::vector<Row> rows{
        {"server name, allowed, redirected", false, false, "https://www.allow.example/", {"--cacert", trusted},
         "the TLS origin at 198.18.0.2", nullptr},
        {"server name, allowed, named proxy", true, false, "https://www.allow.example/", {"--cacert", trusted},
         "the TLS origin at 198.18.0.2", nullptr},
        {"server name, denied, redirected", false, false, "https://www.deny.example/", {"--cacert", trusted}, "",
         "https://www.deny.example"},
        {"server name, denied, named proxy", true, false, "https://www.deny.example/", {"--cacert", trusted}, "",
         "https://www.deny.example"},
        {"certificate, allowed, redirected", false, false, "https://198.18.0.3/", {"-k"}, "the TLS origin at 198.18.0.3",
         nullptr},
        {"certificate, allowed, named proxy", true, false, "https://198.18.0.3/", {"-k"}, "the TLS origin at 198.18.0.3",
         nullptr},
        {"certificate, denied, redirected", false, false, "https://198.18.0.4/", {"-k"}, "", "https://www.deny.example"},
        {"certificate, denied, named proxy", true, false, "https://198.18.0.4/", {"-k"}, "", "https://www.deny.example"},
        {"target, allowed, redirected", false, true, "198.18.0.5:443", {}, "the TLS origin at 198.18.0.5", nullptr},
        {"target, allowed, named proxy", true, true, "www.allow.example:443", {}, "the TLS origin at 198.18.0.2",
         nullptr},
        {"target, denied, redirected", false, true, "198.18.0.6:443", {}, "", "https://198.18.0.6"},
        {"target, denied, named proxy", true, true, "www.deny.example:443", {}, "", "https://www.deny.example"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ChildResult got = row.byOpenssl ? byHello(row.target, row.viaProxy) : byCurl(row.target, row.viaProxy, row.tls);
        if (!row.body.empty()) {
            EXPECT_NE(got.out.find(row.body), std::string::npos) << got.out << got.err << proxyLogs();
            EXPECT_TRUE(got.exited && got.exitCode == 0) << got.exitCode << " " << got.err;
        } else {
            EXPECT_EQ(got.out.find("the TLS origin"), std::string::npos) << got.out;
            EXPECT_FALSE(got.exited && got.exitCode == 0 && !row.byOpenssl) << got.out;
        }
        if (row.event != nullptr) {
            std::map<std::string, std::string> events;
            EXPECT_TRUE(eventually([&] { return (events = urlEvents()).count(row.event) != 0; }, 10s))
                << row.event << " not reported";
        }
    }
    // Each denied connection is reported with its category.
    const std::map<std::string, std::string> events = urlEvents();
    ASSERT_EQ(events.count("https://www.deny.example"), 1u);
    EXPECT_NE(events.at("https://www.deny.example").find("77"), std::string::npos) << events.at("https://www.deny.example");
    stopService(service);
}

// The VPN, the firewall and a client each edit the proxy's file, one right after the other:
// the rereads they cause are joined, and requests keep being answered meanwhile.
TEST_F(WebRoad, RequestsKeepFlowingThroughAStormOfReconfigurations)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl and nsenter";
        runInNamespaces({"--net", "--mount"}, "WebRoad.RequestsKeepFlowingThroughAStormOfReconfigurations", Marker, 180s);
        return;
    }
    startRoad();
    struct Answer {
        std::string out;
        std::chrono::milliseconds took;
    };
    std::mutex lock;
    std::vector<Answer> answers;
    std::atomic<bool> storming{true};
    std::thread requests([&] {
        while (storming.load()) {
            const auto start = std::chrono::steady_clock::now();
            const ChildResult got = curl({"-w", "\n%{http_code}", "http://www.allow.example/"}, true);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            const std::lock_guard guard(lock);
            answers.push_back({got.out, took});
        }
    });
    const auto answered = [&] {
        const std::lock_guard guard(lock);
        return answers.size();
    };
    ASSERT_TRUE(eventually([&] { return answered() >= 2; }, 20s));
    const std::vector<std::vector<std::string>> lists{
        {"tivor.example", "a.example"}, {"tivor.example", "b.example"}, {"tivor.example", "c.example"}};
    for (const auto& list : lists)
        setList("engine.url.product.white.list", list);
    ASSERT_TRUE(eventually(
        [&] {
            return readFile(installation->path("etc/squid.conf")).find("dstdomain .tivor.example .c.example\n") !=
                   std::string::npos;
        },
        20s));
    // Requests after the rereads are answered too: the first, and the one that took the edits
    // that joined it.
    ASSERT_TRUE(eventually([&] { return occurrences(installation->log(), "Squid reconfigured") >= 1; }, 20s));
    if (installation->log().find("Squid reconfiguration joins the next one") != std::string::npos) {
        ASSERT_TRUE(eventually([&] { return occurrences(installation->log(), "Squid reconfigured") >= 2; }, 20s));
    }
    const size_t seen = answered();
    EXPECT_TRUE(eventually([&] { return answered() >= seen + 3; }, 30s));
    storming.store(false);
    requests.join();
    // While Squid reopens its ports a connection may be refused at once; no request waits, and
    // the ones after the rereads are answered. Squid 5.7 also drops the access check of a request
    // whose helper lookup is under way when a reread starts (it frees the rules the check waits
    // on and answers "don't know", which refuses with its own page, whatever the helper says):
    // such a refusal is counted with the reread's, and it is never the product's block page.
    size_t refused = 0;
    size_t undecided = 0;
    for (const Answer& answer : answers) {
        EXPECT_LT(answer.took, 5s) << answer.out;
        if (answer.out == "\n000")
            ++refused;
        else if (answer.out.find("<!-- ERR_ACCESS_DENIED -->") != std::string::npos &&
                 answer.out.size() > 4 && answer.out.compare(answer.out.size() - 4, 4, "\n403") == 0)
            ++undecided;
        else
            EXPECT_EQ(answer.out, "the origin's own page\n200");
    }
    // At most the requests under way at each of the rereads (one per reread here: one client).
    EXPECT_LE(undecided, lists.size()) << "allowed requests refused with Squid's page during the rereads";
    RecordProperty("undecided_during_reread", static_cast<int>(undecided));
    ASSERT_GE(answers.size(), 3u);
    for (size_t last = answers.size() - 3; last < answers.size(); ++last)
        EXPECT_EQ(answers[last].out, "the origin's own page\n200") << last;
    RecordProperty("refused_during_reopen", static_cast<int>(refused));
    std::printf("reconfiguration storm: %zu requests, %zu refused while the proxy reopened its ports, %zu refused "
                "undecided by a reread\n",
                answers.size(), refused, undecided);
    EXPECT_LT(occurrences(installation->log(), "Squid reconfigured"), lists.size())
        << "each edit reread the file on its own";
    EXPECT_NE(readFile(installation->path("etc/squid.conf")).find("dstdomain .tivor.example .c.example\n"),
              std::string::npos);
    stopService(service);
}

// The cache manager would show every client's requests in flight; no client reaches it.
TEST_F(WebRoad, TheProxysCacheManagerIsClosed)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy() || ::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account, squid-openssl, curl and nsenter";
        runInNamespaces({"--net", "--mount"}, "WebRoad.TheProxysCacheManagerIsClosed", Marker, 180s);
        return;
    }
    startRoad();
    const std::string port = std::to_string(ports[2]);
    for (const bool viaProxy : {true, false}) {
        const ChildResult asked = curl({"-w", "\n%{http_code}", "http://127.0.0.1:" + port + "/squid-internal-mgr/active_requests"},
                                       viaProxy);
        EXPECT_TRUE(asked.out.ends_with("\n403")) << asked.out;
        // The manager's report lists each request in flight under a "Connection:" line.
        EXPECT_EQ(asked.out.find("Connection:"), std::string::npos) << asked.out;
    }
    // The same proxy still serves a request its rules allow.
    const ChildResult allowed = curl({"-w", "\n%{http_code}", "http://www.allow.example/"}, true);
    EXPECT_EQ(allowed.out, "the origin's own page\n200") << allowed.err;
    stopService(service);
}

} // namespace

namespace {

// A library that dies inside its own start takes the service with it, inside the checkpoint:
// after three such deaths the service starts in safe mode, without URL interception.
TEST_F(WebProxyRoad, ThreeCrashesInsideTheLibrarysStartLeadToSafeMode)
{
    if (!inNamespace(Marker)) {
        if (!canRunProxy())
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account and squid-openssl";
        runInNamespaces({"--net", "--mount"}, "WebProxyRoad.ThreeCrashesInsideTheLibrarysStartLeadToSafeMode", Marker,
                        180s);
        return;
    }
    bringLoopbackUp();
    provision();
    installation->configure("all:1", R"("interception": {"network": {"enable": {"user_value": true}}},
                    "protection": {"url": {"malware": {"enable": {"user_value": true}},
                                           "filtering": {"enable": {"user_value": true}}}})");
    // In this mount namespace only: the installation's library is the one that aborts.
    bindFile(HX_RAVOSDK_ABORT, installation->app() + "/lib/libravosdk.so");

    for (int run = 1; run <= 3; ++run) {
        const ChildResult crashed = installation->run({"-pd", "-e"}, {}, true);
        EXPECT_FALSE(crashed.exited) << run << ": " << installation->log();
        EXPECT_EQ(crashed.signal, SIGABRT) << run;
    }
    writeFile(installation->path("log/hx_service.log"), "");
    service = installation->startWithApi({}, {"-pd", "-e"});
    ASSERT_TRUE(service);
    ASSERT_TRUE(eventually(
        [&] {
            return installation->log().find("Skip initializing url interception, safe mode enabled") !=
                   std::string::npos;
        },
        20s))
        << installation->log();
    const std::string log = installation->log();
    EXPECT_NE(log.find("Found crash. limit:(3) SolvarSDK:(3)"), std::string::npos) << log;
    EXPECT_NE(log.find("Launching safe mode"), std::string::npos);
    EXPECT_EQ(log.find("Starting SquidDaemon"), std::string::npos);
    EXPECT_TRUE(proxiesOf(installation->path("etc/squid.conf")).empty());
    stopService(service);
}

} // namespace
