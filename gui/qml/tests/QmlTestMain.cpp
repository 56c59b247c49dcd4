// The QML tests of the components and of the screens: Qt Quick Test over the tst_*.qml files of
// the folder given with -input, offscreen, with the look settings over a copy of the product's
// config.ini and recording fakes of the back-ends the QML calls. Any QML warning fails the run.
// HX_QML_TEST_NAME names the run in the test output.
#include "QmlTestFakes.h"
#include "QmlWarnings.h"

#include "app/AppSettings.h"
#include "backends/Configuration.h"
#include "backends/Scan.h"
#include "backends/TaskConfig.h"
#include "backends/VPNManager.h"
#include "issues/ProtectionIssueInfo.h"
#include "look/FontManager.h"
#include "look/TintedImageProvider.h"
#include "iso/ISOConverter.h"
#include "models/ReportModel.h"
#include "models/SortFilterProxyModel.h"
#include "shell/TivorURLRedirector.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QResource>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <cstdio>
#include <cstdlib>

// hx_gui_lib's QML, which the screens open by their qrc: addresses.
static void initQmlResources()
{
    Q_INIT_RESOURCE(qml);
}

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;

QtMessageHandler previousHandler = nullptr;
WarningLog* warningLog = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && warningLog != nullptr
        && isQmlWarning(message.toStdString())) {
        warningLog->add(message);
    }
    previousHandler(type, context, message);
}

} // namespace

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        // The offscreen platform has no OpenGL.
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        warningLog = new WarningLog(this);
        previousHandler = qInstallMessageHandler(recordWarnings);
        initQmlResources();
        // The images the look settings name.
        QResource::registerResource(QStringLiteral(HX_GUI_SHARE_DIR "/resources.0.dat"));
        _dir = std::make_unique<QTemporaryDir>();
        const QString copy = _dir->filePath(QStringLiteral("config.ini"));
        QFile::copy(QStringLiteral(HX_GUI_SOURCE_DIR "/resources/config.ini"), copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        _settings = new AppSettings(copy, QSettings::IniFormat, this);
        // A short countdown, so the shutdown case runs in seconds.
        _settings->setValue(QStringLiteral("ui.window.shutdown.counter"), QStringLiteral("3"));
        _settings->sync();
        qmlRegisterType<ProtectionIssueInfo>("ProtectionIssueInfo", 1, 0, "ProtectionIssueInfo");
        qmlRegisterType<FontManager>("FontManager", 1, 0, "FontManager");
        qmlRegisterType<Configuration>("ConfigProfile", 1, 0, "ConfigProfile");
        qmlRegisterType<ISOConverter>("HXISOConverter", 1, 0, "ISOConverter");
        qmlRegisterType<TivorURLRedirector>("TivorURLRedirector", 1, 0, "TivorURLRedirector");
        // The screens' enumerations and the task they fill, as hx_gui registers them.
        qmlRegisterType<Scan>("ScanState", 1, 0, "ScanState");
        qmlRegisterType<Scan>("ScanType", 1, 0, "ScanType");
        qmlRegisterType<VPNManager>("VPN", 1, 0, "VPN");
        qmlRegisterType<ReportModel>("ReportModels", 1, 0, "ReportModel");
        qmlRegisterType<SortFilterProxyModel>("HXSortFilterProxyModel", 1, 0, "SortFilterProxyModel");
        qmlRegisterType<TaskConfig>("TaskConfig", 1, 0, "TaskConfig");
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImageProvider(QLatin1String(TintedImageProvider::Name), new TintedImageProvider);
        QQmlContext* context = engine->rootContext();
        auto* config = new FakeConfig(engine);
        context->setContextProperty(QStringLiteral("settings"), _settings);
        context->setContextProperty(QStringLiteral("config"), config);
        context->setContextProperty(QStringLiteral("application"), new FakeApplication(engine));
        context->setContextProperty(QStringLiteral("diagnosticHandler"), new FakeDiagnosticHandler(engine));
        context->setContextProperty(QStringLiteral("protectionIssuesList"), new FakeProtectionIssuesList(engine));
        context->setContextProperty(QStringLiteral("productTypeHandler"), new FakeProductTypeHandler(engine));
        context->setContextProperty(
            QStringLiteral("fontManager"), new FontManager(FontSources{_settings, {}, {}}, engine));
        context->setContextProperty(QStringLiteral("serviceReport"), new FakeReports(engine));
        context->setContextProperty(QStringLiteral("vpn"), new FakeVpn(engine));
        context->setContextProperty(QStringLiteral("notification"), new FakeNotifications(engine));
        context->setContextProperty(QStringLiteral("scaner"), new FakeScan(engine));
        context->setContextProperty(QStringLiteral("scheduler"), new FakeScheduler(engine));
        context->setContextProperty(QStringLiteral("trayIcon"), new FakeTray(engine));
        context->setContextProperty(QStringLiteral("qmlWarnings"), warningLog);
    }

    void cleanupTestCase()
    {
        if (warningLog != nullptr && warningLog->count() > 0) {
            std::fprintf(stderr, "QML warnings (each is a failure):\n%s\n", qPrintable(warningLog->text()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

private:
    std::unique_ptr<QTemporaryDir> _dir;
    AppSettings* _settings = nullptr;
};

// The offscreen platform plugin never frees its screen.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// QUICK_TEST_MAIN_WITH_SETUP would print the macro's name rather than the run's.
int main(int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, HX_QML_TEST_NAME, QUICK_TEST_SOURCE_DIR, &setup);
}

#include "QmlTestMain.moc"
