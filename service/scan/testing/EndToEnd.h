#pragma once

// What the end-to-end cases of the scans and the quarantine share: a real hx_service with its
// engine daemon and the stand-in engine, a keyed API client that keeps the notifications it
// hears, and the databases read with the sqlcipher shell.

#include "hx/test/ApiTestClient.h"
#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include "Tivor/Base/SecretStore.h"
#include "service_api/service_api.pb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hx::test::e2e {

using namespace std::chrono_literals;
using namespace Tivor::ServiceAPI;

// The service's switches without "-pd": it starts and supervises its engine daemon.
inline const std::vector<std::string> WithDaemon = {"-n", "-s", "-f", "-cm", "-e"};

inline std::string encode(const google::protobuf::MessageLite& message)
{
    return message.SerializeAsString();
}

// A message of the service API schema written as text, encoded by protoc as a client would.
inline std::string encodeText(const std::string& type, const std::string& text)
{
    TempDir dir;
    writeFile(dir / "message.txt", text);
    ChildOptions options;
    options.stdinPath = dir / "message.txt";
    const ChildResult result = runChild({"/usr/bin/protoc", "--encode=Tivor.ServiceAPI." + type, "-I",
                                         sourceDir() + "/proto/service_api", "service_api.proto"},
                                        options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// One keyed client of the service's API: asks and keeps the notifications that come meanwhile.
class Client {
public:
    Client(const Installation& installation, const std::string& identity)
    {
        ApiTestClient::Options options;
        options.endpoint = installation.apiEndpoint();
        options.identity = identity;
        options.serverPublicKey = loadCertificateKeys(installation.path("etc/keys/server.key")).value().publicKey;
        options.clientKeys = loadCertificateKeys(installation.path("etc/keys/hx_cmd.key_secret")).value();
        _client = std::make_unique<ApiTestClient>(options);
    }

    ServiceAPIResponse ask(const std::string& service, const std::string& operation, const std::string& data = "")
    {
        ServiceAPIClientMsg request;
        request.set_service(service);
        request.set_operation(operation);
        request.set_id(++_id);
        request.set_data(data);
        EXPECT_TRUE(_client->send(encode(request)));
        for (;;) {
            const std::optional<ServiceAPIServerMsg> msg = next(10s);
            if (!msg) {
                ADD_FAILURE() << "no answer to " << service << "." << operation;
                return {};
            }
            if (msg->has_response()) {
                return msg->response();
            }
            heard.push_back(msg->notification());
        }
    }

    // Sets the client's notification filter: a client hears only the types it asked for.
    void listen(const std::vector<std::string>& types)
    {
        MsgFilterList filters;
        filters.set_action(MsgFilterList::FILTER_ACTION_SET);
        for (const auto& type : types) {
            filters.add_filters()->set_type(type);
        }
        EXPECT_EQ(ask("Notification", "setNtfFilter", encode(filters)).error(), "");
    }

    // The next notification of the type, kept ones first; others are kept in heard.
    std::optional<ServiceAPINotification> waitFor(const std::string& type, std::chrono::milliseconds timeout = 60s)
    {
        for (size_t i = _read; i < heard.size(); ++i) {
            if (heard[i].type() == type) {
                _read = i + 1;
                return heard[i];
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<ServiceAPIServerMsg> msg = next(1s);
            if (!msg || !msg->has_notification()) {
                continue;
            }
            heard.push_back(msg->notification());
            if (msg->notification().type() == type) {
                _read = heard.size();
                return heard.back();
            }
        }
        return std::nullopt;
    }

    // The scan notifications heard so far, as "type hexdata".
    std::vector<std::string> scanNotifications() const
    {
        std::vector<std::string> lines;
        for (const auto& ntf : heard) {
            if (ntf.type().find("NtfScan") != std::string::npos) {
                lines.push_back(ntf.type() + " " + toHex(ntf.data()));
            }
        }
        return lines;
    }

    std::vector<ServiceAPINotification> heard;

private:
    std::optional<ServiceAPIServerMsg> next(std::chrono::milliseconds timeout)
    {
        const std::optional<std::string> bytes = _client->receive(timeout);
        if (!bytes) {
            return std::nullopt;
        }
        ServiceAPIServerMsg msg;
        EXPECT_TRUE(msg.ParseFromString(*bytes));
        return msg;
    }

    std::unique_ptr<ApiTestClient> _client;
    int _id = 0;
    size_t _read = 0;
};

inline const std::string StateType = "Tivor.ServiceAPI.NtfScanStateChanged";
inline const std::string ProgressType = "Tivor.ServiceAPI.NtfScanProgress";

inline std::string sql(const Installation& installation, const std::string& database, const std::string& secret,
                const std::string& script)
{
    const std::string key = Tivor::SecretStore(installation.path("etc/hx_secrets.json")).get(secret);
    const ChildResult result = runSqlcipher(installation.path(database), "PRAGMA key='" + key + "';\n" + script + "\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The key pragma answers "ok" on its own line.
    return result.out.rfind("ok\n", 0) == 0 ? result.out.substr(3) : result.out;
}

// The properties of the stored events of a type, oldest first, once the service stopped.
inline std::vector<std::map<int32_t, std::string>> storedEvents(const Installation& installation,
                                                                const std::string& type)
{
    std::vector<std::map<int32_t, std::string>> events;
    std::istringstream rows(sql(installation, "etc/event_report.db", "reports.db_key",
                                "SELECT hex(notification_ntf) FROM tivor_notifications WHERE "
                                "notification_type='" + type + "' ORDER BY id;"));
    for (std::string row; std::getline(rows, row);) {
        NtfEvent event;
        EXPECT_TRUE(event.ParseFromString(fromHex(row))) << row;
        std::map<int32_t, std::string> properties;
        for (const auto& property : event.properties()) {
            properties[property.key()] = property.value();
        }
        events.push_back(properties);
    }
    return events;
}

// The service's first scan, a custom one of the path, started by a client that listens to the
// scan states, and waited for until it finished.
inline void firstScanToItsEnd(Client& client, const Installation& installation, const std::string& path)
{
    MsgArgsScanConfig args;
    args.mutable_configuration()->add_scanpaths(path);
    args.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
    ASSERT_EQ(toHex(client.ask("Scan", "start", encode(args)).result()), "0801");
    for (;;) {
        const auto state = client.waitFor(StateType);
        ASSERT_TRUE(state) << installation.log();
        if (toHex(state->data()) == "080110031a00") {
            return;
        }
    }
}

// The configuration is written anew: "logger.level" and the further members given.
inline std::unique_ptr<ChildProcess> startWithEngine(Installation& installation, const std::string& members = "")
{
    installation.configure("all:2", members);
    installation.useStandInEngine();
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    if (service != nullptr) {
        EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
    }
    return service;
}

} // namespace hx::test::e2e
