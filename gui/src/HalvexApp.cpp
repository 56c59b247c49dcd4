/*
 * Runs the GUI process: starts it, ties it to the service, owns its back-ends and windows, and
 * takes it apart. initialize() shows the first-start screen if it is due and opens the connection;
 * a connection or the time-out then reaches onStartupConnectionSuccess(), which builds the
 * configuration, the modules and, unless the first-start window is still open, the main window.
 * From there the signals of the connection and of the notification centre drive the handlers, tray
 * and screens. Scan requests wait in _pendingScans until the main window exists. Teardown goes
 * window, modules, client, since each uses the next.
 */
#include "HalvexApp.h"
#include "look/TintedImageProvider.h"

#include "app/AppSettings.h"
#include "iso/ISOConverter.h"
#include "look/FontManager.h"

#include "Logger.h"
#include "RestartLoop.h"
#include "ScanRequest.h"
#include "backends/Configuration.h"
#include "backends/DebugHandler.h"
#include "backends/DiagnosticHandler.h"
#include "backends/Quarantine.h"
#include "backends/Reports.h"
#include "backends/Scan.h"
#include "backends/Scheduler.h"
#include "backends/TaskConfig.h"
#include "backends/UpdateHandler.h"
#include "backends/VPNManager.h"
#include "issues/FDAPermissionHandler.h"
#include "issues/KernelStatusHandler.h"
#include "issues/ProtectionIssuesList.h"
#include "issues/ServiceStatusHandler.h"
#include "issues/StatusHandlers.h"
#include "models/FileSystemModel.h"
#include "models/ReportModel.h"
#include "printing/ReportPrinter.h"
#include "models/QuarantineModel.h"
#include "models/SortFilterProxyModel.h"
#include "notifications/NotificationCenter.h"
#include "shell/MainWindow.h"
#include "shell/ProductTypeHandler.h"
#include "shell/SystemManagement.h"
#include "shell/TivorURLRedirector.h"
#include "tray/SystemTray.h"
#include "notifications/NotificationSubscriptions.h"
#ifdef HX_TEST_HOOKS
#include "TestHook.h"
#endif
#include "platform/linux/TerminationSignals.h"

#include <Tivor/Base/AppDataPath.h>
#include <Tivor/ServiceAPIClient/ClientKeys.h>
#include <Tivor/ServiceAPIClient/Request.h>
#include <Tivor/Util/SystemISOLocale.h>

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QResource>
#include <QTranslator>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <iostream>
#include <limits>
#include <sys/utsname.h>
#include <unistd.h>

// The window's QML is compiled into this static library, whose resources the linker would
// otherwise leave out of the program.
static void initQmlResources()
{
    // Q_INIT_RESOURCE declares a function of the global namespace. Used inside Tivor::Gui it would
    // name one in that namespace and fail to link, which is why this helper stands outside it.
    Q_INIT_RESOURCE(qml);
}

namespace Tivor::Gui {

namespace {

const QString ScanOption = QStringLiteral("scan");
const QString MinimizeOption = QStringLiteral("minimize");
// The quarantine filter that leaves the exclusions out.
constexpr int QuarantineNotExcluded = 2;

// The process keeps the language in force and the classification names across restarts of
// the application object.
QString& languageInForce()
{
    static QString code;
    return code;
}

QMap<QString, QString>& classificationNames()
{
    static QMap<QString, QString> names;
    return names;
}

// tr() asks the translators installed at the moment of the call, so the map holds finished strings
// that do not follow a later change of language. initTranslation() therefore calls this after
// installing the new translator; any earlier, the names would come out in the previous language.
void rebuildClassificationNames()
{
    classificationNames() = {
        {QStringLiteral("0"), QObject::tr("Unknown")},   {QStringLiteral("10"), QObject::tr("Not classified")},
        {QStringLiteral("20"), QObject::tr("Suspicious")}, {QStringLiteral("30"), QObject::tr("Goodware")},
        {QStringLiteral("40"), QObject::tr("Damaged")},  {QStringLiteral("100"), QObject::tr("Malware")},
        {QStringLiteral("203"), QObject::tr("PUP")},
    };
}

} // namespace

// Sets up only what needs neither service nor window. Qt keeps referring to argc and argv, so both
// must outlive this object.
HalvexApp::HalvexApp(int& argc, char** argv) : SingleApplication(argc, argv)
{
    initQmlResources();
#ifdef HX_TEST_HOOKS
    new TestHook(this);
#endif
    // Owned through its parent, so nothing deletes it by hand. A request becomes an ordinary
    // quit() and takes the same way out as any other; arm() follows in
    // onStartupConnectionSuccess(), once the modules are built.
    _signals = new TerminationSignals(this);
    connect(_signals, &TerminationSignals::terminationRequested, this, &QCoreApplication::quit);
    addOptions(_parser);
    updateSupportedCheck();
    // Launches that come before the window are kept, not dropped (a file manager's scan may
    // be the very launch that started this instance's neighbour).
    connect(this, &SingleApplication::handleArgs, this, &HalvexApp::onHandleArgs);
}

// Covers the exits on which onQuit() did not run. After a normal quit the three calls find their
// members null and do nothing, because each clears what it frees.
HalvexApp::~HalvexApp()
{
    destroyWindow();
    destroyModules();
    destroyServiceConnection();
}

// Shared by the start-up parser and the one in onHandleArgs(), so a second launch understands the
// same options as the first.
void HalvexApp::addOptions(QCommandLineParser& parser) const
{
    parser.addOption(QCommandLineOption(MinimizeOption, QStringLiteral("minimize gui to tray")));
    // Naming a value makes it mandatory: --scan at the end of the line without one is a parse
    // error. The value is a single string for the whole list, which checkScanRequest() takes apart
    // later.
    parser.addOption(QCommandLineOption({QStringLiteral("s"), ScanOption},
                                        QStringLiteral("Scan all files and directories in a list <item>."),
                                        QStringLiteral("item")));
}

void HalvexApp::updateSupportedCheck()
{
    _updateSupported = true;
    // The rule is about one macOS release; os-release versions of other systems mean nothing to it.
    struct utsname system{};
    if (uname(&system) == 0 && std::string(system.sysname) == "Darwin" && OSInfo::isCatalinaOrNewer_OSX()) {
        _updateSupported = false;
        qInfo() << "Update sigs not implemented yet for Catalina and above";
    }
}

bool HalvexApp::initialize()
{
    if (arguments().size() > 1) {
        // process() prints a message and ends the process on an unknown option or a missing value.
        // That suits the launch the user has just typed; onHandleArgs() uses parse() instead.
        _parser.process(arguments());
        _minimize = _parser.isSet(MinimizeOption);
        // The launch that starts this instance may carry the user's scan; it runs once the
        // window exists.
        const QString scan = _parser.value(ScanOption);
        if (!scan.isEmpty()) {
            _pendingScans.append(scan);
        }
    }
    _userSettings = new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvex"), QString());
    // A missing key reads as false, so the screen is tried at each start until
    // onFirstStartupDone() has written the key.
    if (_userSettings->value(QStringLiteral("ui.first.start.done")).toBool() != true) {
        if (!showFirstStartScreen()) {
            qWarning() << "Showing FirstStartScreen failed";
        }
    }
    qInfo() << "Creating connection to service.";
    initServiceConnection();
    return true;
}

bool HalvexApp::showFirstStartScreen()
{
    qInfo() << "Initializing first-start UI window";
    if (!loadUIModules()) {
        qWarning() << "Loading of UI modules failed";
        return false;
    }
    // A missing setting reads as an empty string and counts as disabled, which is no failure.
    // ui.first.start.done stays unset, so the screen still appears at a later start if the setting
    // has become true.
    if (_appSettings->value(QStringLiteral("ui.show.first.startup.screen")).toString() != QStringLiteral("true")) {
        qDebug() << "Showing first-start screen is disabled.";
        return true;
    }
    _firstStartWindow = new MainWindow(false, _appSettings, [this] {
        return _productTypeHandler != nullptr ? _productTypeHandler->productName() : QString();
    });
    _firstStartWidget = new QQuickWidget();
    _firstStartWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    QQmlContext* context = _firstStartWidget->rootContext();
    // The names must be in the context before setSource(), since loading the screen already
    // evaluates the bindings that use them. The type registration below has to come first for the
    // same reason.
    context->setContextProperty(QStringLiteral("settings"), _appSettings);
    context->setContextProperty(QStringLiteral("application"), this);
    context->setContextProperty(QStringLiteral("productTypeHandler"), _productTypeHandler);
    qmlRegisterType<FontManager>("FontManager", 1, 0, "FontManager");
    _firstStartWidget->setSource(QUrl(QStringLiteral("qrc:/qml/screens/first_start.qml")));
    _firstStartWindow->setCentralWidget(_firstStartWidget);
    _firstStartWindow->setDisabled(false);
    // Closing the window also deletes it; _firstStartWindow then turns null by itself, which is
    // why its users ask isNull() before they touch it.
    _firstStartWindow->setAttribute(Qt::WA_DeleteOnClose);
    _firstStartWindow->setWindowFlags(Qt::FramelessWindowHint);
    _firstStartWindow->show();
    // Queued for two reasons. The screen can raise the signal from its own script, and the slot
    // deletes that screen, so it must wait until the script has returned. And
    // onStartupConnectionSuccess() raises it before it sets _initialized; when the queued slot
    // runs, the flag is true and the main window gets built.
    connect(this, &HalvexApp::firstStartupDone, this, &HalvexApp::onFirstStartupDone, Qt::QueuedConnection);
    return true;
}

void HalvexApp::onFirstStartupDone()
{
    // The screen's own time-out and the service's connection may both have asked.
    if (_firstStartWindow.isNull()) {
        return;
    }
    qDebug() << "Closing first-start window";
    _userSettings->setValue(QStringLiteral("ui.first.start.done"), true);
    _userSettings->sync();
    disconnect(this, &HalvexApp::firstStartupDone, this, &HalvexApp::onFirstStartupDone);
    disconnect(this, &HalvexApp::serviceConnected, this, &HalvexApp::firstStartupDone);
    destroyWindow();
    // Before the start-up has built the back-ends there is nothing to show them with; the
    // start-up builds the window itself once the first-start window is gone.
    if (_initialized) {
        createWindow();
    }
}

int HalvexApp::x() const
{
    return _mainWindow != nullptr ? _mainWindow->x() : 0;
}

int HalvexApp::y() const
{
    return _mainWindow != nullptr ? _mainWindow->y() : 0;
}

// Frees the mouse from whichever item holds it. ungrabMouse() works only for the current holder,
// so the given item first takes the grab over and then lets go, which leaves no holder. Null and
// objects that are no QQuickItem fail the cast and are only logged.
void HalvexApp::ungrabMouseArea(QObject* areaObject)
{
    auto* item = qobject_cast<QQuickItem*>(areaObject);
    if (item == nullptr) {
        qDebug() << "Called ungrabMouseArea() with bad argument";
        return;
    }
    item->grabMouse();
    item->ungrabMouse();
}

namespace {

// The types live as long as the process: a restart's new application object must not register
// them again.
void registerQmlTypes()
{
    static const bool registered = [] {
        // Enumerations the screens read through a type of their own, and the types they create.
        qmlRegisterType<Scan>("ScanState", 1, 0, "ScanState");
        qmlRegisterType<Scan>("ScanType", 1, 0, "ScanType");
        qmlRegisterType<VPNManager>("VPN", 1, 0, "VPN");
        qmlRegisterType<Reports>("DiagramKeys", 1, 0, "DiagramKeys");
        qmlRegisterType<Configuration>("ConfigProfile", 1, 0, "ConfigProfile");
        qmlRegisterType<ReportModel>("ReportModels", 1, 0, "ReportModel");
        qmlRegisterType<QuarantineModel>("QuarantineModels", 1, 0, "QuarantineModel");
        qmlRegisterType<FileSystemModel>("FileSystemModels", 1, 0, "FileSystemModel");
        qmlRegisterType<SortFilterProxyModel>("HXSortFilterProxyModel", 1, 0, "SortFilterProxyModel");
        qmlRegisterType<ISOConverter>("HXISOConverter", 1, 0, "ISOConverter");
        qmlRegisterType<TivorURLRedirector>("TivorURLRedirector", 1, 0, "TivorURLRedirector");
        qmlRegisterType<DiagnosticHandler>("CONNECTION_STATUS", 1, 0, "CONNECTION_STATUS");
        qmlRegisterType<TaskConfig>("TaskConfig", 1, 0, "TaskConfig");
        qmlRegisterType<ProductTypeHandler>("ProductType", 1, 0, "ProductType");
        qmlRegisterType<ProtectionIssueInfo>("ProtectionIssueInfo", 1, 0, "ProtectionIssueInfo");
        qmlRegisterType<FontManager>("FontManager", 1, 0, "FontManager");
        qmlRegisterType<SystemTray>("HXStatusIcon", 1, 0, "Status");
        return true;
    }();
    (void)registered;
}

} // namespace

// Does its work once and then repeats the first result. The first call comes from
// showFirstStartScreen() when that screen is due, otherwise from onStartupConnectionSuccess();
// without the guard the second call would leak the settings, fonts and product handler of the
// first.
bool HalvexApp::loadUIModules()
{
    if (_uiModulesLoaded) {
        return _uiModulesResult;
    }
    qInfo() << "Initializing UI modules";
    if (initResources()) {
        // A translation that cannot be loaded leaves the source texts; the GUI still works.
        initTranslation();
        _uiModulesResult = true;
        emit languageChanged();
    } else {
        qWarning() << "Init modules failed";
        _uiModulesResult = false;
    }
    // Comes after initResources() because a path starting with :/ is looked up among the
    // registered resources. The object is made even when registration failed, so _appSettings is
    // not null afterwards, whatever the result.
    _appSettings = new AppSettings(QStringLiteral(":/config.ini"), QSettings::IniFormat);
    _fontManager = new FontManager();
    connect(this, &HalvexApp::languageChanged, _fontManager, &FontManager::updateFonts);
    _productTypeHandler = new ProductTypeHandler();
    _uiModulesLoaded = true;
    return _uiModulesResult;
}

QString HalvexApp::translationResourcePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/i18n.dat");
}

QString HalvexApp::imageResourcePath()
{
    // No separator is added, so the data path is expected to end in a slash.
    return QString::fromStdString(AppDataPath::GetAppDataPath().toString()) + QStringLiteral("share/resources.dat");
}

bool HalvexApp::initResources()
{
    // Without translations the GUI still works in its source texts; without images it has no
    // look settings and cannot size a window.
    _resourcesRegistered = true;
    if (!QResource::registerResource(translationResourcePath())) {
        qCritical().noquote() << "Failed to load translation resources. " + translationResourcePath();
    }
    if (!QResource::registerResource(imageResourcePath())) {
        qCritical().noquote() << "Failed to load images resources. " + imageResourcePath();
        return false;
    }
    return true;
}

void HalvexApp::destroyResources()
{
    // Reading and clearing the flag in one step makes a second call do nothing. The paths must
    // equal those used at registration, since Qt finds the resource by its file name.
    if (!std::exchange(_resourcesRegistered, false)) {
        return;
    }
    if (!QResource::unregisterResource(translationResourcePath())) {
        qCritical().noquote() << "Failed to unload translation resources. " + translationResourcePath();
    }
    if (!QResource::unregisterResource(imageResourcePath())) {
        qCritical().noquote() << "Failed to unload images resources. " + imageResourcePath();
    }
}

// Takes the language from product.language, else from the system, else English, and swaps the
// translator. On the first-start path there is no _configuration yet, so the system decides;
// createWindow() comes back here through changeLanguage() when the setting can be read. Returns
// false only when the translation file does not load, and then the previous translator and
// classification names stay in use.
bool HalvexApp::initTranslation()
{
    const QString configured =
        _configuration != nullptr ? _configuration->getString(QStringLiteral("product.language")) : QString();
    QString code;
    if (!configured.isEmpty()) {
        if (configured == languageInForce()) {
            qDebug() << "Translation is already set";
            return true;
        }
        code = ISOConverter::toISO_639_1(configured);
    } else {
        std::string system;
        if (SystemISOLocale::getSystemISOLocale(false, system)) {
            // A system locale of pt-BR becomes pt_br and so leads to the file :/i18n/i18n_pt_br.
            code = QString::fromStdString(system).toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
        }
    }
    if (code.isEmpty()) {
        qInfo() << "Not found correct product language, setting default value";
        code = QStringLiteral("en");
    }
    languageInForce() = code;
    const QString file = QStringLiteral(":/i18n/i18n_") + code;
    qDebug().noquote() << "set translation from file: " + file;
    auto* translator = new QTranslator();
    if (!translator->load(file)) {
        qWarning() << "Failed loading translation from file";
        delete translator;
        return false;
    }
    installTranslator(translator);
    // A translator left underneath would answer in the previous language for any text the
    // new one lacks.
    if (_translator != nullptr) {
        removeTranslator(_translator);
        delete _translator;
    }
    _translator = translator;
    rebuildClassificationNames();
    return true;
}

// The signal goes out even when the language stayed the same or the file did not load:
// createWindow() relies on it to give a freshly built tray its texts.
void HalvexApp::changeLanguage()
{
    initTranslation();
    emit languageChanged();
}

// For code 40 this gives the translation of Damaged. An unknown code adds an empty entry to the
// map and returns an empty string. The reference points into the map, which
// rebuildClassificationNames() replaces, so a caller that needs the name beyond a language change
// has to copy it.
const QString& HalvexApp::getClassificationName(const QString& code)
{
    return classificationNames()[code];
}

QString HalvexApp::classificationName(const QString& code) const
{
    return getClassificationName(code);
}

QMetaObject::Connection HalvexApp::onLanguageChanged(QObject* receiver, std::function<void()> slot)
{
    return connect(this, &HalvexApp::languageChanged, receiver, std::move(slot));
}

// Builds the back-ends around the raw client pointer, which is why destroyModules() must run
// before the client is freed. Expects _configuration and the objects made by loadUIModules() to
// exist. A second call only returns the first result.
bool HalvexApp::loadServiceModules()
{
    if (_serviceModulesLoaded) {
        return _serviceModulesResult;
    }
    qInfo() << "creating core backends.";
    _notificationCenter = new NotificationCenter(_client.get());
    // Evaluated when the centre calls it, not now, so the look follows the settings and fonts of
    // that moment. The null checks matter at teardown, where _appSettings is deleted before the
    // centre.
    _notificationCenter->setLookProvider([this] {
        NotifyLook look;
        if (_appSettings != nullptr) {
            look.backgroundColor = _appSettings->value(QStringLiteral("ui.window.notification.background.color")).toString();
            look.textColor = _appSettings->value(QStringLiteral("ui.window.notification.text.color")).toString();
            look.iconPath = _appSettings->value(QStringLiteral("tray.icon.enabled")).toString();
        }
        if (_fontManager != nullptr) {
            look.regularFont = _fontManager->regularFont();
            look.boldFont = _fontManager->boldFont();
        }
        return look;
    });
    _debugHandler = new DebugHandler(_client.get());
    _updateHandler = new UpdateHandler(_client.get());
    _quarantine = new Quarantine(_client.get());
    // The second callback uses _quarantine without a null check, so Quarantine has to be built
    // before Reports and deleted after it.
    _reports = new Reports(
        _client.get(), [this] { return isServiceConnected(); },
        [this] { return _quarantine->getItemsCount(QuarantineNotExcluded); });
    _reportPrinter = new ReportPrinter(_appSettings);
    _scan = new Scan(_client.get());
    _scheduler = new Scheduler(_client.get());
    _vpnManager = new VPNManager(_client.get(), systemVersionReader(), [this] {
        return _configuration != nullptr && _configuration->getBool(QStringLiteral("module.vpn.available"));
    });
    _notificationCenter->setVpnCountryProvider([this] { return _vpnManager->getCountry(); });
    _diagnosticHandler = new DiagnosticHandler(_client.get(), _configuration);
    _protectionIssuesList = new ProtectionIssuesList();
    // The pointers are taken as they stand here, so the diagnostic handler has to be built above
    // this line. The connection state is a callback instead, because it changes and _client may be
    // gone when it is asked.
    const IssueSources sources{
        [this] { return _client ? _client->connectionState() : ServiceAPI::STATE_NOT_STARTED; },
        _configuration, _diagnosticHandler, _productTypeHandler};
    _serviceStatusHandler = new ServiceStatusHandler(_protectionIssuesList, sources);
    _kernelStatusHandler = new KernelStatusHandler(_protectionIssuesList, sources);
    _qivapiStatusHandler = new QivapiStatusHandler(_protectionIssuesList, sources);
    _avStatusHandler = new AVStatusHandler(_protectionIssuesList, sources);
    _safeModeHandler = new SafeModeHandler(_protectionIssuesList, sources);
    _fdaPermissionHandler = new FDAPermissionHandler(_protectionIssuesList, sources);
    // Before the first filter is sent, so that no notification finds its type unobserved.
    addNotificationObservers(*_client, *_notificationCenter);
    connectServiceModules();
    _serviceModulesResult = true;
    _serviceModulesLoaded = true;
    return _serviceModulesResult;
}

void HalvexApp::connectServiceModules()
{
    // In this order: slots of one signal run in the order they were connected, and a service
    // that comes up is asked in the order the screens were designed around.
    connect(_notificationCenter, &NotificationCenter::languageChangedNotify, this, &HalvexApp::changeLanguage);
    connect(_notificationCenter, &NotificationCenter::loggerStateChanged, Logger::instance(),
            &Logger::setLoggerState);
    connect(this, &HalvexApp::serviceConnected, this, &HalvexApp::setLogLevelFromService);
    connect(this, &HalvexApp::serviceConnected, _reports, &Reports::startTimer);
    connect(this, &HalvexApp::serviceDisconnected, _reports, &Reports::stopTimer);
    connect(_protectionIssuesList, &ProtectionIssuesList::requstNotificationWindow, this,
            &HalvexApp::showNotificatioWindow);
    connect(_protectionIssuesList, &ProtectionIssuesList::issuesListChanged, this, &HalvexApp::onIssuesListChanged);
    connect(this, &HalvexApp::serviceConnected, _serviceStatusHandler, &ServiceStatusHandler::hxServiceConnected);
    connect(this, &HalvexApp::serviceDisconnected, _serviceStatusHandler,
            &ServiceStatusHandler::hxServiceDisconnected);
    connect(this, &HalvexApp::serviceConnected, _productTypeHandler, &ProductTypeHandler::handleProductTypeChanged);
    connect(_notificationCenter, &NotificationCenter::productTypeChanged, _productTypeHandler,
            &ProductTypeHandler::handleProductTypeChanged);
    connect(_notificationCenter, &NotificationCenter::kernelModuleStatusNotify, _kernelStatusHandler,
            &KernelStatusHandler::kernelHandler);
    connect(this, &HalvexApp::serviceConnected, _kernelStatusHandler, &KernelStatusHandler::updateStatus);
    connect(this, &HalvexApp::serviceConnected, _avStatusHandler, &AVStatusHandler::updateStatus);
    connect(_notificationCenter, &NotificationCenter::avProtectionNotify, _avStatusHandler, &AVStatusHandler::avHandler);
    connect(_notificationCenter, &NotificationCenter::kernelModuleStatusNotify, _avStatusHandler,
            &AVStatusHandler::updateStatus);
    connect(_notificationCenter, &NotificationCenter::qivapiModuleStatusNotify, _qivapiStatusHandler,
            &QivapiStatusHandler::qivapiHandler);
    connect(this, &HalvexApp::serviceConnected, _qivapiStatusHandler, &QivapiStatusHandler::updateStatus);
    connect(this, &HalvexApp::serviceConnected, _safeModeHandler, &SafeModeHandler::updateStatus);
    connect(_safeModeHandler, &SafeModeHandler::requestSafeRestart, _diagnosticHandler,
            &DiagnosticHandler::restartService);
    connect(this, &HalvexApp::serviceConnected, _fdaPermissionHandler, &FDAPermissionHandler::updateHxStatus);
    connect(_notificationCenter, &NotificationCenter::kernelModuleStatusNotify, _fdaPermissionHandler,
            &FDAPermissionHandler::updateSextStatus);
    connect(this, &HalvexApp::serviceConnected, _vpnManager, &VPNManager::getState);
    connect(this, &HalvexApp::serviceDisconnected, _vpnManager, &VPNManager::vpnDiconnected);
    connect(_notificationCenter, &NotificationCenter::vpnStateChanged, _vpnManager, &VPNManager::updateState);
    connect(_notificationCenter, &NotificationCenter::vpnError, _vpnManager, &VPNManager::vpnError);
    // qOverload picks the version with two counters; the bare name of an overloaded member
    // function would be ambiguous for connect().
    connect(_notificationCenter, &NotificationCenter::updatedVPNTraffic, _vpnManager,
            qOverload<qlonglong, qlonglong>(&VPNManager::updateTrafficStats));
    connect(_notificationCenter, &NotificationCenter::updatedVPNCountries, _vpnManager,
            qOverload<QStringList&>(&VPNManager::updateCountries));
    connect(_notificationCenter, &NotificationCenter::stsLoginCompleted, _vpnManager,
            &VPNManager::onStsLoginCompleted);
    connect(_notificationCenter, &NotificationCenter::restartRequired, this, &HalvexApp::onRestart);
    // The issue texts follow the language.
    connect(this, &HalvexApp::languageChanged, _kernelStatusHandler, &KernelStatusHandler::updateStatus);
    connect(this, &HalvexApp::languageChanged, _fdaPermissionHandler, &FDAPermissionHandler::updateSextStatus);
}

// Runs _reopenTimer while there are critical issues, so that the window comes back at each tick.
// The timer's active state serves as the memory: going from two critical issues to four changes
// nothing, and the period is read again only when the timer starts from rest.
void HalvexApp::onIssuesListChanged()
{
    const bool critical = _protectionIssuesList != nullptr && _protectionIssuesList->criticalIssuesCount() > 0;
    if (_reopenTimer.isActive() == critical) {
        qDebug() << "GUI reopen timer state remains the same, isActive =" << critical;
        return;
    }
    if (!critical) {
        qDebug() << "No more critical issues, stopping GUI reopen timer...";
        _reopenTimer.stop();
        return;
    }
    qDebug() << "Has new critical issues, starting GUI reopen timer...";
    const quint64 seconds =
        _configuration != nullptr
            ? _configuration->getUInt64(QStringLiteral("module.gui.issues.critical.reopen.period.seconds"),
                                        Configuration::PROFILE_DEFAULT)
            : 0;
    // The timer stays stopped, so the next change that still leaves critical issues tries to read
    // the period again.
    if (seconds == 0) {
        qDebug() << "Can't get GUI reopen timer period";
        return;
    }
    qDebug() << "Starting timer with period " << seconds << " seconds";
    // A period beyond the timer's range waits as long as it can.
    constexpr quint64 longestMs = static_cast<quint64>(std::numeric_limits<int>::max());
    _reopenTimer.setSingleShot(false);
    // setInterval() takes milliseconds as an int. 3600 seconds become 3,600,000; 3,000,000 seconds
    // would be 3,000,000,000 and are cut to 2,147,483,647, a little under 25 days.
    _reopenTimer.setInterval(static_cast<int>(std::min(seconds * 1000, longestMs)));
    // The link survives stop(). Without UniqueConnection each restart of the timer would add
    // another, and one tick would raise showUp several times.
    connect(&_reopenTimer, &QTimer::timeout, this, &SingleApplication::showUp, Qt::UniqueConnection);
    _reopenTimer.start();
}

bool HalvexApp::initServiceConnection()
{
    qInfo() << "connecting to service.";
    _nullStream = std::fopen("/dev/null", "w");
    // Sends the client library's output to the null device. The stream belongs to the class, not
    // to one client, so it is set before the client is built.
    ServiceAPI::ServiceAPIClient::setOutputStream(_nullStream);
    const std::string identity = "GUI_CLIENT_" + std::to_string(getpid());

    ServiceAPI::CertificatesInfo certificates;
    const std::string keyFolder = AppDataPath::GetAppDataPath().toString() + "etc/keys/";
    // An error is reported but does not end the start: the client is still created, and if it
    // cannot connect, the time-out below opens the GUI without a service.
    if (const std::string error = ServiceAPI::loadClientKeys(keyFolder, "hx_gui", certificates); !error.empty()) {
        // The log writes nothing until the service's level is known: standard error is where
        // the user sees this.
        const std::string hint = ServiceAPI::dataFolderHint(AppDataPath::GetAppDataPath().toString());
        std::cerr << "Cannot read service API keys: " << error << hint << std::endl;
        qCritical("Cannot read service API keys: %s%s", error.c_str(), hint.c_str());
    }

    // Linked before the client exists, so that even the earliest connection finds a receiver. The
    // link stays for later reconnections.
    connect(this, &HalvexApp::serviceConnected, this, &HalvexApp::onStartupConnectionSuccess);
    _startupTimer.setInterval(StartupConnectionTimeoutMs);
    _startupTimer.setSingleShot(true);
    _startupTimer.start();
    connect(&_startupTimer, &QTimer::timeout, this, &HalvexApp::onStartupConnectionTimeout);
    // The time-out ends in the same slot as a connection, so the window comes up either way; the
    // slot tells the two apart with isServiceConnected().
    connect(this, &HalvexApp::serviceConnectionTimeout, this, &HalvexApp::onStartupConnectionSuccess);

    _client = std::make_unique<ServiceAPI::ServiceAPIClient>(identity, certificates,
                                                             ServiceAPI::ClientContext::endpointFromEnvironment());
    _client->addConnectionStateListener(this);
    // A connection made before the listener was in place is told here.
    if (_client->connectionState() == ServiceAPI::STATE_CONNECTED) {
        emit serviceConnected();
    }
    return true;
}

void HalvexApp::onConnectionStateChange(const ServiceAPI::ConnectionState& state)
{
    qDebug() << "ConnectionState changed to " << state;
    if (state == ServiceAPI::STATE_CONNECTED) {
        emit serviceConnected();
    } else if (state == ServiceAPI::STATE_DISCONNECTED) {
        emit serviceDisconnected();
    }
}

bool HalvexApp::isServiceConnected() const
{
    return _client && _client->connectionState() == ServiceAPI::STATE_CONNECTED;
}

void HalvexApp::onStartupConnectionTimeout()
{
    qCritical() << "Cannot connect to service. Start without service.";
    emit serviceConnectionTimeout();
}

// Reached by the first connection, by later ones and by the time-out, despite its name.
// _initialized lets the building happen once; the last part runs each time the service is there,
// so the filter and the log level are renewed after a reconnection.
void HalvexApp::onStartupConnectionSuccess()
{
    _startupTimer.stop();
    if (!_initialized) {
        qInfo() << "Initializing main UI window";
        // Made before the modules: initTranslation() asks it for product.language, and
        // loadServiceModules() hands the pointer on.
        _configuration = new Configuration(_client.get());
        const bool loaded = loadUIModules();
        if (loaded) {
            loadServiceModules();
            if (_firstStartWindow.isNull() || !_firstStartWindow->isVisible()) {
                createWindow();
            } else if (isServiceConnected()) {
                // The queued slot closes the first-start window and, as _initialized is set by
                // then, builds the main window itself.
                emit firstStartupDone();
            } else {
                // The first-start window closes when the service comes, or at its own time-out.
                connect(this, &HalvexApp::serviceConnected, this, &HalvexApp::firstStartupDone, Qt::UniqueConnection);
            }
            _signals->arm();
            connect(this, &QCoreApplication::aboutToQuit, this, &HalvexApp::onQuit);
            connect(this, &SingleApplication::showUp, this, &HalvexApp::showUI);
            connect(this, &SingleApplication::showUp, this, &HalvexApp::showDockIcon);
            setAttribute(Qt::AA_UseHighDpiPixmaps);
            // Closing the main window must leave the process alive, since the tray and the reopen
            // timer can bring the window back.
            setQuitOnLastWindowClosed(false);
            _dockIcon.setupDockClickHandler();
        } else {
            qWarning() << "Failed to load UI modules.";
            qWarning() << "Loading service modules failed";
            qCritical() << "Initialization failed, exiting";
            destroyServiceConnection();
            // A start-up that failed is no success.
            exit(1);
        }
        qInfo() << "Initialized finished!";
        _initialized = true;
    }
    if (isServiceConnected()) {
        setNotificationFilters();
        Logger::updateLoggerState(_client.get());
    }
}

// Needs a live client, which the caller has checked with isServiceConnected(). The answer is not
// awaited: true means that the request was posted, not that the service accepted it.
bool HalvexApp::setNotificationFilters()
{
    qInfo("Setting notification filter for %s", _client->identity().c_str());
    auto request = ServiceAPI::createRequest<ServiceAPI::MsgFilterList, ServiceAPI::MsgArgsNone>(
        _client.get(), "Notification", "setNtfFilter");
    request->args()->set_action(ServiceAPI::MsgFilterList::FILTER_ACTION_SET);
    request->args()->add_filters()->set_type("ALL");
    request->post();
    return true;
}

void HalvexApp::setLogLevelFromService()
{
    Logger::updateLoggerState(_client.get());
}

// Works in a fixed order: names and types first, then the QML that uses them, then the tray, and
// last the language and title. Expects the UI and service modules to exist and no main window to
// be present, as it overwrites the members without freeing them.
void HalvexApp::createWindow()
{
    qInfo() << "creating main window.";
    _mainWindow = new MainWindow(true, _appSettings, [this] {
        return _productTypeHandler != nullptr ? _productTypeHandler->productName() : QString();
    });
    _quickWidget = new QQuickWidget();
    _quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    connect(_mainWindow, &MainWindow::socialNetworksClick, this, &HalvexApp::socialNetworkClicked);
    connect(_mainWindow, &MainWindow::tivorLogoClick, this, &HalvexApp::tivorLogoClick);
    connect(_mainWindow, &MainWindow::closed, this, &HalvexApp::hideDockIcon);
    connect(this, &SingleApplication::showUp, _mainWindow, &QWidget::raise);

    // What the screens reach by name; the tray joins once the window is shown.
    QQmlContext* context = _quickWidget->rootContext();
    context->setContextProperty(QStringLiteral("settings"), _appSettings);
    context->setContextProperty(QStringLiteral("config"), _configuration);
    context->setContextProperty(QStringLiteral("application"), this);
    context->setContextProperty(QStringLiteral("notification"), _notificationCenter);
    context->setContextProperty(QStringLiteral("debugHandler"), _debugHandler);
    context->setContextProperty(QStringLiteral("updateHandler"), _updateHandler);
    context->setContextProperty(QStringLiteral("serviceReport"), _reports);
    context->setContextProperty(QStringLiteral("scaner"), _scan);
    context->setContextProperty(QStringLiteral("scheduler"), _scheduler);
    context->setContextProperty(QStringLiteral("vpn"), _vpnManager);
    context->setContextProperty(QStringLiteral("quarantine"), _quarantine);
    // Width and height are plain numbers copied at this moment; a later resize does not change
    // what the screens read.
    context->setContextProperty(QStringLiteral("realWidth"), _mainWindow->width());
    context->setContextProperty(QStringLiteral("realHeight"), _mainWindow->height());
    context->setContextProperty(QStringLiteral("diagnosticHandler"), _diagnosticHandler);
    context->setContextProperty(QStringLiteral("reportPrinter"), _reportPrinter);
    context->setContextProperty(QStringLiteral("productTypeHandler"), _productTypeHandler);
    context->setContextProperty(QStringLiteral("protectionIssuesList"), _protectionIssuesList);
    registerQmlTypes();

    // The engine owns the provider from here on. It has to be in place before setSource(), or
    // images requested while main.qml loads would not be found.
    _quickWidget->engine()->addImageProvider(QLatin1String(TintedImageProvider::Name), new TintedImageProvider);
    _quickWidget->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    // The screens add their pages on this signal.
    emit initUI();
    _mainWindow->setCentralWidget(_quickWidget);
    if (_minimize) {
        _mainWindow->hide();
    } else {
        _mainWindow->show();
    }
    if (_dockIcon.isHidden()) {
        showDockIcon();
    }
    connect(_mainWindow, &MainWindow::closed, this, &HalvexApp::closedMainWindow);

    // The callbacks are evaluated when the tray calls them, so it sees the connection as it is
    // then. The last one brings back the dock icon along with the window, because hideDockIcon()
    // took it away when the window closed.
    TraySources traySources{_appSettings, _configuration, _diagnosticHandler, _productTypeHandler,
                            [this] { return isServiceConnected(); }, [this] {
                                showUI();
                                showDockIcon();
                            }};
    _systemTray = new SystemTray(_mainWindow, _notificationCenter, std::move(traySources));
    _systemTray->updateIcon();
    context->setContextProperty(QStringLiteral("trayIcon"), _systemTray);

    connect(this, &HalvexApp::languageChanged, _systemTray, &SystemTray::updateTranslations);
    connect(this, &HalvexApp::serviceConnected, _systemTray, &SystemTray::serviceConnected);
    connect(this, &HalvexApp::serviceDisconnected, _systemTray, &SystemTray::serviceDisconnected);
    connect(this, &HalvexApp::serviceConnected, _mainWindow, &MainWindow::updateTitle);
    connect(_productTypeHandler, &ProductTypeHandler::productNameChanged, _systemTray,
            &SystemTray::updateTranslations);
    connect(_productTypeHandler, &ProductTypeHandler::productNameChanged, _mainWindow, &MainWindow::updateTitle);
    setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px solid black }; "));

    changeLanguage();
    productConfigurationChanged();
    onIssuesListChanged();
    // Once the start-up step that made the window is over (the service's log level is
    // known by then, so the scan shows in the log).
    QTimer::singleShot(0, this, [this] {
        // Emptied before the loop, so that each kept request runs once. With this as its context,
        // the timer's call is dropped if the application object goes first.
        const QStringList pending = std::exchange(_pendingScans, {});
        for (const QString& request : pending) {
            startScanFromEncodedList(request);
        }
    });
}

void HalvexApp::productConfigurationChanged()
{
    if (_mainWindow != nullptr && _configuration != nullptr) {
        const QString name =
            _configuration->getString(QStringLiteral("product.name"), Configuration::PROFILE_DEFAULT);
        // An empty name (no service yet, or none configured) keeps the product handler's.
        if (name.isEmpty()) {
            _mainWindow->updateTitle();
        } else {
            _mainWindow->setWindowTitle(name);
        }
    }
    if (_notificationCenter != nullptr) {
        // Raises the centre's own signal by hand, so whatever is linked to it, such as the product
        // type handler, acts as it would on a notice from the service.
        emit _notificationCenter->productTypeChanged();
    }
}

void HalvexApp::tivorLogoClick()
{
    if (_mainWindow == nullptr || _mainWindow->isDisabled()) {
        return;
    }
    TivorURLRedirector redirector(_configuration);
    redirector.redirectTo(QStringLiteral("CompanyHome"), QVariantMap());
}

void HalvexApp::setDisabled(bool disable)
{
    if (_mainWindow != nullptr) {
        _mainWindow->setDisabled(disable);
    }
}

// Frees whichever of the two windows exists; a repeated call finds null and does nothing. The
// modules must still be alive, because the screens and the tray were handed pointers to them.
void HalvexApp::destroyWindow()
{
    if (!_firstStartWindow.isNull()) {
        qInfo() << "Destroying first start window.";
        delete _firstStartWidget.data();
        delete _firstStartWindow.data();
    }
    if (_mainWindow != nullptr) {
        qInfo() << "Destroying main window.";
        // As the central widget this is a child of the window, so it goes first; after the window
        // it would be deleted a second time. std::exchange() clears the member before the deletion
        // starts, so code that runs meanwhile finds null.
        delete std::exchange(_quickWidget, nullptr);
        // The tray is the window's child.
        _systemTray = nullptr;
        delete std::exchange(_mainWindow, nullptr);
    }
}

void HalvexApp::destroyModules()
{
    // With all of these null there is nothing to free. The destructor's call after onQuit() ends
    // here without a log line.
    if (_userSettings == nullptr && _configuration == nullptr && _notificationCenter == nullptr &&
        _appSettings == nullptr && _fontManager == nullptr && _translator == nullptr) {
        return;
    }
    qInfo() << "destroying core backends.";
    // No callback may reach a deleted centre.
    if (_client && _notificationCenter != nullptr) {
        removeNotificationObservers(*_client, *_notificationCenter);
    }
    _reopenTimer.stop();
    delete std::exchange(_appSettings, nullptr);
    delete std::exchange(_userSettings, nullptr);
    delete std::exchange(_debugHandler, nullptr);
    delete std::exchange(_updateHandler, nullptr);
    delete std::exchange(_configuration, nullptr);
    // The order counts for callbacks that do not check for null: the centre goes before
    // _vpnManager, which its country provider uses, and Reports before _quarantine.
    delete std::exchange(_notificationCenter, nullptr);
    delete std::exchange(_scan, nullptr);
    delete std::exchange(_reports, nullptr);
    delete std::exchange(_reportPrinter, nullptr);
    delete std::exchange(_scheduler, nullptr);
    delete std::exchange(_vpnManager, nullptr);
    delete std::exchange(_quarantine, nullptr);
    if (_translator != nullptr) {
        removeTranslator(_translator);
    }
    delete std::exchange(_translator, nullptr);
    delete std::exchange(_fontManager, nullptr);
    delete std::exchange(_diagnosticHandler, nullptr);
    delete std::exchange(_productTypeHandler, nullptr);
    // The handlers only hold what they were handed; none of it is asked while they go.
    if (_protectionIssuesList != nullptr) {
        // Its last signals must not reach an application that is taking it apart.
        _protectionIssuesList->disconnect(this);
        delete std::exchange(_protectionIssuesList, nullptr);
        delete std::exchange(_serviceStatusHandler, nullptr);
        delete std::exchange(_kernelStatusHandler, nullptr);
        delete std::exchange(_qivapiStatusHandler, nullptr);
        delete std::exchange(_avStatusHandler, nullptr);
        delete std::exchange(_safeModeHandler, nullptr);
        delete std::exchange(_fdaPermissionHandler, nullptr);
    }
}

void HalvexApp::destroyServiceConnection()
{
    if (!_client && _nullStream == nullptr) {
        return;
    }
    qInfo() << "destroying connection to service.";
    // Removing the listener first keeps the client's shutdown from raising serviceDisconnected
    // here. The stream is closed last, after the client is gone and the class no longer points at
    // it, so that nothing writes to a closed file.
    if (_client) {
        _client->removeConnectionStateListener(this);
    }
    _client.reset();
    ServiceAPI::ServiceAPIClient::setOutputStream(nullptr);
    if (_nullStream != nullptr) {
        std::fclose(_nullStream);
        _nullStream = nullptr;
    }
}

// Runs on aboutToQuit, when the event loop is over but the application object is still whole. The
// resources go last, since the screens and _appSettings read from them.
void HalvexApp::onQuit()
{
    qInfo() << "Exit HX_GUI";
    destroyWindow();
    destroyModules();
    destroyServiceConnection();
    destroyResources();
    quit();
}

void HalvexApp::showUI()
{
    if (_mainWindow != nullptr) {
        _mainWindow->showNormal();
    }
}

// The QML function is called by name, so a rename there shows up only at run time. rootObject() is
// null until main.qml has loaded without errors.
void HalvexApp::showNotificatioWindow()
{
    if (_quickWidget != nullptr && _quickWidget->rootObject() != nullptr) {
        QMetaObject::invokeMethod(_quickWidget->rootObject(), "showNotificationDialog");
    }
}

void HalvexApp::showDockIcon()
{
    _dockIcon.show();
}

void HalvexApp::hideDockIcon()
{
    _dockIcon.hide();
}

void HalvexApp::onRestart()
{
    qInfo() << "Performing application restart...";
    // exec() returns RestartCode, by which its caller can tell a restart from an ordinary end.
    // aboutToQuit still fires, so onQuit() clears everything before a new application object is
    // made.
    exit(RestartCode);
}

// argv starts with the program path, as on a normal command line, and parse() skips it. Only the
// scan option is acted on; a forwarded --minimize is accepted and has no effect here.
void HalvexApp::onHandleArgs(const QStringList& argv)
{
    // A stranger's option must not end the running instance.
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(argv)) {
        qWarning().noquote() << "Ignoring forwarded arguments: " + parser.errorText();
        return;
    }
    const QString scan = parser.value(ScanOption);
    if (!scan.isEmpty()) {
        keepOrRunScan(scan);
    }
}

// There is no main window while the first-start screen is shown either, so a scan forwarded then
// is kept too; createWindow() works the list off.
void HalvexApp::keepOrRunScan(const QString& request)
{
    if (_mainWindow == nullptr) {
        _pendingScans.append(request);
        return;
    }
    startScanFromEncodedList(request);
}

// All or nothing: one bad entry among ten means that none is scanned. The screen gets the reasons
// one per line, the log gets them joined on a single line.
void HalvexApp::startScanFromEncodedList(const QString& request)
{
    const CheckedScanRequest checked = checkScanRequest(request);
    if (checked.errors.isEmpty()) {
        showScan(checked.paths);
        return;
    }
    // Part of a request is no reason to scan the rest: the user asked for all of it.
    qWarning().noquote() << "Scan request refused: " + checked.errors.join(QStringLiteral("; "));
    if (_quickWidget == nullptr || _quickWidget->rootObject() == nullptr) {
        return;
    }
    QVariant unused;
    // Functions written in QML take and return QVariant, so argument and result are passed as
    // QVariant; other types would find no matching function. The result is not used.
    QMetaObject::invokeMethod(_quickWidget->rootObject(), "refuseCustomScan", Q_RETURN_ARG(QVariant, unused),
                              Q_ARG(QVariant, QVariant(checked.errors.join(QLatin1Char('\n')))));
}

void HalvexApp::showScan(const QStringList& areaList)
{
    if (_quickWidget == nullptr || _quickWidget->rootObject() == nullptr) {
        return;
    }
    // A list of variants reaches the script as an array it can index.
    QVariantList paths;
    for (const QString& path : areaList) {
        paths.append(path);
    }
    QVariant unused;
    QMetaObject::invokeMethod(_quickWidget->rootObject(), "startCustomScan", Q_RETURN_ARG(QVariant, unused),
                              Q_ARG(QVariant, QVariant::fromValue(paths)));
}

// Names a kind of scan instead of passing paths, which leaves the choice of areas to the screen.
void HalvexApp::showScan()
{
    if (_quickWidget == nullptr || _quickWidget->rootObject() == nullptr) {
        return;
    }
    QVariant unused;
    QMetaObject::invokeMethod(_quickWidget->rootObject(), "startScan", Q_RETURN_ARG(QVariant, unused),
                              Q_ARG(QVariant, QVariant(QStringLiteral("critical"))));
}

} // namespace Tivor::Gui
