// The tray's protection state and balloons through a recording backend, against hx_fake_service.
#include <hx/test/TestSupport.h>

#include "SystemTray.h"

#include "app/AppSettings.h"
#include "backends/Configuration.h"
#include "backends/DiagnosticHandler.h"
#include "shell/ProductTypeHandler.h"

#include "DiagnosticAnswers.h"
#include "FakeService.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

// Lives in the test, outside the tray: the tray owns its backend, so the test needs a place of its
// own to read the results from.
struct Recorded {
    bool available = true;
    QString toolTip;
    QStringList balloons;
    std::function<void(QSystemTrayIcon::ActivationReason)> activated;
};

// Writes to a Recorded held by reference, which must therefore outlive the tray that owns this
// backend.
class RecordingTray : public TrayBackend {
public:
    explicit RecordingTray(Recorded& record)
        : _record(record)
    {
    }
    bool isAvailable() const override { return _record.available; }
    void setIcon(const QIcon&) override {}
    void setToolTip(const QString& tip) override { _record.toolTip = tip; }
    void setContextMenu(QMenu*) override {}
    void show() override {}
    void showMessage(const QString& title, const QString& message, int durationMs) override
    {
        // Joins the three parts with "|", so title "T", message "info" and 10000 ms are compared
        // as "T|info|10000".
        _record.balloons.append(title + "|" + message + "|" + QString::number(durationMs));
    }
    void onActivated(std::function<void(QSystemTrayIcon::ActivationReason)> handler) override
    {
        // Keeps the tray's handler so that a test can play a click by calling it. The handler
        // refers to the tray and must not be called after the tray is gone.
        _record.activated = std::move(handler);
    }
    void onMessageClicked(std::function<void()>) override {}

private:
    Recorded& _record;
};

// The value is a bare JSON true or false, without quotes, to match the declared type "bool".
std::string avEnabled(bool enabled)
{
    return std::string("\"protection.av.enable\": {\"type\": \"bool\", \"value\": ") + (enabled ? "true" : "false") +
           "}";
}

class SystemTrayTest : public ::testing::Test {
protected:
    SystemTrayTest()
    {
        // The local QSettings writes its values to the file when it is destroyed at the end of the
        // constructor, before a test opens the same path.
        QSettings ini(dir.filePath("config.ini"), QSettings::IniFormat);
        ini.setValue("app.product.name", "Halvex");
    }

    QTemporaryDir dir;
};

TEST_F(SystemTrayTest, TheTooltipTellsWhetherTheComputerIsProtected)
{
    struct Case {
        bool kernelActive;
        int code;
        bool av;
        bool connected;
        const char* tip;
    };
    // The first row meets every condition; each of the others breaks exactly one: the module, the
    // protection setting, the connection, then disk access. A condition missing from updateIcon
    // would make its row fail.
    const Case cases[] = {
        {true, 0, true, true, "Halvex\nComputer Protected."},
        {false, 0, true, true, "Halvex\nDisabled."},
        {true, 0, false, true, "Halvex\nDisabled."},
        {true, 0, true, false, "Halvex\nDisabled."},
        {true, DiagnosticHandler::ModuleLacksFullDiskAccess, true, true, "Halvex\nDisabled."},
    };
    AppSettings look(dir.filePath("config.ini"), QSettings::IniFormat);
    // With no configuration or client the name comes from the ini file, so one handler serves all
    // rows while the service is rebuilt for each.
    ProductTypeHandler productType(&look, nullptr, nullptr);
    for (const Case& c : cases) {
        FakeService service(kernelStatusRoute(c.kernelActive, c.code), avEnabled(c.av));
        auto client = service.connectClient();
        Configuration configuration(client.get());
        // The callback gives 10 and 15 in every row, so only the table's values differ between
        // rows.
        DiagnosticHandler diagnostics(client.get(), &configuration, [](int& major, int& minor) {
            major = 10;
            minor = 15;
            return true;
        });
        Recorded record;
        const bool connected = c.connected;
        // No window and no notification center are given, and the last {} leaves showWindow unset.
        // No slot is called afterwards: the tooltip checked below is the one the constructor sets.
        SystemTray tray(nullptr, nullptr,
                        {&look, &configuration, &diagnostics, &productType, [connected] { return connected; }, {}},
                        std::make_unique<RecordingTray>(record));
        EXPECT_EQ(record.toolTip, c.tip) << c.kernelActive << c.code << c.av << c.connected;
        // The expected status is derived from the tooltip's ending, so text and status are checked
        // to agree.
        EXPECT_EQ(tray.status(), QString(c.tip).endsWith("Protected.") ? SystemTray::Protected : SystemTray::Disabled);
    }
}

TEST_F(SystemTrayTest, AKernelModuleChangeShowsOneBalloon)
{
    AppSettings look(dir.filePath("config.ini"), QSettings::IniFormat);
    ProductTypeHandler productType(&look, nullptr, nullptr);
    FakeService service(kernelStatusRoute(true, 0), avEnabled(true));
    auto client = service.connectClient();
    Configuration configuration(client.get());
    DiagnosticHandler diagnostics(client.get(), &configuration);
    Recorded record;
    SystemTray tray(nullptr, nullptr, {&look, &configuration, &diagnostics, &productType, [] { return true; }, {}},
                    std::make_unique<RecordingTray>(record));
    // The tray starts with the module remembered as inactive, so the first call sees a change and
    // shows a balloon; the second finds the same state and stays quiet.
    tray.kernelModuleStatusChanged();
    tray.kernelModuleStatusChanged();
    EXPECT_EQ(record.balloons, QStringList{"Kernel module is loaded|You computer is protected now|10000"});

    tray.showNotificationMessage("T", "info", "sub");
    tray.showNotificationMessage("T", "info");
    // mid(1) leaves out the kernel module's balloon. The first entry shows the subtitle on a line
    // of its own above the info, the second shows no leading line break without one.
    EXPECT_EQ(record.balloons.mid(1), (QStringList{"T|sub\ninfo|10000", "T|info|10000"}));

    // Without a tray host balloons are dropped.
    record.available = false;
    tray.showNotificationMessage("T", "dropped");
    // Still the three balloons from before: one for the module and two sent directly.
    EXPECT_EQ(record.balloons.size(), 3);

    QSignalSpy clicked(&tray, &SystemTray::clicked);
    // Opening the context menu must not count as a click; the trigger after it must count once.
    // The tray has no window here, so the step that activates it is skipped.
    record.activated(QSystemTrayIcon::Context);
    EXPECT_EQ(clicked.count(), 0);
    record.activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
