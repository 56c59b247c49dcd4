#include "Tivor/Notify/NotificationProxy.h"

#include "Tivor/ServiceAPIPost/BackendPost.h"
#include "hx/Proto/ProtoChecked.h"

#include <Poco/AutoPtr.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <new>

namespace Tivor {

namespace {
log4cplus::Logger& logger()
{
    static log4cplus::Logger ntf = log4cplus::Logger::getInstance("ntf");
    return ntf;
}
} // namespace

NotificationProxy::NotificationProxy(std::string backendAddress)
    : _backendAddress(std::move(backendAddress))
{
}

void NotificationProxy::onNotificationGUI(NtfGUI* notification)
{
    onNotificationGeneral(notification);
}

void NotificationProxy::onNotificationGeneral(NtfBase* notification)
{
    // The reference this call received goes with it, on every path.
    const Poco::AutoPtr<NtfBase> held(notification);
    const std::string typeName = notification->getTypeName();
    LOG4CPLUS_INFO(logger(), "Got notifications: " << typeName);

    auto* message = new (std::nothrow) ServiceAPI::ServiceAPIServerMsg;
    if (message == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Cant create ntf message, no mem.");
        return;
    }
    ServiceAPI::ServerMsg serverMsg(std::string(), message);
    auto* body = message->mutable_notification();
    body->set_type(typeName);
    if (typeName == ServiceAPI::NtfEvent::default_instance().GetTypeName()) {
        if (const auto* event = dynamic_cast<const NtfEvent*>(notification))
            body->set_subtype(event->name);
    }
    // An incomplete message would make the runtime abort; it is dropped here instead.
    if (!Proto::serializeChecked(notification->getMessage(), *body->mutable_data())) {
        LOG4CPLUS_ERROR(logger(), "Cant serialize notification.");
        return;
    }
    for (const auto& receiver : notification->receivers) {
        if (!serverMsg.destination.empty())
            serverMsg.destination += ":";
        serverMsg.destination += receiver;
    }
    ServiceAPI::postToBackend(serverMsg, logger());
}

} // namespace Tivor
