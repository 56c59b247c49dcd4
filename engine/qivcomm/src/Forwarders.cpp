// The libcurl easy interface re-exported for libqivapi's own HTTP requests, so that the engine
// opens libcurl in one place. Each easy_init whose load succeeds counts one load, each
// easy_cleanup releases one.
#include "qivcomm.h"

#include "CurlBinding.h"

using qivcomm::curl;

namespace {

// What a forwarder answers before libcurl is loaded (libcurl's CURLE_FAILED_INIT): callers load
// it first through QIVCOMM_easy_init, and a call out of order must not jump through nothing.
constexpr int32_t kNotLoaded = 2;

} // namespace

extern "C" {

void* QIVCOMM_easy_init(void)
{
    if (loadCurl() != 0)
        return nullptr;
    return curl().easy_init();
}

int32_t QIVCOMM_easy_cleanup(void* handle)
{
    if (handle != nullptr && curl().easy_cleanup != nullptr)
        curl().easy_cleanup(handle);
    return freeCurl();
}

// One pointer-sized value: an option that takes a 64-bit value cannot be set through it.
int32_t QIVCOMM_easy_setopt(void* handle, int32_t option, void* value)
{
    return curl().easy_setopt != nullptr ? curl().easy_setopt(handle, option, value) : kNotLoaded;
}

int32_t QIVCOMM_easy_getinfo(void* handle, int32_t info, void* value)
{
    return curl().easy_getinfo != nullptr ? curl().easy_getinfo(handle, info, value) : kNotLoaded;
}

int32_t QIVCOMM_easy_perform(void* handle)
{
    return curl().easy_perform != nullptr ? curl().easy_perform(handle) : kNotLoaded;
}

char* QIVCOMM_easy_escape(void* handle, const char* text, int32_t length)
{
    return curl().easy_escape != nullptr ? curl().easy_escape(handle, text, length) : nullptr;
}

void QIVCOMM_curl_free(void* pointer)
{
    if (curl().free != nullptr)
        curl().free(pointer);
}

void* QIVCOMM_easy_duphandle(void* handle)
{
    return curl().easy_duphandle != nullptr ? curl().easy_duphandle(handle) : nullptr;
}

void QIVCOMM_easy_reset(void* handle)
{
    if (curl().easy_reset != nullptr)
        curl().easy_reset(handle);
}

void* QIVCOMM_slist_append(void* list, const char* text)
{
    return curl().slist_append != nullptr ? curl().slist_append(list, text) : nullptr;
}

void QIVCOMM_slist_free_all(void* list)
{
    if (curl().slist_free_all != nullptr)
        curl().slist_free_all(list);
}

int32_t QIVCOMM_global_init(int32_t flags)
{
    return curl().global_init != nullptr ? curl().global_init(flags) : kNotLoaded;
}

void QIVCOMM_global_cleanup(void)
{
    if (curl().global_cleanup != nullptr)
        curl().global_cleanup();
}

} // extern "C"
