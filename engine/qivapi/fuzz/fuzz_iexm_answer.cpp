// The extended-query answer comes from the cloud: its detection names go into the process's
// name cache, which the library keeps for its life (set up once here, so it is no leak).
#include "LoadedLibrary.h"
#include "src/Internal.h"

#include <cstddef>
#include <cstdint>

namespace {

Tivor::QivapiFuzz::LoadedLibrary* g_library = nullptr;
decltype(&XML_ParseIEXM) g_parse = nullptr;
decltype(&XML_ParseIEXM_IdDetection) g_lookup = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_library = new Tivor::QivapiFuzz::LoadedLibrary(true);
    g_parse = g_library->function<decltype(&XML_ParseIEXM)>("XML_ParseIEXM");
    g_lookup = g_library->function<decltype(&XML_ParseIEXM_IdDetection)>("XML_ParseIEXM_IdDetection");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* answer = reinterpret_cast<const char*>(data);
    const auto length = static_cast<std::uint32_t>(size);
    (void)g_parse(g_library->clid, answer, length);
    char name[QIVAPI_PATH_SIZE + 1];
    for (const std::uint32_t id : {0u, 1u, 1234u})
        (void)g_lookup(g_library->clid, answer, length, id, name);
    return 0;
}
