/*
 * Publishes 32-bit counters under text names for reading and writing. The table holds bare
 * pointers, so a counter must outlive its registration. Reads and writes keep the table locked, so
 * once sysctlUnregister returns no call here still touches the counter.
 */
#include "Tivor/Kpi/Sysctl.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Tivor::Kpi {

namespace {
std::mutex tableMutex;
std::map<std::string, uint32_t*>& table()
{
    static std::map<std::string, uint32_t*> nodes;
    return nodes;
}
} // namespace

bool sysctlRegister(const std::string& name, uint32_t* counter)
{
    std::lock_guard lock(tableMutex);
    // emplace leaves an existing entry alone: a second registration of a name returns false and
    // the first counter stays.
    return counter != nullptr && table().emplace(name, counter).second;
}

void sysctlUnregister(const std::string& name)
{
    std::lock_guard lock(tableMutex);
    table().erase(name);
}

std::optional<uint32_t> sysctlRead(const std::string& name)
{
    std::lock_guard lock(tableMutex);
    const auto it = table().find(name);
    if (it == table().end())
        return std::nullopt;
    return std::atomic_ref<uint32_t>(*it->second).load();
}

bool sysctlWrite(const std::string& name, uint32_t value)
{
    std::lock_guard lock(tableMutex);
    const auto it = table().find(name);
    if (it == table().end())
        return false;
    std::atomic_ref<uint32_t>(*it->second).store(value);
    return true;
}

std::vector<std::string> sysctlNames()
{
    std::lock_guard lock(tableMutex);
    std::vector<std::string> names;
    for (const auto& [name, counter] : table())
        names.push_back(name);
    return names;
}

} // namespace Tivor::Kpi
