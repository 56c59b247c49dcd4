#pragma once

#include <Tivor/ServiceAPIClient/ServiceAPIClient.h>
#include <hx/Proto/ProtoChecked.h>
#include <service_api/service_api.pb.h>

#include <climits>
#include <memory>
#include <string>
#include <type_traits>

namespace Tivor::ServiceAPI {

// A request of one route: the argument message the caller fills and the result message the
// answer fills.
template <typename Args, typename Result>
class Request : public AbstractRequest {
public:
    Request(ServiceAPIClient* client, const std::string& service, const std::string& operation)
        : AbstractRequest(client, service, operation), _id(client->nextRequestId()),
          _args(std::make_unique<Args>()), _result(std::make_unique<Result>())
    {
    }

    int id() const override { return _id; }
    Args* args() { return _args.get(); }

    // The result when the request succeeded, else null (error() tells why; it is empty after
    // a plain time-out, which leaves the request pending).
    Result* waitResult(int timeoutMs = DEFAULT_REQUEST_TIMEOUT_MS)
    {
        if (!isCompleted()) {
            wait(timeoutMs);
        }
        return isCompleted() && !isCancelled() && isSucceeded() ? _result.get() : nullptr;
    }

    int serializeArgs(std::string& out) override
    {
        const std::size_t size = _args->ByteSizeLong();
        if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
            return -1;
        }
        // An argument that lacks a required field is refused rather than sent without data.
        if (!Proto::serializeChecked(*_args, out)) {
            return -1;
        }
        return static_cast<int>(out.size());
    }

    bool parseResult(const char* data, int size) override
    {
        if (!_result->ParseFromArray(data, size)) {
            return false;
        }
        markSucceeded();
        return true;
    }

private:
    int _id;
    std::unique_ptr<Args> _args;
    std::unique_ptr<Result> _result;
};

// The concrete request: MsgArgsNone arguments are sent without data, and a MsgArgsNone result
// needs no decoding.
template <typename Args, typename Result>
class RequestImpl : public Request<Args, Result> {
public:
    using Request<Args, Result>::Request;

    int serializeArgs(std::string& out) override
    {
        if constexpr (std::is_same_v<Args, MsgArgsNone>) {
            out.clear();
            return 0;
        } else {
            return Request<Args, Result>::serializeArgs(out);
        }
    }

    bool parseResult(const char* data, int size) override
    {
        if constexpr (std::is_same_v<Result, MsgArgsNone>) {
            this->markSucceeded();
            return true;
        } else {
            return Request<Args, Result>::parseResult(data, size);
        }
    }
};

// A new request, tracked by the client from now on.
template <typename Args, typename Result>
yasper::ptr<Request<Args, Result>> createRequest(ServiceAPIClient* client, const std::string& service,
                                                 const std::string& operation)
{
    yasper::ptr<Request<Args, Result>> request(new RequestImpl<Args, Result>(client, service, operation));
    client->enqueue(request);
    return request;
}

} // namespace Tivor::ServiceAPI
