// What the library does when it is loaded and unloaded.
#include "zetalloc.h"

namespace {
bool g_initialised = false;
CRITICAL_SECTION g_librarySection = nullptr;
} // namespace

extern "C" {

void OS_InitCS(void)
{
    PInitializeCriticalSection(&g_librarySection);
}

void OS_FreeCS(void)
{
    PDeleteCriticalSection(&g_librarySection);
}

__attribute__((constructor)) void UNIX_init(void)
{
    if (g_initialised)
        return;
    g_initialised = true;
    linuxipc_main();
    OS_InitCS();
    PSHOneTimeInit();
}

__attribute__((destructor)) void UNIX_fini(void)
{
    if (!g_initialised)
        return;
    g_initialised = false;
    PSHOneTimeRelease();
    OS_FreeCS();
    linuxipc_free();
}

} // extern "C"
