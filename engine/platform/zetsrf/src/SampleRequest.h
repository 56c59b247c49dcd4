// One question or send of a sample module manager: the items it adds to the manager's,
// and what the exchange answered.
#pragma once

#include "SampleManager.h"

namespace Zetsrf {

class SampleRequest {
public:
    explicit SampleRequest(SampleManager& manager) : manager_(manager) {}
    SampleManager& manager() { return manager_; }

    std::uint32_t setProperty(std::uint32_t id, const void* data, std::uint32_t length);
    std::uint32_t getProperty(std::uint32_t id, void* data, std::uint32_t* length) const;
    std::uint32_t send();

private:
    void setItem(const char* name, std::vector<std::uint8_t> bytes);

    SampleManager& manager_;
    std::vector<CommItem> items_;
    bool question_ = false;
    std::uint32_t kept_ = 0;
    bool sent_ = false;
    ExchangeOutcome outcome_;
};

} // namespace Zetsrf
