// What the quarantine costs on its two roads. isExcluded runs for every intercepted file, so
// it stands beside a bare stat of the same file: with an empty list, with 1,000 entries of
// other sizes (one stat, no read) and with 1,000 of the same size (the file's head is read
// for its CRC-32). add of a 5 MiB file stands beside zip -9 of the same file.
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"

#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

#include <log4cplus/logger.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Quarantine {
    Quarantine()
    {
        log4cplus::Logger::getInstance("QRNTN").setLogLevel(log4cplus::OFF_LOG_LEVEL);
        hx::test::makeDataFolder(dir.path());
        hx::test::makeFolders(dir / "files");
        manager.initialize();
    }
    ~Quarantine() { manager.deinitialize(); }

    hx::test::TempDir dir;
    Tivor::SecretStore secrets{dir / Tivor::SecretStore::RelativePath};
    Tivor::Storage storage{"bench-key"};
    Tivor::QuarantineManager manager{dir.path(), secrets, storage, [](const std::string&) { return uint64_t{30}; }};
};

constexpr size_t ProbeSize = 4096;

// 1,000 complete keys; all of the probe's size (other CRC-32s) or all of other sizes.
std::vector<Tivor::QuarantinedInfoDiscard> entries(bool sameSize)
{
    std::vector<Tivor::QuarantinedInfoDiscard> keys;
    for (uint32_t i = 0; i < 1000; ++i)
        keys.emplace_back(7, sameSize ? ProbeSize : ProbeSize + 1 + i, i + 1, "0123456789abcdef0123456789abcdef", "");
    return keys;
}

// entries: 0 none, 1 of other sizes, 2 of the same size.
void isExcluded(benchmark::State& state, int entriesKind)
{
    Quarantine quarantine;
    if (entriesKind != 0)
        quarantine.manager.setExclusions(entries(entriesKind == 2), Tivor::QOP_ADD);
    const std::string probe = quarantine.dir / "files/probe.bin";
    hx::test::writeFile(probe, std::string(ProbeSize, 'p'));
    for (auto _ : state)
        benchmark::DoNotOptimize(quarantine.manager.isExcluded(probe));
}

void bareStat(benchmark::State& state)
{
    hx::test::TempDir dir;
    const std::string probe = dir / "probe.bin";
    hx::test::writeFile(probe, std::string(ProbeSize, 'p'));
    struct stat info {};
    for (auto _ : state)
        benchmark::DoNotOptimize(::stat(probe.c_str(), &info));
}

std::string fiveMiB()
{
    std::string bytes(5 * 1024 * 1024, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

void add5MiB(benchmark::State& state)
{
    Quarantine quarantine;
    const std::string bytes = fiveMiB();
    const std::string path = quarantine.dir / "files/big.bin";
    for (auto _ : state) {
        state.PauseTiming();
        hx::test::writeFile(path, bytes);
        Tivor::Sample sample;
        sample.set(Tivor::Sample::FILENAME, path);
        sample.set(Tivor::Sample::MALWARE_TYPE, "100");
        struct stat info {};
        ::lstat(path.c_str(), &info);
        sample.analysed = Tivor::Sample::FileIdentity::of(info, {});
        state.ResumeTiming();
        if (!quarantine.manager.add(&sample, false, false)) {
            state.SkipWithError("add failed");
            return;
        }
        state.PauseTiming();
        quarantine.manager.remove(path, false);
        state.ResumeTiming();
    }
}

void zip9(benchmark::State& state)
{
    hx::test::TempDir dir;
    const std::string path = dir / "big.bin";
    hx::test::writeFile(path, fiveMiB());
    for (auto _ : state) {
        const auto result = hx::test::runChild({"/usr/bin/zip", "-9", "-q", dir / "big.zip", path});
        if (result.exitCode != 0) {
            state.SkipWithError("zip failed");
            return;
        }
        state.PauseTiming();
        ::unlink((dir / "big.zip").c_str());
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(isExcluded, 0, 0)->Name("IsExcluded/0")->Unit(benchmark::kMicrosecond);
BENCHMARK(bareStat)->Name("IsExcluded@stat/0")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(isExcluded, other, 1)->Name("IsExcluded/1000_other_sizes")->Unit(benchmark::kMicrosecond);
BENCHMARK(bareStat)->Name("IsExcluded@stat/1000_other_sizes")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(isExcluded, same, 2)->Name("IsExcluded/1000_same_size")->Unit(benchmark::kMicrosecond);
BENCHMARK(bareStat)->Name("IsExcluded@stat/1000_same_size")->Unit(benchmark::kMicrosecond);
BENCHMARK(add5MiB)->Name("Add/5MiB")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(zip9)->Name("Add@zip_-9/5MiB")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
