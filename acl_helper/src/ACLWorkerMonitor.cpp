/*
 * Runs CZMQ's zmonitor actor on a socket and hands its connection events on by name, one per
 * nextEvent() call, which blocks unless pollHandle() was reported readable.
 */
#include "Tivor/ACLHelperClient/ACLWorkerMonitor.h"

#include <czmq.h>

#include <stdexcept>

namespace Tivor::ACLHelper {

ACLWorkerMonitor::ACLWorkerMonitor(zsock_t* watched)
{
    _actor = zactor_new(zmonitor, watched);
    if (_actor == nullptr)
        throw std::runtime_error("cannot start the connection monitor");
    zstr_sendx(_actor, "LISTEN", "CONNECTED", "DISCONNECTED", nullptr);
    zstr_send(_actor, "START");
    // Waits for the actor's signal that it listens; a connect begun earlier could go unnoticed.
    zsock_wait(_actor);
}

ACLWorkerMonitor::~ACLWorkerMonitor()
{
    zactor_destroy(&_actor);
}

void* ACLWorkerMonitor::pollHandle() const
{
    return zsock_resolve(_actor);
}

std::string ACLWorkerMonitor::nextEvent()
{
    zmsg_t* message = zmsg_recv(_actor);
    if (message == nullptr)
        return {};
    char* name = zmsg_popstr(message);
    std::string event = name != nullptr ? name : "";
    zstr_free(&name);
    zmsg_destroy(&message);
    return event;
}

} // namespace Tivor::ACLHelper
