// Reading a 256 MiB file through the virtual file system (the coordinator, the access layer and
// the kit's file plug-in) against read() of the same file, and its MD5 property against md5sum.
#include "CoordinatorRig.h"
#include "zetvfs.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace engine_test;

namespace {

// Four benchmarks work on one shared file of 256 MiB: two read it in pieces of 1 MiB, through the
// virtual file system and with plain read(), and two take its MD5, through the file's property and
// with the md5sum program. The first benchmark to run builds the file and starts the coordinator,
// before its timed loop. Each iteration opens and closes the file anew, so that cost is part of
// every result.
constexpr size_t kFileSize = 256u << 20;
constexpr uint32_t kChunk = 1u << 20;

struct BenchFile {
    CoordinatorRig rig;
    std::string path;
    BenchFile()
    {
        rig.start();
        path = rig.folder.path + "/bench.bin";
        Bytes block(kChunk);
        // The byte is bits 24 to 31 of the product, which gives a scattered pattern: 0 for i = 0,
        // 0x9E for 1, 0x3C for 2.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The file size is a multiple of the block, so 256 whole blocks give exactly kFileSize.
        for (size_t written = 0; written < kFileSize; written += block.size())
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    ~BenchFile() { rig.stop(); }
};

BenchFile& benchFile()
{
    // Built on first use and destroyed at exit, where the destructor stops the rig.
    static BenchFile file;
    return file;
}

void VfsRead(benchmark::State& state)
{
    BenchFile& file = benchFile();
    Bytes buffer(kChunk);
    for (auto _ : state) {
        FichComp* handle = VFSOpen(file.rig.vfs, "DIS", file.path.c_str(), "rb");
        if (handle == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        size_t total = 0;
        // Starting got at 1 only lets the loop begin. After 256 full reads total equals kFileSize
        // and got becomes 0 without another call, because the file plug-in refuses a read that
        // starts at the end. A failure of -1 adds nothing and ends the loop.
        for (int32_t got = 1; got > 0; total += static_cast<size_t>(got > 0 ? got : 0))
            got = total < kFileSize ? VFSRead(file.rig.vfs, buffer.data(), 1, kChunk, handle) : 0;
        VFSClose(file.rig.vfs, handle);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
BENCHMARK(VfsRead)->Name("VfsRead/256MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainRead(benchmark::State& state)
{
    BenchFile& file = benchFile();
    Bytes buffer(kChunk);
    for (auto _ : state) {
        const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t total = 0;
        // Here the end is found by a read that returns 0, so there is one call more than the data
        // needs.
        for (ssize_t got = 1; got > 0; total += static_cast<size_t>(got > 0 ? got : 0))
            got = ::read(fd, buffer.data(), buffer.size());
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
BENCHMARK(PlainRead)->Name("VfsRead@read/256MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

void VfsDigest(benchmark::State& state)
{
    BenchFile& file = benchFile();
    for (auto _ : state) {
        FichComp* handle = VFSOpen(file.rig.vfs, "DIS", file.path.c_str(), "rb");
        uint8_t digest[16] = {};
        if (handle == nullptr || VFSGetInfoString(file.rig.vfs, handle, VFS_STR_MD5_REPORTED, digest, sizeof digest) != 0)
            state.SkipWithError("digest failed");
        // SkipWithError does not leave the loop body, so a handle that was opened is still closed
        // here.
        if (handle != nullptr)
            VFSClose(file.rig.vfs, handle);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
BENCHMARK(VfsDigest)->Name("VfsDigest/256MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

void Md5sum(benchmark::State& state)
{
    BenchFile& file = benchFile();
    for (auto _ : state) {
        const ChildResult summed = runChild({"/usr/bin/md5sum", file.path});
        if (summed.status != 0)
            state.SkipWithError("md5sum failed");
        benchmark::DoNotOptimize(summed.out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
// Wall time is needed for a fair rate: the hashing happens in a child process, whose processor
// time is not counted for this one.
BENCHMARK(Md5sum)->Name("VfsDigest@md5sum/256MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
