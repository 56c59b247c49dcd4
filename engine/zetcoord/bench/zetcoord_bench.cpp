// The integrity check of an optimized file against zlib's crc32 over the same body, and
// loads of the five-module plug-in manager container against loading its images directly.
#include "CoordInternal.h"

#include "CoordTestSupport.h"
#include "KitFiles.h"
#include "ResultCodes.h"

#include <benchmark/benchmark.h>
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

} // namespace
