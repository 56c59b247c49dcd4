// The libcurl easy interface re-exported for libqivapi's own HTTP requests, so that the engine
// opens libcurl in one place. Each easy_init whose load succeeds counts one load, each
// easy_cleanup releases one.
#include "qivcomm.h"

#include "CurlBinding.h"

using qivcomm::curl;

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
    return curl().easy_setopt(handle, option, value);
}

int32_t QIVCOMM_easy_getinfo(void* handle, int32_t info, void* value)
{
    return curl().easy_getinfo(handle, info, value);
}

int32_t QIVCOMM_easy_perform(void* handle)
{
    return curl().easy_perform(handle);
}

char* QIVCOMM_easy_escape(void* handle, const char* text, int32_t length)
{
    return curl().easy_escape(handle, text, length);
}

void QIVCOMM_curl_free(void* pointer)
{
    curl().free(pointer);
}

void* QIVCOMM_easy_duphandle(void* handle)
{
    return curl().easy_duphandle(handle);
}

void QIVCOMM_easy_reset(void* handle)
{
    curl().easy_reset(handle);
}

void* QIVCOMM_slist_append(void* list, const char* text)
{
    return curl().slist_append(list, text);
}

void QIVCOMM_slist_free_all(void* list)
{
    curl().slist_free_all(list);
}

int32_t QIVCOMM_global_init(int32_t flags)
{
    return curl().global_init(flags);
}

void QIVCOMM_global_cleanup(void)
{
    curl().global_cleanup();
}

} // extern "C"
