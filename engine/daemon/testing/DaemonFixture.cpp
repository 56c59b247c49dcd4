#include "DaemonFixture.h"

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tivor::QivapiTest {

using namespace QivapiWire;

// ---- Client ---------------------------------------------------------------------

namespace {

void setLimits(int fd)
{
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A connected socket with the receive limits, or -1.
int connectTo(int family, const void* addr, socklen_t len)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, static_cast<const sockaddr*>(addr), len) != 0) {
        ::close(fd);
        return -1;
    }
    setLimits(fd);
    return fd;
}

} // namespace

Client Client::unix(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    Client c;
    c.m_fd = connectTo(AF_UNIX, &addr, sizeof addr);
    return c;
}

Client Client::tcp(std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    Client c;
    c.m_fd = connectTo(AF_INET, &addr, sizeof addr);
    return c;
}

Client::Client(Client&& other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

Client& Client::operator=(Client&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Client::~Client()
{
    close();
}

void Client::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void Client::send(std::uint32_t type, const Id16& clid, const std::vector<std::uint8_t>& payload, std::uint16_t format)
{
    MsgHeader h;
    h.type = type;
    h.format = format;
    h.clid = clid;
    h.length = static_cast<std::uint32_t>(payload.size());
    const auto bytes = encodeHeader(h);
    std::vector<std::uint8_t> all(bytes.begin(), bytes.end());
    all.insert(all.end(), payload.begin(), payload.end());
    sendRaw(all);
}

void Client::sendRaw(const std::vector<std::uint8_t>& bytes)
{
    ASSERT_TRUE(writeExact(m_fd, bytes.data(), bytes.size()).ok()) << std::strerror(errno);
}

std::optional<Message> Client::receive()
{
    std::uint8_t raw[kHeaderSize];
    if (!readExact(m_fd, raw, sizeof raw).ok())
        return std::nullopt;
    Message m;
    m.header = decodeHeader(raw);
    m.payload.resize(m.header.length);
    if (!readExact(m_fd, m.payload.data(), m.payload.size()).ok())
        return std::nullopt;
    return m;
}

std::vector<std::uint8_t> Client::receiveRaw(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    if (!readExact(m_fd, bytes.data(), n).ok())
        return {};
    return bytes;
}

bool Client::atEndOfStream()
{
    std::uint8_t byte;
    const IoResult r = readExact(m_fd, &byte, 1);
    return r.status == IoStatus::Closed && (r.error == 0 || r.error == ECONNRESET);
}

// ---- Payloads ----------------------------------------------------------------------

std::vector<std::uint8_t> initPayload(const std::string& folder, std::uint32_t flags)
{
    std::vector<std::uint8_t> p(Init::kLength, 0);
    putText(p.data() + Init::kPath, Init::kPathSize, folder);
    putU32(p.data() + Init::kFlags, flags);
    return p;
}

std::vector<std::uint8_t> openFilePayload(const std::string& path)
{
    std::vector<std::uint8_t> p(OpenItem::kLength, 0);
    putU32(p.data() + OpenItem::kType, kItemFile);
    putU32(p.data() + OpenItem::kFileCbSize, OpenItem::kFileCbSizeValue);
    putText(p.data() + OpenItem::kFilePath, OpenItem::kFilePathSize, path);
    putText(p.data() + OpenItem::kFileMode, OpenItem::kFileModeSize, "rb");
    return p;
}

std::vector<std::uint8_t> openBufferPayload(std::uint32_t key, std::uint32_t size)
{
    std::vector<std::uint8_t> p(OpenItem::kLength, 0);
    putU32(p.data() + OpenItem::kType, kItemBuffer);
    putU32(p.data() + OpenItem::kBufferSize, size);
    putU32(p.data() + OpenItem::kShmKey, key);
    return p;
}

std::vector<std::uint8_t> u32Payload(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> p(values.size() * 4);
    std::size_t off = 0;
    for (std::uint32_t v : values) {
        putU32(p.data() + off, v);
        off += 4;
    }
    return p;
}

std::vector<std::uint8_t> idPayload(const Id16& id)
{
    return std::vector<std::uint8_t>(id.begin(), id.end());
}

std::vector<std::uint8_t> getConfigSystemPayload(std::uint32_t kind, std::uint32_t size)
{
    std::vector<std::uint8_t> p(GetConfigSystem::kMinLength, 0);
    putU32(p.data() + GetConfigSystem::kKind, kind);
    putU32(p.data() + GetConfigSystem::kSize, size);
    return p;
}

std::vector<std::uint8_t> setConfigSystemPayload(std::uint32_t kind, std::uint32_t size)
{
    std::vector<std::uint8_t> p(SetConfigSystem::kMinLength, 0);
    putU32(p.data() + SetConfigSystem::kKind, kind);
    putU32(p.data() + SetConfigSystem::kSize, size);
    return p;
}

std::vector<std::uint8_t> setConfigDebugPayload(std::uint32_t kind, std::uint32_t value, const std::string& text)
{
    std::vector<std::uint8_t> p(SetConfigDebug::kMinLength, 0);
    putU32(p.data() + SetConfigDebug::kKind, kind);
    if (text.empty())
        putU32(p.data() + SetConfigDebug::kValue, value);
    else
        putText(p.data() + SetConfigDebug::kValue, SetConfigDebug::kValueSize, text);
    return p;
}

std::vector<std::uint8_t> itemQueryPayload(std::uint32_t kind, const Id16& item,
                                           std::initializer_list<std::uint32_t> fields)
{
    std::vector<std::uint8_t> p(GetConfigItem::kItemId + kIdSize, 0);
    putU32(p.data() + GetConfigItem::kKind, kind);
    std::copy(item.begin(), item.end(), p.begin() + GetConfigItem::kItemId);
    const auto tail = u32Payload(fields);
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

std::uint32_t resultOf(const Message& m, std::size_t offset)
{
    if (m.payload.size() < offset + 4)
        return 0xFFFFFFFFu;
    return getU32(m.payload.data() + offset);
}

// ---- Fixture ----------------------------------------------------------------------

namespace {

// The engine run folder is a fixed path: each test process gets a private
// mount namespace with an empty tmpfs over it, so daemons of tests running in
// parallel never see each other's PID files.
void privateRunFolder()
{
    static bool done = false;
    if (done)
        return;
    ::mkdir(HX_QIVAPI_RUN_DIR, 0700);  // the mount point; created as the installation would
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "needs root: " << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("tmpfs", HX_QIVAPI_RUN_DIR, "tmpfs", 0, "mode=0700"), 0) << std::strerror(errno);
    done = true;
}

} // namespace

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void removeTree(const std::string& path)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/rm", "rm", "-rf", "--", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

std::string sanitizerReport(const std::string& path)
{
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t first = std::string::npos;
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                               "SUMMARY: UndefinedBehaviorSanitizer", "AddressSanitizer:DEADLYSIGNAL"})
        first = std::min(first, text.find(marker));
    if (first == std::string::npos)
        return {};
    const std::size_t line = text.rfind('\n', first);
    return text.substr(line == std::string::npos ? 0 : line + 1);
}

void DaemonTest::SetUp()
{
    privateRunFolder();
    char tmpl[] = "/tmp/hx-qivapid.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    workDir = dir + "/work";
    ASSERT_EQ(::mkdir(workDir.c_str(), 0700), 0);
    std::ofstream(workDir + "/lock_file").flush();
    socketPath = dir + "/qivapi.sock";
    logPath = dir + "/daemon.log";
    iniPath = dir + "/t.ini";
    stderrPath = dir + "/qivapi_daemon.stderr";
}

void DaemonTest::TearDown()
{
    if (daemonPid > 0)
        stopDaemon();
    if (const std::string report = sanitizerReport(stderrPath); !report.empty())
        ADD_FAILURE() << "the daemon's sanitizer reported:\n" << report;
    if (HasFailure())
        std::cerr << "---- daemon log ----\n" << log() << "--------------------\n";
    removeTree(dir);
}

void DaemonTest::startDaemon(const std::string& extra, const std::string& qivapiPath)
{
    std::ofstream ini(iniPath);
    ini << "[SYSTEM]\n"
        << "socket=" << socketPath << "\n"
        << "qivapi_path=" << (qivapiPath.empty() ? HX_STANDIN_DIR "/qivapi" : qivapiPath) << "\n"
        << "working_dir=" << workDir << "\n"
        << "debug=1\n"
        << "log_path=" << logPath << "\n"
        << "inactivitytimeout=600\n"
        << "aborttimeout=10\n"
        << extra;
    ini.close();
    port = 0;
    const std::string portKey = "port=";
    if (const auto at = extra.find(portKey); at != std::string::npos)
        port = static_cast<std::uint16_t>(std::stoi(extra.substr(at + portKey.size())));
    launchDaemon(iniPath, socketPath);
}

void DaemonTest::launchDaemon(const std::string& ini, const std::string& socket)
{
    socketPath = socket;
    const std::string program = HX_DAEMON_DIR "/QivapiDaemon";
    std::vector<std::string> args = {program, "--nodaemon", "-c", ini};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Appended to, so a report of a daemon that a test restarts is kept.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    const int spawned = ::posix_spawn(&daemonPid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        Client c = port != 0 ? Client::tcp(port) : Client::unix(socketPath);
        if (c.connected())
            return;
        int status = 0;
        if (::waitpid(daemonPid, &status, WNOHANG) == daemonPid) {
            daemonPid = -1;
            FAIL() << "daemon exited during start, status " << status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "daemon socket never accepted";
}

std::optional<int> DaemonTest::waitExit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (daemonPid > 0) {
        int status = 0;
        if (::waitpid(daemonPid, &status, WNOHANG) == daemonPid) {
            daemonPid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

int DaemonTest::stopDaemon()
{
    if (daemonPid <= 0)
        return -1;
    const pid_t pid = daemonPid;
    ::kill(pid, SIGTERM);
    if (auto status = waitExit(std::chrono::seconds(10)))
        return *status;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    daemonPid = -1;
    ADD_FAILURE() << "daemon needed SIGKILL";
    return -SIGKILL;
}

Client DaemonTest::connect()
{
    return port != 0 ? Client::tcp(port) : Client::unix(socketPath);
}

std::string DaemonTest::log() const
{
    return slurp(logPath);
}

bool DaemonTest::waitForLog(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (log().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string DaemonTest::pidFile() const
{
    return std::string(HX_QIVAPI_RUN_DIR) + "/.pid/.qivapi-daemon.pid";
}

long DaemonTest::rssKiB() const
{
    std::ifstream in("/proc/" + std::to_string(daemonPid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

QivapiWire::Id16 DaemonTest::newInstance(Client& c)
{
    c.send(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, initPayload(dir));
    const auto reply = c.receive();
    EXPECT_TRUE(reply.has_value());
    if (!reply)
        return {};
    EXPECT_EQ(reply->header.type, 12u);
    EXPECT_EQ(resultOf(*reply), 0u);
    EXPECT_NE(reply->header.clid, Id16{});
    return reply->header.clid;
}

QivapiWire::Id16 DaemonTest::openFile(Client& c, const Id16& clid, const std::string& path)
{
    return openItem(c, clid, openFilePayload(path));
}

QivapiWire::Id16 DaemonTest::openItem(Client& c, const Id16& clid, const std::vector<std::uint8_t>& payload)
{
    c.send(QIVAPI_OPEN_ITEM, clid, payload);
    const auto reply = c.receive();
    EXPECT_TRUE(reply.has_value());
    if (!reply)
        return {};
    EXPECT_EQ(reply->header.type, 14u);
    EXPECT_EQ(reply->header.length, OpenItem::kReplyLength);
    EXPECT_EQ(resultOf(*reply), 0u);
    Id16 item{};
    if (reply->payload.size() == OpenItem::kReplyLength)
        std::copy(reply->payload.begin() + 4, reply->payload.end(), item.begin());
    return item;
}

std::string DaemonTest::writeSample(const std::string& name, const std::string& content)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

DaemonTest::Run DaemonTest::runDaemon(const std::vector<std::string>& args)
{
    return runProgram(HX_DAEMON_DIR "/QivapiDaemon", args);
}

DaemonTest::Run DaemonTest::runProgram(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = dir + "/run.out";
    const std::string errPath = dir + "/run.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    Run run{-1, "", ""};
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

} // namespace Tivor::QivapiTest
