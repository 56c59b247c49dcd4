// The registry of protection modules and their statuses.
#include "Tivor/AutoDiag/AutoDiagnostics.h"

#include "AutoDiagnosticsSupport.h"

#include <log4cplus/loggingmacros.h>

namespace Tivor {

using namespace AutoDiagnosticsSupport;

// Keeps one status record per module name and gets statuses through the callback in it.
// registerModule() takes ownership of the record, and deletes it if the name is already taken. The
// lookups hold _mutex only to fetch record pointers and run the callbacks after releasing it, so a
// slow module does not block the registry. This needs records to stay in _modules once registered.
void AutoDiagnostics::registerModule(const std::string& name, StatusCallback_t* record)
{
    if (record == nullptr)
        return;
    std::unique_ptr<StatusCallback_t> owned(record);
    Poco::Mutex::ScopedLock lock(_mutex);
    _modules.emplace(name, std::move(owned)); // a name already there keeps its first record
}

// False means the name is not registered. A module without a callback gives true and leaves status
// as the caller passed it.
bool AutoDiagnostics::getModuleStatus(const std::string& name, ModuleStatus& status)
{
    StatusCallback_t* record = nullptr;
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        const auto found = _modules.find(name);
        if (found == _modules.end())
            return false;
        // The pointer outlives the lock because later insertions do not move the record, which the
        // map holds through a unique_ptr.
        record = found->second.get();
    }
    if (record->callback != nullptr)
        record->callback(record->object, status);
    return true;
}

void AutoDiagnostics::getModulesStatus(std::map<std::string, ModuleStatus>& statuses)
{
    std::vector<std::pair<std::string, StatusCallback_t*>> modules;
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        for (const auto& [name, record] : _modules)
            modules.emplace_back(name, record.get());
    }
    for (const auto& [name, record] : modules) {
        // A fresh record each: a module that fills only part of it must not inherit the
        // previous module's message and code.
        ModuleStatus status;
        if (record->callback != nullptr)
            record->callback(record->object, status);
        // A module without a callback still gets an entry, holding a default ModuleStatus. Entries
        // the caller already had under other names are kept.
        statuses[name] = status;
    }
}

void AutoDiagnostics::postStatusEvent(const std::string& name, const ModuleStatus& status)
{
    LOG4CPLUS_INFO(logger(), "AutoDiagnostics : event from [ " << name << " ]  status [ " << (status.status ? 1 : 0)
                                                               << " ] error_code [ " << status.error
                                                               << " ] : optional msg [ " << status.message << " ]");
    auto* notification = new (std::nothrow) NtfModuleStatusEvent(status.status, status.message, name, status.error);
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfModuleStatusEvent");
        return;
    }
    post(notification);
}

} // namespace Tivor
