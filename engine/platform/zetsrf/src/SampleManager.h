// A sample module manager: the identity every request of it carries (machine, product,
// version, module) and its channel on a shared manager of the communication library.
#pragma once

#include "CommApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zetsrf {

// One named item of an exchange, as the communication library takes it.
using CommItem = std::pair<const char*, std::vector<std::uint8_t>>;

struct ExchangeOutcome {
    std::int32_t reasonCode = 0;
    bool hasStoredFlag = false;
    std::uint32_t alreadyStored = 0;
};

class SampleManager {
public:
    std::uint32_t setProperty(std::uint32_t id, const void* data, std::uint32_t length);
    std::uint32_t start();
    void stop();

    void retain() { ++refs_; }
    // True when this was the last reference.
    bool release() { return --refs_ == 0; }

    // One request over the channel: the manager's items, then the request's own.
    std::uint32_t exchange(const std::vector<CommItem>& items, bool question, ExchangeOutcome& outcome);

    ~SampleManager() { stop(); }

private:
    std::uint32_t addAll(void* request, const std::vector<CommItem>& items);
    void readAlreadyStored(void* request, ExchangeOutcome& outcome);

    std::mutex lock_;
    std::atomic<int> refs_{1};
    hxengine::CommApi api_;
    void* commManager_ = nullptr;
    void* channel_ = nullptr;
    std::vector<CommItem> identity_;
    std::uint32_t clientProduct_ = 0;
};

// The text a property carries: its bytes up to the first NUL.
std::string textOf(const void* data, std::uint32_t length);
// A property that must be exactly one u32.
bool readU32(const void* data, std::uint32_t length, std::uint32_t& value);
// A text as an item's bytes, with its NUL.
std::vector<std::uint8_t> itemText(const std::string& text);

} // namespace Zetsrf
