// One on-demand scan of a generated tree (20,000 files of 4 KiB and 20 of 1 MiB), once per
// repetition, with its files/s (items) and MiB/s (bytes):
//   TreeScan: ScanManager with the real technologies, through the pool, the engine socket and
//     the bench daemon's stand-in engine. No decision manager: what a detection leads to is
//     not measured, and the tree holds no detection.
//   TreeScan@clamdscan: clamdscan of the same tree against a clamd started for the bench
//     (see ClamdAnchor.h); "clamd not installed" without it.
//   TreeRescan, TreeRescan@clamdscan: the same two, measured on a second pass over a tree
//     that the first (unmeasured) pass just scanned and that did not change since.
//   CountingWalk: the walk alone, as the job's counting thread makes it.
// Every repetition scans a fresh tree with new contents, so no verdict cache answers a first
// pass.
// Runs as root (the engine daemon's run folder gets a private tmpfs).
#include "BenchDaemon.h"
#include "ClamdAnchor.h"
#include "EngineTechnologies.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Command.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Scan/ScanConfig.h"
#include "Tivor/Scan/ScanFileIterator.h"
#include "Tivor/Scan/ScanManager.h"
#include "Tivor/TechEngine/EngineTechFactory.h"
#include "Tivor/TechEngine/TechEngine.h"
#include "hx/test/TestSupport.h"

#include <Poco/Delegate.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace Tivor;
using Tivor::QivapiBench::BenchDaemon;
using Tivor::QivapiBench::ClamdAnchor;

constexpr int SmallFiles = 20000;
constexpr int LargeFiles = 20;
constexpr size_t SmallSize = 4096;
constexpr size_t LargeSize = 1 << 20;
constexpr int64_t TreeFiles = SmallFiles + LargeFiles;
constexpr int64_t TreeBytes = SmallFiles * int64_t{SmallSize} + LargeFiles * int64_t{LargeSize};

// The daemon, a provisioned data folder for the process-wide pool and cache, the technologies.
struct Setting {
    static Setting& get()
    {
        static Setting setting;
        return setting;
    }

    BenchDaemon& daemon = BenchDaemon::get(false);
    std::string data = daemon.folder() + "/data";
    std::optional<Testing::EngineTechnologies> technologies;
    bool ready = false;
    int trees = 0;

    // A new tree, 100 files a folder, each file's contents its own.
    std::string freshTree()
    {
        const std::string root = daemon.folder() + "/tree" + std::to_string(++trees);
        std::filesystem::remove_all(daemon.folder() + "/tree" + std::to_string(trees - 1));
        std::string small(SmallSize, 'c');
        std::string large(LargeSize, 'L');
        for (int i = 0; i < TreeFiles; ++i) {
            const std::string folder = root + "/d" + std::to_string(i / 100);
            if (i % 100 == 0) {
                std::filesystem::create_directories(folder);
            }
            std::string& content = i < SmallFiles ? small : large;
            const std::string mark = std::to_string(trees) + ":" + std::to_string(i) + ":";
            content.replace(0, mark.size(), mark);
            std::ofstream(folder + "/f" + std::to_string(i) + ".bin", std::ios::binary) << content;
        }
        return root;
    }

private:
    Setting()
    {
        hx::test::makeDataFolder(data);
        std::filesystem::create_directories(data + "/qivapi");
        ::setenv("APP_DATAPATH", data.c_str(), 1);
        ready = technologies.emplace().start(daemon.ini());
    }
};

ScanConfig configOf(const std::string& tree)
{
    return ScanConfig({tree}, {}, {}, {}, ScanConfig::OriginClient, 2, "bench",
                      {{"scan_network_drives", true}, {"scan_symlinks", false}});
}

void counted(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * TreeFiles);
    state.SetBytesProcessed(state.iterations() * TreeBytes);
}

// Scans a fresh tree `passes` times per repetition; only the last pass is measured.
void treeScans(benchmark::State& state, int passes)
{
    Setting& s = Setting::get();
    if (!s.ready) {
        state.SkipWithError("engine not available");
        return;
    }
    auto& configuration = Configuration::ConfigurationManager::instance();
    EngineTechFactory factory(configuration, Testing::EngineTechnologies::context());
    TechEngine engine(nullptr, configuration, factory);
    std::atomic<int32_t> lastId{0};
    ScanManager::Collaborators collaborators;
    collaborators.nextScanId = [&lastId] { return ++lastId; };
    collaborators.configuration = &configuration;
    ScanManager manager(collaborators);
    manager.setTechEngine(&engine);
    if (!manager.initialize()) {
        state.SkipWithError("scan manager did not start");
        return;
    }
    const auto scan = [&](const std::string& tree) {
        const int32_t id = manager.startScan(configOf(tree), "bench", -1);
        while (id != 0 && !manager.getScanList().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        const std::string tree = s.freshTree();
        for (int pass = 1; pass < passes; ++pass)
            scan(tree);
        state.ResumeTiming();
        scan(tree);
    }
    counted(state);
}

void TreeScan(benchmark::State& state)
{
    treeScans(state, 1);
}

void TreeRescan(benchmark::State& state)
{
    treeScans(state, 2);
}

// clamdscan of a fresh tree `passes` times per repetition; only the last pass is measured.
void clamdScans(benchmark::State& state, int passes)
{
    Setting& s = Setting::get();
    ClamdAnchor& clamd = ClamdAnchor::get();
    if (!clamd.running()) {
        state.SkipWithError(ClamdAnchor::installed() ? "clamd did not start" : "clamd not installed");
        return;
    }
    const auto scan = [&](const std::string& tree) {
        Process::Command command;
        command.argv = {"/usr/bin/clamdscan", "--config-file=" + clamd.configFile(), "--no-summary", "--quiet", tree};
        command.environment = Process::currentEnvironment();
        Process::Result result;
        try {
            result = Process::spawn(command).wait();
        } catch (const Process::SpawnError&) {
        }
        // 0: nothing found, 1: something found; anything else is a failure of the run.
        return result.exited && result.status <= 1;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const std::string tree = s.freshTree();
        bool ok = true;
        for (int pass = 1; pass < passes && ok; ++pass)
            ok = scan(tree);
        state.ResumeTiming();
        if (!ok || !scan(tree)) {
            state.SkipWithError("clamdscan failed");
            return;
        }
    }
    counted(state);
}

void TreeScanClamd(benchmark::State& state)
{
    clamdScans(state, 1);
}

void TreeRescanClamd(benchmark::State& state)
{
    clamdScans(state, 2);
}

struct FileCounter {
    void onFile(const void*, const std::string&) { ++files; }
    int64_t files = 0;
};

void CountingWalk(benchmark::State& state)
{
    Setting& s = Setting::get();
    ScanFileAccessIgnore access;
    FileCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string tree = s.freshTree();
        state.ResumeTiming();
        counter.files = 0;
        ScanFileIterator walk(1, configOf(tree), &access, 20);
        walk += Poco::delegate(&counter, &FileCounter::onFile);
        walk.iterate();
        walk -= Poco::delegate(&counter, &FileCounter::onFile);
    }
    if (counter.files != TreeFiles) {
        state.SkipWithError("the walk missed files");
    }
    counted(state);
}

BENCHMARK(TreeScan)->Name("TreeScan")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TreeScanClamd)->Name("TreeScan@clamdscan")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRescan)->Name("TreeRescan")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRescanClamd)->Name("TreeRescan@clamdscan")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CountingWalk)->Name("CountingWalk")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
