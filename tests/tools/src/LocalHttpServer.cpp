/*
 * Serves one configurable reply to every HTTP request on a loopback port and records what was
 * asked. The server obtains a Handler from Factory for each request, and all of them share one
 * Reply with the LocalHttpServer object. Its mutex guards status, body and request list, since
 * handlers run on server threads while the test calls answer() and requests().
 */
#include "hx/test/LocalHttpServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

namespace hx::test {

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(std::shared_ptr<LocalHttpServer::Reply> reply)
        : _reply(std::move(reply))
    {
    }
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        int status;
        std::string body;
        {
            // Held only while recording and copying, so a slow client does not block the test.
            // Recording comes before sending: a client that has its response will find its request
            // in the list.
            std::lock_guard<std::mutex> lock(_reply->mutex);
            _reply->requests.push_back(request.getMethod() + " " + request.getURI());
            status = _reply->status;
            body = _reply->body;
        }
        response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
        // A HEAD reply announces the length of the body too, but sends none.
        response.setContentLength(static_cast<std::streamsize>(body.size()));
        auto& out = response.send();
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD)
            out << body;
    }

private:
    std::shared_ptr<LocalHttpServer::Reply> _reply;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(std::shared_ptr<LocalHttpServer::Reply> reply)
        : _reply(std::move(reply))
    {
    }
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        // The server deletes the handler once the request is done.
        return new Handler(_reply);
    }

private:
    std::shared_ptr<LocalHttpServer::Reply> _reply;
};

} // namespace

LocalHttpServer::LocalHttpServer()
    : _reply(std::make_shared<Reply>())
{
    // Port 0 lets the kernel choose; the socket is already bound here, so the real port can be
    // read before the server starts.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    _port = socket.address().port();
    auto* params = new Poco::Net::HTTPServerParams;
    params->setKeepAlive(false);
    // The server takes ownership of both the factory and the parameters.
    _server = std::make_unique<Poco::Net::HTTPServer>(new Factory(_reply), socket, params);
    _server->start();
}

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

// Applies to requests handled from now on and leaves the recorded ones in place.
void LocalHttpServer::answer(int status, const std::string& body)
{
    std::lock_guard<std::mutex> lock(_reply->mutex);
    _reply->status = status;
    _reply->body = body;
}

void LocalHttpServer::stop()
{
    // May be called repeatedly, as the destructor does after an explicit stop. Current connections
    // are aborted; url() and requests() keep working because the port and the Reply outlive the
    // server.
    if (_server) {
        _server->stopAll(true);
        _server.reset();
    }
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<std::string> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(_reply->mutex);
    return _reply->requests;
}

} // namespace hx::test
