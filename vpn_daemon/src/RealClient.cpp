/*
 * Builds the library's shared client on the given run loop, handing it the data folder, the folder
 * for certificate authorities and the daemon's log callback.
 */
#include "DaemonClient.h"

#include "Tivor/VpnClient/SharedClient.h"

namespace Tivor::Tunneld {

std::unique_ptr<VpnClient::Client> makeDaemonClient(MsgPort::RunLoop& loop, const std::string& dataFolder,
                                                    std::function<void(const std::string&)> log)
{
    VpnClient::ClientSettings settings;
    settings.dataFolder = dataFolder;
    settings.caFolder = dataFolder + "etc/ca";
    settings.log = std::move(log);
    return VpnClient::makeSharedClient(loop, std::move(settings));
}

} // namespace Tivor::Tunneld
