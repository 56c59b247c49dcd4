/*
 * Turns client requests into work for the notification backend: a change to the client's own
 * filter, or an event to pass on. Both handlers take the client's name from clientIdentity(), not
 * from the message, and neither sets the error text, so failures while building an event show up
 * only in the log.
 */
#include "NotificationRequest.h"

#include <Tivor/Base/LogText.h>
#include <Tivor/ServiceAPI/IPCServer.h>
#include <hx/Proto/ProtoChecked.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <new>
#include <vector>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger apiLogger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

} // namespace

void NotificationSetNtfFilter::doProcessing(const MsgFilterList& args, std::string&)
{
    log4cplus::Logger logger = apiLogger();
    LOG4CPLUS_INFO(logger, "Notification setNtfFilter processing from " << logSafe(clientIdentity()));
    std::vector<std::string> filters;
    filters.reserve(static_cast<size_t>(args.filters_size()));
    for (const MsgFilterList::Filter& filter : args.filters()) {
        // Type "NtfEvent" with sub-type "UPDATE" becomes "NtfEvent:UPDATE"; without a sub-type the
        // type stands alone.
        filters.push_back(filter.has_subtype() ? filter.type() + ":" + filter.subtype() : filter.type());
    }
    // Only ever the requester's own filter.
    postFilterToBackend(clientIdentity(), static_cast<int>(args.action()), filters, logger);
}

std::string NotificationPostUserEvent::receivers(const MsgArgsNtfUserEvent& args, const std::string& poster)
{
    // Presence counts here, not content: a destination that is set but empty is still returned as
    // given.
    if (args.has_destination()) {
        return args.destination();
    }
    if (args.event().type() == NtfUserEvent::CLIENT_EVENT_TYPE_REPLY) {
        return poster;
    }
    // The "!" prefix means everyone but the named client, so an event from "client-a" is addressed
    // to "!client-a".
    return "!" + poster;
}

void NotificationPostUserEvent::doProcessing(const MsgArgsNtfUserEvent& args, std::string&)
{
    log4cplus::Logger logger = apiLogger();
    LOG4CPLUS_INFO(logger, "Received alert from " << logSafe(clientIdentity()));

    // The unique_ptr frees the envelope if serialization fails; release() gives it up only once
    // the message is complete.
    std::unique_ptr<ServiceAPIServerMsg> envelope(new (std::nothrow) ServiceAPIServerMsg());
    if (!envelope) {
        LOG4CPLUS_ERROR(logger, "Cant create ntf message, no mem.");
        return;
    }
    ServiceAPINotification* notification = envelope->mutable_notification();
    notification->set_type(NtfUserEvent().GetTypeName());
    notification->set_source(clientIdentity());
    std::string data;
    if (!Proto::serializeChecked(args.event(), data)) {
        LOG4CPLUS_ERROR(logger, "Cant serialize notification.");
        return;
    }
    notification->set_data(data);
    postToBackend(ServerMsg(receivers(args, clientIdentity()), envelope.release()), logger);
}

} // namespace Tivor::ServiceAPI
