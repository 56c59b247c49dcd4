// libqivapi for a fuzz target, set up once in LLVMFuzzerInitialize: a private copy of the library
// with its neighbours (see LibraryFolder.h) and a data folder holding "qivapi.ini", loaded by path
// so every module it opens comes from that folder, and one engine instance for the parsers that
// need one. Kept for the process's life, as the server keeps it.
#pragma once

#include "LibraryFolder.h"
#include "qivapi.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tivor::QivapiFuzz {

class LoadedLibrary {
public:
    // Aborts when the library cannot be set up: a target that fuzzes nothing must not pass.
    explicit LoadedLibrary(bool withInstance)
    {
        root = QivapiTest::makeTempFolder("hx-fuzz-qivapi");
        dataDir = root + "/data";
        iniPath = dataDir + "/qivapi.ini";
        const std::string libDir = root + "/lib";
        if (root.empty() || !QivapiTest::assembleEngineFolder(libDir))
            fail("cannot assemble the engine folder");
        if (::mkdir(dataDir.c_str(), 0700) != 0)
            fail("cannot make the data folder");
        QivapiTest::writeFile(iniPath, "[QIVAPI]\n\tmuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n");
        ::setenv("APP_DATAPATH", dataDir.c_str(), 1);
        ::setenv("HX_ZETAS_RECORD", (root + "/calls").c_str(), 1);
        library = ::dlopen((libDir + "/libqivapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            fail(::dlerror());
        if (withInstance) {
            const auto init = function<decltype(&Qivapi_InitializeAntiMalwareSystem)>("Qivapi_InitializeAntiMalwareSystem");
            if (init(root.c_str(), QIVAPI_ANTIMALWARE_FUNCTIONALITY, &clid) != ZET_OK || clid == nullptr)
                fail("cannot create an engine instance");
        }
        // The folder goes at exit; the library and the instance stay until the process ends.
        s_root = new std::string(root);
        std::atexit(&LoadedLibrary::removeFolder);
    }

    template <typename F>
    F function(const char* name) const
    {
        void* symbol = ::dlsym(library, name);
        if (symbol == nullptr)
            fail(name);
        return reinterpret_cast<F>(symbol);
    }

    std::string root;
    std::string dataDir;
    std::string iniPath;
    void* library = nullptr;
    QIVAPI_CLID clid = nullptr;

private:
    [[noreturn]] static void fail(const char* what)
    {
        std::fprintf(stderr, "fuzz target set-up: %s\n", what);
        std::abort();
    }
    static void removeFolder()
    {
        if (s_root != nullptr)
            QivapiTest::removeTree(*s_root);
    }
    static inline std::string* s_root = nullptr;
};

} // namespace Tivor::QivapiFuzz
