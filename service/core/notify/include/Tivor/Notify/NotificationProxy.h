#pragma once

#include "Tivor/Notify/Notifications.h"

#include <string>

namespace Tivor {

// Carries the service's notifications to the service-API clients: each one becomes a server
// message holding only a notification (Type, SubType for events, Data) and is handed to the
// broker's backend before the poster's call returns, over the posting thread's own connection.
class NotificationProxy {
public:
    explicit NotificationProxy(std::string backendAddress);

    // Observer callbacks; each takes over one reference to the notification.
    void onNotificationGeneral(NtfBase* notification);
    void onNotificationGUI(NtfGUI* notification);

    const std::string& backendAddress() const { return _backendAddress; }

private:
    std::string _backendAddress;
};

} // namespace Tivor
