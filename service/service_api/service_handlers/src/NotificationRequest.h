#pragma once

#include <Tivor/ServiceAPI/ServerRequest.h>

#include <string>

namespace Tivor::ServiceAPI {

// "Notification"."setNtfFilter": changes the requesting client's own notification filter.
class NotificationSetNtfFilter final : public ServerRequest<MsgFilterList, MsgArgsNone> {
public:
    void doProcessing(const MsgFilterList& args, std::string& error) override;
};

// "Notification"."postUserEvent": passes a client's event on to other clients.
class NotificationPostUserEvent final : public ServerRequest<MsgArgsNtfUserEvent, MsgArgsNone> {
public:
    void doProcessing(const MsgArgsNtfUserEvent& args, std::string& error) override;

    // Who receives an event posted by the given client.
    static std::string receivers(const MsgArgsNtfUserEvent& args, const std::string& poster);
};

} // namespace Tivor::ServiceAPI
