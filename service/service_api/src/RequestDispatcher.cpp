/*
 * Maps a service and operation name to a creator object and builds the handler for a request from
 * it. Routes are added first with addRoute; createServerRequest then looks one up, creates a new
 * handler and gives it the client's identity. The helpers in detail build the response messages,
 * which carry the request's id back to the client. The dispatcher owns the creators it accepted
 * and deletes them in clear.
 */
#include "Tivor/ServiceAPI/RequestDispatcher.h"

#include "ServerLog.h"

#include <Tivor/Base/LogRepeatLimiter.h>
#include <Tivor/Base/LogText.h>

#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

namespace detail {

// The id is copied so that the client can match the answer to its request; an empty error text
// leaves the error field unset.
std::unique_ptr<ServiceAPIServerMsg> makeResponse(const ServiceAPIClientMsg& request, const std::string& error)
{
    auto response = std::make_unique<ServiceAPIServerMsg>();
    ServiceAPIResponse* body = response->mutable_response();
    body->set_id(request.id());
    if (!error.empty()) {
        body->set_error(error);
    }
    return response;
}

void setResult(ServiceAPIServerMsg& response, const google::protobuf::MessageLite& result)
{
    ServiceAPIResponse* body = response.mutable_response();
    if (!Proto::serializeChecked(result, *body->mutable_result())) {
        // A failed serialization may leave some bytes behind, so they are cleared before the error
        // is set and the client gets no partial result.
        body->mutable_result()->clear();
        body->set_error("failed to serialize result");
    }
}

} // namespace detail

RequestDispatcher::~RequestDispatcher()
{
    clear();
}

// On true the dispatcher owns the creator; on false it stays with the caller, who must free it.
bool RequestDispatcher::addRoute(const std::string& service, const std::string& operation,
                                 AbstractServerRequestCreator* creator)
{
    log4cplus::Logger logger = serverLogger();
    const std::string key = service + "." + operation;
    LOG4CPLUS_INFO(logger, "Adding request route: " << key);
    // emplace does not overwrite, so the first creator registered for a key such as "Test.echo"
    // stays in place.
    if (!_routes.emplace(key, creator).second) {
        LOG4CPLUS_WARN(logger, "Failed to add route" << key << ", its already existed.");
        return false;
    }
    return true;
}

// Returns a new handler that the caller must delete, or null if the route is unknown or holds a
// null creator.
AbstractServerRequest* RequestDispatcher::createServerRequest(const std::string& service, const std::string& operation,
                                                              const std::string& identity) const
{
    log4cplus::Logger logger = serverLogger();
    const std::string key = service + "." + operation;
    const auto found = _routes.find(key);
    if (found == _routes.end()) {
        HX_LOG_ERROR_LIMITED(logger, "Request handler not found: " << logSafe(key));
        return nullptr;
    }
    if (found->second == nullptr) {
        LOG4CPLUS_ERROR(logger, "Something strange happened, requestCreator is NULL.");
        return nullptr;
    }
    LOG4CPLUS_TRACE(logger, "Create server request: " << logSafe(key));
    AbstractServerRequest* request = found->second->create();
    request->setClientIdentity(identity);
    return request;
}

// Ownership of the returned message passes to the caller.
ServiceAPIServerMsg* RequestDispatcher::createErrorResponse(const ServiceAPIClientMsg& request, const std::string& error)
{
    return detail::makeResponse(request, error).release();
}

void RequestDispatcher::clear()
{
    for (auto& route : _routes) {
        delete route.second;
    }
    // Emptying the map drops the deleted pointers, so a second clear, such as the one in the
    // destructor, finds nothing to delete.
    _routes.clear();
}

} // namespace Tivor::ServiceAPI
