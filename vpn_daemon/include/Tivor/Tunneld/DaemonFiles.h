#pragma once

#include <functional>
#include <string>

namespace Tivor::Tunneld {

// The provider's base URL from <data>/etc/tunneld.conf ("provider_url=…"); empty when the file
// is missing, or when someone but root (or the daemon's user) could have changed it, since
// the URL decides where the access token goes.
std::string readProviderUrl(const std::string& dataFolder);

// --removeProfile: deletes <data>/vpn/profiles/Tivor Caprel/ and prints the outcome. The exit
// status: 0 when it is gone, 1 otherwise.
int removeProfile(const std::string& dataFolder, const std::function<void(const std::string&)>& print);

} // namespace Tivor::Tunneld
