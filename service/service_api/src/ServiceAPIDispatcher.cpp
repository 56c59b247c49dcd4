#include "Tivor/ServiceAPI/ServiceAPIDispatcher.h"

#include "Tivor/ServiceAPI/ServiceAPIServer.h"

namespace Tivor::ServiceAPI {

ServiceAPIDispatcher::ServiceAPIDispatcher()
{
    // One addRoute per route, in the order of the route table; handlers add their rows here.
}

ServiceAPIServer::ServiceAPIServer(std::string frontendEndpoint, std::string keyFolder)
    : ServiceAPIServer(std::make_unique<ServiceAPIDispatcher>(), std::move(frontendEndpoint), std::move(keyFolder))
{
}

} // namespace Tivor::ServiceAPI
