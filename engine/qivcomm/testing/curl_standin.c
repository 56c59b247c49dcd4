/* A stand-in libcurl.so.4 for the loader's tests: it forwards every name to the real i386
 * libcurl, opened by its full path, except the one a HX_STANDIN_LACKS_ definition names, which
 * it does not define at all; with HX_STANDIN_OLD_VERSION it reports version 7.19.7. A test
 * puts it first with LD_LIBRARY_PATH in a child. */
#include <dlfcn.h>
#include <stdarg.h>
#include <stddef.h>

#define STANDIN_EXPORT __attribute__((visibility("default")))

static void* real(const char* name)
{
    static void* library;
    if (library == NULL)
        library = dlopen(HX_REAL_LIBCURL, RTLD_NOW | RTLD_LOCAL);
    return library == NULL ? NULL : dlsym(library, name);
}

#define FORWARD(result, name, params, args)                 \
    STANDIN_EXPORT result name params                       \
    {                                                       \
        result(*fn) params = (result(*) params)real(#name); \
        return fn args;                                     \
    }

#define FORWARD_VOID(name, params, args)                  \
    STANDIN_EXPORT void name params                       \
    {                                                     \
        void(*fn) params = (void(*) params)real(#name);   \
        fn args;                                          \
    }

/* Options and infos take one pointer-sized value here: the library never sets a 64-bit one. */
#define FORWARD_ONE_VALUE(name)                                      \
    STANDIN_EXPORT int name(void* handle, int option, ...)           \
    {                                                                \
        int (*fn)(void*, int, ...) = (int (*)(void*, int, ...))real(#name); \
        va_list values;                                              \
        va_start(values, option);                                    \
        void* value = va_arg(values, void*);                         \
        va_end(values);                                              \
        return fn(handle, option, value);                            \
    }

#ifdef HX_STANDIN_OLD_VERSION
/* The leading members of libcurl's version record, which the library reads. */
struct version_head {
    int age;
    const char* version;
    unsigned int version_num;
};

STANDIN_EXPORT void* curl_version_info(int age)
{
    static struct version_head old;
    const struct version_head* (*fn)(int) = (const struct version_head* (*)(int))real("curl_version_info");
    old = *fn(age);
    old.version = "7.19.7";
    old.version_num = 0x071307;
    return &old;
}
#else
FORWARD(void*, curl_version_info, (int age), (age))
#endif
FORWARD(void*, curl_easy_init, (void), ())
FORWARD_VOID(curl_easy_cleanup, (void* h), (h))
FORWARD(void*, curl_easy_duphandle, (void* h), (h))
FORWARD_VOID(curl_easy_reset, (void* h), (h))
FORWARD_ONE_VALUE(curl_easy_setopt)
FORWARD_ONE_VALUE(curl_easy_getinfo)
FORWARD(int, curl_easy_perform, (void* h), (h))
FORWARD(void*, curl_slist_append, (void* l, const char* s), (l, s))
FORWARD_VOID(curl_slist_free_all, (void* l), (l))
FORWARD_VOID(curl_global_cleanup, (void), ())
FORWARD(int, curl_global_init, (long flags), (flags))
FORWARD(char*, curl_easy_escape, (void* h, const char* s, int n), (h, s, n))
FORWARD_VOID(curl_free, (void* p), (p))
FORWARD(void*, curl_multi_init, (void), ())
FORWARD(int, curl_multi_cleanup, (void* m), (m))
FORWARD(int, curl_multi_add_handle, (void* m, void* e), (m, e))
FORWARD(int, curl_multi_remove_handle, (void* m, void* e), (m, e))
FORWARD(int, curl_multi_perform, (void* m, int* n), (m, n))
FORWARD(int, curl_multi_fdset, (void* m, void* r, void* w, void* x, int* n), (m, r, w, x, n))
FORWARD(void*, curl_multi_info_read, (void* m, int* n), (m, n))
FORWARD_ONE_VALUE(curl_multi_setopt)
#ifndef HX_STANDIN_LACKS_WAIT
FORWARD(int, curl_multi_wait, (void* m, void* f, unsigned n, int ms, int* r), (m, f, n, ms, r))
#endif
#ifndef HX_STANDIN_LACKS_SOCKET_ACTION
FORWARD(int, curl_multi_socket_action, (void* m, int s, int e, int* n), (m, s, e, n))
#endif
