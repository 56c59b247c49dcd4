#pragma once

#include <string>

typedef struct _zsock_t zsock_t;
typedef struct _zactor_t zactor_t;

namespace Tivor::ACLHelper {

// Watches the helper's connection to the service: CZMQ's monitor actor reports the
// connected and disconnected events of the service socket on its pipe, which the client's
// loop polls beside its other inputs.
class ACLWorkerMonitor {
public:
    // Throws std::runtime_error when the monitor cannot be started. Start it before the
    // socket connects, so that the first connection is reported too.
    explicit ACLWorkerMonitor(zsock_t* watched);
    ~ACLWorkerMonitor();
    ACLWorkerMonitor(const ACLWorkerMonitor&) = delete;
    ACLWorkerMonitor& operator=(const ACLWorkerMonitor&) = delete;

    // What to poll for the next event.
    void* pollHandle() const;
    // "CONNECTED", "DISCONNECTED", or the name of another event; empty when nothing came.
    std::string nextEvent();

private:
    zactor_t* _actor = nullptr;
};

} // namespace Tivor::ACLHelper
