// Compound documents and GZIP files arrive in scanned files and mail: the access plug-in's
// splitters of both, built natively over the engine's own allocator and compression library,
// with a member list that reads back every member it is given. The first byte chooses the
// splitter, so each one's seeds stay its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PartsSink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 1u << 20)
        return 0;
    // The container is read into a buffer one byte longer, ended by a NUL, as the plug-in does.
    std::vector<u8> source(data + 1, data + size);
    source.push_back(0);
    PARTS parts{};
    parts.source = source.data();
    parts.length = static_cast<u32>(size - 1);
    if (data[0] & 1)
        split_gzip(&parts);
    else
        split_compound(&parts);
    return 0;
}
