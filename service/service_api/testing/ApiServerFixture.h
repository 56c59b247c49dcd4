#pragma once

#include "TestRoutes.h"

#include <Tivor/Base/LogRepeatLimiter.h>
#include <Tivor/ServiceAPI/IPCServer.h>
#include <Tivor/ServiceAPI/ServiceAPIServer.h>
#include <hx/Proto/ProtoChecked.h>
#include <hx/test/ApiTestClient.h>
#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI::Testing {

using namespace std::chrono_literals;

inline std::string bytesOf(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values) {
        bytes += static_cast<char>(v);
    }
    return bytes;
}

// What follows the text in each log line that holds it, in order.
inline std::vector<std::string> textsAfter(const hx::test::LogCapture& log, const std::string& text)
{
    std::vector<std::string> found;
    for (const std::string& line : log.matching(text)) {
        found.push_back(line.substr(line.find(text) + text.size()));
    }
    return found;
}

inline std::string ownGroupName()
{
    const struct group* entry = getgrgid(getegid());
    return entry != nullptr ? entry->gr_name : "root";
}

inline std::string encode(const google::protobuf::MessageLite& msg)
{
    std::string bytes;
    EXPECT_TRUE(Proto::serializeChecked(msg, bytes));
    return bytes;
}

inline std::string requestBytes(const std::string& service, const std::string& operation, int id,
                                std::optional<std::string> data = std::nullopt)
{
    ServiceAPIClientMsg request;
    request.set_service(service);
    request.set_operation(operation);
    request.set_id(id);
    if (data) {
        request.set_data(*data);
    }
    return encode(request);
}

inline std::string echoArgs(const std::string& value)
{
    MsgArgsOptionString args;
    args.set_key("test.key");
    args.set_value(value);
    return encode(args);
}

// A data folder with provisioned keys and a ServiceAPIServer over the test routes on a free
// loopback port. The log of "server" is captured from before the server starts; the log sites
// that hold back repeats start afresh with each test.
class ApiServerTest : public ::testing::Test {
protected:
    static constexpr int GreetingCheckId = 424242;

    void SetUp() override
    {
        LogRepeatLimiter::startAllAfresh();
        hx::test::makeDataFolder(dir.path());
        setenv("APP_DATAPATH", dir.path().c_str(), 1);
        keys = dir / "etc/keys";
        const hx::test::ChildResult keygen =
            hx::test::runChild({hx::test::programPath("hx_api_keygen"), keys, "--group", ownGroupName()});
        ASSERT_TRUE(keygen.exited) << keygen.err;
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
        startServer();
    }

    void TearDown() override
    {
        if (server) {
            server->stop();
        }
    }

    // The route table the server serves.
    virtual std::unique_ptr<RequestDispatcher> makeDispatcher() { return makeTestDispatcher(); }

    // A request of GreetingCheckId that the route table answers without logging.
    virtual std::string greetingCheck() { return requestBytes("Test", "echo", GreetingCheckId, echoArgs("greeted")); }

    void startServer(const FrontendLimits& limits = FrontendLimits())
    {
        server = std::make_unique<ServiceAPIServer>(makeDispatcher(), "tcp://127.0.0.1:*", keys, limits);
        ASSERT_EQ(server->start(), ERR_SUCCESS);
        endpoint = server->boundEndpoint();
        ASSERT_FALSE(endpoint.empty());
    }

    // The server again, with other limits for its clients.
    void restartServer(const FrontendLimits& limits)
    {
        server->stop();
        server.reset();
        startServer(limits);
    }

    hx::test::ApiTestClient::Options clientOptions(const std::string& identity,
                                                   const std::string& clientCert = "")
    {
        hx::test::ApiTestClient::Options options;
        options.endpoint = endpoint;
        options.identity = identity;
        options.serverPublicKey = hx::test::loadCertificateKeys(keys + "/server.key").value().publicKey;
        options.clientKeys =
            hx::test::loadCertificateKeys(clientCert.empty() ? keys + "/hx_cmd.key_secret" : clientCert).value();
        return options;
    }

    std::unique_ptr<hx::test::ApiTestClient> connect(const std::string& identity, bool greet = true)
    {
        hx::test::ApiTestClient::Options options = clientOptions(identity);
        options.probeRouter = greet;
        auto client = std::make_unique<hx::test::ApiTestClient>(options);
        if (greet) {
            awaitGreeting(*client);
        }
        return client;
    }

    // The broker takes one client's messages in order, so the answer to a request sent after
    // the greeting shows that the greeting was taken. The greeting's log line cannot show it:
    // the log holds back a second greeting within a second.
    void awaitGreeting(hx::test::ApiTestClient& client)
    {
        const std::optional<std::string> answer = call(client, greetingCheck());
        ASSERT_TRUE(answer.has_value()) << client.identity();
        EXPECT_EQ(parse(*answer).response().id(), GreetingCheckId) << client.identity();
    }

    // The raw answer to one request, or nothing within the time.
    std::optional<std::string> call(hx::test::ApiTestClient& client, const std::string& bytes,
                                    std::chrono::milliseconds timeout = 5s)
    {
        EXPECT_TRUE(client.send(bytes));
        return client.receive(timeout);
    }

    ServiceAPIServerMsg parse(const std::string& bytes)
    {
        ServiceAPIServerMsg msg;
        EXPECT_TRUE(msg.ParseFromString(bytes));
        return msg;
    }

    // Echo requests answered with their own Id and value.
    void expectServed(hx::test::ApiTestClient& client, int count, int firstId = 1000)
    {
        for (int id = firstId; id < firstId + count; ++id) {
            const std::optional<std::string> answer =
                call(client, requestBytes("Test", "echo", id, echoArgs("v" + std::to_string(id))));
            ASSERT_TRUE(answer.has_value()) << "request " << id;
            const ServiceAPIServerMsg msg = parse(*answer);
            EXPECT_EQ(msg.response().id(), id);
            MsgArgsOptionString result;
            ASSERT_TRUE(result.ParseFromString(msg.response().result()));
            EXPECT_EQ(result.value(), "v" + std::to_string(id));
        }
    }

    hx::test::LogCapture log{"server"};
    hx::test::TempDir dir;
    std::string keys;
    std::unique_ptr<ServiceAPIServer> server;
    std::string endpoint;
};

} // namespace Tivor::ServiceAPI::Testing
