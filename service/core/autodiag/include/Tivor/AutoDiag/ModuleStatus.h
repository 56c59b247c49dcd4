#pragma once

#include <cstdint>
#include <string>

namespace Tivor {

// The code of a module's state.
using ModuleStatusError = int32_t;
constexpr ModuleStatusError MODULE_STATUS_WORKING = 0;
constexpr ModuleStatusError MODULE_STATUS_FAILURE = 0x40000000;
constexpr ModuleStatusError MODULE_STATUS_URL_FILTERING_IMPROPER = 0x40000001;
constexpr ModuleStatusError MODULE_STATUS_URL_PROTECTION_IMPROPER = 0x40000002;
constexpr ModuleStatusError MODULE_STATUS_VPN_IMPROPER = 0x40000004;
constexpr ModuleStatusError MODULE_STATUS_ENGINE_DAEMON_DOWN = 0x40000008;
constexpr ModuleStatusError MODULE_STATUS_FULL_DISK_ACCESS_MISSING = 0x40000016;

// A protection module's status as it reports it.
struct ModuleStatus {
    bool status = false;
    std::string message;
    ModuleStatusError error = MODULE_STATUS_FAILURE;
};

// How a module registers with auto-diagnostics: its address and a function that fills a
// ModuleStatus for it.
struct StatusCallback_t {
    void* object = nullptr;
    bool (*callback)(void* object, ModuleStatus& status) = nullptr;

    // Adapts a member function bool Module::fn(ModuleStatus&) to the callback form.
    template <class Module, bool (Module::*Method)(ModuleStatus&)>
    static bool callback_wrapper(void* object, ModuleStatus& status)
    {
        return (static_cast<Module*>(object)->*Method)(status);
    }

    template <class Module, bool (Module::*Method)(ModuleStatus&)>
    static StatusCallback_t* make(Module* module)
    {
        return new StatusCallback_t{module, &callback_wrapper<Module, Method>};
    }
};

} // namespace Tivor
