// The scripted test plug-ins inside the coordinator's newest generation: the analysis module
// HXTPLUG.DLL and the actuation module HXTPLUGA.DLL, loaded from the code container when the
// subsystems are added, each offer their one default plug-in and play the scripts the test
// hands them.
#pragma once

#include "Facade.h"
#include "hxtplug_script.h"

namespace zetas_test {

struct ScriptedPlugins {
    HXT_ANALYSIS_SCRIPT analysis {};
    HXT_ACTUATION_SCRIPT actuation {};

    // Hands the scripts to the modules of the newest generation; false when one is not loaded.
    bool install()
    {
        EngineFolder& engine = EngineFolder::instance();
        const auto* control = engine.loaded<const uint32_t*>("libZetcoord.so", "GLOBAL_pluginControl");
        auto moduleHandle = engine.loaded<uint32_t (*)(void*, const char*, void**)>("libZetutil.so", "PeloadGetModuleHandle");
        auto procedure = engine.loaded<uint32_t (*)(void*, void*, const char*, void**)>("libZetutil.so", "PeloadGetProcAddress");
        if (control == nullptr || control[2] == 0 || moduleHandle == nullptr || procedure == nullptr)
            return false;
        const auto* newest = asPointer<const uint32_t>(control[2]);
        void* loader = asPointer<void>(newest[1]);
        const auto call = [&](const char* module, const char* name, void* record) {
            void* handle = nullptr;
            void* entry = nullptr;
            if (moduleHandle(loader, module, &handle) != 0 || procedure(loader, handle, name, &entry) != 0)
                return false;
            reinterpret_cast<uint32_t (*)(void*)>(entry)(record);
            return true;
        };
        return call("HXTPLUG.DLL", "HXTPLUG_SetAnalysisScript", &analysis)
            && call("HXTPLUGA.DLL", "HXTPLUG_SetActuationScript", &actuation);
    }
};

} // namespace zetas_test
