// What the library does when it is loaded and unloaded.
#include "zetutil.h"

namespace {
bool g_initialised = false;
bool g_finalised = false;
} // namespace

extern "C" {

void zetSymGlobalInit(void)
{ }
void zetSymGlobalFree(void)
{ }

__attribute__((constructor)) void ZETUTIL_Initialize(void)
{
    if (g_initialised)
        return;
    g_initialised = true;
    LoaderInitialize();
    zetSymGlobalInit();
    TestGlob();
    charconv_DLLInit();
}

__attribute__((destructor)) void ZETUTIL_Finalize(void)
{
    if (g_finalised)
        return;
    g_finalised = true;
    zetSymGlobalFree();
    LoaderFinalize();
}

int DllMain(void*, uint32_t reason, void*)
{
    if (reason == 1) {
        LoaderInitialize();
        zetSymGlobalInit();
        TestGlob();
        charconv_DLLInit();
    } else if (reason == 0) {
        zetSymGlobalFree();
        LoaderFinalize();
    }
    return 1;
}

void ZETUTIL_InitDll(void)
{
    TestGlob();
    charconv_DLLInit();
}

void ZETUTIL_FreeDll(void)
{ }

} // extern "C"
