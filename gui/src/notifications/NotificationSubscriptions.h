#pragma once

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

class NotificationCenter;

// The centre's callbacks for the seventeen notification types the GUI observes, added and
// removed in one fixed order.
void addNotificationObservers(ServiceAPI::ServiceAPIClient& client, NotificationCenter& center);
void removeNotificationObservers(ServiceAPI::ServiceAPIClient& client, NotificationCenter& center);

} // namespace Tivor::Gui
