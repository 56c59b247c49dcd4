/*
 * Binds the six C entry points of the engine's client library at run time with dlopen and dlsym.
 * Constructing from a path loads the library at once, while constructing from a function table
 * takes ready pointers and opens nothing. A binding can be loaded yet incomplete, with some
 * pointers null, so isLoaded does not replace isComplete before a call through the table.
 * Unloading empties the table, after which its pointers must not be used.
 */
#include "Tivor/Verdane/XEVEngineAPI.h"

#include "Tivor/Base/AppDataPath.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <dlfcn.h>

namespace Tivor::Verdane {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("verdane");
    return instance;
}

template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

} // namespace

XEVEngineAPI::XEVEngineAPI() : XEVEngineAPI(defaultLibraryPath()) {}

XEVEngineAPI::XEVEngineAPI(std::string libraryPath) : _path(std::move(libraryPath))
{
    loadLibrary();
}

// With no library handle, _fromTable is what makes isLoaded true, so unloadLibrary clears the
// pointers without calling dlclose.
XEVEngineAPI::XEVEngineAPI(const FunctionTable& table) : XEVFunctionTable(table), _fromTable(true) {}

XEVEngineAPI::~XEVEngineAPI()
{
    try {
        unloadLibrary();
    } catch (...) {
        // A destructor that throws would end the service; the failed close is already logged.
    }
}

std::string XEVEngineAPI::defaultLibraryPath()
{
    return AppDataPath::GetGeneralAppPath().toString() + "/xev/" + LibraryName;
}

bool XEVEngineAPI::loadLibrary()
{
    LOG4CPLUS_DEBUG(logger(), "Loading XEV library by path : " << _path);
    if (isLoaded()) {
        LOG4CPLUS_DEBUG(logger(), "Skip load already loaded XEV library");
        return false;
    }
    void* library = ::dlopen(_path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        LOG4CPLUS_ERROR(logger(), "Error " << (error != nullptr ? error : "") << ": loading dll " << _path);
        return false;
    }
    // Stored before the lookups, so a library that lacks a function still counts as loaded and is
    // closed by unloadLibrary.
    _library = library;
    // Every name is looked up even after one is missing: the binding keeps what it found.
    bool complete = resolve(library, "CreateEngine", CreateEngine);
    // resolve stands left of && because the short circuit would otherwise skip the lookup after a
    // first miss.
    complete = resolve(library, "ReleaseEngine", ReleaseEngine) && complete;
    complete = resolve(library, "SetConfiguration", SetConfiguration) && complete;
    complete = resolve(library, "StartEngine", StartEngine) && complete;
    complete = resolve(library, "addLog", addLog) && complete;
    complete = resolve(library, "sendFile", sendFile) && complete;
    if (!complete)
        LOG4CPLUS_ERROR(logger(), "Failed to load some function from libEngineXEV");
    return complete;
}

bool XEVEngineAPI::unloadLibrary()
{
    LOG4CPLUS_DEBUG(logger(), "Unloading XEV library");
    if (!isLoaded()) {
        LOG4CPLUS_DEBUG(logger(), "Skip unloading not loaded XEV library");
        return true;
    }
    // A failed dlclose returns before clear, so the handle and pointers stay and the unload can be
    // tried again.
    if (_library != nullptr && ::dlclose(_library) != 0) {
        const char* error = ::dlerror();
        LOG4CPLUS_ERROR(logger(), "Error " << (error != nullptr ? error : "") << " unloading dll " << LibraryName);
        return false;
    }
    clear();
    return true;
}

bool XEVEngineAPI::isLoaded() const
{
    return _library != nullptr || _fromTable;
}

bool XEVEngineAPI::isComplete() const
{
    return CreateEngine != nullptr && ReleaseEngine != nullptr && SetConfiguration != nullptr &&
           StartEngine != nullptr && addLog != nullptr && sendFile != nullptr;
}

void XEVEngineAPI::clear()
{
    // Assigns the base part alone: _path survives, and loadLibrary can open the same path again.
    static_cast<XEVFunctionTable&>(*this) = XEVFunctionTable();
    _library = nullptr;
    _fromTable = false;
}

} // namespace Tivor::Verdane
