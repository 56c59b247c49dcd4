/*
 * Fills the counter registry once and answers each read by calling the counter's getter at that
 * moment, so no values are stored here.
 */
#include "StatsServer.h"

#include <cstring>

namespace RAVOSDK {

void CStatsServer::EnsureRegistered(const std::function<void(CStatsServer&)>& build)
{
    std::call_once(m_registered, [&] { build(*this); });
}

// A null or unknown name returns false and leaves value as it was.
bool CStatsServer::GetCounter(const char* name, int32_t& value) const
{
    if (!name)
        return false;
    for (const auto& [counterName, getter] : m_counters) {
        if (std::strcmp(counterName.c_str(), name) == 0) {
            // Counts above 2147483647 turn negative here; Snapshot keeps them unsigned.
            value = static_cast<int32_t>(getter());
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::string, uint32_t>> CStatsServer::Snapshot() const
{
    std::vector<std::pair<std::string, uint32_t>> values;
    values.reserve(m_counters.size());
    for (const auto& [name, getter] : m_counters)
        values.emplace_back(name, getter());
    return values;
}

} // namespace RAVOSDK
