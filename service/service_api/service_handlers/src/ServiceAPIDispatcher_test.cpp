/*
 * Checks how a service name and an operation name lead to a request handler. One test registers a
 * handler type of its own on a bare dispatcher and looks at duplicates, separate handler objects
 * and missing routes. The other builds the full dispatcher on real collaborators and compares the
 * routes it logs while being constructed with the keys of a fixture file, in order. It then asks
 * for a handler for each of those keys, and feeds those that take arguments a byte they cannot
 * parse.
 */
#include <Tivor/Base/Logger.h>
#include <Tivor/AutoDiag/AutoDiagnostics.h>
#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/QIVCache/QIVProxy.h>
#include <Tivor/Base/SecretStore.h>
#include <Tivor/UpdateManager/UpdateManager.h>
#include <Tivor/ServiceAPIHandlers/ServiceAPIDispatcher.h>
#include "UnstartedUpdateManager.h"
#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI {
namespace {

class NoneReq : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string&) override {}
};

struct RouteRow {
    std::string key;
    bool withArguments;
};

std::vector<RouteRow> routeTable()
{
    std::istringstream lines(hx::test::readFile(hx::test::sourceDir() + "/service/service_api/testing/fixtures/route_keys.txt"));
    std::vector<RouteRow> rows;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            const std::size_t tab = line.find('\t');
            // A line without a tab is taken whole as the key, since substr(0, npos) runs to the
            // end, and counts as taking arguments. Only the exact word none after the tab turns
            // withArguments off.
            rows.push_back({line.substr(0, tab), tab == std::string::npos || line.substr(tab + 1) != "none"});
        }
    }
    return rows;
}

std::vector<std::string> routeKeysInOrder()
{
    std::vector<std::string> keys;
    for (const RouteRow& row : routeTable()) {
        keys.push_back(row.key);
    }
    return keys;
}

TEST(RequestDispatcher, DuplicateRouteIsRefusedAndTheFirstStays)
{
    hx::test::LogCapture log("server");
    RequestDispatcher dispatcher;
    EXPECT_TRUE(dispatcher.addRoute("Test", "echo", new ServerRequestCreator<NoneReq>()));
    // The first creator is handed over as a raw pointer, but this one stays in a unique_ptr: a
    // refused creator still belongs to the caller, who has to delete it.
    auto refused = std::make_unique<ServerRequestCreator<NoneReq>>();
    EXPECT_FALSE(dispatcher.addRoute("Test", "echo", refused.get()));
    EXPECT_TRUE(log.contains("WARN Failed to add routeTest.echo, its already existed."));

    std::unique_ptr<AbstractServerRequest> handler(dispatcher.createServerRequest("Test", "echo", "client-7"));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->clientIdentity(), "client-7");
    // Each request gets its own handler.
    std::unique_ptr<AbstractServerRequest> other(dispatcher.createServerRequest("Test", "echo", "client-8"));
    EXPECT_NE(handler.get(), other.get());
    EXPECT_EQ(dispatcher.createServerRequest("Test", "Echo", "client-7"), nullptr);
    EXPECT_TRUE(log.contains("ERROR Request handler not found: Test.Echo"));
}

TEST(ServiceAPIDispatcher, RoutesAreRegisteredInTableOrder)
{
    const std::vector<std::string> table = routeKeysInOrder();
    ASSERT_EQ(table.size(), 75u);
    // The capture has to be in place before the dispatcher is built, because the routes are logged
    // during its construction and are read back from this capture below.
    hx::test::LogCapture log("server");
    // Registering calls no collaborator; the context only has to exist.
    hx::test::TempDir dir;
    SecretStore secrets(dir / "hx_secrets.json");
    Configuration::ConfigurationManager configuration(secrets);
    AutoDiagnostics diagnostics(configuration, Tivor::Logger::instance());
    struct NoResume : IDecisionResume {
        void processPostponedSample(uint32_t, const std::string&) override {}
    } resume;
    const auto updates = Tivor::Testing::unstartedUpdateManager(configuration);
    QIVProxy verdictCache(configuration, diagnostics, *updates, secrets, dir.path());
    ServiceAPIDispatcher dispatcher(HandlerContext{configuration, diagnostics, resume, verdictCache, Tivor::Logger::instance()});
    std::vector<std::string> registered;
    const std::string prefix = "INFO Adding request route: ";
    for (const std::string& line : log.matching(prefix)) {
        registered.push_back(line.substr(prefix.size()));
    }
    EXPECT_EQ(registered, table);
    std::size_t withArguments = 0;
    for (const RouteRow& row : routeTable()) {
        // Splits at the first dot, so Test.echo would give the service Test and the operation
        // echo.
        const std::size_t dot = row.key.find('.');
        std::unique_ptr<AbstractServerRequest> handler(
            dispatcher.createServerRequest(row.key.substr(0, dot), row.key.substr(dot + 1), "client"));
        ASSERT_NE(handler, nullptr) << row.key;
        if (row.withArguments) {
            ++withArguments;
            // No argument message parses the single byte ff, so the handler answers nothing and
            // never runs; a handler over no arguments would run, and is not called here.
            ServiceAPIClientMsg request;
            request.set_id(1);
            request.set_data(std::string(1, '\xff'));
            std::unique_ptr<ServiceAPIServerMsg> response(handler->process(request));
            EXPECT_EQ(response, nullptr) << row.key << " does not parse arguments";
        }
    }
    // Of the 75 rows, 46 take arguments and 29 do not. The fixed count catches a fixture whose
    // markers changed, which would otherwise let the loop probe fewer handlers unnoticed.
    EXPECT_EQ(withArguments, 46u);
    // Keys are matched exactly: a variant in letter case finds no handler.
    EXPECT_EQ(dispatcher.createServerRequest("configuration", "getBool", "client"), nullptr);
    EXPECT_EQ(dispatcher.createServerRequest("VPN", "GetState", "client"), nullptr);
    EXPECT_FALSE(log.contains("Failed to add route"));
}

} // namespace
} // namespace Tivor::ServiceAPI
