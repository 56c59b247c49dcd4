#pragma once

#include <hx/test/TestSupport.h>

#include <Tivor/ServiceAPIClient/ServiceAPIClient.h>

#include <google/protobuf/message_lite.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tivor::Gui::Testing {

// One request as hx_fake_service recorded it.
struct RecordedRequest {
    long ms = 0;
    std::string client;
    std::string route; // "Service.operation"
    int id = 0;
    std::string dataHex;
};

// An hx_fake_service child on its own key folder and port, with the script given, and the
// notifications it is told to post.
class FakeService {
public:
    // routes: the "routes" object's members, e.g. "\"Configuration.getString\": [{...}]";
    // config: the "config" table's members, e.g. "\"product.id\": {\"type\": \"string\", \"value\": \"P\"}".
    explicit FakeService(const std::string& routes, const std::string& config = {});
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    const std::string& endpoint() const { return _endpoint; }
    std::string keysDir() const { return _dir / "data/etc/keys"; }
    std::string dataDir() const { return _dir / "data"; }

    // Posts one notification to every client whose filter takes it, as sent by `source` (none
    // when empty).
    void post(const google::protobuf::MessageLite& notification, const std::string& source = {});

    // Killed, and started again on the same endpoint, script and record file. The records'
    // times count from each start.
    void stop();
    void startAgain();

    std::vector<RecordedRequest> records() const;
    // The first record of that route matching the predicate, waited for.
    bool waitForRecord(const std::string& route, RecordedRequest& found,
                       const std::function<bool(const RecordedRequest&)>& match = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // A client with hx_gui's keys, connected and with the filter "ALL" in force.
    std::unique_ptr<ServiceAPI::ServiceAPIClient> connectClient(const std::string& identity = "GUI_CLIENT_TEST");

private:
    void send(const std::string& line);
    // The first launch takes a free port of its own; a later one binds the port it had.
    void launch(const std::string& again);
    static std::string ownEndpoint();

    hx::test::TempDir _dir;
    std::unique_ptr<hx::test::ChildProcess> _child;
    int _commands = -1;
    std::string _endpoint;
};

} // namespace Tivor::Gui::Testing
