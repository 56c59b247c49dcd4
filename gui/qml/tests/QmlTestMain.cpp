// The QML component tests: Qt Quick Test over gui/qml/tests/tst_*.qml, offscreen, with the
// look settings over a copy of the product's config.ini and recording fakes of the back-ends
// the components call. Any QML warning fails the run.
#include "QmlTestFakes.h"
#include "QmlWarnings.h"

#include "AppSettings.h"
#include "backends/Configuration.h"
#include "issues/ProtectionIssueInfo.h"
#include "look/FontManager.h"
#include "look/TintedImageProvider.h"
#include "iso/ISOConverter.h"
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

QUICK_TEST_MAIN_WITH_SETUP(qml_components, Setup)

#include "QmlTestMain.moc"
