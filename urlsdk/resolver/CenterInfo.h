#pragma once

// One resolver centre as the broker knows it: its host name, the address
// last resolved for it and how fast it answered lately.

#include <cstdint>
#include <deque>
#include <string>

namespace RAVOSDK {

class CCenterInfo {
public:
    // The last windowSize latencies; the broker compares centres by their
    // average.
    class CCenterPingInfoHolder {
    public:
        explicit CCenterPingInfoHolder(uint32_t windowSize = 1) : m_nWindowSize(windowSize) {}

        void UpdateLastPing(uint32_t latencyMs);
        // Integer average; 0 for an empty history, which the broker never
        // compares since every centre is measured before it sorts.
        uint32_t GetAveragePingLatency() const;
        bool operator<(const CCenterPingInfoHolder& other) const
        {
            return GetAveragePingLatency() < other.GetAveragePingLatency();
        }
        size_t GetCount() const { return m_History.size(); }

    private:
        std::deque<uint32_t> m_History; // oldest first
        uint32_t m_nWindowSize;
    };

    struct PingCmp_t {
        bool operator()(const CCenterInfo& a, const CCenterInfo& b) const { return a.m_PingInfo < b.m_PingInfo; }
    };

    CCenterInfo(std::string host, uint32_t windowSize) : m_strHost(std::move(host)), m_PingInfo(windowSize) {}

    std::string m_strHost;
    std::string m_strIP; // empty until resolved
    CCenterPingInfoHolder m_PingInfo;
};

} // namespace RAVOSDK
