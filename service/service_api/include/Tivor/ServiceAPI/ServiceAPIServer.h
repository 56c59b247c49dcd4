#pragma once

#include <Tivor/Base/ErrorType.h>
#include <Tivor/ServiceAPI/IPCServer.h>

#include <memory>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI {

class AbstractRequestWorker;
class RequestDispatcher;

// The service API as the service core sees it: the broker, the route table and the pool of
// request workers.
class ServiceAPIServer {
public:
    static constexpr int WorkerCount = 5;

    // Serves the given route table, granting its clients what the limits say.
    explicit ServiceAPIServer(std::unique_ptr<RequestDispatcher> dispatcher,
                              std::string frontendEndpoint = IPCServer::DefaultFrontendEndpoint,
                              std::string keyFolder = defaultKeyFolder(),
                              const FrontendLimits& limits = FrontendLimits());
    virtual ~ServiceAPIServer();
    ServiceAPIServer(const ServiceAPIServer&) = delete;
    ServiceAPIServer& operator=(const ServiceAPIServer&) = delete;

    // 0 when the broker thread runs (its own set-up failures are only logged), 18 otherwise.
    ERR_TYPE start();
    void stop();

    // Where clients reach the broker (the chosen port when the endpoint asked for "*").
    std::string boundEndpoint() const;

private:
    std::unique_ptr<RequestDispatcher> _dispatcher;
    std::unique_ptr<IPCServer> _broker;
    std::vector<std::unique_ptr<AbstractRequestWorker>> _workers;
};

} // namespace Tivor::ServiceAPI
