#pragma once
// One request/response exchange of the facade. Defined for the (Args, Result) pairs listed in
// ApiRequests.cpp only, so that the client's templates are compiled once for the tool.

#include "hx/cmd/CException.h"
#include "hx/cmd/IServiceConnection.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <string>

namespace hx::cmd {

template <typename Args, typename Result>
class CApiRequest {
public:
    // Connects through the facade when needed; throws CApiException.
    CApiRequest(IServiceConnection* connection, const std::string& service, const std::string& operation);
    CApiRequest(const CApiRequest&) = delete;
    CApiRequest& operator=(const CApiRequest&) = delete;

    Args* args();
    // Posts and waits for the answer; never null on return. The message lives as long as this.
    Result* perform();
    std::string requestName() const;

    static constexpr int ResponseTimeoutMs = 30000;

private:
    IServiceConnection* _connection;
    yasper::ptr<Tivor::ServiceAPI::Request<Args, Result>> _request;
};

} // namespace hx::cmd
