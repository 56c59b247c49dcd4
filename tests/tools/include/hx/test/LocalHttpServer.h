#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServer;
}

namespace hx::test {

// A web server on 127.0.0.1 with an ephemeral port, answering every request with one
// configurable status and body, and recording the requests as "METHOD /path".
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void answer(int status, const std::string& body);
    void stop();

    unsigned short port() const { return _port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path = "/") const;
    std::vector<std::string> requests() const;

    struct Reply {
        std::mutex mutex;
        int status = 200;
        std::string body;
        std::vector<std::string> requests;
    };

private:
    std::shared_ptr<Reply> _reply;
    std::unique_ptr<Poco::Net::HTTPServer> _server;
    unsigned short _port = 0;
};

} // namespace hx::test
