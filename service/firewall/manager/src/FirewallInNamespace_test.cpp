// The firewall against the real nft and ip, each case in private network and mount
// namespaces of its own: the host's rules and routes are never touched. The origin server
// sits in a second namespace behind a veth pair, on addresses that exist only there.

#include "Tivor/Base/Logger.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Firewall/FirewallManager.h"
#include "Tivor/Firewall/PfFirewall.h"
#include "Tivor/Firewall/RouteListener.h"

#include "hx/test/LogCapture.h"
#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <sstream>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Tivor::FirewallManager;
using Tivor::Configuration::ConfigurationManager;
constexpr auto P0 = Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT;
constexpr const char* Marker = "HX_FIREWALL_NETNS";
// Written into the world's passwd file and expected again as 301 in the rule texts below, so the
// two have to change together.
constexpr uint32_t ProxyUid = 301;
// Neither 0 nor ProxyUid, the two ids the rules exempt, so connections made under it are the ones
// that get redirected.
constexpr uint32_t UserUid = 65534;
// The peer end of the veth pair that World sets up; the address is spelled out again there and
// must stay the same.
constexpr const char* Origin = "198.18.0.2";

// Has to be the first statement of a test body. Outside the namespaces it starts the one test
// named Suite.Name again inside them and returns, so nothing after it runs on the host; inside, it
// falls through to the body. Both arguments must repeat the names given to TEST, since they are
// turned into the name of the test to run.
#define HX_IN_NAMESPACE(Suite, Name)                                                                                   \
    if (!hx::test::inNamespace(Marker))                                                                                \
        return hx::test::runInNamespaces({"--net", "--mount"}, #Suite "." #Name, Marker, std::chrono::seconds(120));

// A TCP listener that greets each connection with its name and closes it.
class Greeter {
public:
    // The socket belongs to the network namespace the calling thread is in at this moment and
    // stays there, which is how World places one listener in the peer namespace. The thread starts
    // last, once the socket is listening, so a client may connect as soon as the constructor
    // returns.
    Greeter(const std::string& address, uint16_t port, std::string name) : _name(std::move(name))
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0 || ::listen(_fd, 16) != 0)
            throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
        _thread = std::thread([this] { serve(); });
    }
    ~Greeter()
    {
        // The order matters: the flag is set first so that the loop ends when it next looks,
        // shutdown cuts the current poll short, and the descriptor is closed only after the join,
        // so that the thread cannot use a number that has meanwhile been given to another file.
        _stop = true;
        ::shutdown(_fd, SHUT_RDWR);
        _thread.join();
        ::close(_fd);
    }
    Greeter(const Greeter&) = delete;
    Greeter& operator=(const Greeter&) = delete;

private:
    void serve()
    {
        while (!_stop) {
            pollfd watched{_fd, POLLIN, 0};
            // The 100 ms limit bounds how long a set stop flag can go unnoticed while no client
            // connects.
            if (::poll(&watched, 1, 100) <= 0)
                continue;
            const int client = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
            // Also reached when the destructor has shut the socket down: accept fails and the loop
            // condition then sees the flag.
            if (client < 0)
                continue;
            // MSG_NOSIGNAL keeps a client that has already gone from killing the whole test
            // process with SIGPIPE; the send merely fails.
            [[maybe_unused]] const ssize_t sent = ::send(client, _name.data(), _name.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string _name;
    int _fd = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Connects as the user (the socket is made under that file-system uid, which is the uid the
// packet filter sees) and returns the greeting, or "" when nobody answered.
std::string greetingFor(uint32_t uid, const std::string& address, uint16_t port)
{
    std::string greeting;
    // A thread of its own confines the changed uid to a thread that ends here, and the immediate
    // join makes the call synchronous, so writing to the captured string needs no lock.
    std::thread([&] {
        // Per thread: glibc's setfsuid would do the same, the raw call says so plainly.
        ::syscall(SYS_setfsuid, uid);
        // Only the creation of the socket happens under the other uid, because a socket keeps the
        // owner it was created with; connecting and reading can go on as root.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::syscall(SYS_setfsuid, 0);
        // Ten seconds for connecting (the send timeout covers connect on Linux) and ten for the
        // answer, so a dropped packet ends in an empty greeting instead of a hang.
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) == 0) {
            char buffer[64];
            // One read is enough: the greetings used here, "origin" and "proxy", are far shorter
            // than the buffer and each is sent in one piece.
            const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
            if (count > 0)
                greeting.assign(buffer, static_cast<size_t>(count));
        }
        ::close(fd);
    }).join();
    return greeting;
}

// Hands back the exit code and output instead of judging them, because several tests expect nft to
// fail on a table that is gone.
hx::test::ChildResult nft(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/sbin/nft"};
    argv.insert(argv.end(), args.begin(), args.end());
    return hx::test::runChild(argv);
}

void ip(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    hx::test::runTool(argv);
}

// Waits until the condition holds; false when the time runs out.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it is evaluated at least once even with a zero
    // timeout, and once more after the last sleep before the wait is given up.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The ids of this process's threads, as the kernel lists them; comparing two snapshots shows which
// thread is new.
std::set<pid_t> tasks()
{
    std::set<pid_t> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
    return ids;
}

// Starts the listener and waits until its new worker sleeps in its wait for a message, so
// that its socket is open.
void startAndWait(Tivor::RouteListener& listener)
{
    // Taken before the start, so that the worker is the id missing from it. The listener must not
    // be running already: start() would then create no thread and the wait below would run into
    // its timeout.
    const std::set<pid_t> before = tasks();
    listener.start();
    pid_t worker = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (const pid_t id : tasks()) {
            if (before.count(id) == 0)
                worker = id;
        }
        return worker != 0;
    }));
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on,
    // marked as failed.
    ASSERT_TRUE(hx::test::waitForThreadAsleep(worker));
}

// One namespace's world: the proxy account, a provisioned data folder, the origin behind the
// veth pair, the proxy's listener, interception switched on, and the manager over the real
// back-end.
struct World {
    // Members are destroyed in reverse order, so the manager goes first, while the configuration
    // it refers to and the folder its factory reads still exist, and each listener goes before the
    // peer namespace. Keep that order when adding members.
    hx::test::TempDir dir;
    ConfigurationManager configuration{Tivor::SecretStore::instance()};
    hx::test::LogCapture log{"fw_mngr"};
    std::unique_ptr<hx::test::PeerNamespace> peer;
    std::unique_ptr<Greeter> origin;
    std::unique_ptr<Greeter> proxy;
    std::unique_ptr<FirewallManager> manager;

    // Each flag leaves out one thing PfFirewall needs to be built, for the tests of a failing
    // initialize().
    explicit World(bool withAccount = true, bool withTemplate = true)
    {
        // A new network namespace starts with its loopback down, and locally made connections that
        // are redirected arrive over it.
        hx::test::bringLoopbackUp();
        // The host may have a proxy account of its own (provisioning makes one): the world
        // decides alone whether there is one, and under which uid.
        std::string passwd;
        // Must be read before the bind below, which covers /etc/passwd with the file built from
        // it.
        std::istringstream host(hx::test::readFile("/etc/passwd"));
        for (std::string line; std::getline(host, line);)
            if (line.rfind("SquidProxy:", 0) != 0)
                passwd += line + "\n";
        if (withAccount)
            passwd += "SquidProxy:x:" + std::to_string(ProxyUid) + ":" + std::to_string(ProxyUid) +
                      "::/nonexistent:/usr/sbin/nologin\n";
        hx::test::writeFile(dir / "passwd", passwd, 0644);
        // Visible only in this test's mount namespace; the back-end's default account lookup then
        // finds the world's entry or none.
        hx::test::bindFile(dir / "passwd", "/etc/passwd");
        hx::test::makeFolders(dir / "data/etc");
        // Copies of the templates in the source tree, so the tests exercise the real rule texts.
        // Without them the folder exists but is empty.
        if (withTemplate) {
            for (const char* name : {"firewall.pf.conf", "firewall_vpn.pf.conf"})
                hx::test::writeFile(dir / ("data/etc/" + std::string(name)),
                                    hx::test::readFile(hx::test::sourceDir() + "/install/firewall/" + name), 0644);
        }

        peer = std::make_unique<hx::test::PeerNamespace>("hxv0", "198.18.0.1/24", "hxv1", "198.18.0.2/24");
        {
            // Only the origin is created inside the peer namespace. When the block ends the thread
            // is back in its own, while the origin's socket stays behind in the other.
            const hx::test::PeerNamespace::Enter inside(*peer);
            origin = std::make_unique<Greeter>(Origin, 8080, "origin");
        }
        // Listens on all addresses because a redirected connection reaches a local address, not
        // the origin's. Port 3128 is the HTTP proxy port given to the manager below; nothing
        // listens on 3129, whose rule is checked only as text.
        proxy = std::make_unique<Greeter>("0.0.0.0", 3128, "proxy");

        // Set before the manager is built, so that its first evaluation finds interception on and
        // the tests need only report the proxy.
        configuration.setBool(P0, Tivor::Configuration::interception_network_enable, true, false, false);
        configuration.setBool(P0, Tivor::Configuration::protection_url_filtering_enable, true, false, false);
        configuration.setBool(P0, Tivor::Configuration::protection_url_malware_enable, true, false, false);
        configuration.setUInt64List(P0, Tivor::Configuration::interception_network_http_port_list, {8080, 80},
                                    false, false);
        configuration.setUInt64List(P0, Tivor::Configuration::interception_network_https_port_list, {443}, false,
                                    false);
        FirewallManager::Collaborators collaborators;
        // Called later, from initialize(), so the captured world has to stay where it is. Only the
        // data folder is replaced, with the trailing slash the back-end requires; the tools and
        // the account lookup remain the system's.
        collaborators.makeFirewall = [this](bool vpn) -> std::unique_ptr<Tivor::IFirewall> {
            Tivor::PfFirewall::Environment environment;
            environment.dataFolder = dir / "data/";
            return std::make_unique<Tivor::PfFirewall>(vpn, environment);
        };
        collaborators.vpnSupported = [] { return false; };
        // The HTTPS port comes first. Both are plain uint16_t, so swapping them would compile and
        // send HTTP traffic to the port without a listener.
        manager = std::make_unique<FirewallManager>(3129, 3128, configuration, collaborators);
    }

    // Reports a module's state the way the service does, through a status event. The tests look at
    // the log and the table right after it returns, without waiting, so they depend on the event
    // being handled within the call.
    void squid(bool running, const std::string& module = "Squid")
    {
        Tivor::AutoDiagnostics diagnostics(configuration, Tivor::Logger::instance());
        diagnostics.postStatusEvent(module, Tivor::ModuleStatus{running, running ? "" : "down", running ? 0 : 0x40000000});
    }

    // Empty when nft cannot list the table, which is how the tests see that it is gone.
    static std::string table()
    {
        const auto listed = nft({"list", "table", "inet", "hx_firewall"});
        return listed.exitCode == 0 ? listed.out : std::string();
    }
    // The kernel's number for the table. A table deleted and made again under the same name gets
    // another one, so it tells the two apart where the name cannot.
    static std::string handle()
    {
        const auto listed = nft({"-a", "list", "table", "inet", "hx_firewall"});
        // The first match is on the table's own line. For "table inet hx_firewall { # handle 5"
        // the match is at 25, the number starts 9 characters on at 34, the line ends at 35, and
        // "5" is returned.
        const size_t at = listed.out.find("# handle ");
        return listed.exitCode == 0 && at != std::string::npos ? listed.out.substr(at + 9, listed.out.find('\n') - at - 9)
                                                               : std::string();
    }
};

TEST(FirewallInNamespace, FillsTheRulesForTheConfiguredPorts)
{
    HX_IN_NAMESPACE(FirewallInNamespace, FillsTheRulesForTheConfiguredPorts)
    World world;
    // Made before the rules are filled and never brought up; its name is still expected among the
    // excluded interfaces.
    ip({"tuntap", "add", "dev", "tun0", "mode", "tun"});
    // Without this the state would keep the ProxyNotRunning bit and initialize() would not return
    // true.
    world.squid(true);
    ASSERT_TRUE(world.manager->initialize());
    const std::string table = World::table();
    EXPECT_NE(table.find("chain hx_rdr {"), std::string::npos) << table;
    // Uid 301 is exempt so that the proxy's own requests to the origin are not sent back to the
    // proxy in a loop. The text is nft's own listing, so its spacing and order count.
    EXPECT_NE(table.find("tcp dport 8080 meta skuid != { 0, 301 } oifname != { \"lo\", \"tun0\" } redirect to :3128 "
                         "comment \"rdr http\""),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("tcp dport 443 meta skuid != { 0, 301 } oifname != { \"lo\", \"tun0\" } redirect to :3129 "
                         "comment \"rdr https\""),
              std::string::npos)
        << table;
    // Port 80 is configured next to 8080 but is expected to get no rule. The blank after the
    // number keeps "dport 8080 " from matching.
    EXPECT_EQ(table.find("dport 80 "), std::string::npos) << table;
}

TEST(FirewallInNamespace, RedirectsWebTrafficToTheProxyWhileItRuns)
{
    HX_IN_NAMESPACE(FirewallInNamespace, RedirectsWebTrafficToTheProxyWhileItRuns)
    World world;
    // Shows that the origin is reachable without the rules, so that a later "proxy" can only come
    // from the redirect.
    EXPECT_EQ(greetingFor(UserUid, Origin, 8080), "origin");
    // Arrives before there is a back-end, so it only causes a warning, yet it must be remembered:
    // initialize() succeeds next without a second event.
    world.squid(true);
    EXPECT_TRUE(world.log.contains("WARN Firewall not initialized, skipping updating state."));
    ASSERT_TRUE(world.manager->initialize());
    EXPECT_TRUE(world.log.contains("INFO Firewall state: 0"));
    EXPECT_TRUE(world.log.contains("DEBUG Applying firewall rules."));
    EXPECT_EQ(greetingFor(UserUid, Origin, 8080), "proxy");
    EXPECT_EQ(greetingFor(ProxyUid, Origin, 8080), "origin");
    EXPECT_EQ(greetingFor(0, Origin, 8080), "origin");

    // The proxy goes down: the rules go, and the origin answers directly again.
    world.log.clear();
    world.squid(false);
    EXPECT_TRUE(world.log.contains("INFO Updating firewall state, reason: squid state changed to: 0"));
    // 1 is ProxyNotRunning alone; interception is still on and no foreign VPN is up.
    EXPECT_TRUE(world.log.contains("INFO Firewall state: 1"));
    EXPECT_TRUE(world.log.contains("DEBUG Clearing firewall rules."));
    EXPECT_EQ(nft({"list", "table", "inet", "hx_firewall"}).exitCode, 1);
    EXPECT_EQ(greetingFor(UserUid, Origin, 8080), "origin");

    world.log.clear();
    // The running state of any module other than the proxy must not bring the rules back or even
    // cause an evaluation, hence the empty log.
    world.squid(true, "Quarantine");
    EXPECT_TRUE(world.log.lines().empty());
    EXPECT_EQ(nft({"list", "table", "inet", "hx_firewall"}).exitCode, 1);

    // Interception switched off by configuration removes the table as well.
    world.squid(true);
    // Makes sure the table is back, or its absence further down would prove nothing.
    ASSERT_FALSE(World::table().empty());
    world.log.clear();
    world.configuration.setBool(P0, Tivor::Configuration::interception_network_enable, false, false, false);
    EXPECT_TRUE(world.log.contains(
        "INFO Updating firewall state, reason: configuration changed: interception.network.enable"));
    // 4 is InterceptionOff alone, since the proxy was reported running again just before.
    EXPECT_TRUE(world.log.contains("INFO Firewall state: 4"));
    EXPECT_EQ(nft({"list", "table", "inet", "hx_firewall"}).exitCode, 1);
}

TEST(FirewallInNamespace, AppliesAgainAfterTheTableWasRemovedFromOutside)
{
    HX_IN_NAMESPACE(FirewallInNamespace, AppliesAgainAfterTheTableWasRemovedFromOutside)
    World world;
    world.squid(true);
    ASSERT_TRUE(world.manager->initialize());
    const std::string first = World::handle();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(nft({"delete", "table", "inet", "hx_firewall"}).exitCode, 0);
    // Another table of that name, made by someone else, is not ours either.
    ASSERT_EQ(nft({"add", "table", "inet", "hx_firewall"}).exitCode, 0);
    world.log.clear();
    // A table with the right name is present, so this passes only if the back-end recognises its
    // own table by more than the name.
    EXPECT_FALSE(world.manager->rulesApplied());
    EXPECT_TRUE(world.log.contains("DEBUG Firewall rules state(0)"));
    world.manager->updateState();
    EXPECT_TRUE(world.manager->rulesApplied());
    // A different handle shows that a new table was loaded.
    EXPECT_NE(World::handle(), first);
    EXPECT_EQ(greetingFor(UserUid, Origin, 8080), "proxy");

    // A port list change reaches nft only at the next clear and apply.
    world.configuration.setUInt64List(P0, Tivor::Configuration::interception_network_http_port_list, {8081}, false,
                                      false);
    EXPECT_TRUE(world.log.contains(
        "DEBUG Reconfiguring firewall, configuration changed: interception.network.http.port.list"));
    // The table in force still holds the old port; the new list is used when the proxy's stop and
    // start below clear the rules and apply them again.
    EXPECT_NE(World::table().find("tcp dport 8080 "), std::string::npos);
    world.squid(false);
    world.squid(true);
    EXPECT_NE(World::table().find("tcp dport 8081 "), std::string::npos) << World::table();
}

TEST(FirewallInNamespace, ExcludesAForeignTunnelAfterTheNextRoutingBurst)
{
    HX_IN_NAMESPACE(FirewallInNamespace, ExcludesAForeignTunnelAfterTheNextRoutingBurst)
    World world;
    world.squid(true);
    ASSERT_TRUE(world.manager->initialize());
    // Declared after the world, so it is destroyed before the manager its target calls.
    Tivor::RouteListener listener;
    listener.setTarget([&] { world.manager->updateState(); });
    // Must come before the interface changes: messages sent while no socket is open are lost to
    // the listener.
    startAndWait(listener);
    world.log.clear();
    ip({"tuntap", "add", "dev", "tun7", "mode", "tun"});
    ip({"addr", "add", "10.77.0.1/24", "dev", "tun7"});
    ip({"link", "set", "tun7", "up"});
    ip({"route", "add", "10.78.0.0/16", "dev", "tun7"});
    ASSERT_TRUE(waitUntil([&] { return world.log.contains("INFO Firewall state:"); }));
    EXPECT_NE(World::table().find("oifname != { \"lo\", \"tun7\" }"), std::string::npos) << World::table();
    // All four ip commands fall within the pause that the first message starts, so together they
    // lead to one evaluation.
    EXPECT_EQ(world.log.count("INFO Firewall state:"), 1u);
    listener.stop();
    // Waits for the worker to finish, because its target refers to the world, which is about to
    // go.
    ASSERT_TRUE(world.log.waitFor("INFO RouteListener is closing", 10s));
}

TEST(RouteListener, OneUpdatePerBurstAfterThePause)
{
    HX_IN_NAMESPACE(RouteListener, OneUpdatePerBurstAfterThePause)
    hx::test::bringLoopbackUp();
    ip({"link", "add", "hxd0", "type", "veth", "peer", "name", "hxd1"});
    // Routes can be added only over an interface that is up.
    ip({"link", "set", "hxd0", "up"});
    // The target runs on the listener's worker thread while the test reads the list from its own.
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> calls;
    Tivor::RouteListener listener;
    listener.setTarget([&] {
        const std::lock_guard lock(mutex);
        calls.push_back(std::chrono::steady_clock::now());
    });
    const auto count = [&] {
        const std::lock_guard lock(mutex);
        return calls.size();
    };
    startAndWait(listener);
    // Ten routes from one ip process: a burst well within a second even on a loaded machine.
    hx::test::TempDir dir;
    std::string batch;
    for (int i = 0; i < 10; ++i)
        batch += "route add 10.9." + std::to_string(i) + ".0/24 dev hxd0\n";
    hx::test::writeFile(dir / "routes", batch);
    const auto first = std::chrono::steady_clock::now();
    ip({"-batch", dir / "routes"});
    // The burst has to end well inside the 2 s pause; a slower one could spill into a second cycle
    // and make the count meaningless.
    ASSERT_LT(std::chrono::steady_clock::now() - first, 1s) << "the burst took too long to mean anything";
    ASSERT_TRUE(waitUntil([&] { return count() >= 1; }));
    const auto delay = calls.front() - first;
    // The clock started before ip ran, so the delay covers the whole pause; the bound leaves 100
    // ms of slack below it, and the upper one allows for a loaded machine.
    EXPECT_GE(delay, 1900ms);
    EXPECT_LT(delay, 10s);
    // The next message after the call is a new cycle's: had the burst caused a second call,
    // it would come before this one.
    ip({"route", "add", "10.10.0.0/24", "dev", "hxd0"});
    ASSERT_TRUE(waitUntil([&] { return count() >= 2; }));
    // The second call belongs to a message sent after the first one, so a full pause lies between
    // them.
    EXPECT_GE(calls[1] - calls[0], 2s);
    EXPECT_EQ(count(), 2u);
}

size_t threadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(RouteListener, StopEndsTheWorkerWithoutAnUpdate)
{
    HX_IN_NAMESPACE(RouteListener, StopEndsTheWorkerWithoutAnUpdate)
    hx::test::bringLoopbackUp();
    ip({"link", "add", "hxd0", "type", "veth", "peer", "name", "hxd1"});
    ip({"link", "set", "hxd0", "up"});
    hx::test::LogCapture log("fw_mngr");
    std::atomic<int> updates{0};
    Tivor::RouteListener listener;
    listener.setTarget([&] { ++updates; });

    // Counted before the start, so the test does not depend on how many threads the process
    // already has.
    const size_t baseline = threadCount();
    startAndWait(listener);
    listener.start(); // does nothing
    EXPECT_EQ(threadCount(), baseline + 1);
    listener.stop();
    ASSERT_TRUE(log.waitFor("INFO RouteListener is closing", 10s));
    // The closing message is logged by the worker itself, before its thread is gone, so the count
    // has to be polled.
    ASSERT_TRUE(waitUntil([&] { return threadCount() == baseline; }));
    EXPECT_EQ(updates, 0);

    // Stop and start within the pause: the old worker finishes its update, then one is left.
    log.clear();
    // Waiting for the new worker matters here too: the route below must reach an open socket to
    // start a pause.
    startAndWait(listener);
    ip({"route", "add", "10.11.0.0/24", "dev", "hxd0"});
    // Within the pause: the worker woke and sleeps out its two seconds.
    std::this_thread::sleep_for(500ms);
    listener.stop();
    // The old worker is still in its pause, so for a moment there are two. The new one opened its
    // socket after the route was added and has nothing to react to, which leaves one update, the
    // old worker's.
    listener.start();
    ASSERT_TRUE(waitUntil([&] { return updates == 1; }));
    ASSERT_TRUE(log.waitFor("INFO RouteListener is closing", 10s));
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline + 1; }));
    EXPECT_TRUE(listener.isRunning());
    listener.stop();
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; }));
}

TEST(FirewallInNamespace, FailsToBuildWithoutTheProxyAccount)
{
    HX_IN_NAMESPACE(FirewallInNamespace, FailsToBuildWithoutTheProxyAccount)
    World world(false, true);
    world.squid(true);
    // The back-end's constructor throws here; the manager is expected to catch that, log it and
    // return false.
    EXPECT_FALSE(world.manager->initialize());
    // Compared letter by letter with the logged text, spelling included.
    EXPECT_TRUE(world.log.contains("ERROR Caught exception during creation of firewall, what:Failed to retrive "
                                   "proxy uid from anchor:hx_firewall"));
    EXPECT_TRUE(world.log.contains("ERROR Failed to create firewall instance"));
    EXPECT_EQ(nft({"list", "table", "inet", "hx_firewall"}).exitCode, 1);
}

TEST(FirewallInNamespace, FailsToBuildWithoutTheTemplate)
{
    HX_IN_NAMESPACE(FirewallInNamespace, FailsToBuildWithoutTheTemplate)
    World world(true, false);
    world.squid(true);
    EXPECT_FALSE(world.manager->initialize());
    // The path is the world's data folder followed by PfFirewall::RuleTemplate, the template for
    // running without VPN mode.
    EXPECT_TRUE(world.log.contains("ERROR Failed to open file(\"" + world.dir.path() +
                                   "/data/etc/firewall.pf.conf\") with firewall rules"));
    EXPECT_EQ(nft({"list", "table", "inet", "hx_firewall"}).exitCode, 1);
}

} // namespace

namespace {

// The complete rule set and the routes of all tables as text, so any difference shows in a plain
// comparison.
std::string hostState()
{
    return hx::test::runChild({"/usr/sbin/nft", "list", "ruleset"}).out + "\n--\n" +
           hx::test::runChild({"/usr/sbin/ip", "route", "show", "table", "all"}).out;
}

TEST(FirewallInNamespace, LeavesTheHostAsItWas)
{
    // The one test that has to run on the host itself; inside the namespaces there would be no
    // host state to compare.
    if (hx::test::inNamespace(Marker))
        GTEST_SKIP();
    const std::string before = hostState();
    // One run loads and removes rules, the other adds a tunnel and routes, so both halves of
    // hostState() are put to the test.
    hx::test::runInNamespaces({"--net", "--mount"}, "FirewallInNamespace.RedirectsWebTrafficToTheProxyWhileItRuns",
                              Marker, std::chrono::seconds(120));
    hx::test::runInNamespaces({"--net", "--mount"}, "FirewallInNamespace.ExcludesAForeignTunnelAfterTheNextRoutingBurst",
                              Marker, std::chrono::seconds(120));
    // Whatever else changes the host's rules or routes during the two runs makes this fail as
    // well.
    EXPECT_EQ(hostState(), before);
}

} // namespace
