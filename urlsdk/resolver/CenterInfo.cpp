/*
 * Keeps a centre's latest latencies in a bounded queue and averages them as integers.
 */
#include "CenterInfo.h"

namespace RAVOSDK {

void CCenterInfo::CCenterPingInfoHolder::UpdateLastPing(uint32_t latencyMs)
{
    // Without the empty check a window of 0 would go on popping, since no size is below 0.
    while (!m_History.empty() && m_History.size() >= m_nWindowSize)
        m_History.pop_front();
    m_History.push_back(latencyMs);
}

uint32_t CCenterInfo::CCenterPingInfoHolder::GetAveragePingLatency() const
{
    if (m_History.empty())
        return 0;
    uint32_t sum = 0; // wraps as the centres' own arithmetic does
    for (uint32_t value : m_History)
        sum += value;
    return sum / static_cast<uint32_t>(m_History.size());
}

} // namespace RAVOSDK
