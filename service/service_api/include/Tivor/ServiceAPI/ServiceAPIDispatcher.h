#pragma once

#include <Tivor/ServiceAPI/RequestDispatcher.h>

#include <string>

namespace Tivor::ServiceAPI {

// The service's route table: every operation the service API offers, registered in a fixed
// order (clients and logs rely on it).
class ServiceAPIDispatcher : public RequestDispatcher {
public:
    ServiceAPIDispatcher();

private:
    template <typename Handler>
    void route(const std::string& service, const std::string& operation);
};

} // namespace Tivor::ServiceAPI
