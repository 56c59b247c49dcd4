// The six layers' globals and the library's start and end: the critical sections exist for the
// library's whole life, the reader/writer locks only while a layer has clients.
#include "LayerInternal.h"

using namespace zetsys;

namespace {

LayerGlobals g_Access {nullptr, nullptr, 0, 0, nullptr, SYS_TYPE_ACCESS};
LayerGlobals g_ID {nullptr, nullptr, 0, 0, nullptr, SYS_TYPE_ID};
LayerGlobals g_Sigcalculator {nullptr, nullptr, 0, 0, nullptr, SYS_TYPE_SIGC};
LayerGlobals g_Algorithm {nullptr, nullptr, 0, 0, nullptr, SYS_TYPE_ALGRM};
LayerGlobals g_Analyzer {nullptr, nullptr, 0, 0, nullptr, SYS_TYPE_ANALYZER};
LayerGlobals g_Actuator {nullptr, nullptr, 0, 0, nullptr, SYS_TYPE_ACTUATOR};

int g_linuxInitDone = 0;
int g_linuxFreeDone = 0;

constexpr uint32_t kProcessDetach = 0;
constexpr uint32_t kProcessAttach = 1;

// Both the making and the deleting of the critical sections walk this list, so deletion runs in
// the same order as creation, not in reverse.
LayerGlobals* const kStartOrder[] = {&g_Access, &g_ID, &g_Sigcalculator, &g_Algorithm, &g_Analyzer, &g_Actuator};
LayerGlobals* const kLockEndOrder[] = {&g_Access, &g_Actuator, &g_Algorithm, &g_Analyzer, &g_ID, &g_Sigcalculator};

} // namespace

namespace zetsys {

LayerGlobals& accessLayer()
{
    return g_Access;
}
LayerGlobals& identificationLayer()
{
    return g_ID;
}
LayerGlobals& signatureLayer()
{
    return g_Sigcalculator;
}
LayerGlobals& algorithmLayer()
{
    return g_Algorithm;
}
LayerGlobals& analysisLayer()
{
    return g_Analyzer;
}
LayerGlobals& actuationLayer()
{
    return g_Actuator;
}

} // namespace zetsys

extern "C" {

// Sets up or tears down all six layers according to reason. Any reason other than attach or detach
// changes nothing, and the answer is 1 in every case.
int DllMain(void*, uint32_t reason, void*)
{
    if (reason == kProcessAttach) {
        for (LayerGlobals* layer : kStartOrder) {
            CRITICAL_SECTION section = nullptr;
            PInitializeCriticalSection(&section);
            layer->section = section;
        }
    } else if (reason == kProcessDetach) {
        for (LayerGlobals* layer : kStartOrder) {
            auto section = static_cast<CRITICAL_SECTION>(layer->section);
            PDeleteCriticalSection(&section);
            layer->section = nullptr;
        }
        // Runs only after every section is gone. A layer that still has clients at unload still
        // holds its reader/writer lock, so it is destroyed here; a layer without one is skipped.
        // Clearing initialized as well leaves no layer looking ready without its locks.
        for (LayerGlobals* layer : kLockEndOrder) {
            if (layer->sync != nullptr)
                PDestroySyncElement(&layer->sync);
            layer->sync = nullptr;
            layer->initialized = 0;
        }
    }
    return 1;
}

// Runs by itself when the library is loaded. The flag makes a further direct call harmless: a
// second attach would overwrite the section handles already stored in the layers.
__attribute__((constructor)) int LinuxInit(void)
{
    if (g_linuxInitDone)
        return 1;
    g_linuxInitDone = 1;
    return DllMain(nullptr, kProcessAttach, nullptr);
}

// Counterpart of LinuxInit at unload, also limited to one run, since a second detach would delete
// sections already set to null. The init flag stays set, so LinuxInit cannot bring the layers back
// afterwards.
__attribute__((destructor)) int LinuxFree(void)
{
    if (g_linuxFreeDone)
        return 1;
    g_linuxFreeDone = 1;
    return DllMain(nullptr, kProcessDetach, nullptr);
}

uint32_t SYS_GetVersion(void)
{
    return 7;
}

uint32_t SYS_GetMinorVersion(void)
{
    return 11;
}

} // extern "C"
