#include "ProductScan.h"

#include "ClamdAnchor.h"
#include "Corpus.h"
#include "EndToEnd.h"

#include "hx/test/BenchReport.h"
#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hx::scanbench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace hx::test;
using namespace hx::test::e2e;

constexpr std::uint64_t kSeed = 0x48785072;
constexpr unsigned kCarrying = 10;
constexpr std::uint32_t kMinSize = 1024;
constexpr std::uint32_t kMaxSize = 1024 * 1024;
// Scans before the service is restarted for its idle memory, and the goal for that memory.
constexpr int kIdleScans = 10;
constexpr double kIdleGoalMegabytes = 60;
// A whole pass must end within this, or the side failed.
constexpr auto kPassLimit = 1800s;

struct Pass {
    double seconds = 0;
    std::set<std::string> found;
    std::string failure;
};

double filesPerSecond(const Pass& pass, std::size_t files)
{
    return pass.seconds > 0 ? static_cast<double>(files) / pass.seconds : 0;
}

// Every file read once, so that neither side's first pass is the one that meets a cold disk.
void readAll(const std::vector<std::string>& files)
{
    std::vector<char> buffer(1 << 20);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
            ;
    }
}

// The scan's id from the answer to "Scan"."start", 0 when it was refused.
int32_t scanIdOf(const ServiceAPIResponse& answer)
{
    MsgArgsScanId id;
    if (!answer.error().empty() || !id.ParseFromString(answer.result()))
        return 0;
    return id.scanid();
}

// One scan job of the corpus folder through the API, timed from the request to the final state.
// The service quarantines what it detects, as its default decisions do: the detections of a pass
// are the corpus files gone after it, and the carriers are written back for the next pass.
Pass productPass(Client& client, const Corpus& corpus, const std::string& folder,
                 const std::map<std::string, std::string>& carrierBytes)
{
    Pass pass;
    MsgArgsScanConfig args;
    args.mutable_configuration()->add_scanpaths(folder);
    args.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
    const auto started = Clock::now();
    const int32_t id = scanIdOf(client.ask("Scan", "start", encode(args)));
    if (id == 0) {
        pass.failure = "the service refused the scan";
        return pass;
    }
    const auto deadline = started + kPassLimit;
    ScanState last = SCAN_STATE_RUNNING;
    while (Clock::now() < deadline) {
        const auto heard = client.waitFor(StateType, 10s);
        NtfScanStateChanged state;
        if (!heard || !state.ParseFromString(heard->data()) || state.scanid() != id)
            continue;
        last = state.scanstate();
        if (last != SCAN_STATE_RUNNING && last != SCAN_STATE_PAUSED)
            break;
    }
    pass.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (last != SCAN_STATE_FINISHED) {
        pass.failure = "the scan did not complete (state " + std::to_string(last) + ")";
        return pass;
    }
    // What a detection leads to may still be under way when the job ends.
    eventually(
        [&] {
            for (const auto& [path, bytes] : carrierBytes)
                if (fileExists(path))
                    return false;
            return true;
        },
        30s);
    for (const auto& file : corpus.files)
        if (!fileExists(file))
            pass.found.insert(file);
    for (const auto& [path, bytes] : carrierBytes)
        if (!fileExists(path))
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return pass;
}

Pass clamdPass(const std::string& config, const std::string& folder)
{
    Pass pass;
    Tivor::Process::Command command;
    command.argv = {"/usr/bin/clamdscan", "--multiscan", "--no-summary", "--config-file=" + config, folder};
    command.environment = Tivor::Process::currentEnvironment();
    command.out = Tivor::Process::Redirect::capture();
    command.err = Tivor::Process::Redirect::capture();
    const auto started = Clock::now();
    Tivor::Process::Result done;
    try {
        done = Tivor::Process::spawn(command).wait(started + kPassLimit);
    } catch (const Tivor::Process::SpawnError& e) {
        pass.failure = e.what();
        return pass;
    }
    pass.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // 0: nothing found, 1: something found; anything else is a failure of the run.
    if (!done.exited || done.status > 1) {
        pass.failure = "clamdscan failed: " + done.err;
        return pass;
    }
    std::istringstream lines(done.out);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.rfind(": ");
        if (colon != std::string::npos && line.size() > 6 && line.compare(line.size() - 6, 6, " FOUND") == 0)
            pass.found.insert(line.substr(0, colon));
    }
    return pass;
}

// Resident memory of a process in MB, 0 when it cannot be read.
double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// The service's resident memory once it has settled after a restart: the figures of two reads a
// second apart within 1 MB of each other, or the last read when it never settles within 30 s.
double settledMegabytes(pid_t pid)
{
    double last = residentMegabytes(pid);
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(1s);
        const double now = residentMegabytes(pid);
        if (now > 0 && std::abs(now - last) < 1.0)
            return now;
        last = now;
    }
    return last;
}

bool exact(const char* side, int number, const Pass& pass, const Corpus& corpus)
{
    if (!pass.failure.empty()) {
        std::fprintf(stderr, "hx_scanbench: %s pass %d: %s\n", side, number, pass.failure.c_str());
        return false;
    }
    if (pass.found != corpus.carriers) {
        std::fprintf(stderr, "hx_scanbench: %s pass %d found %zu files, not the %zu carriers\n", side, number,
                     pass.found.size(), corpus.carriers.size());
        return false;
    }
    return true;
}

// The product's two passes over the corpus on an installation of its own. Over plain files it
// then scans until it has done ten scans, is restarted, and its settled resident memory is read;
// over archives, which the scan enters, only the passes count. False when the service failed.
bool productPasses(const Corpus& corpus, const std::string& corpusFolder,
                   const std::map<std::string, std::string>& carrierBytes, bool archives, Pass (&product)[2],
                   double& idleMegabytes)
{
    Installation installation;
    installation.configure("all:2");
    // The on-demand scan enters archives as the installation copy ships it.
    if (archives)
        installation.setUserSwitch("on_demand", "engine.fs.analyze.archive.content.enable", true);
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    if (!service
        || !waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s)) {
        std::fprintf(stderr, "hx_scanbench: the service or its engine daemon did not start\n%s\n",
                     installation.log().c_str());
        return false;
    }
    Client client(installation, "hx-scanbench");
    client.listen({"NtfScanStateChanged"});
    for (int pass = 0; pass < 2; ++pass) {
        std::fprintf(stderr, "hx_scanbench: the product's pass %d\n", pass + 1);
        product[pass] = productPass(client, corpus, corpusFolder, carrierBytes);
    }
    // Idle memory: ten full scans in all, then a restart, which loads what they left behind
    // (the verdict cache among it).
    for (int more = 2; !archives && more < kIdleScans; ++more) {
        std::fprintf(stderr, "hx_scanbench: the product's scan %d of %d before the restart\n", more + 1, kIdleScans);
        const Pass scan = productPass(client, corpus, corpusFolder, carrierBytes);
        if (!exact("product", more + 1, scan, corpus))
            return false;
    }
    service->sendSignal(SIGTERM);
    service->wait(30s);
    if (archives)
        return true;
    // The log of the first run is moved aside, so that the engine's start is read from the second.
    const std::string log = installation.path("log/hx_service.log");
    std::filesystem::rename(log, log + ".first");
    service = installation.startWithApi({}, WithDaemon);
    if (!service || !waitForTextInFile(log, "QivapiDaemon started with PID", 60s)) {
        std::fprintf(stderr, "hx_scanbench: the service did not start again\n%s\n", installation.log().c_str());
        return false;
    }
    idleMegabytes = settledMegabytes(service->pid());
    service->sendSignal(SIGTERM);
    service->wait(30s);
    return true;
}

} // namespace

int productMain(const std::string& folder, const std::string& testString, unsigned files, bool zip,
                const std::string& report)
{
    const std::string corpusFolder = folder + "/product";
    std::filesystem::create_directory(corpusFolder);
    std::fprintf(stderr, "hx_scanbench: writing the corpus (%u %s)\n", files, zip ? "archives" : "files");
    const Corpus corpus
        = zip ? makeZipCorpus(corpusFolder, kSeed, files, kZipMembers, kCarrying, kMinSize, kZipMaxMemberSize, testString)
              : makeCorpus(corpusFolder, kSeed, files, kCarrying, kMinSize, kMaxSize, testString);
    std::map<std::string, std::string> carrierBytes;
    for (const auto& path : corpus.carriers)
        carrierBytes[path] = readFile(path);
    readAll(corpus.files);

    Pass product[2];
    double idleMegabytes = 0;
    if (!productPasses(corpus, corpusFolder, carrierBytes, zip, product, idleMegabytes))
        return 1;

    const std::string clamdFolder = folder + "/product-clamd";
    std::filesystem::create_directory(clamdFolder);
    ClamdAnchor clamd(clamdFolder, testString, zip);
    if (auto why = clamd.start()) {
        std::fprintf(stderr, "hx_scanbench: %s\n", why->c_str());
        return 1;
    }
    Pass anchor[2];
    for (int pass = 0; pass < 2; ++pass) {
        std::fprintf(stderr, "hx_scanbench: clamdscan --multiscan pass %d\n", pass + 1);
        anchor[pass] = clamdPass(clamdFolder + "/clamd.conf", corpusFolder);
    }
    clamd.stop();

    bool agree = true;
    for (int pass = 0; pass < 2; ++pass) {
        agree = exact("product", pass + 1, product[pass], corpus) && agree;
        agree = exact("clamdscan", pass + 1, anchor[pass], corpus) && agree;
    }
    for (int pass = 0; pass < 2; ++pass)
        std::printf("product pass=%d detections halvex=%zu clamd=%zu\n", pass + 1, product[pass].found.size(),
                    anchor[pass].found.size());
    if (!agree)
        return 1;

    const std::size_t n = corpus.files.size();
    const double megabytes = static_cast<double>(corpus.bytes) / 1e6;
    const char* what = zip ? "product archives" : "product";
    for (int pass = 0; pass < 2; ++pass)
        std::printf("%s pass=%d files/s halvex=%.1f clamd=%.1f halvex/clamd=%.2f (%zu files, %.0f MB)\n", what,
                    pass + 1, filesPerSecond(product[pass], n), filesPerSecond(anchor[pass], n),
                    filesPerSecond(product[pass], n) / filesPerSecond(anchor[pass], n), n, megabytes);
    std::printf("%s second/first speedup halvex=%.2f clamd=%.2f\n", what, product[0].seconds / product[1].seconds,
                anchor[0].seconds / anchor[1].seconds);
    // A size, not a speed: it has no place in the table of ratios, so its goal is judged here.
    if (!zip)
        std::printf("product idle rss after %d scans and a restart: hx_service=%.1f MB (goal <= %.0f MB %s)\n",
                    kIdleScans, idleMegabytes, kIdleGoalMegabytes,
                    idleMegabytes <= kIdleGoalMegabytes ? "met" : "NOT met");

    if (!report.empty()) {
        const auto row = [n](const std::string& name, const Pass& pass) {
            return BenchRow{name, pass.seconds, "s", filesPerSecond(pass, n)};
        };
        if (zip)
            writeBenchReport(report, "hx_scanbench --product --zip",
                             {row("ProductZipScan/pass:1", product[0]), row("ProductZipScan@clamdscan/pass:1", anchor[0]),
                              row("ProductZipScan/pass:2", product[1]), row("ProductZipScan@clamdscan/pass:2", anchor[1])});
        else
            writeBenchReport(report, "hx_scanbench --product",
                             {row("ProductScan/pass:1", product[0]), row("ProductScan@clamdscan/pass:1", anchor[0]),
                              row("ProductScan/pass:2", product[1]), row("ProductScan@clamdscan/pass:2", anchor[1]),
                              row("ProductRescan/side:halvex", product[1]),
                              row("ProductRescan@first_pass/side:halvex", product[0]),
                              row("ProductRescan/side:clamdscan", anchor[1]),
                              row("ProductRescan@first_pass/side:clamdscan", anchor[0])});
    }
    return 0;
}

} // namespace hx::scanbench
