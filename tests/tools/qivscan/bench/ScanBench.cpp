// hx_scanbench: files/s and MB/s of the engine daemon, on the build's installation with the
// kit's default signature set, against clamd with the equivalent one-signature database, on
// one corpus in the same run. Each side first makes one unmeasured pass (clamd with its cache of
// clean files off, so that it scans every measured pass as it did that one), then is measured with
// 1 and 8 concurrent clients (the engine with notify-all off and on, as the service runs it) in
// rounds where the two sides take turns. A figure is the median of its rounds, with their range;
// a ratio is the median of the rounds' ratios, each pass against the other side's in the same
// round. The machine's load average before and after the rounds is printed beside them, and
// with each figure the processor time its daemon spent per file.
// Figures are printed only when both sides found exactly the files that carry the test string.
//
// With --rescan it measures the scan cache instead: one daemon per row scans the corpus twice
// with one client and prints both passes and their ratio; rows for the default set and for a
// generated set of 100,000 patterns spread over the first 64 KiB, with notify-all off and on
// (as the service runs it), each against the same row without the cache as the anchor. The
// engine keeps a scan cache only when its installation names a cloud address, so the cached
// rows name one on loopback and their clients switch the instance's cloud use off: otherwise
// every file would also try that address (and be analysed again for the cloud's word), and the
// rows would differ in more than the cache. Figures are printed only when every pass found
// exactly the carriers.
//
// With --many both sides also hold the same generated set of 100,000 patterns (the kit's set
// through the packager, which reports what its index costs, and the same hex signatures with
// their offsets in clamd's .ndb database): the same rows, then each daemon's resident memory
// with the set loaded.
//
// With --product [--files N] it measures the product itself instead: one on-demand scan job
// through the service API on a provisioned installation beside clamdscan --multiscan, over a
// corpus of 10,000 files (or N) from 1 KiB to 1 MiB, twice, and the service's resident memory
// after ten such scans and a restart (see ProductScan.h). With --product --zip the corpus is the
// archives below, and only the two passes are measured.
//
// With --zip the corpus is 1,000 stored ZIP archives of 10 members each, ten of them with one
// member carrying the test string; the engine analyses packed files and clamd enters archives.
//
// Needs root: it provisions a data folder and gives the daemon a private engine run folder
// (mount and IPC namespaces of its own), so it never meets an engine already running.
#include "ClamdAnchor.h"
#include "Corpus.h"
#include "EngineSession.h"
#include "ProductScan.h"
#include "UnixSocket.h"

#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"
#include "hx/test/BenchReport.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fstream>
#include <random>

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
constexpr unsigned kProductFiles = 10000;
constexpr unsigned kCarrying = 10;
constexpr std::uint32_t kMinSize = 1024;
constexpr std::uint32_t kMaxSize = 2 * 1024 * 1024;
// Option 13 of the anti-malware analysis: a result message for every file, clean ones too.
constexpr std::uint32_t kNotifyAll = 13;
// Option 4: packed files (archive members) are analysed.
constexpr std::uint32_t kAnalyzePacked = 4;
// Option 12: the instance may ask the cloud.
constexpr std::uint32_t kUseCloud = 12;
// Rounds of each configuration, the engine and clamd taking turns.
constexpr unsigned kRounds = 5;

// What a signal that ends the benchmark early must not leave behind: its daemons and the
// corpus folder (a quarter of a gigabyte).
std::atomic<pid_t> g_daemon{-1};
std::atomic<pid_t> g_clamd{-1};
std::string g_folder;

struct Pass {
    double seconds = 0;
    // What the scanning daemon spent on the processors meanwhile: steadier than the time, which
    // moves with where the scheduler puts the client and the daemon.
    double cpuSeconds = 0;
    std::set<std::string> found;
    bool failed = false;
};

// The processor time a process has used so far (user and system, every thread), in seconds;
// 0 when it cannot be read.
double cpuSecondsOf(pid_t pid)
{
    if (pid <= 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name = stat.rfind(')');
    if (name == std::string::npos)
        return 0;
    // Fields 14 and 15 (utime, stime), counted from the state, field 3, after the name.
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n >= 14)
            ticks += std::strtod(field.c_str(), nullptr);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One client's part of a pass: it gets ready (connects, creates what it needs), then scans
// its share once every client is ready; false from a scan ends the pass as failed.
struct ClientWork {
    std::function<bool()> prepare;
    std::function<std::optional<bool>(const std::string&)> scan;
    std::function<void()> finish = [] {};
};

// Runs `clients` clients over the files (dealt round robin); the time runs from the moment
// every client is ready until the last one finished.
Pass measure(const std::vector<std::string>& files, unsigned clients, pid_t server,
             const std::function<ClientWork()>& makeClient)
{
    Pass pass;
    std::mutex lock;
    Clock::time_point started;
    double cpuStarted = 0;
    std::barrier ready(static_cast<std::ptrdiff_t>(clients), [&]() noexcept {
        cpuStarted = cpuSecondsOf(server);
        started = Clock::now();
    });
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
    pass.cpuSeconds = cpuSecondsOf(server) - cpuStarted;
    return pass;
}

// noCloud: the clients' instances never ask the cloud, even when the installation names one.
Pass engineRun(const std::string& socket, const std::string& engineFolder, const std::vector<std::string>& files,
               unsigned clients, bool notifyAll, bool packed = false, bool noCloud = false)
{
    return measure(files, clients, g_daemon.load(), [&] {
        auto session = std::make_shared<hx::qivscan::EngineSession>(socket);
        ClientWork work;
        auto created = std::make_shared<bool>(false);
        work.prepare = [session, created, &engineFolder, notifyAll, packed, noCloud] {
            *created = session->ok() && session->createInstance(engineFolder) == 0u;
            return *created && session->setOption(kNotifyAll, notifyAll ? 1 : 0) == 0u &&
                   session->setOption(kAnalyzePacked, packed ? 1 : 0) == 0u &&
                   (!noCloud || session->setOption(kUseCloud, 0) == 0u);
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
    return measure(files, clients, g_clamd.load(), [&] {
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
    EngineDaemon() = default;
    EngineDaemon(const EngineDaemon&) = delete;
    EngineDaemon& operator=(const EngineDaemon&) = delete;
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
    ~EngineDaemon() { stop(); }
    void stop()
    {
        if (!m_daemon)
            return;
        m_daemon->signal(SIGTERM);
        m_daemon->wait(Clock::now() + 10s);
        m_daemon.reset();
        g_daemon = -1;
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

// One configuration's passes, one per round.
struct Series {
    std::string label;
    std::vector<Pass> passes;
};

struct Spread {
    double median = 0;
    double least = 0;
    double most = 0;
};

// The median (of an even count, the mean of the middle two) and the extremes of what `value`
// gives for each entry.
template <typename T, typename F>
Spread spreadOf(const std::vector<T>& entries, F value)
{
    std::vector<double> values;
    for (const T& e : entries)
        values.push_back(value(e));
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    s.median = values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2;
    s.least = values.front();
    s.most = values.back();
    return s;
}

double filesPerSecond(const Pass& p)
{
    return p.seconds > 0 ? kFiles / p.seconds : 0;
}

// Runs a tool of the build to its end; what it said on failure.
std::optional<std::string> runTool(const std::vector<std::string>& argv)
{
    Tivor::Process::Command command;
    command.argv = argv;
    command.environment = Tivor::Process::currentEnvironment();
    command.out = Tivor::Process::Redirect::capture();
    command.err = Tivor::Process::Redirect::capture();
    const auto done = Tivor::Process::spawn(command).wait(Clock::now() + 300s);
    if (!done.succeeded())
        return done.err;
    return std::nullopt;
}

std::optional<std::string> provisionInto(const std::string& data)
{
    if (auto why = runTool({"/bin/bash", HX_SOURCE_DIR "/install/provision.sh", data, HX_BINARY_DIR}))
        return "provisioning failed: " + *why;
    return std::nullopt;
}

// ---- --rescan ----

constexpr char kCloudLine[] = "\tras_url=http://127.0.0.1:9/zeve/files\n";
constexpr unsigned kManyPatterns = 100000;
constexpr std::uint32_t kReach = 65536;

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The date of a packaged engine file, from its footer.
std::uint32_t packagedDate(const std::string& path)
{
    const std::string bytes = readBytes(path);
    if (bytes.size() < 276)
        return 0;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 276 + 12);
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The kit's packaged files with the default set's entry and 100,000 patterns of 8 to 16
// random bytes at random offsets within the first 64 KiB (a random corpus holds none of them),
// laid out by the packager beside the installed ones, with their date.
std::optional<std::string> layOutManyPatterns(const std::string& folder, const std::string& testString)
{
    const std::string list = folder + "/many.sigs";
    {
        std::ofstream out(list, std::ios::trunc);
        out << "1 100 1 1 0 " << hexOf(testString) << "\n";
        std::mt19937_64 random(kSeed + 1);
        std::string bytes;
        for (unsigned i = 1; i < kManyPatterns; ++i) {
            const std::uint32_t length = 8 + static_cast<std::uint32_t>(random() % 9);
            const std::uint32_t offset = static_cast<std::uint32_t>(random() % (kReach - length + 1));
            bytes.resize(length);
            for (char& c : bytes)
                c = static_cast<char>(random());
            out << i + 1 << " 100 1 1 " << offset << ' ' << hexOf(bytes) << "\n";
        }
    }
    const std::uint32_t date = packagedDate(HX_BINARY_DIR "/qivapi/opts/0x10000001.SIG");
    if (date == 0)
        return "the installed signature file carries no date";
    if (auto why = runTool({HX_BINARY_DIR "/engine-i386/tools/hx_enginepack", "layout", "--plugins",
                            HX_BINARY_DIR "/engine-i386/kit", "--sigs", list, "--date", std::to_string(date),
                            folder + "/opts"}))
        return "the packager failed: " + *why;
    return std::nullopt;
}

// The same patterns as clamd signatures: one .ndb line per entry of the kit's list.
std::string ndbOf(const std::string& list)
{
    std::ifstream in(list);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, cls, type, action, offset, hex;
        if (!(fields >> id >> cls >> type >> action >> offset >> hex) || id == "1")
            continue;
        out += "Hx.Many." + id + ":0:" + offset + ":" + hex + "\n";
    }
    return out;
}

// A process's resident memory in KiB, from its status; 0 when unknown.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// What the packager says of the set's index ("index: N patterns, B bytes, built in T ms").
std::string indexReport(const std::string& list, const std::string& folder)
{
    Tivor::Process::Command command;
    command.argv = {HX_BINARY_DIR "/engine-i386/tools/hx_enginepack", "sigset", list, folder + "/many.set"};
    command.environment = Tivor::Process::currentEnvironment();
    command.out = Tivor::Process::Redirect::capture();
    command.err = Tivor::Process::Redirect::capture();
    const auto done = Tivor::Process::spawn(command).wait(Clock::now() + 300s);
    std::string out = done.succeeded() ? done.out : "index: the packager failed: " + done.err;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

struct RescanRow {
    std::string label;
    Pass first;
    Pass second;
};

// One daemon on a fresh data folder: the corpus scanned twice by one client. With the cloud
// address (and so the cache) the clients still never ask the cloud.
std::optional<std::string> rescanRow(const std::string& data, bool cloud, bool notifyAll, const std::string& opts,
                                     const std::vector<std::string>& files, RescanRow& row)
{
    if (auto why = provisionInto(data))
        return why;
    if (cloud)
        std::ofstream(data + "/qivapi.ini", std::ios::app) << kCloudLine;
    if (!opts.empty())
        for (const auto& entry : std::filesystem::directory_iterator(opts))
            std::filesystem::copy_file(entry.path(), data + "/qivapi/opts/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    EngineDaemon daemon;
    if (auto why = daemon.start(data))
        return why;
    const std::string engineFolder = data + "/qivapi/";
    // The data folder as the service sets it, from a session that keeps an instance (and so
    // the cache) for the whole row.
    hx::qivscan::EngineSession holder(EngineDaemon::socket());
    if (!holder.ok() || holder.setDataFolder(engineFolder) != 0u || holder.createInstance(engineFolder) != 0u)
        return "the engine refused the data folder or an instance";
    const bool cached = std::filesystem::exists(engineFolder + "detects.sch");
    if (cached != cloud)
        return cloud ? "no scan cache with a cloud address" : "a scan cache without a cloud address";
    row.first = engineRun(EngineDaemon::socket(), engineFolder, files, 1, notifyAll, false, cloud);
    row.second = engineRun(EngineDaemon::socket(), engineFolder, files, 1, notifyAll, false, cloud);
    holder.freeInstance();
    return std::nullopt;
}

int rescanMain(const std::string& folder, const Corpus& corpus, const std::string& testString)
{
    const std::string many = folder + "/many";
    std::filesystem::create_directory(many);
    std::fprintf(stderr, "hx_scanbench: laying out the set of %u patterns\n", kManyPatterns);
    if (auto why = layOutManyPatterns(many, testString))
        return fail(*why);
    struct Setting {
        std::string name;
        std::string opts;
        bool cache;
        bool notifyAll;
    };
    // Each cached row is followed by its anchor.
    std::vector<Setting> settings;
    for (const auto& [set, opts] : {std::pair<std::string, std::string>{"default", ""}, {"patterns=100000", many + "/opts"}})
        for (const bool notifyAll : {false, true})
            for (const bool cache : {true, false})
                settings.push_back({"set=" + set + " notify_all=" + (notifyAll ? "1" : "0"), opts, cache, notifyAll});
    std::vector<RescanRow> rows;
    int n = 0;
    for (const Setting& s : settings) {
        RescanRow row;
        row.label = s.name + (s.cache ? " cache=on" : " cache=off (anchor)");
        std::fprintf(stderr, "hx_scanbench: %s\n", row.label.c_str());
        if (auto why = rescanRow(folder + "/data" + std::to_string(++n), s.cache, s.notifyAll, s.opts, corpus.files, row))
            return fail(row.label + ": " + *why);
        rows.push_back(std::move(row));
    }
    bool exact = true;
    for (const RescanRow& row : rows)
        for (const Pass* p : {&row.first, &row.second})
            if (p->failed || p->found != corpus.carriers) {
                exact = false;
                std::fprintf(stderr, "hx_scanbench: %s: found %zu files, not the %zu carriers\n", row.label.c_str(),
                             p->found.size(), corpus.carriers.size());
            }
    if (exact) {
        const double megabytes = static_cast<double>(corpus.bytes) / 1e6;
        for (const RescanRow& row : rows) {
            int pass = 0;
            for (const Pass* p : {&row.first, &row.second})
                std::printf("%s pass=%d files/s=%.1f MB/s=%.1f\n", row.label.c_str(), ++pass, filesPerSecond(*p),
                            megabytes / p->seconds);
            std::printf("%s speedup=%.2f\n", row.label.c_str(), row.first.seconds / row.second.seconds);
        }
        // Each pass against the same pass of its anchor.
        for (std::size_t i = 0; i + 1 < rows.size(); i += 2)
            for (int pass = 1; pass <= 2; ++pass) {
                const Pass& cached = pass == 1 ? rows[i].first : rows[i].second;
                const Pass& anchor = pass == 1 ? rows[i + 1].first : rows[i + 1].second;
                std::printf("%s pass=%d cache/anchor=%.2f\n", settings[i].name.c_str(), pass,
                            filesPerSecond(cached) / filesPerSecond(anchor));
            }
        double load = 0;
        ::getloadavg(&load, 1);
        std::printf("load=%.1f\n", load);
    }
    std::printf("detections carriers=%zu agree=%s\n", corpus.carriers.size(), exact ? "yes" : "no");
    return exact ? 0 : 1;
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

int main(int argc, char** argv)
{
    const bool rescan = argc == 2 && std::string(argv[1]) == "--rescan";
    const bool zip = argc == 2 && std::string(argv[1]) == "--zip";
    const bool many = argc == 2 && std::string(argv[1]) == "--many";
    const bool product = argc >= 2 && std::string(argv[1]) == "--product";
    std::optional<unsigned> filesAsked;
    bool productZip = false;
    bool usage = argc > 1 && !rescan && !zip && !many && !product;
    for (int i = 2; product && i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            filesAsked = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--zip")
            productZip = true;
        else if (arg.rfind("--benchmark_out=", 0) != 0)
            usage = true;
    }
    const unsigned productFiles = filesAsked.value_or(productZip ? kFiles : kProductFiles);
    if (usage || (product && productFiles < 10))
        return fail("usage: hx_scanbench [--rescan | --zip | --many | --product [--zip] [--files N>=10] "
                    "[--benchmark_out=FILE]]");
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

    if (product)
        return productMain(folder.path(), testString, productFiles, productZip,
                           hx::test::benchReportPath(argc, argv));

    const std::string corpusFolder = folder.path() + "/corpus";
    std::filesystem::create_directory(corpusFolder);
    std::fprintf(stderr, "hx_scanbench: writing the corpus (%u files)\n", kFiles);
    const Corpus corpus =
        zip ? makeZipCorpus(corpusFolder, kSeed, kFiles, kZipMembers, kCarrying, kMinSize, kZipMaxMemberSize, testString)
            : makeCorpus(corpusFolder, kSeed, kFiles, kCarrying, kMinSize, kMaxSize, testString);

    if (rescan)
        return rescanMain(folder.path(), corpus, testString);

    // With --many both sides get the generated set beside the default one.
    std::string manyOpts;
    std::string manyNdb;
    std::string indexLine;
    if (many) {
        const std::string set = folder.path() + "/many";
        std::filesystem::create_directory(set);
        std::fprintf(stderr, "hx_scanbench: laying out the set of %u patterns\n", kManyPatterns);
        if (auto why = layOutManyPatterns(set, testString))
            return fail(*why);
        indexLine = indexReport(set + "/many.sigs", set);
        manyOpts = set + "/opts";
        manyNdb = ndbOf(set + "/many.sigs");
    }

    const std::string data = folder.path() + "/data";
    if (auto why = provisionInto(data))
        return fail(*why);
    if (!manyOpts.empty())
        for (const auto& entry : std::filesystem::directory_iterator(manyOpts))
            std::filesystem::copy_file(entry.path(), data + "/qivapi/opts/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);

    EngineDaemon daemon;
    if (auto why = daemon.start(data))
        return fail(*why);
    // Its measured passes come after the unmeasured one, which would otherwise leave every clean
    // file in clamd's cache, so that clamd answered them from there without scanning them.
    ClamdAnchor clamd(folder.path(), testString, zip, manyNdb, false);
    const auto clamdStarted = clamd.start();
    g_clamd = clamd.pid();
    if (clamdStarted)
        return fail(*clamdStarted);
    const std::string engineFolder = data + "/qivapi/";

    std::fprintf(stderr, "hx_scanbench: one unmeasured pass each\n");
    const Pass engineWarmUp = engineRun(EngineDaemon::socket(), engineFolder, corpus.files, 1, false, zip);
    const Pass clamdWarmUp = clamdRun(clamd.socket(), corpus.files, 1);
    double loadBefore = 0;
    ::getloadavg(&loadBefore, 1);
    std::vector<Series> rows;
    for (const unsigned clients : {1u, 8u}) {
        std::fprintf(stderr, "hx_scanbench: %u client(s), %u rounds\n", clients, kRounds);
        const std::string tail = " clients=" + std::to_string(clients);
        Series off{"engine" + tail + " notify_all=0", {}};
        Series on{"engine" + tail + " notify_all=1", {}};
        Series reference{"clamd" + tail, {}};
        // The machine's load moves both daemons' figures by twice or more within a minute, so
        // the sides take turns, and who goes first changes every round.
        for (unsigned round = 0; round < kRounds; ++round) {
            const auto engine = [&] {
                off.passes.push_back(engineRun(EngineDaemon::socket(), engineFolder, corpus.files, clients, false, zip));
                on.passes.push_back(engineRun(EngineDaemon::socket(), engineFolder, corpus.files, clients, true, zip));
            };
            const auto anchor = [&] { reference.passes.push_back(clamdRun(clamd.socket(), corpus.files, clients)); };
            if (round % 2 == 0) {
                engine();
                anchor();
            } else {
                anchor();
                engine();
            }
        }
        rows.push_back(std::move(off));
        rows.push_back(std::move(on));
        rows.push_back(std::move(reference));
    }
    double loadAfter = 0;
    ::getloadavg(&loadAfter, 1);

    // Every pass of each side must have found exactly the carriers; a side's count is the
    // first pass's that did not.
    const auto detections = [&](bool clamdSide, bool& exact) {
        exact = true;
        std::vector<const Pass*> passes{clamdSide ? &clamdWarmUp : &engineWarmUp};
        for (const Series& row : rows)
            if ((row.label.rfind("clamd", 0) == 0) == clamdSide)
                for (const Pass& p : row.passes)
                    passes.push_back(&p);
        for (const Pass* p : passes)
            if (p->failed || p->found != corpus.carriers) {
                exact = false;
                return p->found.size();
            }
        return corpus.carriers.size();
    };
    bool engineExact = false;
    bool clamdExact = false;
    const std::size_t engineFound = detections(false, engineExact);
    const std::size_t clamdFound = detections(true, clamdExact);
    const bool equal = engineExact && clamdExact;
    if (equal) {
        const double megabytes = static_cast<double>(corpus.bytes) / 1e6;
        for (const Series& row : rows) {
            const Spread rate = spreadOf(row.passes, [](const Pass& p) { return filesPerSecond(p); });
            const Spread cpu
                = spreadOf(row.passes, [](const Pass& p) { return p.cpuSeconds * 1000 / static_cast<double>(kFiles); });
            std::printf("%s files/s=%.1f MB/s=%.1f (rounds=%zu files/s %.1f-%.1f) daemon cpu ms/file=%.3f (%.3f-%.3f)\n",
                        row.label.c_str(), rate.median, rate.median * megabytes / kFiles, row.passes.size(), rate.least,
                        rate.most, cpu.median, cpu.least, cpu.most);
        }
        // rows[3k], rows[3k + 1] against rows[3k + 2]: the same clients, round by round.
        for (std::size_t k = 0; k + 2 < rows.size(); k += 3)
            for (std::size_t n = 0; n < 2; ++n) {
                const Series& e = rows[k + n];
                const Series& a = rows[k + 2];
                std::vector<double> ratios;
                for (std::size_t r = 0; r < e.passes.size() && r < a.passes.size(); ++r)
                    ratios.push_back(filesPerSecond(e.passes[r]) / filesPerSecond(a.passes[r]));
                const Spread ratio = spreadOf(ratios, [](double v) { return v; });
                std::printf("ratio %s engine/clamd=%.2f (rounds %.2f-%.2f)\n", e.label.substr(7).c_str(),
                            ratio.median, ratio.least, ratio.most);
            }
    }
    if (many) {
        const long engineKiB = residentKiB(g_daemon.load());
        const long clamdKiB = residentKiB(clamd.pid());
        std::printf("patterns=100000 %s\n", indexLine.c_str());
        std::printf("patterns=100000 rss engine=%ld KiB clamd=%ld KiB engine/clamd=%.2f\n", engineKiB, clamdKiB,
                    clamdKiB > 0 ? static_cast<double>(engineKiB) / static_cast<double>(clamdKiB) : 0.0);
    }
    std::printf("load before=%.1f after=%.1f\n", loadBefore, loadAfter);
    std::printf("detections engine=%zu clamd=%zu\n", engineFound, clamdFound);
    for (const Series& row : rows)
        for (const Pass& p : row.passes)
            if (p.failed) {
                std::fprintf(stderr, "hx_scanbench: %s: a client could not scan every file\n", row.label.c_str());
                break;
            }
    return equal ? 0 : 1;
}
