#pragma once

#include <hx/test/TestSupport.h>

#include <Poco/JSON/Object.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace hx::test {

// One of the Python fakes of tests/tools/fakes (oauth_fake.py, soap_fake.py, ...) as a child
// process on 127.0.0.1, answering from a script of JSON answers (see fakelib.py).
class FakeWebService {
public:
    struct Options {
        bool tls = false;
        std::vector<std::pair<std::string, std::string>> env;
        // More arguments for the fake (static_https.py's --root FOLDER).
        std::vector<std::string> arguments;
    };

    // Starts tests/tools/fakes/<program> with its answers; throws std::runtime_error when it
    // prints no port in time.
    FakeWebService(const std::string& program, const std::string& answersJson, const Options& options);
    FakeWebService(const std::string& program, const std::string& answersJson);
    ~FakeWebService();
    FakeWebService(const FakeWebService&) = delete;
    FakeWebService& operator=(const FakeWebService&) = delete;

    unsigned short port() const { return _port; }
    // "http://127.0.0.1:<port><path>" or https when the fake serves TLS.
    std::string url(const std::string& path) const;
    // The throw-away CA of a TLS fake, PEM.
    std::string caPath() const;
    // The requests logged so far, one object each.
    std::vector<Poco::JSON::Object::Ptr> requests() const;
    // The request target (path and query) of each request logged so far, in order.
    std::vector<std::string> targets() const;
    // Waits until at least count requests are logged; false when the time runs out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    TempDir _dir;
    bool _tls = false;
    std::unique_ptr<ChildProcess> _child;
    unsigned short _port = 0;
};

} // namespace hx::test
