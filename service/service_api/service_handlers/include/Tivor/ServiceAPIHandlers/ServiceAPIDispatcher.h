#pragma once

#include <Tivor/ServiceAPIHandlers/HandlerContext.h>
#include <Tivor/ServiceAPI/RequestDispatcher.h>

#include <string>

namespace Tivor::ServiceAPI {

// The service's route table: every operation the service API offers, registered in a fixed
// order (clients and logs rely on it). Its handlers reach the rest of the service through the
// context, which is kept for the table's life.
class ServiceAPIDispatcher : public RequestDispatcher {
public:
    explicit ServiceAPIDispatcher(const HandlerContext& context);

private:
    template <typename Handler>
    void route(const std::string& service, const std::string& operation);

    const HandlerContext _context;
};

} // namespace Tivor::ServiceAPI
