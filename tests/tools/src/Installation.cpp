/*
 * Sets up a provisioned data folder for the service and runs the service and its tools against it
 * as child processes. The constructor chooses the program folder and runs the provisioning script;
 * the configuration methods then rewrite files in the data folder before a start. run() covers a
 * whole service run, while startWithApi() leaves the service running for probe() and
 * stopService(). Every service start and probe takes its variables from environment(), which ties
 * them to the same data folder and endpoint.
 */
#include "hx/test/Installation.h"

#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

namespace hx::test {

using namespace std::chrono_literals;

Installation::Installation() : Installation(Setup{}) {}

Installation::Installation(const Setup& setup)
    : _app(HX_BINARY_DIR), _ownInstallation(setup.ownInstallation), _shippedConfiguration(setup.shippedConfiguration)
{
    // Has to come before provisioning, because it changes _app, which the script receives as an
    // argument.
    if (_ownInstallation)
        layDownInstallation();
    std::vector<std::string> argv = {"/bin/bash", sourceDir() + "/install/provision.sh", data(), _app};
    argv.insert(argv.end(), setup.provisionArguments.begin(), setup.provisionArguments.end());
    const ChildResult provisioned = runChild(argv, {}, 60s);
    // A failed script marks the test as failed but does not stop it, so later errors may only be
    // consequences of this one.
    EXPECT_TRUE(provisioned.exited && provisioned.exitCode == 0) << provisioned.err;
}

// The build tree's parents may be closed to the proxy's account: the programs it runs are
// copies in a folder it can pass through, the rest links into the build tree.
void Installation::layDownInstallation()
{
    namespace fs = std::filesystem;
    // Mode 0711 on the folder lets other accounts pass through to known names without listing it.
    _app = _dir / "app";
    ::chmod(_dir.path().c_str(), 0711);
    const fs::path build = HX_BINARY_DIR;
    fs::create_directories(fs::path(_app) / "bin");
    fs::create_directories(fs::path(_app) / "squid/sbin");
    for (const auto& entry : fs::directory_iterator(build / "bin")) {
        const fs::path target = fs::path(_app) / "bin" / entry.path().filename();
        if (entry.path().filename() == "hx_acl_helper")
            fs::copy_file(entry.path(), target);
        else
            fs::create_symlink(entry.path(), target);
    }
    for (const char* folder : {"lib", "qivapi", "share"}) {
        // Folders this build did not produce are left out rather than linked to nothing.
        if (fs::exists(build / folder))
            fs::create_symlink(build / folder, fs::path(_app) / folder);
    }
    // Creating a link does not check its target, so this succeeds even where squid is not
    // installed.
    fs::create_symlink("/usr/sbin/squid", fs::path(_app) / "squid/sbin/squid");
    // The proxy reads its block pages itself.
    if (fs::exists(build / "squid/errors"))
        fs::copy(build / "squid/errors", fs::path(_app) / "squid/errors", fs::copy_options::recursive);
    // Set explicitly because the modes of newly created directories depend on the umask of whoever
    // runs the tests.
    for (const fs::path& folder : {fs::path(_app), fs::path(_app) / "bin", fs::path(_app) / "squid",
                                   fs::path(_app) / "squid/sbin"})
        ::chmod(folder.c_str(), 0755);
}

// A log that does not exist yet reads as empty, so this can be used in failure messages at any
// time.
std::string Installation::log() const
{
    return fileExists(path("log/hx_service.log")) ? readFile(path("log/hx_service.log")) : "";
}

// Points the daemon's ini file at the testing engine. The old lines for the three keys are dropped
// and new ones appended, so each key occurs once even after repeated calls.
void Installation::useStandInEngine()
{
    std::istringstream in(readFile(daemonIni()));
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("qivapi_path=", 0) == 0 || line.rfind("debug=", 0) == 0 || line.rfind("log_path=", 0) == 0)
            continue;
        out << line << "\n";
    }
    out << "qivapi_path=" << HX_ENGINE_TESTING_DIR << "/qivapi\n"
        << "debug=1\n"
        << "log_path=" << path("log/qivapi-daemon.log") << "\n";
    writeFile(daemonIni(), out.str());
}

namespace {

// Lays the members of from over into, object by object; any other value of from replaces.
void layOver(Poco::JSON::Object::Ptr into, const Poco::JSON::Object::Ptr& from)
{
    for (const auto& [name, value] : *from) {
        // getObject gives null for a missing member as well as for one that is not an object, so
        // the merge only descends where both sides hold objects. Laying {"a":{"b":3}} over
        // {"a":{"b":1,"c":2}} gives b = 3 and keeps c = 2.
        const Poco::JSON::Object::Ptr inner = from->getObject(name);
        const Poco::JSON::Object::Ptr existing = into->getObject(name);
        if (!inner.isNull() && !existing.isNull())
            layOver(existing, inner);
        else
            into->set(name, value);
    }
}

} // namespace

// Starts the configuration over, so values set earlier with the setUser methods are lost; call
// this first. members is raw JSON text for further members of the "default" profile, without a
// leading comma.
void Installation::configure(const std::string& loggerLevel, const std::string& members)
{
    const std::string json = R"({"default": {"logger": {"level": {"user_value": ")" + loggerLevel + R"("}})" +
                             (members.empty() ? "" : ", " + members) + "}}";
    // Without the shipped configuration the small document above is all the service gets.
    if (!_shippedConfiguration) {
        writeConfiguration(data(), json, conf());
        return;
    }
    // The base is the installed template, not the current file, so repeated calls do not build on
    // each other.
    const auto shipped = Poco::JSON::Parser()
                             .parse(readConfiguration(data(), path("etc/hx_service.conf.install")))
                             .extract<Poco::JSON::Object::Ptr>();
    layOver(shipped, Poco::JSON::Parser().parse(json).extract<Poco::JSON::Object::Ptr>());
    storeConfiguration(shipped);
}

Poco::JSON::Object::Ptr Installation::configuration() const
{
    return Poco::JSON::Parser().parse(readConfiguration(data(), conf())).extract<Poco::JSON::Object::Ptr>();
}

// Replaces the whole stored configuration with the given document.
void Installation::storeConfiguration(const Poco::JSON::Object::Ptr& json)
{
    std::ostringstream text;
    Poco::JSON::Stringifier::stringify(json, text);
    writeConfiguration(data(), text.str(), conf());
}

void Installation::setUserValue(const std::string& profile, const std::string& key, const std::string& value)
{
    setUser(profile, key, value);
}

void Installation::setUserSwitch(const std::string& profile, const std::string& key, bool value)
{
    setUser(profile, key, value);
}

void Installation::setUserNumber(const std::string& profile, const std::string& key, uint64_t value)
{
    setUser(profile, key, value);
}

// Reads the whole configuration, changes one user_value and writes everything back. The Var keeps
// the type of the caller's argument, so the three public setters store a JSON string, boolean or
// number.
void Installation::setUser(const std::string& profile, const std::string& key, const Poco::Dynamic::Var& value)
{
    auto json = configuration();
    // node shares its objects with json, so what is set through it ends up in the document stored
    // at the end.
    Poco::JSON::Object::Ptr node = json;
    std::string path = profile + "." + key;
    // Takes one name off the path per round: profile "default" with key "logger.level" visits
    // default, logger and level, and user_value goes into the last. After the final name there is
    // no dot, the path becomes empty and the loop ends.
    for (auto dot = path.find('.'); !path.empty(); dot = path.find('.')) {
        const std::string part = path.substr(0, dot);
        path = dot == std::string::npos ? "" : path.substr(dot + 1);
        Poco::JSON::Object::Ptr next = node->getObject(part);
        // Missing levels are created; a value there that is not an object is replaced by one.
        if (next.isNull()) {
            next = new Poco::JSON::Object;
            node->set(part, next);
        }
        node = next;
    }
    node->set("user_value", value);
    storeConfiguration(json);
}

void Installation::addCatalog(int id, const std::string& xml)
{
    // The same file is overwritten for each catalog; the tool has finished with it before this
    // method returns.
    writeFile(path("catalog.xml"), xml);
    ChildOptions options;
    options.env = {{"APP_DATAPATH", data()}};
    const ChildResult added = runChild(
        {programPath("hx_xmlcatalog"), "--db", path("etc/xml_catalog.db"), "add", std::to_string(id), path("catalog.xml")},
        options, 30s);
    EXPECT_EQ(added.exitCode, 0) << added.err;
}

ChildOptions Installation::environment() const
{
    ChildOptions options;
    // Until startWithApi() has chosen an endpoint, the wildcard lets the system pick a free port,
    // so runs do not collide.
    options.env = {{"APP_DATAPATH", data()},
                   {"HX_SERVICE_API_ENDPOINT", _endpoint.empty() ? "tcp://127.0.0.1:*" : _endpoint}};
    // These would override the message language, making the output depend on the tester's own
    // settings.
    options.unsetEnv = {"LANGUAGE", "LC_ALL", "LC_MESSAGES"};
    // APP_PATH is either set to the test's own installation or removed, so a value inherited from
    // the surrounding shell cannot redirect the programs.
    if (_ownInstallation)
        options.env.emplace_back("APP_PATH", _app);
    else
        options.unsetEnv.push_back("APP_PATH");
    return options;
}

// Runs the service once to its end. With endsByItself it gets 30 seconds to finish alone;
// otherwise it is stopped with SIGTERM once it has logged that it started.
ChildResult Installation::run(const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& env, bool endsByItself)
{
    writeFile(path("log/crash_list"), "1700000000\n");
    // Emptied so that a started line found below can only come from this run.
    writeFile(path("log/hx_service.log"), "");
    std::vector<std::string> argv = {programPath("hx_service")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildOptions options = environment();
    options.env.insert(options.env.end(), env.begin(), env.end());
    ChildProcess service(argv, options);
    if (!endsByItself) {
        // When the line never appears the failure is recorded with the log, and the service is
        // still told to stop.
        EXPECT_TRUE(waitForTextInFile(path("log/hx_service.log"), StartedLine, 30s)) << log();
        service.sendSignal(SIGTERM);
    }
    return service.wait(endsByItself ? 30s : 10s);
}

std::vector<std::string> Installation::quietSwitches()
{
    return {"-n", "-s", "-f", "-cm", "-e", "-pd"};
}

std::unique_ptr<ChildProcess> Installation::startWithApi(const std::vector<std::string>& launcher,
                                                       const std::vector<std::string>& switches)
{
    // Chosen before the child is created, because environment() and probeCommand() both read
    // _endpoint. It stays set, so a later run() uses it too.
    _endpoint = "tcp://127.0.0.1:" + std::to_string(freeLoopbackPort());
    // The launcher's words come before the service's path, so the service can run under another
    // command; an empty launcher starts it directly.
    std::vector<std::string> argv = launcher;
    argv.push_back(programPath("hx_service"));
    for (const std::string& option : switches)
        argv.push_back(option);
    auto service = std::make_unique<ChildProcess>(argv, environment());
    // The start creates and keys its enciphered databases first; on a loaded machine one
    // such create has taken over two seconds, and a start over ten. The same budget as a
    // run's wait for its started line.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        // A real call that succeeds is the sign of readiness, not merely an open port.
        const ChildResult answer = probe({"--timeout", "1", "call", "SystemInfo", "getMUID"}, 5s);
        if (answer.exited && answer.exitCode == 0)
            return service;
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the service API never answered on " << _endpoint << "\n" << service->err() << log();
    // The caller gets null after the recorded failure, and the child object is destroyed on the
    // way out.
    return nullptr;
}

// Needs the endpoint set by startWithApi(). The arguments follow the connection options, so they
// can hold both probe options and the call itself.
std::vector<std::string> Installation::probeCommand(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv = {programPath("hx_api_probe"), "--endpoint", _endpoint, "--keys", path("etc/keys")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

ChildResult Installation::probe(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) const
{
    return runChild(probeCommand(arguments), environment(), timeout);
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back; 0 is
// returned when any step fails. The socket is closed again so that another program can bind the
// port, and nothing reserves it meanwhile, so use it promptly.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Tells whether something is listening on the port by opening a connection and closing it at once.
// Failing to create a socket also counts as no.
bool acceptsOnLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

void stopService(std::unique_ptr<ChildProcess>& service)
{
    // Leaves the function when startWithApi() returned null, so the lines below do not dereference
    // it.
    ASSERT_TRUE(service);
    service->sendSignal(SIGTERM);
    const ChildResult result = service->wait(std::chrono::seconds(15));
    // Exiting through the signal itself is a failure: the service must handle SIGTERM and end with
    // code 0.
    EXPECT_TRUE(result.exited) << result.signal;
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

} // namespace hx::test
