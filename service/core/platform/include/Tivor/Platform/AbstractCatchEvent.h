#pragma once

#include <zmq.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Tivor {

// One volume event: a file system mounted or unmounted.
struct FS_EventResult {
    enum : uint8_t { ADD = 0, CHANGE = 1, REMOVE = 2, UNKNOWN = 3 };
    uint8_t type = UNKNOWN;
    std::string volume;  // mount point
    uint32_t device = 0; // major in the top 8 bits, minor in the low 24
};

// A source of system events that the auto-diagnostics reactor polls.
class AbstractCatchEvent {
public:
    virtual ~AbstractCatchEvent() = default;

    // Acquires the system resources; false when the watcher cannot work.
    virtual bool initialize() = 0;
    // Called when the poll item is readable; consumes one pending signal. True when an event happened.
    virtual bool eventHandler() = 0;
    // Releases what initialize acquired.
    virtual void deinitialize() = 0;
    // What to poll for readability; null when not initialized.
    virtual zmq_pollitem_t* getPollItem() = 0;
    // The event found by the last eventHandler; nothing for watchers without a result.
    virtual std::optional<FS_EventResult> getEventResult() = 0;
};

} // namespace Tivor
