// The integrity check of an optimized file against zlib's crc32 over the same body; loads of
// the five-module plug-in manager container against loading its images directly; analyses
// through the coordinator (its lock and the callback hand-off) against calling the analysis
// layer directly; and one update of a 10,000-pattern signature set taken by two instances.
#include "CoordInternal.h"

#include "CoordTestSupport.h"
#include "KitFiles.h"
#include "KitLayout.h"
#include "ResultCodes.h"

#include <benchmark/benchmark.h>
#include <atomic>
#include <zlib.h>

using namespace coord_test;

namespace {

constexpr size_t kBody = 64u << 20;

// One optimized file of a 64 MiB body, made once for the whole run.
struct IntegrityFile {
    TempDir dir;
    std::string path = dir.path + "/0x10000003.SIG";
    Bytes body = Bytes(kBody);
    IntegrityFile()
    {
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        const OPTIMIZED_ENTRY entry {1, path.c_str()};
        OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, 1, OPTIMIZED_KIND_SIG);
    }
};

IntegrityFile& integrityFile()
{
    static IntegrityFile file;
    return file;
}

// The check reads the file and computes its CRC; the reference reads it the same way.
void CheckIntegrity(benchmark::State& state)
{
    const std::string& path = integrityFile().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(OPTIMIZED_CheckIntegrity(path.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBody));
}
BENCHMARK(CheckIntegrity)->Name("OptimizedCheckIntegrity/64MiB")->Unit(benchmark::kMillisecond);

void CheckIntegrityZlib(benchmark::State& state)
{
    const std::string& path = integrityFile().path;
    for (auto _ : state) {
        void* body = nullptr;
        uint32_t size = 0;
        OPTIMIZED_GetBodyContent(path.c_str(), OPTIMIZED_FOOTER_SIZE, &body, &size);
        benchmark::DoNotOptimize(crc32(0, static_cast<const Bytef*>(body), size));
        OPTIMIZED_ReleaseBodyContent(body);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBody));
}
BENCHMARK(CheckIntegrityZlib)->Name("OptimizedCheckIntegrity@zlib/64MiB")->Unit(benchmark::kMillisecond);

struct ManagerFolder {
    TempDir dir;
    std::string base = dir.base();
    bool ready = storeManagerContainer(dir, kitModules()).status == 0;
};

ManagerFolder& managerFolder()
{
    static ManagerFolder folder;
    return folder;
}

void ManagerContainerLoad(benchmark::State& state)
{
    ManagerFolder& folder = managerFolder();
    if (!folder.ready) {
        state.SkipWithError("the packager did not write the container");
        return;
    }
    COORD_CLID instance {};
    instance.baseFolder = folder.base.data();
    for (auto _ : state) {
        PLUGIN_CONTROL control {};
        CreateNewPluginHandle(&instance, &control, 1, 1);
        if (LoadPlugMgrPlugins(&instance, control.newest) != ZET_OK)
            state.SkipWithError("the container did not load");
        FreeNodePlugin(control.newest);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(ManagerContainerLoad)->Name("ManagerContainerLoad/5")->Unit(benchmark::kMicrosecond);

// The same five images loaded from memory straight into a loader instance.
void ManagerModulesPeload(benchmark::State& state)
{
    std::vector<Bytes> images;
    for (const std::string& module : kitModules())
        images.push_back(readBytes(module));
    for (auto _ : state) {
        PELOAD_CONTEXT* loader = nullptr;
        PeloadInitialize(&loader);
        void* modules[5] = {};
        for (size_t i = 0; i < images.size() && i < 5; ++i) {
            const PELOAD_IMAGE pe {images[i].data(), static_cast<uint32_t>(images[i].size())};
            PeloadLoadLibraryEx(loader, nullptr, &pe, 0, &modules[i]);
        }
        for (void* module : modules)
            PeloadFreeLibrary(loader, module);
        PeloadFinalize(loader);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(ManagerModulesPeload)->Name("ManagerContainerLoad@peload/5")->Unit(benchmark::kMicrosecond);

constexpr uint32_t kRequired[6] = {0x01020020, 0x01020021, 0x01020022, 0x01020023, 0x01020024, 0x01020026};
constexpr uint32_t kPatterns = 10000;
constexpr uint32_t kElementSize = 4096;
constexpr uint32_t kAnalysisSlot = 4;

// 10,000 patterns, the test string first: an analysis costs the same before and after updates.
std::vector<std::pair<uint32_t, std::string>> benchPatterns()
{
    std::vector<std::pair<uint32_t, std::string>> patterns = {{1, kTestString}};
    for (uint32_t i = 2; i <= kPatterns; ++i)
        patterns.emplace_back(i, "HALVEX-BENCH-PATTERN-" + std::to_string(i) + "/never-in-the-element");
    return patterns;
}

// Two configured instances on a whole kit base folder, and two update files of the same set
// with different dates, so that every update really replaces the installed file.
struct Coordinator {
    BaseFolder folder;
    COORD_CLID* instances[2] = {};
    std::string updates[2];
    bool ready = true;

    Coordinator()
    {
        storeLayout(folder);
        const Bytes set = buildSignatureSet(folder.dir, benchPatterns());
        storeBody(folder.base + "0x10000001.SIG", set, OPTIMIZED_KIND_SIG);
        for (uint32_t i = 0; i < 2; ++i) {
            updates[i] = folder.dir.path + "/update" + std::to_string(i);
            writeBytes(updates[i],
                buildSignatureContainer(folder.dir, 20260101 + i, OPTIMIZED_KIND_SIG, {{1, OPTIMIZED_KIND_SIG, set}}));
        }
        for (COORD_CLID*& instance : instances) {
            ready = ready && COORD_Initialize(&instance, folder.base.c_str()) == ZET_OK;
            for (const uint32_t item : kRequired) {
                const uint32_t word = 1;
                ready = ready && COORD_SetConfig(instance, item, &word, sizeof word) == ZET_OK;
            }
            ready = ready && COORD_AddSubSystem(instance, 0x2F) == ZET_OK;
        }
    }
    ~Coordinator()
    {
        for (COORD_CLID* instance : instances) {
            if (instance != nullptr) {
                COORD_RemoveSubSystem(instance, 0x3F);
                COORD_Finalize(instance);
            }
        }
    }
};

Coordinator& coordinator()
{
    static Coordinator c;
    return c;
}

ZETRESULT countCallback(void*, void* userData)
{
    static_cast<std::atomic<int64_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
    return ZET_OK;
}

// The analysis plug-in's report entry when the layer is called directly: no hand-off to undo.
void directEntry(void*, void* record)
{
    static_cast<std::atomic<int64_t>*>(record)->fetch_add(1, std::memory_order_relaxed);
}

// Each thread analyses its own 4 KiB memory element of the instance, with a configuration made
// and freed per analysis as a client does.
template <bool Direct>
void Analyse(benchmark::State& state)
{
    Coordinator& c = coordinator();
    if (!c.ready) {
        state.SkipWithError("the coordinator did not start");
        return;
    }
    COORD_CLID* instance = c.instances[state.thread_index() % 2];
    std::string bytes = kTestString;
    bytes.resize(kElementSize, 'x');
    MemoryAnalysis element(instance, bytes);
    COORD_ANALYZER_AnalysisConfigFree(instance, element.config);
    element.config = nullptr;
    std::atomic<int64_t> reports {0};
    for (auto _ : state) {
        ZETFWDAT_OBJECT* config = nullptr;
        COORD_ANALYZER_AnalysisConfigCreate(instance, element.element, &config);
        ZETRESULT r;
        if constexpr (Direct) {
            uint32_t progress = 2;
            const auto word = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
            r = ANALYZER_Analyze(static_cast<SYS_CLID*>(instance->slots[kAnalysisSlot].handle), element.element,
                word(config), word(reinterpret_cast<const void*>(&directEntry)), word(&reports), word(&progress));
        } else {
            r = COORD_ANALYZER_Analize(instance, element.element, config, countCallback, &reports);
        }
        COORD_ANALYZER_AnalysisConfigFree(instance, config);
        if (r != ZET_OK) {
            state.SkipWithError("an analysis failed");
            break;
        }
    }
    if (reports.load() != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("an analysis did not report once");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(Analyse<false>)->Name("CoordAnalize/4KiB")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Analyse<true>)->Name("CoordAnalize@direct/4KiB")->Threads(1)->Threads(8)->UseRealTime();

// One update of the 10,000-pattern set, released from and reloaded into both instances' layers.
void Update(benchmark::State& state)
{
    Coordinator& c = coordinator();
    if (!c.ready) {
        state.SkipWithError("the coordinator did not start");
        return;
    }
    uint32_t n = 0;
    for (auto _ : state) {
        if (COORD_Update(c.instances[n % 2], c.updates[n % 2].c_str(), 0x10000001) != ZET_OK) {
            state.SkipWithError("an update failed");
            break;
        }
        ++n;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(Update)->Name("CoordUpdate/10000patterns/2instances")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
