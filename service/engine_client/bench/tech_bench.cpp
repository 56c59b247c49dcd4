// The technologies of a file sample over 2,000 clean files of 4 KiB, beside a foreign
// scanner daemon doing the same work:
//   CacheHit4KiB/threads:N: QIVCacheTech::analyze answered from the verdict cache.
//   FullScan4KiB/threads:N: QIVTech::analyze through the pool, the engine socket and the
//     stand-in engine (its verdict cached each time).
//   FullScan4KiB@clamd_SCAN/threads:N: the same files with SCAN over one connection per
//     thread to a clamd started in the foreground with its own configuration, a local socket
//     and one signature; nothing is downloaded. Skipped with "clamd not installed" without it.
// Runs as root (the engine daemon's run folder gets a private tmpfs).
#include "BenchDaemon.h"
#include "ClamdAnchor.h"
#include "EngineTechnologies.h"
#include "Tivor/QIVTech/QIVCacheTech.h"
#include "Tivor/QIVTech/QIVTech.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Command.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Sample/Sample.h"
#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <optional>

#include <signal.h>
#include <unistd.h>

namespace {

using namespace Tivor;
using Tivor::QivapiBench::BenchDaemon;
using Tivor::QivapiBench::ClamdAnchor;

constexpr int FileCount = 2000;

// The daemon, a provisioned data folder for the process-wide pool and cache, and the files.
struct Setting {
    static Setting& get()
    {
        static Setting setting;
        return setting;
    }

    BenchDaemon& daemon = BenchDaemon::get(false);
    std::string data = daemon.folder() + "/data";
    std::vector<std::string> files;
    std::optional<Testing::EngineTechnologies> technologies;
    bool ready = false;

    QIVTechConfig config() const
    {
        QIVTechConfig c;
        c.detectVirus = c.detectSpyware = c.detectHackingTool = c.detectSuspect = c.detectPup = true;
        c.useCache = true;
        c.isInExtensionsList = [](const std::string&) { return false; };
        c.isInFileIdList = [](const std::string&) { return false; };
        c.isAsync = [](const std::string&) { return false; };
        c.isFilteredOut = [](const std::string&, const std::string&) { return false; };
        return c;
    }

private:
    Setting()
    {
        hx::test::makeDataFolder(data);
        std::filesystem::create_directories(data + "/qivapi");
        ::setenv("APP_DATAPATH", data.c_str(), 1);
        const std::string folder = daemon.folder() + "/files/";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < FileCount; ++i) {
            files.push_back(folder + std::to_string(i) + ".bin");
            std::string content(4096, 'c');
            content.replace(0, std::to_string(i).size(), std::to_string(i));
            std::ofstream(files.back(), std::ios::binary) << content;
        }
        ready = technologies.emplace().start(daemon.ini());
    }
};

Sample fileSample(const std::string& path, const QIVTechConfig& config)
{
    Sample sample;
    sample.profile = 2;
    sample.set(Sample::TYPE, Sample::TypeFile);
    sample.set(Sample::FILENAME, path);
    sample.setQIVConfig(config);
    return sample;
}

bool scanOnce(const Setting& s, const std::string& path)
{
    QIVTechConfig config = s.config();
    Sample sample = fileSample(path, config);
    QIVTech tech(&sample, &config, QIVAPI::QIVTYPE_FILE, Testing::EngineTechnologies::context());
    return tech.analyze();
}

void FullScan(benchmark::State& state)
{
    Setting& s = Setting::get();
    if (!s.ready) {
        state.SkipWithError("engine not available");
        return;
    }
    size_t next = static_cast<size_t>(state.thread_index()) * 97;
    for (auto _ : state)
        benchmark::DoNotOptimize(scanOnce(s, s.files[next++ % s.files.size()]));
    state.SetItemsProcessed(state.iterations());
}

void CacheHit(benchmark::State& state)
{
    Setting& s = Setting::get();
    if (!s.ready) {
        state.SkipWithError("engine not available");
        return;
    }
    static std::once_flag seeded;
    std::call_once(seeded, [&s] {
        for (const std::string& path : s.files)
            scanOnce(s, path);
    });
    const QIVTechConfig config = s.config();
    size_t next = static_cast<size_t>(state.thread_index()) * 97;
    size_t misses = 0;
    for (auto _ : state) {
        Sample sample = fileSample(s.files[next++ % s.files.size()], config);
        QIVCacheTech tech(&sample, Testing::EngineTechnologies::context());
        misses += tech.analyze() ? 0 : 1;
    }
    if (misses != 0)
        state.SkipWithError("cache misses");
    state.SetItemsProcessed(state.iterations());
}

// One SCAN in an IDSESSION; true when an answer came.
bool clamdScan(int fd, const std::string& path)
{
    const std::string command = "zSCAN " + path + std::string(1, '\0');
    if (::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return false;
    char c = 1;
    while (::read(fd, &c, 1) == 1)
        if (c == '\0')
            return true;
    return false;
}

void FullScanClamd(benchmark::State& state)
{
    Setting& s = Setting::get();
    ClamdAnchor& clamd = ClamdAnchor::get();
    if (!clamd.running()) {
        state.SkipWithError(ClamdAnchor::installed() ? "clamd did not start" : "clamd not installed");
        return;
    }
    const int fd = clamd.connect();
    const std::string session = std::string("zIDSESSION") + '\0';
    if (fd < 0 || ::write(fd, session.data(), session.size()) != static_cast<ssize_t>(session.size())) {
        state.SkipWithError("no clamd session");
        if (fd >= 0)
            ::close(fd);
        return;
    }
    size_t next = static_cast<size_t>(state.thread_index()) * 97;
    for (auto _ : state)
        benchmark::DoNotOptimize(clamdScan(fd, s.files[next++ % s.files.size()]));
    const std::string end = std::string("zEND") + '\0';
    [[maybe_unused]] const ssize_t n = ::write(fd, end.data(), end.size());
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CacheHit)->Name("CacheHit4KiB")->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScan)->Name("FullScan4KiB")->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScanClamd)
    ->Name("FullScan4KiB@clamd_SCAN")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
