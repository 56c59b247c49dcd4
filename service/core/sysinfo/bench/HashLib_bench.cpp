// MD5 of a 256 MiB file that sits in the page cache, beside OpenSSL's EVP MD5 of the same
// bytes already in memory: what opening, mapping and checking the file add to the digest.
#include "Tivor/Util/HashLib.h"

#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t FileSize = size_t(256) << 20;

// The file's bytes, and the file itself in a folder that lives as long as the program.
struct BigFile {
    hx::test::TempDir dir;
    std::string path = dir / "big.bin";
    std::vector<unsigned char> bytes;

    BigFile() : bytes(FileSize)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 131 + 7);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0)
            ::close(fd);
        if (!written)
            path.clear();
    }
};

BigFile& bigFile()
{
    static BigFile file;
    return file;
}

void Md5File(benchmark::State& state)
{
    const std::string& path = bigFile().path;
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    int64_t mtime = 0;
    for (auto _ : state) {
        const std::string digest = Tivor::Util::calculateFileHash_MD5(path, mtime);
        if (digest.empty())
            state.SkipWithError("no digest");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(Md5File)->Name("Md5/256MiB")->Unit(benchmark::kMillisecond);

void Md5Evp(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = bigFile().bytes;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestInit_ex(context, EVP_md5(), nullptr);
        EVP_DigestUpdate(context, bytes.data(), bytes.size());
        EVP_DigestFinal_ex(context, digest, &size);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(Md5Evp)->Name("Md5@openssl_evp/256MiB")->Unit(benchmark::kMillisecond);

} // namespace
