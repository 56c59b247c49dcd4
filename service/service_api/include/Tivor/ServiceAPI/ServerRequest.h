#pragma once

#include <hx/Proto/ProtoChecked.h>
#include <service_api/service_api.pb.h>

#include <memory>
#include <string>

namespace Tivor::ServiceAPI {

// One request's handler: turns the request envelope into the response envelope.
// A fresh object serves exactly one request.
class AbstractServerRequest {
public:
    virtual ~AbstractServerRequest() = default;

    // A new response envelope owned by the caller, or null when none could be made
    // (for instance when the arguments do not parse).
    virtual ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) = 0;

    // The routing identity of the client that asked.
    const std::string& clientIdentity() const { return _clientIdentity; }
    void setClientIdentity(const std::string& identity) { _clientIdentity = identity; }

private:
    std::string _clientIdentity;
};

namespace detail {

// A response envelope carrying the request's Id and, when non-empty, the error text.
std::unique_ptr<ServiceAPIServerMsg> makeResponse(const ServiceAPIClientMsg& request, const std::string& error);
// Puts the encoded result into the response; an unencodable one gives an empty Result and the
// error "failed to serialize result".
void setResult(ServiceAPIServerMsg& response, const google::protobuf::MessageLite& result);

} // namespace detail

// The framework around one handler: parses Args from the request's Data, calls doProcessing
// and encodes its Result. A handler only implements doProcessing, returning a new Result (or
// null) and setting the error text when it fails.
template <typename Args, typename Result>
class ServerRequest : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        Args args;
        if (!args.ParseFromString(request.data())) {
            return nullptr;
        }
        std::string error;
        std::unique_ptr<Result> result(doProcessing(args, error));
        std::unique_ptr<ServiceAPIServerMsg> response = detail::makeResponse(request, error);
        if (result) {
            detail::setResult(*response, *result);
        }
        return response.release();
    }

    virtual Result* doProcessing(const Args& args, std::string& error) = 0;
};

// No arguments: Data is never looked at.
template <typename Result>
class ServerRequest<MsgArgsNone, Result> : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        std::string error;
        std::unique_ptr<Result> result(doProcessing(error));
        std::unique_ptr<ServiceAPIServerMsg> response = detail::makeResponse(request, error);
        if (result) {
            detail::setResult(*response, *result);
        }
        return response.release();
    }

    virtual Result* doProcessing(std::string& error) = 0;
};

// No result: the response never carries Result.
template <typename Args>
class ServerRequest<Args, MsgArgsNone> : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        Args args;
        if (!args.ParseFromString(request.data())) {
            return nullptr;
        }
        std::string error;
        doProcessing(args, error);
        return detail::makeResponse(request, error).release();
    }

    virtual void doProcessing(const Args& args, std::string& error) = 0;
};

template <>
class ServerRequest<MsgArgsNone, MsgArgsNone> : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        std::string error;
        doProcessing(error);
        return detail::makeResponse(request, error).release();
    }

    virtual void doProcessing(std::string& error) = 0;
};

} // namespace Tivor::ServiceAPI
