// The category cache file is read back at start-up from the data folder: a damaged, cut or
// planted file must end the load with the loader's own error, never beyond its buffers. The first
// input byte chooses the form: even, the rest is the file as stored; odd, the rest is a header
// line and record text that the harness compresses and masks as the writer does, so mutations
// reach the record reader behind the gzip layer.
#include "RozIzuCache.h"
#include "RozIzuCacheFileFormat.h"
#include "testing/GzipText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {


std::string written(const std::string& input)
{
    const size_t newline = input.find('\n');
    if (newline == std::string::npos)
        return input;
    const std::string header = input.substr(0, newline + 1);
    std::string body = RAVOSDK::testing::GzipText(input.substr(newline + 1));
    // Formats 0 and 1 store the gzip header masked; format 2 stores it plain.
    if (header.rfind("2", 0) != 0) {
        for (size_t i = 0; i < body.size() && i < RAVOSDK::kRozIzuCacheFileMaskedBytes; ++i)
            body[i] = static_cast<char>(static_cast<unsigned char>(body[i]) ^ RAVOSDK::kRozIzuCacheFileMask);
    }
    return header + body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = (data[0] & 1) != 0 ? written(rest) : rest;

    const int fd = memfd_create("url-cache", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    if (!file.empty() && write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    CRefCount<RAVOSDK::CRozIzuCache> cache(new RAVOSDK::CRozIzuCache(1000, 0, 1, 0));
    std::string syncPoint;
    try {
        cache->Load(path.c_str(), syncPoint);
    } catch (const RAVOSDK::CRozIzuCacheException&) {
        // Refusing the file is an answer.
    }
    // Whatever was loaded must be usable: evicted one by one down to nothing.
    for (size_t left = cache->GetRozIzuCacheSize(); left > 0; left = cache->GetRozIzuCacheSize()) {
        cache->DoPop(1);
        if (cache->GetRozIzuCacheSize() >= left)
            std::abort();
    }
    close(fd);
    return 0;
}
