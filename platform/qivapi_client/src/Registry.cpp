#include "Registry.h"

#include "Log.h"
#include "SharedSegment.h"

#include <vector>

namespace Tivor::QivapiClient {

Registry& Registry::get()
{
    // Never destroyed: objects that free their instances from static destructors
    // of the service may outlive any ordinary static here.
    static Registry* registry = new Registry;
    return *registry;
}

std::uintptr_t Registry::add(std::shared_ptr<Instance> instance)
{
    std::lock_guard lock(m_mutex);
    const std::uintptr_t id = m_next++;
    m_instances.emplace(id, std::move(instance));
    return id;
}

std::shared_ptr<Instance> Registry::find(std::uintptr_t id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_instances.find(id);
    return it == m_instances.end() ? nullptr : it->second;
}

std::shared_ptr<Instance> Registry::remove(std::uintptr_t id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_instances.find(id);
    if (it == m_instances.end())
        return nullptr;
    auto instance = std::move(it->second);
    m_instances.erase(it);
    return instance;
}

std::uintptr_t Registry::newItemId()
{
    std::lock_guard lock(m_mutex);
    return m_next++;
}

void Registry::dropHungUp()
{
    std::vector<std::shared_ptr<Instance>> gone;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_instances.begin(); it != m_instances.end();) {
            Instance& instance = *it->second;
            std::unique_lock turn(instance.turn, std::try_to_lock);
            if (turn.owns_lock() && (!instance.valid || instance.channel.peerGone())) {
                instance.channel.close();
                instance.valid = false;
                gone.push_back(std::move(it->second));
                it = m_instances.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& instance : gone) {
        std::lock_guard turn(instance->turn);
        for (auto& [id, item] : instance->items)
            removeSegment(item.segment);
        instance->items.clear();
    }
    if (!gone.empty())
        LOG4CPLUS_DEBUG(logger(), "Dropped " << gone.size() << " engine instances whose daemon hung up");
}

} // namespace Tivor::QivapiClient
