// A libZetfcmp with the six archive-builder names, for tests until the real
// library is built: it makes no archive, so a sample packet can never be built.
#include "zetfcmp.h"

namespace {

constexpr uint32_t kNotSupported = 0x80000006u;
constexpr uint32_t kInvalidParameter = 0xC0000002u;

} // namespace

uint32_t ArchiveCreate(void** archive, uint32_t)
{
    if (archive != nullptr)
        *archive = nullptr;
    return kNotSupported;
}

uint32_t ArchiveOptions(void*, uint32_t, ...)
{
    return 0;
}

uint32_t ArchiveAddFile(void*, const char*, const void*, uint32_t)
{
    return kInvalidParameter;
}

uint32_t ArchiveGetBufferSize(void*, uint32_t* size)
{
    if (size != nullptr)
        *size = 0;
    return kInvalidParameter;
}

uint32_t ArchiveGetBuffer(void*, void*, int32_t)
{
    return kInvalidParameter;
}

uint32_t ArchiveClose(void*)
{
    return 0;
}
