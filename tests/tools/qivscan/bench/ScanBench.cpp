// hx_scanbench: files/s and MB/s of the engine daemon, on the build's installation with the
// kit's default signature set, against clamd with the equivalent one-signature database, on
// one corpus in the same run. Each side first makes one unmeasured pass, then is measured with
// 1 and 8 concurrent clients (the engine with notify-all off and on, as the service runs it).
// Figures are printed only when both sides found exactly the files that carry the test string.
//
// Needs root: it provisions a data folder and gives the daemon a private engine run folder
// (mount and IPC namespaces of its own), so it never meets an engine already running.
#include "ClamdAnchor.h"
#include "Corpus.h"
#include "EngineSession.h"
#include "UnixSocket.h"

#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"

#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hx::scanbench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSeed = 0x48785363616e;
constexpr unsigned kFiles = 1000;
constexpr unsigned kCarrying = 10;
constexpr std::uint32_t kMinSize = 1024;
constexpr std::uint32_t kMaxSize = 2 * 1024 * 1024;
// Option 13 of the anti-malware analysis: a result message for every file, clean ones too.
constexpr std::uint32_t kNotifyAll = 13;

// What a signal that ends the benchmark early must not leave behind: its daemons and the
// corpus folder (a quarter of a gigabyte).
std::atomic<pid_t> g_daemon{-1};
std::atomic<pid_t> g_clamd{-1};
std::string g_folder;

struct Pass {
    double seconds = 0;
    std::set<std::string> found;
    bool failed = false;
};

// One client's part of a pass: it gets ready (connects, creates what it needs), then scans
// its share once every client is ready; false from a scan ends the pass as failed.
struct ClientWork {
    std::function<bool()> prepare;
    std::function<std::optional<bool>(const std::string&)> scan;
    std::function<void()> finish = [] {};
};

// Runs `clients` clients over the files (dealt round robin); the time runs from the moment
// every client is ready until the last one finished.
Pass measure(const std::vector<std::string>& files, unsigned clients,
             const std::function<ClientWork()>& makeClient)
{
    Pass pass;
    std::mutex lock;
    Clock::time_point started;
    std::barrier ready(static_cast<std::ptrdiff_t>(clients), [&]() noexcept { started = Clock::now(); });
    std::vector<std::thread> threads;
    for (unsigned c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            ClientWork work = makeClient();
            const bool prepared = work.prepare();
            ready.arrive_and_wait();
            bool failed = !prepared;
            std::vector<std::string> found;
            for (std::size_t i = c; i < files.size() && !failed; i += clients) {
                const auto detected = work.scan(files[i]);
                failed = !detected;
                if (detected && *detected)
                    found.push_back(files[i]);
            }
            work.finish();
            std::lock_guard guard(lock);
            pass.failed = pass.failed || failed;
            pass.found.insert(found.begin(), found.end());
        });
    }
    for (auto& t : threads)
        t.join();
    pass.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return pass;
}

Pass engineRun(const std::string& socket, const std::string& engineFolder, const std::vector<std::string>& files,
               unsigned clients, bool notifyAll)
{
    return measure(files, clients, [&] {
        auto session = std::make_shared<hx::qivscan::EngineSession>(socket);
        ClientWork work;
        auto created = std::make_shared<bool>(false);
        work.prepare = [session, created, &engineFolder, notifyAll] {
            *created = session->ok() && session->createInstance(engineFolder) == 0u;
            return *created && session->setOption(kNotifyAll, notifyAll ? 1 : 0) == 0u;
        };
        work.scan = [session](const std::string& file) -> std::optional<bool> {
            const auto outcome = session->scanFile(file);
            if (!outcome || outcome->failed)
                return std::nullopt;
            return outcome->detected;
        };
        // An instance outlives its connection unless it is freed.
        work.finish = [session, created] {
            if (*created)
                session->freeInstance();
        };
        return work;
    });
}

Pass clamdRun(const std::string& socket, const std::vector<std::string>& files, unsigned clients)
{
    return measure(files, clients, [&] {
        auto session = std::make_shared<std::optional<ClamdSession>>();
        ClientWork work;
        work.prepare = [session, &socket] { return session->emplace(socket).ok(); };
        work.scan = [session](const std::string& file) { return (*session)->scan(file); };
        return work;
    });
}

bool privateRunFolder()
{
    ::mkdir(HX_QIVAPI_RUN_DIR, 0700);
    if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", HX_QIVAPI_RUN_DIR, "tmpfs", 0, "mode=0700") != 0) {
        std::fprintf(stderr, "hx_scanbench: no private run folder: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

bool socketAccepts(const std::string& path)
{
    const int fd = hx::qivscan::connectUnixStream(path);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// The engine daemon on the build's installation, started as the supervisor starts it.
class EngineDaemon {
public:
    std::optional<std::string> start(const std::string& data)
    {
        Tivor::Process::Command command;
        command.argv = {HX_BINARY_DIR "/qivapi/daemon/QivapiDaemon", "--nodaemon", "-c",
                        data + "/qivapi/qivapi-daemon.ini"};
        command.environment
            = Tivor::Process::withVariables(Tivor::Process::currentEnvironment(), {{"APP_DATAPATH", data}});
        command.out = Tivor::Process::Redirect::null();
        command.err = Tivor::Process::Redirect::file(data + "/log/qivapi-daemon.err");
        try {
            m_daemon.emplace(Tivor::Process::spawn(command));
            g_daemon = m_daemon->pid();
        } catch (const Tivor::Process::SpawnError& e) {
            return std::string(e.what());
        }
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            if (socketAccepts(socket()))
                return std::nullopt;
            if (m_daemon->waitUntil(Clock::now()))
                return "the engine daemon ended during its start";
            std::this_thread::sleep_for(50ms);
        }
        return "the engine daemon's socket never accepted";
    }
    ~EngineDaemon()
    {
        if (!m_daemon)
            return;
        m_daemon->signal(SIGTERM);
        m_daemon->wait(Clock::now() + 10s);
    }
    static std::string socket() { return HX_QIVAPI_RUN_DIR "/qivapi.sock"; }

private:
    std::optional<Tivor::Process::Child> m_daemon;
};

class Folder {
public:
    Folder()
    {
        char pattern[] = "/var/tmp/hx-scanbench.XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            m_path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

int fail(const std::string& why)
{
    std::fprintf(stderr, "hx_scanbench: %s\n", why.c_str());
    return 1;
}

struct Figure {
    std::string label;
    Pass pass;
};

double filesPerSecond(const Pass& p)
{
    return p.seconds > 0 ? kFiles / p.seconds : 0;
}

} // namespace


void cleanUpOnSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        sigwait(&set, &signal);
        for (const pid_t pid : {g_daemon.load(), g_clamd.load()})
            if (pid > 0)
                ::kill(pid, SIGKILL);
        std::error_code ignored;
        if (!g_folder.empty())
            std::filesystem::remove_all(g_folder, ignored);
        ::_exit(128 + signal);
    }).detach();
}

int main()
{
    if (::geteuid() != 0)
        return fail("needs root (it provisions a data folder and takes a private engine run folder)");
    if (!privateRunFolder())
        return 1;
    const std::string testString = testStringFrom(HX_SOURCE_DIR "/engine/plugins/signatures/default.sigs");
    if (testString.size() != 68)
        return fail("the default signature set holds no 68-byte test string");
    Folder folder;
    if (folder.path().empty())
        return fail("no temporary folder");
    g_folder = folder.path();
    cleanUpOnSignal();

    const std::string corpusFolder = folder.path() + "/corpus";
    std::filesystem::create_directory(corpusFolder);
    std::fprintf(stderr, "hx_scanbench: writing the corpus (%u files)\n", kFiles);
    const Corpus corpus = makeCorpus(corpusFolder, kSeed, kFiles, kCarrying, kMinSize, kMaxSize, testString);

    const std::string data = folder.path() + "/data";
    Tivor::Process::Command provision;
    provision.argv = {"/bin/bash", HX_SOURCE_DIR "/install/provision.sh", data, HX_BINARY_DIR};
    provision.environment = Tivor::Process::currentEnvironment();
    provision.out = Tivor::Process::Redirect::capture();
    provision.err = Tivor::Process::Redirect::capture();
    const auto provisioned = Tivor::Process::spawn(provision).wait(Clock::now() + 300s);
    if (!provisioned.succeeded())
        return fail("provisioning failed: " + provisioned.err);

    EngineDaemon daemon;
    if (auto why = daemon.start(data))
        return fail(*why);
    ClamdAnchor clamd(folder.path(), testString);
    const auto clamdStarted = clamd.start();
    g_clamd = clamd.pid();
    if (clamdStarted)
        return fail(*clamdStarted);
    const std::string engineFolder = data + "/qivapi/";

    std::fprintf(stderr, "hx_scanbench: one unmeasured pass each\n");
    std::vector<Figure> engine;
    std::vector<Figure> anchor;
    engine.push_back({"warm-up", engineRun(EngineDaemon::socket(), engineFolder, corpus.files, 1, false)});
    anchor.push_back({"warm-up", clamdRun(clamd.socket(), corpus.files, 1)});
    for (const unsigned clients : {1u, 8u}) {
        std::fprintf(stderr, "hx_scanbench: %u client(s)\n", clients);
        for (const bool notifyAll : {false, true})
            engine.push_back({"engine clients=" + std::to_string(clients) + " notify_all=" + (notifyAll ? "1" : "0"),
                              engineRun(EngineDaemon::socket(), engineFolder, corpus.files, clients, notifyAll)});
        anchor.push_back({"clamd clients=" + std::to_string(clients), clamdRun(clamd.socket(), corpus.files, clients)});
    }

    // Every pass of each side must have found exactly the carriers; a side's count is the
    // first pass's that did not.
    const auto detections = [&](const std::vector<Figure>& figures, bool& exact) {
        exact = true;
        for (const Figure& f : figures)
            if (f.pass.failed || f.pass.found != corpus.carriers) {
                exact = false;
                return f.pass.found.size();
            }
        return corpus.carriers.size();
    };
    bool engineExact = false;
    bool clamdExact = false;
    const std::size_t engineFound = detections(engine, engineExact);
    const std::size_t clamdFound = detections(anchor, clamdExact);
    const bool equal = engineExact && clamdExact;
    if (equal) {
        const double megabytes = static_cast<double>(corpus.bytes) / 1e6;
        for (std::size_t i = 1; i < engine.size(); ++i)
            std::printf("%s files/s=%.1f MB/s=%.1f\n", engine[i].label.c_str(), filesPerSecond(engine[i].pass),
                        megabytes / engine[i].pass.seconds);
        for (std::size_t i = 1; i < anchor.size(); ++i)
            std::printf("%s files/s=%.1f MB/s=%.1f\n", anchor[i].label.c_str(), filesPerSecond(anchor[i].pass),
                        megabytes / anchor[i].pass.seconds);
        // engine[1 + 2k + n] and anchor[1 + k] ran with the same number of clients.
        for (std::size_t k = 0; k < 2; ++k)
            for (std::size_t n = 0; n < 2; ++n) {
                const Figure& e = engine[1 + 2 * k + n];
                const Figure& a = anchor[1 + k];
                std::printf("ratio %s engine/clamd=%.2f\n", e.label.substr(7).c_str(),
                            filesPerSecond(e.pass) / filesPerSecond(a.pass));
            }
    }
    std::printf("detections engine=%zu clamd=%zu\n", engineFound, clamdFound);
    for (const auto* side : {&engine, &anchor})
        for (const Figure& f : *side)
            if (f.pass.failed)
                std::fprintf(stderr, "hx_scanbench: %s: a client could not scan every file\n",
                             side == &engine ? "engine" : "clamd");
    return equal ? 0 : 1;
}
