// The modules libqivapi drives without linking them: four libraries opened by
// name from this library's folder on the first instance creation, each bound
// whole or not at all.
#include "Internal.h"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace {

// A null handle marks a module as not loaded. LoadModules and FreeModules change these handles and
// tables only while holding the general lock.
void* g_zetasLibrary = nullptr;
void* g_zetsrfLibrary = nullptr;
void* g_zetxmlLibrary = nullptr;
void* g_zetfcmpLibrary = nullptr;
ZetasTable g_zetas;
ZetsrfTable g_zetsrf;
ZetxmlTable g_zetxml;
ZetfcmpTable g_zetfcmp;

// F is deduced from the table field, so the symbol is cast to exactly the type the field declares.
template <typename F>
bool bindEntry(void* library, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(::dlsym(library, name));
    return slot != nullptr;
}

// The field name doubles as the symbol name. bindEntry stands before the && so that the remaining
// entries are still looked up after one is missing, while complete stays false.
#define HX_BIND_ENTRY(name) complete = bindEntry(library, #name, table.name) && complete;

bool bindZetas(void* library, ZetasTable& table)
{
    bool complete = true;
    HX_ZETAS_ENTRIES(HX_BIND_ENTRY)
    return complete;
}

bool bindZetsrf(void* library, ZetsrfTable& table)
{
    bool complete = true;
    HX_ZETSRF_ENTRIES(HX_BIND_ENTRY)
    return complete;
}

bool bindZetxml(void* library, ZetxmlTable& table)
{
    bool complete = true;
    HX_ZETXML_ENTRIES(HX_BIND_ENTRY)
    return complete;
}

bool bindZetfcmp(void* library, ZetfcmpTable& table)
{
    bool complete = true;
    HX_ZETFCMP_ENTRIES(HX_BIND_ENTRY)
    return complete;
}

#undef HX_BIND_ENTRY

// A handle already set counts as loaded, which makes repeated calls cheap. This holds because
// LoadModules frees every slot when any of them fails.
template <typename Table>
ZETRESULT loadSlot(const char* name, void*& library, Table& table, bool (*bind)(void*, Table&))
{
    if (library != nullptr)
        return ZET_OK;
    void* opened = openBesideSelf(name);
    if (opened == nullptr)
        return ZET_E_MODULE_NOT_FOUND;
    // Stored before binding, so that FreeModules can close the library if an entry turns out to be
    // missing.
    library = opened;
    return bind(opened, table) ? ZET_OK : ZET_E_MODULE_INCOMPLETE;
}

template <typename Table>
void freeSlot(void*& library, Table& table)
{
    if (library != nullptr)
        ::dlclose(library);
    library = nullptr;
    // The entries would otherwise point into a library that may now be unmapped.
    table = Table{};
}

} // namespace

// Finds the folder by asking the loader which file contains this very function. The result keeps
// its trailing slash, so a file name can be appended directly.
bool ownFolder(char* buffer, std::uint32_t size)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return false;
    // For "/opt/x/lib.so" the last slash is at offset 6, so length is 7 and the buffer needs at
    // least 8 bytes with the terminator.
    const auto length = static_cast<std::uint32_t>(slash - info.dli_fname + 1);
    if (length >= size)
        return false;
    std::memcpy(buffer, info.dli_fname, length);
    buffer[length] = '\0';
    return true;
}

void* openBesideSelf(const char* name)
{
    char path[QIVAPI_PATH_SIZE];
    if (!ownFolder(path, sizeof path))
        return nullptr;
    const std::size_t used = std::strlen(path);
    // snprintf returns the length it needed, so a value equal to the space left already means a
    // truncated name.
    if (std::snprintf(path + used, sizeof path - used, "%s", name) >= static_cast<int>(sizeof path - used))
        return nullptr;
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the module's symbols out of later lookups by other libraries.
    return ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

// Takes no lock. The entries are null before LoadModules has succeeded and again after
// FreeModules.
const ZetasTable& zetas()
{
    return g_zetas;
}

const ZetsrfTable& zetsrf()
{
    return g_zetsrf;
}

const ZetfcmpTable& zetfcmp()
{
    return g_zetfcmp;
}

const ZetxmlTable& zetxml()
{
    return g_zetxml;
}

// Loads in a fixed order and stops at the first failure, whose code is returned. FreeModules takes
// the general lock again on this path, which works because that lock is recursive.
ZETRESULT LoadModules(void)
{
    enterGeneralLock();
    ZETRESULT result = loadSlot("libZetas.so", g_zetasLibrary, g_zetas, bindZetas);
    if (result == ZET_OK)
        result = loadSlot("libZetsrf.so", g_zetsrfLibrary, g_zetsrf, bindZetsrf);
    if (result == ZET_OK)
        result = loadSlot("libZetxml.so", g_zetxmlLibrary, g_zetxml, bindZetxml);
    if (result == ZET_OK)
        result = loadSlot("libZetfcmp.so", g_zetfcmpLibrary, g_zetfcmp, bindZetfcmp);
    // All or nothing: the next creation starts again from the first module.
    if (result != ZET_OK)
        FreeModules();
    leaveGeneralLock();
    return result;
}

// Empty slots are skipped, so it can run after a partial load or twice in a row.
void FreeModules(void)
{
    enterGeneralLock();
    freeSlot(g_zetasLibrary, g_zetas);
    freeSlot(g_zetsrfLibrary, g_zetsrf);
    freeSlot(g_zetxmlLibrary, g_zetxml);
    freeSlot(g_zetfcmpLibrary, g_zetfcmp);
    leaveGeneralLock();
}
