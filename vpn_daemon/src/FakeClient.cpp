/*
 * Builds the scripted client on the given run loop; the data folder and log callback are not used.
 */
#include "DaemonClient.h"

#include "Tivor/VpnClientFake/FakeClient.h"

namespace Tivor::Tunneld {

std::unique_ptr<VpnClient::Client> makeDaemonClient(MsgPort::RunLoop& loop, const std::string&,
                                                    std::function<void(const std::string&)>)
{
    return std::make_unique<VpnClientFake::FakeClient>(loop);
}

} // namespace Tivor::Tunneld
