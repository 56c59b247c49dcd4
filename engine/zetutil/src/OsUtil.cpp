// Platform shims: library loading, module paths and the fixed answers of this platform.
#include <cstring>
#include <dlfcn.h>

#include "zetalloc.h"
#include "zetplat.h"
#include "zetutil.h"
#include "OpenLibrary.h"

extern "C" {

// Creates nothing: the path is only checked by converting it to UTF-16. Returns 1 for null or a
// failed conversion, otherwise 0.
int OSUtil_CreateDirectory(const char* path)
{
    if (path == nullptr)
        return 1;
    uint16_t* wide = charconv_UTF8ToUTF16(path, -1, nullptr);
    if (wide == nullptr)
        return 1;
    Pfree(wide);
    return 0;
}

int recCreateDir(const char*)
{
    return 0;
}

// Reports type 0 whatever the path is; the caller may pass null for the type.
int OSUtil_GetDriveTypeUTF8(const char*, uint32_t* type)
{
    if (type != nullptr)
        *type = 0;
    return 0;
}

int OSUtil_GetFileAttributesUTF8(const char*)
{
    return -1;
}
int OSUtil_IsFileProtected(const char*)
{
    return 0;
}
int OSUtil_IsFileProtectedW(const uint16_t*)
{
    return 0;
}
int OSUtil_IsFileRedirectedByFs(const char*)
{
    return 0;
}

void* OSUtil_LoadLibraryExUTF8(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // RTLD_NOW binds the library's functions during the load, so a missing symbol fails here and
    // not at the first call.
    void* handle = zetOpenLibrary(path, RTLD_NOW);
    if (handle != nullptr)
        PDebugLoadImageSymbols();
    return handle;
}

// Passes dlclose's result through: 0 means success, the reverse of the Windows FreeLibrary
// convention.
int OSUtil_FreeLibrary(void* handle)
{
    return dlclose(handle);
}

void* OSUtil_GetProcAddress(void* handle, const char* name)
{
    // On Linux a null handle is RTLD_DEFAULT, so without this test dlsym would search the whole
    // process instead of one library.
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle, name);
}

// Turns the non-zero success of GetModuleFileName into this interface's 0 for success and 1 for
// failure.
int OSUtil_GetModuleFileNameUTF8(void* module, char* buffer, uint32_t size)
{
    if (buffer == nullptr || size < 2)
        return 1;
    return GetModuleFileName(module, buffer, size) != 0 ? 0 : 1;
}

// Returns the folder of the main module, without the trailing slash: "/opt/app/tool" becomes
// "/opt/app", and "/tool" becomes an empty text. On failure the buffer may already have been
// written.
int OSUtil_GetTivorKernelFilePathUTF8(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size < 2)
        return 1;
    if (GetModuleFileName(nullptr, buffer, size) == 0)
        return 1;
    char* slash = std::strrchr(buffer, '/');
    if (slash == nullptr)
        return 1;
    *slash = '\0';
    return 0;
}

uint32_t OSUtil_GetOSType(void)
{
    return GetOSType();
}
uint32_t OSUtil_GetOSVersion(void)
{
    return GetOSVersion();
}
const char* OSUtil_GetOSVersionString(void)
{
    return GetOSVersionString();
}
void* OSUtil_GetNULLSecurityAttr(void)
{
    return GetNULLSecurityAttr();
}

// The Wow32 group answers 0 throughout, and switching the redirection on, off or back changes no
// state.
int OSUtil_IsWow32Process(void)
{
    return 0;
}
int OSUtil_IsThisWow32Process(void)
{
    return 0;
}
int OSUtil_EnableWow32FsRedirection(void)
{
    return 0;
}
int OSUtil_DisableWow32FsRedirection(void)
{
    return 0;
}
int OSUtil_RevertWow32FsRedirection(void)
{
    return 0;
}
int OSUtil_CreateDefaultSecurityDescriptor(void)
{
    return 0;
}
int OSUtil_IsDefaultSecurityDescriptor(void)
{
    return 0;
}
void OSUtil_DestroyDefaultSecurityDescriptor(void)
{ }
int OSUtil_p_GetAdvapiHandle(void)
{
    return 0;
}
int OSUtil_SetTokenInformation(void)
{
    return 0;
}
int OSUtil_GetTokenInformation(void)
{
    return 0;
}
int OSUtil_OpenProcessToken(void)
{
    return 0;
}
int OSUtil_p_SetVistaVirtualizationBase(void)
{
    return 0;
}
int OSUtil_p_GetVistaVirtualization(void)
{
    return 0;
}
int OSUtil_p_SetVistaVirtualization(void)
{
    return 0;
}
int OSUtil_DisableVistaVirtualization(void)
{
    return 0;
}
int OSUtil_RevertVistaVirtualization(void)
{
    return 0;
}
int OSUtil_GetModuleHandleA(void)
{
    return 0;
}
int OSUtil_QueryPerformanceCounter(void)
{
    return 0;
}
int OSUtil_QueryPerformanceFrequency(void)
{
    return 0;
}
int OSUtil_OutputDebugStringA(void)
{
    return 0;
}
// The registry calls answer -1, which is non-zero and so reads as an error under the registry
// convention of 0 for success. Callers must be ready to run on their defaults.
int OSUtil_RegOpenKeyExA(void)
{
    return -1;
}
int OSUtil_RegOpenKeyExW(void)
{
    return -1;
}
int OSUtil_RegQueryValueExA(void)
{
    return -1;
}
int OSUtil_RegQueryValueExW(void)
{
    return -1;
}
int OSUtil_RegCloseKey(void)
{
    return -1;
}
int SCDSC_IsAclSupported(void)
{
    return 0;
}
int SCDSC_GetSecurityDescriptor(void)
{
    return 2;
}
int SCDSC_SetSecurityDescriptor(void)
{
    return 2;
}
int zetSymInitialize(void)
{
    return 0;
}
int zetSymSetSearchPath(void)
{
    return 0;
}
int zetSymReloadAll(void)
{
    return 0;
}
int zetSymGetSymbol(void)
{
    return 0;
}
void zetSymFree(void)
{ }
int ResolveImport(void)
{
    return 0;
}
void FreeResolveImport(void)
{ }

} // extern "C"
