/*
 * Subscribes the notification centre to a fixed set of service notification types and unsubscribes
 * it from the same set. Both public functions pass one type list to a template that deduces the
 * types from it and expands to a call per type. The client is given a raw pointer to the centre.
 */
#include "NotificationSubscriptions.h"

#include "NotificationCenter.h"

#include <Tivor/ServiceAPIClient/ServiceAPIClient.h>

namespace Tivor::Gui {

namespace {

using namespace Tivor::ServiceAPI;

template <typename... Ntf>
struct TypeList {};

// One list for both directions, so that no type is added without being removed.
using ObservedTypes =
    TypeList<NtfEvent, NtfAskUser, NtfShutdownProcess, NtfConnectionEvent, NtfModuleStatusEvent, NtfUIChangedEvent,
             NtfProductConfigurationChangedEvent, NtfUserEvent, NtfUpdate, NtfScanProgress, NtfScanStateChanged,
             NtfVPNStateChanged, NtfVPNTrafficStatsUpdated, NtfVPNConnectionError, NtfVPNCountriesListUpdated,
             NtfSTSRequestComplete, NtfLoggerModulesStateChanged>;

// The TypeList argument is empty and serves only to deduce Ntf; the comma fold then makes one call
// per type, left to right, from NtfEvent to NtfLoggerModulesStateChanged.
template <typename... Ntf>
void addAll(TypeList<Ntf...>, ServiceAPIClient& client, NotificationCenter& center)
{
    (client.addNotificationObserver<NotificationCenter, Ntf>(&center, &NotificationCenter::ntfCallback<Ntf>), ...);
}

template <typename... Ntf>
void removeAll(TypeList<Ntf...>, ServiceAPIClient& client, NotificationCenter& center)
{
    (client.removeNotificationObserver<NotificationCenter, Ntf>(&center, &NotificationCenter::ntfCallback<Ntf>), ...);
}

} // namespace

void addNotificationObservers(ServiceAPIClient& client, NotificationCenter& center)
{
    addAll(ObservedTypes{}, client, center);
}

void removeNotificationObservers(ServiceAPIClient& client, NotificationCenter& center)
{
    removeAll(ObservedTypes{}, client, center);
}

} // namespace Tivor::Gui
