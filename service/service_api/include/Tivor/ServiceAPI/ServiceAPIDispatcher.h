#pragma once

#include <Tivor/ServiceAPI/RequestDispatcher.h>

namespace Tivor::ServiceAPI {

// The service's route table: every operation the service API offers, registered in a fixed
// order (clients and logs rely on it).
class ServiceAPIDispatcher : public RequestDispatcher {
public:
    ServiceAPIDispatcher();
};

} // namespace Tivor::ServiceAPI
