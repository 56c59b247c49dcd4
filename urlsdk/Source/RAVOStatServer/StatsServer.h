#pragma once

// Stand-in for the statistics server until the counter registry is built
// (URL engine): no listening socket, no counters.

#include "drx/RefCount.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

class CStatsServer : public CRefCountNumber {
public:
    CStatsServer(bool disabled, uint32_t port, std::string bindingAddress)
        : m_bDisabled(disabled), m_nPort(port), m_sBindingAddress(std::move(bindingAddress))
    {
    }

    bool GetCounter(const char*, int32_t&) { return false; }
    void Stop() {}

private:
    bool m_bDisabled;
    uint32_t m_nPort;
    std::string m_sBindingAddress;
};

} // namespace RAVOSDK
