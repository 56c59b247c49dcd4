#pragma once

#include "Tivor/Platform/AbstractCatchEvent.h"

namespace Tivor {

// Tells that the machine's network configuration changed: links, addresses or routes, as the
// kernel reports them on a NETLINK_ROUTE socket.
class NetworkCatchEventLinux : public AbstractCatchEvent {
public:
    // groups: the RTMGRP_* multicast groups to join; the default covers links, IPv4/IPv6
    // addresses and routes.
    explicit NetworkCatchEventLinux(unsigned groups = DefaultGroups);
    ~NetworkCatchEventLinux() override;

    static const unsigned DefaultGroups;

    bool initialize() override;
    // Drains every pending message; true when at least one was read.
    bool eventHandler() override;
    void deinitialize() override;
    zmq_pollitem_t* getPollItem() override;
    std::optional<FS_EventResult> getEventResult() override { return std::nullopt; }

    int descriptor() const { return _fd; }

private:
    unsigned _groups;
    int _fd = -1;
    zmq_pollitem_t _pollItem{};
};

} // namespace Tivor
