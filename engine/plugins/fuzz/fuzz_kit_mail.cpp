// Mail arrives from anyone: the kit's mail splitter over one message or mbox file, built natively
// with a member list of its own in place of the kit's, so every part it lists is read back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include "../hxaccess/parts.h"
}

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

u8* parts_reserve(PARTS* parts, u32 size)
{
    if (size > PARTS_DECODED_MOST - parts->decoded)
        return nullptr;
    parts->decoded += size;
    return static_cast<u8*>(std::malloc(size + 1));
}

// Lists nothing but reads every member's bytes, so a range outside the input shows.
u32 parts_add(PARTS* parts, const char* name, u32 nameLength, const u8* data, u32 size, u8* owned, u32 refusal)
{
    volatile u8 sink = 0;
    for (u32 i = 0; i < nameLength; ++i)
        sink = sink ^ static_cast<u8>(name[i]);
    for (u32 i = 0; i < size; ++i)
        sink = sink ^ data[i];
    (void)refusal;
    std::free(owned);
    if (parts->count == PARTS_MOST)
        return KIT_E_NO_MEMORY;
    ++parts->count;
    return KIT_OK;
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
