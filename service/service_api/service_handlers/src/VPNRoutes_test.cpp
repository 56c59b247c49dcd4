// The "VPN" routes.
#include "HandlersFixture.h"

#include <Tivor/AutoDiag/AutoDiagnostics.h>
#include <Tivor/VPN/MessageIDs.h>
#include <Tivor/VPNManager/VPNManager.h>

#include <gtest/gtest.h>

#include <mutex>

namespace Tivor::ServiceAPI::Testing {
namespace {

// The VPN routes over a facade whose worker answers are canned: what each answer becomes.
class VPNRoutesTest : public HandlersTest {
protected:
    struct IdleSupervisor : VPN::DaemonSupervisor {
        void start() override {}
        void stop() override {}
        void restart() override {}
        bool isRunning() override { return false; }
    };
    // Reports that no route is applied and gives empty names.
    struct NoRoutes : VPN::ProxyRouter {
        void sync() override {}
        bool applyRoute() override { return false; }
        void removeRoute() override {}
        bool applied() override { return false; }
        std::string getRoute() override { return {}; }
        std::string getIPSecInterface() override { return {}; }
    };
    struct NoProxy : VPN::ProxyControl {
        void restartFirewallManager() override {}
        void setProxyOutgoingAddress(const std::string&, bool) override {}
    };

    // Builds a real facade whose last argument replaces the link to the worker. That callback
    // records each request and copies the canned answer into the reply; with no answer set it
    // returns false, as for a worker that cannot be reached.
    void beforeServerStarts() override
    {
        facade = std::make_unique<VPN::VPNManager>(
            VPN::VPNManager::Services{*configuration, *diagnostics, nullptr, nullptr},
            VPN::VPNCollaborators{*configuration, supervisor, router, proxy, [] { return nullptr; }, [] {},
                                  dir / "run"},
            [this](int32_t id, const VPN::Message& request, VPN::Message& reply) {
                // The server may call this from its own thread while the test body changes the
                // answer or reads the requests.
                std::lock_guard lock(mutex);
                requests.emplace_back(id, request);
                if (answer)
                    reply = *answer;
                return answer.has_value();
            });
        // Only lends the facade to the base fixture; the unique_ptr keeps it.
        vpn = facade.get();
    }
    void TearDown() override
    {
        // The base goes first, while the facade its raw pointer refers to still exists.
        HandlersTest::TearDown();
        facade.reset();
    }

    // The three collaborators are declared before the facade that uses them, so they are destroyed
    // after it.
    IdleSupervisor supervisor;
    NoRoutes router;
    NoProxy proxy;
    std::unique_ptr<VPN::VPNManager> facade;
    // Guards answer and requests, which the callback and the test body share.
    std::mutex mutex;
    // nullopt: the worker cannot be reached.
    std::optional<VPN::Message> answer;
    std::vector<std::pair<int32_t, VPN::Message>> requests;
};

// Each row sets one worker answer, sends one request and checks three things: the error, the exact
// bytes of the result and the message that reached the worker.
TEST_F(VPNRoutesTest, EachAnswerOfTheFacadeBecomesBytesOrAnError)
{
    MsgArgsVPNCountry germany;
    germany.set_country("de");
    // Holds the worker's canned answer, then the message id the facade should send, the result in
    // hex and the error text. A row with both bytes and error empty expects an empty success.
    struct Row {
        const char* operation;
        std::optional<std::string> data;
        std::optional<VPN::Message> answer;
        int32_t message;
        std::string bytes;
        std::string error;
    };
    using M = VPN::Message;
    // The bytes are protobuf's wire form. "0801" is field 1 with the value 1, the user state being
    // left out; "08551064" is field 1 with 0x55 = 85 used and field 2 with 0x64 = 100 as limit. In
    // the countries row each "0a04" opens a nested message of four bytes, whose "0a02" is followed
    // by the letters of "de" or "fr"; the empty pieces between commas are dropped.
    const std::vector<Row> rows{
        {"getState", std::nullopt, M{{"realState", "1"}, {"userState", "2"}}, VPN::GetStateMessage, "0801", ""},
        {"getState", std::nullopt, M{{"realState", "4"}, {"userState", "0"}}, VPN::GetStateMessage, "08041000", ""},
        {"getState", std::nullopt, M{{"realState", "9"}, {"userState", "0"}}, VPN::GetStateMessage, "",
         "Failed to get VPN state"},
        {"getState", std::nullopt, std::nullopt, VPN::GetStateMessage, "", "Failed to get VPN state"},
        {"getCountries", std::nullopt, M{{"CountriesList", ",,de,,fr,"}}, VPN::GetCountriesMessage,
         "0a040a0264650a040a026672", ""},
        {"getCountries", std::nullopt, M{{"CountriesList", ""}}, VPN::GetCountriesMessage, "", ""},
        {"getCountries", std::nullopt, M{}, VPN::GetCountriesMessage, "", "Failed to get Countries list"},
        {"getTrafficStats", std::nullopt, M{{"limit", "100"}, {"trafficUsed", "85"}}, VPN::GetTrafficMessage,
         "08551064", ""},
        {"getTrafficStats", std::nullopt, M{{"limit", "100"}}, VPN::GetTrafficMessage, "08001064", ""},
        {"getTrafficStats", std::nullopt, std::nullopt, VPN::GetTrafficMessage, "", "Failed to get traffic stats"},
        {"login", std::nullopt, M{}, VPN::LoginMessage, "", ""},
        {"login", std::nullopt, M{{"error", "AUTHENTICATION_ERROR"}}, VPN::LoginMessage, "", "AUTHENTICATION_ERROR"},
        {"login", std::nullopt, std::nullopt, VPN::LoginMessage, "", "CONNECTION_ERROR"},
        {"connect", germany.SerializeAsString(), M{}, VPN::ConnectMessage, "", ""},
        {"connect", germany.SerializeAsString(), M{{"error", "CONNECTION_ERROR"}}, VPN::ConnectMessage, "",
         "CONNECTION_ERROR"},
        {"connect", germany.SerializeAsString(), std::nullopt, VPN::ConnectMessage, "", "CONNECTION_ERROR"},
        {"disconnect", std::nullopt, M{}, VPN::DisconnectMessage, "", ""},
        {"disconnect", std::nullopt, M{{"other", "x"}}, VPN::DisconnectMessage, "", "CONNECTION_ERROR"},
        {"disconnect", std::nullopt, std::nullopt, VPN::DisconnectMessage, "", "Failed to start VPN disconnect"},
        {"getCountry", std::nullopt, M{{"Country", "de"}}, VPN::GetCountryMessage, "0a026465", ""},
        {"getCountry", std::nullopt, M{}, VPN::GetCountryMessage, "", "Failed to get country"},
    };
    for (const Row& row : rows) {
        // Operations repeat in the table, so the trace adds the expected bytes and error to tell
        // the rows apart.
        SCOPED_TRACE(std::string(row.operation) + " " + row.bytes + row.error);
        {
            // The lock must end with this block. The callback takes the same mutex while the
            // request is served, so holding it during ask would block both sides.
            std::lock_guard lock(mutex);
            answer = row.answer;
            // Cleared for each row, so the count below covers this request alone.
            requests.clear();
        }
        const ServiceAPIResponse response = ask("VPN", row.operation, row.data);
        EXPECT_EQ(response.error(), row.error);
        EXPECT_EQ(hx::test::toHex(response.result()), row.bytes);
        std::lock_guard lock(mutex);
        // Exactly one message for each request, with no retry and no extra query. It is fatal
        // because the next lines read element 0.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].first, row.message);
        // Connect is the one operation with an argument; it must reach the worker under the key
        // "country".
        if (row.message == VPN::ConnectMessage) {
            EXPECT_EQ(requests[0].second, (VPN::Message{{"country", "de"}}));
        }
    }
}

// On the base fixture the context has no VPN manager. Login and connect must then answer the
// general code, the others the manager's absence.
TEST_F(HandlersTest, VPNRoutesWithoutAFacadeAnswerTheirOwnErrors)
{
    // Created before the first request, so the lines checked at the end are captured.
    hx::test::LogCapture api("HX_API");
    const std::vector<std::pair<std::string, std::string>> rows{
        {"getState", "No VPNManager instance"},    {"getCountries", "No VPNManager instance"},
        {"getTrafficStats", "No VPNManager instance"}, {"disconnect", "No VPNManager instance"},
        {"getCountry", "No VPNManager instance"},  {"login", "CONNECTION_ERROR"},
    };
    for (const auto& [operation, error] : rows) {
        const ServiceAPIResponse response = ask("VPN", operation);
        EXPECT_EQ(response.error(), error) << operation;
        EXPECT_TRUE(response.result().empty()) << operation;
    }
    MsgArgsVPNCountry any;
    // The handler returns before it reads the country, so an empty one does not affect the answer.
    any.set_country("");
    EXPECT_EQ(ask("VPN", "connect", any.SerializeAsString()).error(), "CONNECTION_ERROR");
    // The login answer hides the cause, so the log must name it.
    EXPECT_TRUE(api.contains("ERROR No vpn instance allocated"));
    EXPECT_TRUE(api.contains("ERROR Disconnect request failure: No VPNManager instance"));
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
