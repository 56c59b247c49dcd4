#pragma once

// Counters of the main object's status requests; updated from any host
// thread, hence atomic.

#include <atomic>
#include <cstdint>

namespace RAVOSDK {

class CStatsCollector {
public:
    void CountStatusRequest() { m_nStatusRequests.fetch_add(1); }
    void CountStatusError() { m_nStatusErrors.fetch_add(1); }
    int64_t StatusRequests() const { return m_nStatusRequests.load(); }
    int64_t StatusErrors() const { return m_nStatusErrors.load(); }

private:
    std::atomic<int64_t> m_nStatusRequests{0};
    std::atomic<int64_t> m_nStatusErrors{0};
};

} // namespace RAVOSDK
