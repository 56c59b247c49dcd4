#pragma once

#include "Tivor/Xev/xev_client.h"

#include <string>

namespace Tivor::Verdane {

// The six entry points of the engine library; a null one was not found.
struct XEVFunctionTable {
    CreateEngine_t CreateEngine = nullptr;
    ReleaseEngine_t ReleaseEngine = nullptr;
    SetConfiguration_t SetConfiguration = nullptr;
    StartEngine_t StartEngine = nullptr;
    addLog_t addLog = nullptr;
    sendFile_t sendFile = nullptr;
};

// The binding of the advanced-security engine's client library (<app>/xev/libEngineXEVClient.so):
// loads it by path, resolves its six entry points and unloads it again. XEVEngine calls the
// entry points directly; an entry point that did not resolve stays null and is never called.
class XEVEngineAPI : public XEVFunctionTable {
public:
    // The entry points handed in directly, so that tests need neither the loader nor a daemon.
    using FunctionTable = XEVFunctionTable;

    static constexpr const char* LibraryName = "libEngineXEVClient.so";

    // Loads the installation's library; a library that fails to load leaves the binding
    // unloaded (logged), never an exception.
    XEVEngineAPI();
    // Loads the library at another path.
    explicit XEVEngineAPI(std::string libraryPath);
    // Counts as loaded with whatever entries the table holds.
    explicit XEVEngineAPI(const FunctionTable& table);
    ~XEVEngineAPI();
    XEVEngineAPI(const XEVEngineAPI&) = delete;
    XEVEngineAPI& operator=(const XEVEngineAPI&) = delete;

    // True only when this call loaded the library and found all six entry points.
    bool loadLibrary();
    // True when no library is held afterwards.
    bool unloadLibrary();
    bool isLoaded() const;
    // All six entry points are there.
    bool isComplete() const;

    // "<app>/xev/libEngineXEVClient.so" as the installation folder's text composes it.
    static std::string defaultLibraryPath();

private:
    void clear();

    void* _library = nullptr;
    bool _fromTable = false;
    std::string _path;
};

} // namespace Tivor::Verdane
