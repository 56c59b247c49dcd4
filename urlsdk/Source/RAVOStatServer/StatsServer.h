#pragma once

// The statistics server's counter registry: counters registered by name
// with the getter that reads them where they are kept. Lookups compare
// names byte for byte and take the first registered. There is no listening
// socket.

#include "drx/RefCount.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace RAVOSDK {

class CStatsServer : public CRefCountNumber {
public:
    using Getter = std::function<uint32_t()>;

    CStatsServer(bool disabled, uint32_t port, std::string bindingAddress)
        : m_bDisabled(disabled), m_nPort(port), m_sBindingAddress(std::move(bindingAddress))
    {
    }

    // Runs build once, the first time it is asked, so the set of counters
    // reflects what was enabled then.
    void EnsureRegistered(const std::function<void(CStatsServer&)>& build);
    void Register(std::string name, Getter getter) { m_counters.emplace_back(std::move(name), std::move(getter)); }
    bool GetCounter(const char* name, int32_t& value) const;
    // Every registered counter with its value now, in registration order.
    std::vector<std::pair<std::string, uint32_t>> Snapshot() const;
    void Stop() {}

private:
    bool m_bDisabled;
    uint32_t m_nPort;
    std::string m_sBindingAddress;
    std::once_flag m_registered;
    std::vector<std::pair<std::string, Getter>> m_counters;
};

} // namespace RAVOSDK
