#include "Tivor/Util/HashLib.h"

#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// MD5 throughput of a 256 MiB file that sits in the page cache.
void BM_Md5File(benchmark::State& state)
{
    hx::test::TempDir dir;
    const std::string path = dir / "big.bin";
    const size_t size = size_t(256) << 20;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<unsigned char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 131 + 7);
        for (size_t written = 0; written < size; written += block.size()) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                state.SkipWithError("write failed");
        }
        ::close(fd);
    }
    int64_t mtime = 0;
    for (auto _ : state) {
        const std::string digest = Tivor::Util::calculateFileHash_MD5(path, mtime);
        if (digest.empty())
            state.SkipWithError("no digest");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond);

} // namespace
