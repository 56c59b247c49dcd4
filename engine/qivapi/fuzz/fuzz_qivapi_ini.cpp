// "qivapi.ini" lies in the data folder, where an administrator may edit it: the library's
// reader over any file, then the rewrite of its machine-identifier line.
#include "FuzzInput.h"
#include "LoadedLibrary.h"
#include "src/Internal.h"

#include <cstddef>
#include <cstdint>

namespace {

Tivor::QivapiFuzz::LoadedLibrary* g_library = nullptr;
decltype(&CONFIG_SetDefaults) g_defaults = nullptr;
decltype(&CONFIG_LoadConfiguration) g_load = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_library = new Tivor::QivapiFuzz::LoadedLibrary(false);
    g_defaults = g_library->function<decltype(&CONFIG_SetDefaults)>("CONFIG_SetDefaults");
    g_load = g_library->function<decltype(&CONFIG_LoadConfiguration)>("CONFIG_LoadConfiguration");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    engine_fuzz::writeInput(g_library->iniPath, data, size);
    g_defaults();
    (void)g_load(0);
    (void)g_load(1);
    return 0;
}
