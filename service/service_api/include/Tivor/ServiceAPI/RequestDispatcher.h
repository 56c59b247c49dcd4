#pragma once

#include <Tivor/ServiceAPI/ServerRequest.h>

#include <map>
#include <string>

namespace Tivor::ServiceAPI {

// Makes the handler object of one route, a new one per request.
class AbstractServerRequestCreator {
public:
    virtual ~AbstractServerRequestCreator() = default;
    virtual AbstractServerRequest* create() = 0;
};

template <typename H>
class ServerRequestCreator : public AbstractServerRequestCreator {
public:
    AbstractServerRequest* create() override { return new H(); }
};

// The route table: "Service.Operation" (case-sensitive) to the creator of its handler.
// Filled before any worker runs and only read afterwards.
class RequestDispatcher {
public:
    RequestDispatcher() = default;
    virtual ~RequestDispatcher();
    RequestDispatcher(const RequestDispatcher&) = delete;
    RequestDispatcher& operator=(const RequestDispatcher&) = delete;

    // Takes the creator on success. A duplicate key is refused and the creator stays with
    // the caller.
    bool addRoute(const std::string& service, const std::string& operation, AbstractServerRequestCreator* creator);

    // A new handler owned by the caller, knowing the client's identity; null when no route.
    // Virtual so that a test double can see the requests of routes it does not serve.
    virtual AbstractServerRequest* createServerRequest(const std::string& service, const std::string& operation,
                                               const std::string& identity) const;

    static ServiceAPIServerMsg* createErrorResponse(const ServiceAPIClientMsg& request, const std::string& error);

    void clear();

private:
    std::map<std::string, AbstractServerRequestCreator*> _routes;
};

} // namespace Tivor::ServiceAPI
