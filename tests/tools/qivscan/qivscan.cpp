// hx_qivscan: analyses files through a running engine daemon, the way the
// service's engine client does, and prints one line per file. A test and
// measuring tool; never installed.
//
// Exit status: 3 when a file or a connection gave an error, else 1 when anything
// was detected, else 0; 2 for bad arguments.
//
// Update modes, one run on one instance: --update FOLDER [--force] (kind 1, files
// downloaded into FOLDER), --switch FOLDER (kind 3, the files in FOLDER), --sigdate.
// They print "result=0x...", a "file=<id> type=<t> result=0x..." line per record and
// "sigdate=<text>", answer every progress message with 0, and exit 0 when the
// result is 0, else 3.
#include "EngineSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#ifndef HX_QIVAPI_RUN_DIR
// Any override given by the build has to be a string literal as well, since Options::socket joins
// it to "/qivapi.sock" at compile time.
#define HX_QIVAPI_RUN_DIR "/var/run/qivapi"
#endif

using namespace Tivor::QivapiWire;

namespace {

// Filled once by parse() and then shared by const reference between the worker threads without a
// lock, so nothing may change it after parsing.
struct Options {
    std::string socket = HX_QIVAPI_RUN_DIR "/qivapi.sock";
    std::string engine;
    // Number and value pairs in command-line order. Duplicates are kept, and worker() sends them
    // in this order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> options;
    std::uint32_t preScanAnswer = 0;
    unsigned jobs = 1;
    bool stats = false;
    std::vector<std::string> files;
    // The update mode, if any: kind 1 or 3 with its folder, or the signature date.
    std::uint32_t updateKind = 0;
    std::string updateFolder;
    bool force = false;
    bool sigdate = false;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: hx_qivscan [--socket PATH] --engine DIR [--option N=V]... [--answer-prescan A] [--jobs N]"
                 " [--stats] FILE...\n"
                 "       hx_qivscan [--socket PATH] --engine DIR (--update FOLDER [--force] | --switch FOLDER | --sigdate)\n");
}

// Base 0 lets strtoul pick the base from the prefix: "16" and "0x10" both give 16, "010" gives 8.
// Empty text, trailing characters and values above 32 bits are refused, and out is then left
// untouched.
bool parseNumber(const char* text, std::uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

// An option that takes a value matches only when another argument follows it. A trailing "--jobs"
// therefore drops through to the test for a leading dash and makes the whole command line invalid.
std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--socket" && hasValue) {
            o.socket = argv[++i];
        } else if (a == "--engine" && hasValue) {
            // The daemon resolves the folder from its own working folder, not ours.
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(argv[++i], error);
            // argv[i] is already the folder here, because the line above moved i. If no absolute
            // path can be formed, the text goes on as typed; otherwise "." and ".." are folded by
            // text alone, without looking at the disk.
            o.engine = error ? argv[i] : absolute.lexically_normal().string();
        } else if (a == "--option" && hasValue) {
            const std::string v = argv[++i];
            // The first '=' splits the pair, so "5=0x10" becomes option 5 with value 16. An empty
            // side is refused by parseNumber().
            const std::size_t eq = v.find('=');
            std::uint32_t n = 0, value = 0;
            if (eq == std::string::npos || !parseNumber(v.substr(0, eq).c_str(), n)
                || !parseNumber(v.substr(eq + 1).c_str(), value))
                return std::nullopt;
            o.options.emplace_back(n, value);
        } else if (a == "--answer-prescan" && hasValue) {
            if (!parseNumber(argv[++i], o.preScanAnswer))
                return std::nullopt;
        } else if (a == "--jobs" && hasValue) {
            std::uint32_t jobs = 0;
            if (!parseNumber(argv[++i], jobs) || jobs == 0 || jobs > 64)
                return std::nullopt;
            o.jobs = jobs;
        } else if (a == "--stats") {
            o.stats = true;
        } else if ((a == "--update" || a == "--switch") && hasValue && o.updateKind == 0 && !o.sigdate) {
            // The condition lets one update mode through. A second --update, --switch or --sigdate
            // after it matches no branch but the leading-dash one and is refused.
            o.updateKind = a == "--update" ? 1 : 3;
            o.updateFolder = argv[++i];
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--sigdate" && o.updateKind == 0) {
            o.sigdate = true;
        } else if (!a.empty() && a[0] == '-') {
            return std::nullopt;
        } else {
            // A file whose name starts with a dash has to be given with a folder in front, such as
            // "./-x".
            o.files.push_back(a);
        }
    }
    const bool updateMode = o.updateKind != 0 || o.sigdate;
    // Checked after the loop so that the order of arguments does not matter: "--force --update F"
    // is as good as the reverse. The engine folder is required in every mode, update modes take no
    // files, a scan needs at least one, and --force goes with kind 1 alone.
    if (o.engine.empty() || (updateMode ? !o.files.empty() : o.files.empty()) || (o.force && o.updateKind != 1))
        return std::nullopt;
    return o;
}

// The lock guards the counters and also stdout, so that lines from different workers do not mix.
// main() reads the fields without it, after the threads are joined.
struct Totals {
    std::mutex lock;
    bool error = false;
    bool detected = false;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Thread body: handles one share of the files over a session and an engine instance of its own.
// Once ready turns false the loop still runs for the remaining files and prints an error line for
// each, so the output and the file count stay complete.
void worker(const Options& o, const std::vector<std::string>& files, Totals& totals)
{
    hx::qivscan::EngineSession session(o.socket);
    std::optional<std::uint32_t> created;
    if (session.ok())
        created = session.createInstance(o.engine);
    bool ready = created && *created == 0;
    for (const auto& [option, value] : o.options) {
        if (!ready)
            break;
        const auto r = session.setOption(option, value);
        ready = r && *r == 0;
        // created is reused for the code that stopped the set-up, so the file lines can show it. A
        // call with no answer leaves it at 0, and the lines then show QIVAPI_E_SOCKET.
        if (r && *r != 0)
            created = r;
    }
    for (const std::string& path : files) {
        std::optional<hx::qivscan::FileOutcome> outcome;
        if (ready)
            outcome = session.scanFile(path, o.preScanAnswer);
        // An empty outcome covers both a set-up that failed and a scan that gave no answer. After
        // the latter, the session is not used for the remaining files either.
        if (!outcome) {
            ready = false;
            outcome = hx::qivscan::FileOutcome{};
            outcome->failed = true;
            outcome->lines = path + ": error "
                + hx::qivscan::hexCode(created && *created != 0 ? *created : QIVAPI_E_SOCKET) + "\n";
        }
        // The size is read before the lock is taken, so a slow disk does not hold up the other
        // workers. A file that cannot be examined adds 0 bytes but still counts as a file.
        struct stat st{};
        const bool sized = ::stat(path.c_str(), &st) == 0;
        std::lock_guard guard(totals.lock);
        std::fputs(outcome->lines.c_str(), stdout);
        totals.error = totals.error || outcome->failed;
        totals.detected = totals.detected || outcome->detected;
        ++totals.files;
        totals.bytes += sized ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    if (ready)
        session.freeInstance();
}

// One update run or signature-date query on an instance of its own.
int updateMode(const Options& o)
{
    hx::qivscan::EngineSession session(o.socket);
    std::optional<std::uint32_t> created;
    if (session.ok())
        created = session.createInstance(o.engine);
    // A failed set-up prints the same "result=" line as a finished run, so a caller has one format
    // to read.
    if (!created || *created != 0) {
        std::printf("result=%s\n", hx::qivscan::hexCode(created ? *created : QIVAPI_E_SOCKET).c_str());
        return 3;
    }
    std::uint32_t result = 0;
    if (o.sigdate) {
        const auto date = session.signatureDate();
        result = date ? date->first : QIVAPI_E_SOCKET;
        std::printf("result=%s\n", hx::qivscan::hexCode(result).c_str());
        if (date)
            std::printf("sigdate=%s\n", date->second.c_str());
    } else {
        const auto outcome = session.update(o.updateKind, o.updateFolder, o.force);
        result = outcome ? outcome->result : QIVAPI_E_SOCKET;
        std::printf("result=%s\n", hx::qivscan::hexCode(result).c_str());
        // The conditional yields a vector by value, which the loop keeps alive while it runs.
        // Without an outcome it is empty and no record lines are printed.
        for (const auto& record : outcome ? outcome->records : std::vector<hx::qivscan::UpdateRecord>{})
            std::printf("file=%u type=%u result=%s\n", record.fileId, record.typeUpdate,
                        hx::qivscan::hexCode(record.result).c_str());
    }
    session.freeInstance();
    std::fflush(stdout);
    return result == 0 ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    const Options& o = *options;
    if (o.updateKind != 0 || o.sigdate)
        return updateMode(o);
    // No more threads than files. parse() guarantees at least one of each here, so jobs is at
    // least 1 and the modulo below cannot divide by zero.
    const unsigned jobs = std::min<unsigned>(o.jobs, static_cast<unsigned>(o.files.size()));
    std::vector<std::vector<std::string>> shares(jobs);
    // Deals the files out in turn: five files over two jobs give files 0, 2, 4 and 1, 3. The
    // shares are complete before a thread starts, because the threads hold references into them.
    for (std::size_t i = 0; i < o.files.size(); ++i)
        shares[i % jobs].push_back(o.files[i]);
    Totals totals;
    // The measured time includes connecting and creating the instances, since both happen inside
    // the workers.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j)
        threads.emplace_back(worker, std::cref(o), std::cref(shares[j]), std::ref(totals));
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.stats) {
        std::printf("files=%llu bytes=%llu seconds=%.3f files/s=%.1f MB/s=%.2f\n",
                    static_cast<unsigned long long>(totals.files), static_cast<unsigned long long>(totals.bytes),
                    seconds, seconds > 0 ? static_cast<double>(totals.files) / seconds : 0.0,
                    seconds > 0 ? static_cast<double>(totals.bytes) / 1e6 / seconds : 0.0);
    }
    std::fflush(stdout);
    // An error outranks a detection: one detected file and one failed file give 3.
    return totals.error ? 3 : totals.detected ? 1 : 0;
}
