// One analysis of a 4 KiB file through the facade (analysis configuration, AVS_DetectVirus and
// its callback, as the function interface runs it) against COORD_ANALYZER_Analize on the same
// element with the same plug-ins: the reference is the coordinator's own cost, so the ratio is
// what the facade and the antiviral layer add.
#include "EngineFolder.h"
#include "zetas.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>

using namespace zetas_test;

namespace {

using GetItem = uint32_t (*)(void*, void*, uint32_t, void*, uint32_t*);
using ConfigCreate = uint32_t (*)(void*, void*, void**);
using ConfigFree = uint32_t (*)(void*, void*);
using ConfigSet = uint32_t (*)(void*, void*, uint32_t, const void*, uint32_t);
using Analize = uint32_t (*)(void*, void*, void*, uint32_t (*)(void*, void*), void*);

// State shared by both benchmarks: one configured instance and the entry points, looked up once so
// that the lookups stay out of the timed loops. The order of the members matters, since path is
// built from base and the entry points come from engine.
struct Setup {
    EngineFolder& engine = EngineFolder::instance();
    BaseFolder base;
    std::string path = base.root + "/sample.bin";
    void* h = nullptr;
    void* coordinator = nullptr;
    decltype(&::VFS_Open) open = engine.zetas<decltype(&::VFS_Open)>("VFS_Open");
    decltype(&::VFS_Close) close = engine.zetas<decltype(&::VFS_Close)>("VFS_Close");
    decltype(&::AVS_AnalysisConfigCreate) create = engine.zetas<decltype(&::AVS_AnalysisConfigCreate)>("AVS_AnalysisConfigCreate");
    decltype(&::AVS_AnalysisConfigSetItem) set = engine.zetas<decltype(&::AVS_AnalysisConfigSetItem)>("AVS_AnalysisConfigSetItem");
    decltype(&::AVS_AnalysisConfigFree) release = engine.zetas<decltype(&::AVS_AnalysisConfigFree)>("AVS_AnalysisConfigFree");
    decltype(&::AVS_DetectVirus) detect = engine.zetas<decltype(&::AVS_DetectVirus)>("AVS_DetectVirus");
    ConfigCreate coordCreate = nullptr;
    ConfigFree coordFree = nullptr;
    ConfigSet coordSet = nullptr;
    Analize analize = nullptr;

    Setup()
    {
        // Fills the file up to exactly 4096 bytes after the test string, which must not be longer
        // than that or the subtraction would wrap.
        writeText(path, kTestString + std::string(4096 - kTestString.size(), 'x'));
        auto init = engine.zetas<decltype(&::AS_InitializeAnalysisSystem)>("AS_InitializeAnalysisSystem");
        auto setString = engine.zetas<decltype(&::AS_SetConfigString)>("AS_SetConfigString");
        auto setInt = engine.zetas<decltype(&::AS_SetConfigInt)>("AS_SetConfigInt");
        if (init(base.opts.c_str(), 0, &h) != 0)
            throw std::runtime_error("AS_InitializeAnalysisSystem");
        // sizeof counts the terminating zero, giving 37 bytes for 36 characters. The system items
        // have to be set before the subsystems are created, because the coordinator adds no
        // antiviral subsystem without them.
        static const char machine[] = "01234567-89ab-cdef-0123-456789abcdef";
        setString(h, 0x10000001, machine, sizeof machine);
        setInt(h, 0x10000002, 7);
        setString(h, 0x10000003, "1.0", 4);
        setInt(h, 0x10000007, 1);
        setString(h, 0x10000008, "2.0", 4);
        setInt(h, 0x1000000B, 9);
        // The virtual file system comes first; if it fails, the antiviral subsystem is not tried.
        if (engine.zetas<decltype(&::VFS_InitializeVirtualFileSystem)>("VFS_InitializeVirtualFileSystem")(h, 0) != 0
            || engine.zetas<decltype(&::AVS_InitializeAntiviralSubsystem)>("AVS_InitializeAntiviralSubsystem")(h, 0, 0) != 0)
            throw std::runtime_error("subsystems");
        // The coordinator's address is word 20 of the instance record, at byte 80. Copying it out
        // gives the reference benchmark the same coordinator that the facade uses, so a change of
        // the record's layout must be followed here.
        std::memcpy(&coordinator, static_cast<const uint8_t*>(h) + 4 * 20, sizeof coordinator);
        coordCreate = engine.loaded<ConfigCreate>("libZetcoord.so", "COORD_ANALYZER_AnalysisConfigCreate");
        coordFree = engine.loaded<ConfigFree>("libZetcoord.so", "COORD_ANALYZER_AnalysisConfigFree");
        coordSet = engine.loaded<ConfigSet>("libZetcoord.so", "COORD_ANALYZER_AnalysisConfigSetItem");
        analize = engine.loaded<Analize>("libZetcoord.so", "COORD_ANALYZER_Analize");
    }
    ~Setup() { engine.zetas<decltype(&::AS_FreeAnalysisSystem)>("AS_FreeAnalysisSystem")(h); }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
};

Setup& setup()
{
    // The language guarantees one construction even when eight benchmark threads arrive together;
    // the others wait until it is finished.
    static Setup s;
    return s;
}

void countReport(const AVS_DETECTION_RECORD*, void* context)
{
    // The callback may run on another thread, hence the atomic. Relaxed order is enough, because
    // the counter is only a tally and publishes no other data.
    static_cast<std::atomic<uint32_t>*>(context)->fetch_add(1, std::memory_order_relaxed);
}

// Does the same work as countReport, so that the two benchmarks do not differ in the cost of their
// callbacks.
uint32_t coordinatorReport(void*, void* context)
{
    static_cast<std::atomic<uint32_t>*>(context)->fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Word 3 of an open file, at byte 12, holds the address of the coordinator's element. It is taken
// from the file itself, so both benchmarks analyse the same kind of object.
void* elementOf(void* file)
{
    uint32_t words[4];
    std::memcpy(words, file, sizeof words);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(words[3]));
}

void FacadeAnalysis(benchmark::State& state)
{
    Setup& s = setup();
    // Each benchmark thread opens a file and counts reports of its own; only the instance is
    // shared.
    void* file = s.open(s.h, "DIS", s.path.c_str(), "rb");
    std::atomic<uint32_t> reports {0};
    // Configuration items are 32-bit values passed by address, so the callback and its context are
    // first narrowed to 32 bits, which holds their addresses on this engine.
    const auto callback = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&countReport));
    const auto context = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&reports));
    // Must equal the flags in CoordinatorAnalysis, otherwise the ratio would compare different
    // analyses.
    const uint32_t flags = 19;
    for (auto _ : state) {
        // Creating and freeing the configuration belongs to the measured cost, and the reference
        // loop does the same.
        void* config = nullptr;
        s.create(s.h, file, &config);
        s.set(s.h, config, 3, &callback);
        s.set(s.h, config, 4, &context);
        s.set(s.h, config, 6, &flags);
        benchmark::DoNotOptimize(s.detect(s.h, file, config));
        s.release(s.h, config);
    }
    // 1000 iterations must leave a count of 1000. The return codes are not examined, so this is
    // what exposes an analysis that failed or never reported.
    if (reports != state.iterations())
        state.SkipWithError("an analysis did not report exactly once");
    s.close(s.h, file);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
// Real time is used because an analysis may do its work on other threads, which the calling
// thread's CPU time would not include.
BENCHMARK(FacadeAnalysis)->Name("AnalyseFile/4KiB")->Threads(1)->Threads(8)->UseRealTime();

void CoordinatorAnalysis(benchmark::State& state)
{
    Setup& s = setup();
    void* file = s.open(s.h, "DIS", s.path.c_str(), "rb");
    // The element comes out of the open file, so the file stays open until the loop has ended.
    void* element = elementOf(file);
    std::atomic<uint32_t> reports {0};
    const uint32_t flags = 19;
    for (auto _ : state) {
        void* config = nullptr;
        s.coordCreate(s.coordinator, element, &config);
        s.coordSet(s.coordinator, config, 0x0401011F, &flags, 4);
        // Callback and context are direct arguments here, where the facade takes them as
        // configuration items 3 and 4.
        benchmark::DoNotOptimize(s.analize(s.coordinator, element, config, &coordinatorReport, &reports));
        s.coordFree(s.coordinator, config);
    }
    if (reports != state.iterations())
        state.SkipWithError("an analysis did not report exactly once");
    s.close(s.h, file);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(CoordinatorAnalysis)->Name("AnalyseFile@coordinator/4KiB")->Threads(1)->Threads(8)->UseRealTime();

} // namespace
