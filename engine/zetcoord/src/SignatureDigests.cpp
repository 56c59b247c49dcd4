// The digests that plug-ins ask of the coordinator for signature texts and blocks.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstdio>
#include <cstring>

namespace {

// 32 hexadecimal digits and their terminator.
constexpr uint32_t kDigestText = 33;

} // namespace

extern "C" {

ZETRESULT SIGNATURES_GetMD5(const char* text, char* buffer, uint32_t size)
{
    if (text == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (buffer == nullptr || size < kDigestText)
        return ZET_W_BUFFER_TOO_SMALL;
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, text, std::strlen(text));
    uint8_t digest[16];
    MD5Final(digest, &context);
    for (uint32_t i = 0; i < sizeof digest; ++i)
        std::snprintf(buffer + 2 * i, 3, "%02X", digest[i]);
    return ZET_OK;
}

uint32_t SIGNATURES_GetCRC(const void* data, uint32_t size)
{
    if (data == nullptr)
        return 0;
    return CRC32_Mem3K(data, size, 0);
}

} // extern "C"
