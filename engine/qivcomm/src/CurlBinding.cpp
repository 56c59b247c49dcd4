// Loading of libcurl by name. The library is a system one (not an engine neighbour), so it is
// found through the system's search. Loads and unloads are counted and not locked: the caller
// serialises them (libqivapi loads under its own lock).
#include "CurlBinding.h"

#include "qivcomm.h"

#include <dlfcn.h>

namespace qivcomm {

namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";

struct Binding {
    void* library = nullptr;
    int loads = 0;
    CurlApi api {};
};

Binding g_binding;

template <typename Fn>
bool bind(void* library, const char* name, Fn& target)
{
    target = reinterpret_cast<Fn>(::dlsym(library, name));
    return target != nullptr;
}

// Every name in binding order; curl_multi_wait alone may be absent.
bool bindAll(void* library, CurlApi& api)
{
    bool all = bind(library, "curl_version_info", api.version_info) && bind(library, "curl_easy_init", api.easy_init)
        && bind(library, "curl_easy_cleanup", api.easy_cleanup) && bind(library, "curl_easy_duphandle", api.easy_duphandle)
        && bind(library, "curl_easy_reset", api.easy_reset) && bind(library, "curl_easy_setopt", api.easy_setopt)
        && bind(library, "curl_easy_getinfo", api.easy_getinfo) && bind(library, "curl_easy_perform", api.easy_perform)
        && bind(library, "curl_slist_append", api.slist_append) && bind(library, "curl_slist_free_all", api.slist_free_all)
        && bind(library, "curl_global_cleanup", api.global_cleanup) && bind(library, "curl_global_init", api.global_init)
        && bind(library, "curl_easy_escape", api.easy_escape) && bind(library, "curl_free", api.free)
        && bind(library, "curl_multi_init", api.multi_init) && bind(library, "curl_multi_cleanup", api.multi_cleanup)
        && bind(library, "curl_multi_add_handle", api.multi_add_handle)
        && bind(library, "curl_multi_remove_handle", api.multi_remove_handle)
        && bind(library, "curl_multi_perform", api.multi_perform)
        && bind(library, "curl_multi_socket_action", api.multi_socket_action)
        && bind(library, "curl_multi_fdset", api.multi_fdset);
    if (!all)
        return false;
    bind(library, "curl_multi_wait", api.multi_wait);
    return bind(library, "curl_multi_info_read", api.multi_info_read) && bind(library, "curl_multi_setopt", api.multi_setopt);
}

} // namespace

const CurlApi& curl()
{
    return g_binding.api;
}

int32_t curl2Comm_Error(const char*, bool, int)
{
    return COMM_FAILURE;
}

} // namespace qivcomm

using qivcomm::g_binding;

extern "C" int32_t loadCurl(void)
{
    if (g_binding.library != nullptr) {
        ++g_binding.loads;
        return 0;
    }
    void* library = ::dlopen(qivcomm::kCurlLibrary, RTLD_NOW);
    if (library == nullptr)
        return COMM_CURL_UNAVAILABLE;
    qivcomm::CurlApi api {};
    if (!qivcomm::bindAll(library, api)) {
        ::dlclose(library);
        return COMM_CURL_UNAVAILABLE;
    }
    g_binding.library = library;
    g_binding.api = api;
    g_binding.api.global_init(qivcomm::kGlobalAll);
    g_binding.loads = 1;
    return 0;
}

extern "C" int32_t freeCurl(void)
{
    if (g_binding.library == nullptr)
        return 0;
    if (--g_binding.loads > 0)
        return 0;
    g_binding.api.global_cleanup();
    const int closed = ::dlclose(g_binding.library);
    g_binding.library = nullptr;
    g_binding.api = {};
    g_binding.loads = 0;
    return closed;
}
