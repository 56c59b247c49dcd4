// Collection of a response body into engine memory. The body is bounded: past
// QIVCOMM_MAX_BODY the sink takes nothing, which makes libcurl end the transfer with a write
// error and the exchange fail.
#include "qivcomm.h"

#include "CurlBinding.h"

#include <zetalloc.h>

#include <cstring>

extern "C" uint32_t curlWriteCallback(const void* data, uint32_t size, uint32_t count, _TResponseData* response)
{
    if (response == nullptr)
        return 0;
    const uint64_t n = static_cast<uint64_t>(size) * count;
    if (n == 0)
        return 0;
    if (response->length + n > QIVCOMM_MAX_BODY)
        return 0;
    const auto total = static_cast<size_t>(response->length + n + 1);
    char* grown = static_cast<char*>(Prealloc(response->data, total));
    if (grown == nullptr)
        return 0;
    std::memcpy(grown + response->length, data, static_cast<size_t>(n));
    response->data = grown;
    response->length += static_cast<uint32_t>(n);
    grown[response->length] = '\0';
    return static_cast<uint32_t>(n);
}

namespace {

// libcurl calls the sink with size_t arguments; on i386 they have the width of uint32_t.
static_assert(sizeof(size_t) == sizeof(uint32_t), "the engine is built for i386");

} // namespace

extern "C" int32_t curlResponseCallback(void* easy, _TResponseData* response)
{
    if (easy == nullptr || response == nullptr)
        return COMM_MISSING_ARGUMENT;
    response->data = nullptr;
    response->length = 0;
    const auto& api = qivcomm::curl();
    if (api.easy_setopt(easy, qivcomm::opt::WriteFunction, &curlWriteCallback) != 0
        || api.easy_setopt(easy, qivcomm::opt::WriteData, response) != 0)
        return COMM_FAILURE;
    return 0;
}
