// The protection-issue handlers with a real client against hx_fake_service, fixture systemctl
// programs and the default (absent) extension listing.
#include <hx/test/TestSupport.h>

#include "FDAPermissionHandler.h"
#include "KernelStatusHandler.h"
#include "ProtectionIssuesList.h"
#include "ServiceStatusHandler.h"
#include "StatusHandlers.h"

#include "app/AppSettings.h"
#include "backends/Configuration.h"
#include "backends/DiagnosticHandler.h"
#include "shell/ProductTypeHandler.h"

#include "DiagnosticAnswers.h"
#include "EventWait.h"
#include "FakeService.h"
#include "FixtureProgram.h"
#include "ScopedEnv.h"
#include "ScriptAnswers.h"

#include <service_api/service_api.pb.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

// Renders one member of a JSON object without the outer braces, so callers join several with
// commas. For "product.managed" and true it gives "product.managed": {"type": "bool", "value":
// true}.
std::string boolEntry(const std::string& key, bool value)
{
    return "\"" + key + "\": {\"type\": \"bool\", \"value\": " + (value ? "true" : "false") + "}";
}

// A fixed version of 10 and 15 keeps the diagnostics independent of the system the tests run on.
OSVersionReader fromTenFifteen()
{
    return [](int& major, int& minor) {
        major = 10;
        minor = 15;
        return true;
    };
}

// The first regular issue, or one with no title.
ProtectionIssueInfo top(const ProtectionIssuesList& list)
{
    ProtectionIssueInfo info;
    list.getTopRegularIssue(&info);
    return info;
}

// A client of the service and the back-ends the handlers ask.
struct Connection {
    explicit Connection(FakeService& service)
        : client(service.connectClient())
        , configuration(client.get())
        , diagnostics(client.get(), &configuration, fromTenFifteen())
    {
    }
    // The result points into this Connection, so the Connection has to outlive each handler that
    // gets it. The tests declare it before the handler, which makes it the later one to be
    // destroyed.
    IssueSources sources(ProductTypeHandler* productType = nullptr)
    {
        // The lambda copies the raw pointer and leaves ownership with client; capturing the
        // unique_ptr by reference would tie it to this object's address for no gain.
        ServiceAPIClient* raw = client.get();
        return {[raw] { return raw->connectionState(); }, &configuration, &diagnostics, productType};
    }

    // The order of these members matters: configuration and diagnostics are constructed with the
    // raw client pointer, and diagnostics also with the address of configuration. Destruction runs
    // the other way round, so neither is left with a dangling pointer.
    std::unique_ptr<ServiceAPIClient> client;
    Configuration configuration;
    DiagnosticHandler diagnostics;
};

#ifdef HX_TEST_HOOKS

// Follows one outage from start to end: the offer to start the service, the report that starting
// didn't help, and the clearing of both once the connection is back.
TEST(ServiceStatusHandlerTest, ALostServiceIsOfferedToStartAndThenReportedBroken)
{
    FixturePrograms programs;
    const QString recorder = programs.writeRecorder("system ctl", 0);
    ScopedEnv systemctl("HX_GUI_SYSTEMCTL", recorder);
    // Stops the test before any action runs if the override is not in place; otherwise "Enable
    // now" could start a service on the real system.
    ASSERT_EQ(qEnvironmentVariable("HX_GUI_SYSTEMCTL"), recorder);

    FakeService service("");
    Connection connection(service);
    // The service is stopped and the loss awaited before the handler exists, so the handler meets
    // the disconnected state in its constructor.
    service.stop();
    ASSERT_TRUE(waitUntil([&] { return connection.client->connectionState() == STATE_DISCONNECTED; }));

    ProtectionIssuesList list;
    ServiceStatusHandler handler(&list, connection.sources());
    ProtectionIssueInfo issue = top(list);
    EXPECT_EQ(issue.priority(), ISSUE_SERVICE_DISCONNECTED);
    EXPECT_EQ(issue.title(), "Your computer is not protected");
    EXPECT_EQ(issue.actionNamesList(), (QStringList{"Enable now", "Later"}));

    // Has to be set before the action, which begins the wait for the service. The short value lets
    // the failure report appear quickly, as the fake service stays down.
    handler.setServiceStartWait(300);
    issue.execAction(0);
    EXPECT_EQ(programs.recorded(), (QStringList{"start", "halvex.service"}));
    ASSERT_TRUE(waitUntil([&] { return top(list).priority() == ISSUE_SERVICE_NOT_WORKING; }));
    EXPECT_EQ(top(list).title(), "The service is not working properly");
    // The failure report has joined the offer to start the service and not replaced it; it merely
    // ranks above it.
    EXPECT_EQ(list.regularIssuesCount(), 2);

    service.startAgain();
    // Reconnecting is up to the client's own retries, hence the much longer limit than for the
    // other waits.
    ASSERT_TRUE(waitUntil([&] { return connection.client->connectionState() == STATE_CONNECTED; },
                          std::chrono::seconds(40)));
    // Called directly so that the check doesn't depend on how the handler learns of the new
    // connection.
    handler.hxServiceConnected();
    EXPECT_EQ(list.regularIssuesCount(), 0);
}

// Covers the path in which the module is not loaded and no system extension is found:
// kernelHandler offers to load it, and the offer's first action runs kernelLauncher.
TEST(KernelStatusHandlerTest, AnUnloadedModuleIsOfferedToLoad)
{
    FixturePrograms programs;
    const QString recorder = programs.writeRecorder("system ctl", 0);
    ScopedEnv systemctl("HX_GUI_SYSTEMCTL", recorder);
    ScopedEnv listing("HX_GUI_SEXTCTL", "");
    ASSERT_EQ(qEnvironmentVariable("HX_GUI_SYSTEMCTL"), recorder);

    FakeService service(kernelStatusRoute(true, DiagnosticHandler::ModuleNotWorking));
    Connection connection(service);
    ProtectionIssuesList list;
    KernelStatusHandler handler(&list, connection.sources());
    ProtectionIssueInfo issue = top(list);
    ASSERT_EQ(issue.priority(), ISSUE_KERNEL_NOT_LOADED);
    EXPECT_EQ(issue.subtitle(), "Load the kernel module to enable the permanent protection");
    EXPECT_EQ(issue.actionNamesList(), (QStringList{"Load now", "Later"}));

    issue.execAction(0);
    EXPECT_EQ(programs.recorded(), (QStringList{"start", "halvex-kernel.service"}));
    // The fake service still reports the module as not working. The issue goes because
    // kernelLauncher takes a result of 0, with no approval pending, as loaded and doesn't ask the
    // diagnostics again.
    EXPECT_EQ(list.regularIssuesCount(), 0);
}

TEST(KernelStatusHandlerTest, AFailedLoadAsksForARestart)
{
    FixturePrograms programs;
    // The recorder is set up with 5 here. That is neither 0 nor the 27 that stands for a pending
    // approval, so kernelLauncher takes its last branch and asks for a restart.
    ScopedEnv systemctl("HX_GUI_SYSTEMCTL", programs.writeRecorder("system ctl", 5));
    FakeService service(kernelStatusRoute(true, DiagnosticHandler::ModuleNotWorking));
    Connection connection(service);
    ProtectionIssuesList list;
    KernelStatusHandler handler(&list, connection.sources());
    handler.kernelLauncher();
    // The offer to load came from the constructor and the restart issue from the failed launch.
    // The offer ranks first, so it is removed below to bring the other to the top.
    EXPECT_EQ(list.regularIssuesCount(), 2);
    list.deleteFromQueue(ISSUE_KERNEL_NOT_LOADED);
    EXPECT_EQ(top(list).title(), "The kernel module cannot be loaded");
}

#endif

TEST(KernelStatusHandlerTest, ALoadedModuleRaisesNothing)
{
    FakeService service(kernelStatusRoute(true, 0));
    Connection connection(service);
    ProtectionIssuesList list;
    // An unrelated issue put in beforehand shows that the handler removes only its own priorities.
    // A default-constructed issue has the priority ISSUE_SERVICE_NOT_WORKING, which
    // handleExtLoaded leaves alone.
    list.addWithPriority(ProtectionIssueInfo());
    KernelStatusHandler handler(&list, connection.sources());
    EXPECT_EQ(list.regularIssuesCount(), 1);
    EXPECT_EQ(top(list).priority(), ISSUE_SERVICE_NOT_WORKING);
}

TEST(FDAPermissionHandlerTest, AKernelModuleWithoutDiskAccessIsCritical)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    {
        // The inner scope matters: QSettings writes its changes to the file at the latest when
        // destroyed, so the name is on disk before AppSettings opens it.
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue("app.product.name", "Halvex");
    }
    AppSettings look(file, QSettings::IniFormat);
    MsgArgsBoolResult granted;
    // The service's own access is answered as granted, so only the kernel module's issue is raised
    // and the regular list stays empty.
    granted.set_result(true);
    FakeService service(kernelStatusRoute(true, DiagnosticHandler::ModuleLacksFullDiskAccess) + "," +
                        route("Diagnostic.checkFDAPermission", resultAnswer(granted)));
    Connection connection(service);
    ProductTypeHandler productType(&look, nullptr, nullptr);
    ProtectionIssuesList list;
    FDAPermissionHandler handler(&list, connection.sources(&productType));
    EXPECT_EQ(list.regularIssuesCount(), 0);
    // An assertion and not an expectation, because reading element 0 below needs the list to hold
    // one.
    ASSERT_EQ(list.criticalIssuesCount(), 1);
    QQmlListProperty<ProtectionIssueInfo> critical = list.criticalIssues();
    // at is a function pointer stored in the property, so the property itself has to be passed as
    // its first argument.
    const ProtectionIssueInfo* issue = critical.at(&critical, 0);
    EXPECT_EQ(issue->priority(), ISSUE_SEXT_FDA);
    EXPECT_EQ(issue->title(), "Halvex needs access to the disk to protect the computer.");
    EXPECT_EQ(issue->actionNamesList(),
              (QStringList{"Open hard disk access preferences...", "Help on this problem"}));

    // Opening the pane leaves the kernel module's issue until access is found granted.
    handler.requestFDA(ISSUE_SEXT_FDA);
    EXPECT_EQ(list.criticalIssuesCount(), 1);
}

// Runs both handlers on one list for each configuration and then empties the list from the top,
// which checks the ranking as well as the presence of the issues.
TEST(StatusHandlersTest, ConfigurationDecidesTheProtectionAndSafeModeIssues)
{
    struct Case {
        bool avEnabled;
        bool managed;
        bool safeMode;
        QList<int> expected;
    };
    // The numbers are priorities: 2 is safe mode and 10 is disabled protection. The second row
    // shows that a managed product gets no issue for disabled protection, the last that safe mode
    // comes first when both apply.
    const Case cases[] = {
        {false, false, false, {10}},
        {false, true, false, {}},
        {true, false, true, {2}},
        {false, false, true, {2, 10}},
    };
    for (const Case& c : cases) {
        FakeService service("", boolEntry("protection.av.enable", c.avEnabled) + "," +
                                    boolEntry("product.managed", c.managed) + "," +
                                    boolEntry("diagnostic.safemode.status", c.safeMode));
        Connection connection(service);
        ProtectionIssuesList list;
        AVStatusHandler av(&list, connection.sources());
        SafeModeHandler safeMode(&list, connection.sources());
        QList<int> queued;
        // getTopRegularIssue returns false once the list is empty. It doesn't remove what it
        // returns, so the loop ends only because each round deletes the issue it has just read.
        for (ProtectionIssueInfo info; list.getTopRegularIssue(&info);) {
            queued.append(info.priority());
            if (info.priority() == ISSUE_SAFE_MODE) {
                // The spy has to exist before the action runs, as it records only signals emitted
                // after its creation. Action 1 is "Disable now".
                QSignalSpy restart(&safeMode, &SafeModeHandler::requestSafeRestart);
                info.execAction(1);
                EXPECT_EQ(restart.count(), 1);
            }
            list.deleteFromQueue(info.priority());
        }
        EXPECT_EQ(queued, c.expected) << c.avEnabled << c.managed << c.safeMode;
    }
}

TEST(StatusHandlersTest, EnableNowSwitchesProtectionOn)
{
    FakeService service("", boolEntry("protection.av.enable", false) + "," + boolEntry("product.managed", false));
    Connection connection(service);
    ProtectionIssuesList list;
    AVStatusHandler av(&list, connection.sources());
    ProtectionIssueInfo issue = top(list);
    ASSERT_EQ(issue.priority(), ISSUE_PROTECTION_DISABLED);
    issue.execAction(0);
    // Read back through the same configuration object, which shows that the action changed the
    // setting itself and not just the list.
    EXPECT_TRUE(connection.configuration.getBool("protection.av.enable"));
    // Reports the new state to the handler by hand, so the test needs no wait for a notification
    // from the service.
    av.avHandler(true);
    EXPECT_EQ(list.regularIssuesCount(), 0);
}

TEST(QivapiStatusHandlerTest, AnEngineDownAsksForARestartUntilItIsBack)
{
    FakeService service("");
    Connection connection(service);
    ProtectionIssuesList list;
    // No answer about the engine: it counts as not loaded.
    QivapiStatusHandler handler(&list, connection.sources());
    EXPECT_EQ(top(list).priority(), ISSUE_RESTART_REQUIRED);
    // The title tells this issue from the kernel module's restart issue, which has the same
    // priority.
    EXPECT_EQ(top(list).title(), "The service is not working properly");
    handler.qivapiHandler(true);
    EXPECT_EQ(list.regularIssuesCount(), 0);
}

} // namespace
