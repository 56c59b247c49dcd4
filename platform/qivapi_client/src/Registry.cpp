#include "Registry.h"

#include "Endpoint.h"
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

// The caller of a close relies on nothing but the cleared handle, so a refusal only reaches the
// log; a broken stream breaks the instance.
void settleCloses(Instance& instance)
{
    for (; instance.owedCloses != 0 && instance.channel.open(); --instance.owedCloses) {
        using namespace QivapiWire;
        Message reply;
        std::uint32_t result =
            readReply(instance.channel, QIVAPI_CLOSE_ITEM, Fits{kResultLength}, reply, Settings::replyLimit());
        if (result == 0)
            result = getU32(reply.payload.data());
        if (result != 0)
            LOG4CPLUS_WARN(logger(), "The engine closed an item with result " << result);
    }
    instance.owedCloses = 0;
}

void Registry::dropHungUp()
{
    std::vector<std::shared_ptr<Instance>> gone;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_instances.begin(); it != m_instances.end();) {
            Instance& instance = *it->second;
            std::unique_lock turn(instance.turn, std::try_to_lock);
            // The replies to its closes are read only once something came, so the registry is not
            // held while a slow daemon answers; until then the instance is not judged.
            const bool owing = turn.owns_lock() && instance.owedCloses != 0;
            if (owing && instance.channel.peerGone())
                settleCloses(instance);
            if (turn.owns_lock() && instance.owedCloses == 0
                && (!instance.valid || instance.channel.peerGone())) {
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
