/*
 * Ties together the broker, a fixed number of workers and the dispatcher they share. start brings
 * up the broker before the workers that connect to it, and stop goes the other way round.
 */
#include "Tivor/ServiceAPI/ServiceAPIServer.h"

#include "ServerLog.h"
#include "Tivor/ServiceAPI/RequestDispatcher.h"
#include "Tivor/ServiceAPI/RequestWorker.h"

#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

ServiceAPIServer::ServiceAPIServer(std::unique_ptr<RequestDispatcher> dispatcher, std::string frontendEndpoint,
                                   std::string keyFolder, const FrontendLimits& limits)
    : _dispatcher(std::move(dispatcher)),
      _broker(std::make_unique<IPCServer>(std::move(frontendEndpoint), std::move(keyFolder), limits))
{
    for (int i = 0; i < WorkerCount; ++i) {
        // Workers get a plain pointer, so the dispatcher must live until the last of them is gone.
        _workers.push_back(std::make_unique<RequestWorker>(_dispatcher.get()));
    }
}

ServiceAPIServer::~ServiceAPIServer()
{
    // The owner stops the server first; a worker thread left running would outlive its object.
    for (auto& worker : _workers) {
        worker->terminate();
    }
    // Workers go first because they use the dispatcher; terminate has already waited for their
    // threads.
    _workers.clear();
    _broker.reset();
    _dispatcher.reset();
}

ERR_TYPE ServiceAPIServer::start()
{
    if (_broker->start() != ERR_SUCCESS) {
        log4cplus::Logger logger = serverLogger();
        LOG4CPLUS_ERROR(logger, "Cant start IPC server.");
        return ERR_COMPONENT_FAILED;
    }
    for (auto& worker : _workers) {
        worker->start(backendAddress());
    }
    return ERR_SUCCESS;
}

void ServiceAPIServer::stop()
{
    for (auto& worker : _workers) {
        worker->terminate();
    }
    // The broker stops last, so it is still there while the workers finish their current requests.
    _broker->stop();
}

std::string ServiceAPIServer::boundEndpoint() const
{
    return _broker->boundEndpoint();
}

} // namespace Tivor::ServiceAPI
