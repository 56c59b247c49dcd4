// Mail arrives from anyone: the kit's mail splitter over one message or mbox file, built natively
// with a member list of its own in place of the kit's, so every part it lists is read back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PartsSink.h"

extern "C" {

void* Pmalloc(u32 size)
{
    return std::malloc(size);
}

void Pfree(void* block)
{
    std::free(block);
}

void kit_zero(void* target, u32 size)
{
    std::memset(target, 0, size);
}

void kit_copy(void* target, const void* source, u32 size)
{
    if (size != 0)
        std::memmove(target, source, size);
}

u32 kit_length(const char* text)
{
    return static_cast<u32>(std::strlen(text));
}

} // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 1u << 20)
        return 0;
    // The splitter reads its container from a buffer one byte longer, ended by a NUL.
    std::vector<u8> source(data, data + size);
    source.push_back(0);
    PARTS parts{};
    parts.source = source.data();
    parts.length = static_cast<u32>(size);
    split_mail(&parts);
    return 0;
}
