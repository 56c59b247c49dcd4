// The signature catalog comes from the update server, and the local catalog file lies in the
// signature folder: the input parsed as a catalog document, then read as the local catalog.
#include "FuzzInput.h"
#include "LoadedLibrary.h"
#include "src/SignatureCatalog.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

Tivor::QivapiFuzz::LoadedLibrary* g_library = nullptr;
decltype(&XML_ParseCatalog) g_parse = nullptr;
decltype(&ReadLocalCatalog) g_readLocal = nullptr;
std::string* g_localCatalog = nullptr;

struct Freer {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
std::unique_ptr<T, Freer> zeroed()
{
    return std::unique_ptr<T, Freer>(static_cast<T*>(std::calloc(1, sizeof(T))));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_library = new Tivor::QivapiFuzz::LoadedLibrary(true);
    g_parse = g_library->function<decltype(&XML_ParseCatalog)>("XML_ParseCatalog");
    g_readLocal = g_library->function<decltype(&ReadLocalCatalog)>("ReadLocalCatalog");
    // The instance named the signature folder; files the seeds name are there, so the read
    // goes on past its existence check.
    const std::string sigs = g_library->function<decltype(&CONFIG_Get)>("CONFIG_Get")()->sigsPath;
    ::mkdir(sigs.c_str(), 0700);
    for (const char* name : {"exeid_20250103_000000.sig", "pe_20250102_120000.sig"})
        engine_fuzz::writeInput(sigs + "/" + name, "", 0);
    g_localCatalog = new std::string(sigs + "/" + kLocalCatalogName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto catalog = zeroed<QIVSIG_CATALOG>();
    (void)g_parse(g_library->clid, reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), catalog.get());
    engine_fuzz::writeInput(*g_localCatalog, data, size);
    const auto local = zeroed<QIVSIG_LOCAL_CATALOG>();
    (void)g_readLocal(local.get());
    return 0;
}
