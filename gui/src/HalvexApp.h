/*
 * Joins the GUI's parts in one object: the service client, the handlers and lists kept as module
 * pointers, the windows and the start-up state. Other code reaches the modules through getters
 * that hand out the stored pointers, some of them through the IApplication interface. Control
 * comes in from three sides: the connection listener's callback, Qt slots, and QML, which reads
 * the properties and calls the invokable methods. Signals carry changes back out. The module
 * pointers start as null, so a getter has something to give only after the module has been made.
 */
#pragma once

#include "SingleApplication.h"
#include "app/IApplication.h"
#include "platform/linux/DockIcon.h"

#include <Tivor/ServiceAPIClient/ServiceAPIClient.h>

#include <QCommandLineParser>
#include <QStringList>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

class QQuickWidget;
class QTranslator;
class QSettings;

namespace Tivor::Gui {

class AppSettings;
class AVStatusHandler;
class Configuration;
class FDAPermissionHandler;
class KernelStatusHandler;
class MainWindow;
class ProductTypeHandler;
class ProtectionIssuesList;
class QivapiStatusHandler;
class ReportPrinter;
class SafeModeHandler;
class ServiceStatusHandler;
class SystemTray;
class DebugHandler;
class DiagnosticHandler;
class FontManager;
class NotificationCenter;
class Quarantine;
class Reports;
class Scan;
class Scheduler;
class UpdateHandler;
class VPNManager;
class TerminationSignals;

// The application object: its one service client, the start-up wait for the service, the
// window, and the orderly quit and restart.
class HalvexApp : public SingleApplication, public IApplication, public ServiceAPI::IConnectionStateListener {
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    Q_PROPERTY(bool updateSupported READ updateSupported CONSTANT)
    // The main window's position, read by the screens when they place a window over it.
    Q_PROPERTY(int x READ x)
    Q_PROPERTY(int y READ y)
public:
    static constexpr int StartupConnectionTimeoutMs = 3000;

    // Qt keeps the reference to argc and the argv pointer, so both must stay valid as long as the
    // application object lives.
    HalvexApp(int& argc, char** argv);
    ~HalvexApp() override;

    bool initialize();
    bool initResources();
    void destroyResources();
    bool initTranslation();
    // The translated name of a classification code; empty for an unknown code.
    static const QString& getClassificationName(const QString& code);
    // Where the resource files are looked for.
    static QString translationResourcePath();
    static QString imageResourcePath();
    bool showFirstStartScreen();
    bool initServiceConnection();
    void updateSupportedCheck();
    void destroyWindow();
    void destroyServiceConnection();
    bool setNotificationFilters();

    void onConnectionStateChange(const ServiceAPI::ConnectionState& state) override;

    // Ownership stays with the unique_ptr: a caller must not delete the client or keep the pointer
    // beyond its life, and gets null while there is none.
    ServiceAPI::ServiceAPIClient* getServiceClient() const override { return _client.get(); }
    Configuration* getConfiguration() const override { return _configuration; }
    AppSettings* getAppSettings() const override { return _appSettings; }
    FontManager* getFontManager() const { return _fontManager; }
    DiagnosticHandler* getDiagnosticHandler() const { return _diagnosticHandler; }
    NotificationCenter* getNotificationCenter() const { return _notificationCenter; }
    Quarantine* getQuarantine() const override { return _quarantine; }
    Reports* getReports() const override { return _reports; }
    Scan* getScan() const { return _scan; }
    Scheduler* getScheduler() const { return _scheduler; }
    VPNManager* getVPNManager() const { return _vpnManager; }
    ProductTypeHandler* getProductTypeHandler() const override { return _productTypeHandler; }
    ProtectionIssuesList* getProtectionIssuesList() const { return _protectionIssuesList; }
    ReportPrinter* getReportPrinter() const { return _reportPrinter; }
    MainWindow* getMainWindow() const { return _mainWindow; }
    Q_INVOKABLE bool isServiceConnected() const override;
    QString classificationName(const QString& code) const override;
    QMetaObject::Connection onLanguageChanged(QObject* receiver, std::function<void()> slot) override;
    // A disabled main window ignores its close button and its logo.
    Q_INVOKABLE void setDisabled(bool disable);
    // The value stays empty; what counts is its notify signal. A QML binding that adds it to a
    // qsTr text is evaluated again on languageChanged, which fetches the text in the new language.
    QString emptyString() const { return {}; }
    // Neither position property has a notify signal, so a QML binding is not evaluated again when
    // the window moves; the value holds for the moment of reading.
    int x() const;
    int y() const;
    // Releases the pointer grab an opened drop-down leaves on a mouse area.
    Q_INVOKABLE void ungrabMouseArea(QObject* areaObject);
    // Declared CONSTANT, so QML does not watch it: the flag has to be settled before the first
    // binding reads it.
    bool updateSupported() const { return _updateSupported; }

signals:
    void initUI();
    void serviceDisconnected();
    void serviceConnectionTimeout();
    void serviceConnected();
    void socialNetworkClicked();
    void languageChanged();
    void firstStartupDone();
    void closedMainWindow();

public slots:
    void onQuit();
    void showUI();
    void showNotificatioWindow();
    void showScan();
    void showScan(const QStringList& areaList);
    void showDockIcon();
    void changeLanguage();
    void onRestart();
    void startScanFromEncodedList(const QString& request);
    // Re-shows the window periodically while critical protection issues remain.
    void onIssuesListChanged();

private slots:
    void onStartupConnectionTimeout();
    void onStartupConnectionSuccess();
    void onHandleArgs(const QStringList& argv);
    void hideDockIcon();
    void setLogLevelFromService();
    void tivorLogoClick();
    void productConfigurationChanged();
    void onFirstStartupDone();

private:
    bool loadUIModules();
    bool loadServiceModules();
    void connectServiceModules();
    void createWindow();
    void destroyModules();
    void addOptions(QCommandLineParser& parser) const;
    // Scans asked for before the window exists, run once it does.
    void keepOrRunScan(const QString& request);

    // Declared first and so destroyed last of the members, after the timers and the parser.
    std::unique_ptr<ServiceAPI::ServiceAPIClient> _client;
    // From here on the modules are plain pointers: destroying the application object does not
    // delete them by itself, so each needs a parent or an explicit delete.
    Configuration* _configuration = nullptr;
    AppSettings* _appSettings = nullptr;
    FontManager* _fontManager = nullptr;
    QTranslator* _translator = nullptr;
    NotificationCenter* _notificationCenter = nullptr;
    DebugHandler* _debugHandler = nullptr;
    UpdateHandler* _updateHandler = nullptr;
    Quarantine* _quarantine = nullptr;
    Reports* _reports = nullptr;
    Scan* _scan = nullptr;
    Scheduler* _scheduler = nullptr;
    VPNManager* _vpnManager = nullptr;
    DiagnosticHandler* _diagnosticHandler = nullptr;
    ProductTypeHandler* _productTypeHandler = nullptr;
    ProtectionIssuesList* _protectionIssuesList = nullptr;
    ServiceStatusHandler* _serviceStatusHandler = nullptr;
    KernelStatusHandler* _kernelStatusHandler = nullptr;
    QivapiStatusHandler* _qivapiStatusHandler = nullptr;
    AVStatusHandler* _avStatusHandler = nullptr;
    SafeModeHandler* _safeModeHandler = nullptr;
    FDAPermissionHandler* _fdaPermissionHandler = nullptr;
    // A C stream has no destructor, so closing it takes an explicit fclose.
    FILE* _nullStream = nullptr;
    QSettings* _userSettings = nullptr;
    ReportPrinter* _reportPrinter = nullptr;
    MainWindow* _mainWindow = nullptr;
    // The first-start window deletes itself when closed.
    QPointer<MainWindow> _firstStartWindow;
    // Turns null by itself once the widget is deleted, so test it before use; the plain pointer
    // below does not.
    QPointer<QQuickWidget> _firstStartWidget;
    QQuickWidget* _quickWidget = nullptr;
    // A child of the main window.
    SystemTray* _systemTray = nullptr;
    DockIcon _dockIcon;
    QTimer _reopenTimer;
    // It fires only while the event loop of its thread runs; code that blocks that thread delays
    // the timeout.
    QTimer _startupTimer;
    // Kept apart from the result, since a result of false alone could not tell a failed load from
    // one not yet tried.
    bool _uiModulesLoaded = false;
    bool _uiModulesResult = false;
    bool _serviceModulesLoaded = false;
    bool _serviceModulesResult = false;
    bool _initialized = false;
    bool _resourcesRegistered = false;
    bool _updateSupported = true;
    bool _minimize = false;
    QCommandLineParser _parser;
    QStringList _pendingScans;
    TerminationSignals* _signals = nullptr;
};

} // namespace Tivor::Gui
