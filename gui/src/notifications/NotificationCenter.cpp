/*
 * Turns the service's notifications into Qt signals for the screens and into alerts that are shown
 * one window at a time. Each processNotification() overload handles one message type and either
 * emits signals or builds an AlertInfo. enqueueAlert() puts the alert in the information or the
 * question list, and showAlertWindow() opens a window for a first entry, questions before
 * information. The answer reaches the slot named in the alert, which replies to the service where
 * needed and emits alertResultHandled; closeAlertWindow() then drops the entry and opens the next.
 * The alert on show stays first in its list until it is closed.
 */
#include "NotificationCenter.h"

#include "ThreatNames.h"
#include "iso/GregorianTicks.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMetaMethod>

#include <exception>
#include <stdexcept>

namespace Tivor::Gui {

namespace {

using namespace Tivor::ServiceAPI;

// These number the properties of an NtfEvent. User events name theirs by text, such as "TITLE",
// and have their own lookup.
constexpr int KeyType = 0x5E000000;
constexpr int KeyUrl = 0x5E000004;
constexpr int KeyFilename = 0x5E000005;
constexpr int KeyPopup = 0x5E000008;
constexpr int KeyClassification = 0x5E00000E;
constexpr int KeyDetectionId = 0x5E000011;
constexpr int KeyMalwareType = 0x5E000012;
constexpr int KeyMalwareSubtype = 0x5E000013;
constexpr int KeyIsCritical = 0x5E000015;
constexpr int KeyRebootNeeded = 0x5E00001A;
constexpr int KeyEnabled = 0x1E000000;
constexpr int KeyProcessName = 0x1E000012;

// Detections of this type get fixed wording and skip the request for a malware name.
constexpr int SuspiciousMalwareType = 20;
constexpr int VpnConnectedState = 7;
// The entry with this name in a logger notification is the one that applies to this program; the
// others are ignored.
const std::string OwnLoggerModule = "hx_gui";

// The size is passed along, so a zero byte inside the text does not cut it short.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QString notFound()
{
    return QCoreApplication::translate("NotificationCenter", "<not found>");
}

// Returns the first property with the key. A missing one gives the translated "<not found>" text
// and not an empty string: compared with "true" it counts as false, and toInt() or toUInt() turns
// it into 0.
QString getEventProperty(const NtfEvent& event, int key)
{
    for (const auto& property : event.properties()) {
        if (property.key() == key) {
            return fromUtf8(property.value());
        }
    }
    return notFound();
}

QString getUserEventProperty(const NtfUserEvent& event, const std::string& key)
{
    for (const auto& property : event.properties()) {
        if (property.key() == key) {
            return fromUtf8(property.value());
        }
    }
    return notFound();
}

} // namespace

NotificationCenter::NotificationCenter(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client)
{
    // These types travel as signal arguments, and Qt can only queue a signal to another thread
    // when its argument types are registered.
    qRegisterMetaType<ntfClosure>("ntfClosure");
    qRegisterMetaType<VPNManager::VPNState>("VPNManager::VPNState");
    qRegisterMetaType<VPNManager::VPNError>("VPNManager::VPNError");
    // The default connection type queues the call when the signal comes from another thread, so
    // the closure, and any window it leads to, runs in the thread this object lives in.
    connect(this, &NotificationCenter::notificationArrived, this, &NotificationCenter::notificationHandler);
    connect(this, &NotificationCenter::alertInfoEnqueued, this, &NotificationCenter::showAlertWindow);
    connect(this, &NotificationCenter::alertResultHandled, this, &NotificationCenter::closeAlertWindow);
}

// The window is created without a parent, so the one still on show has to be deleted here; with
// none on show the pointer is null and delete does nothing.
NotificationCenter::~NotificationCenter()
{
    delete _notifyWindow;
}

void NotificationCenter::notificationHandler(ntfClosure closure)
{
    closure();
}

// Appends at the end, so an alert on show keeps its first place in its list. The signal then lets
// showAlertWindow() decide whether the new alert has to wait.
void NotificationCenter::enqueueAlert(const AlertInfo& alert)
{
    if (alert.kind == AlertInfo::Information) {
        _infoAlerts.append(alert);
    } else if (alert.kind == AlertInfo::Question) {
        _questionAlerts.append(alert);
    }
    emit alertInfoEnqueued();
}

// ---------------------------------------------------------------------------------------------
// Events

void NotificationCenter::processNotification(NtfEvent& ntf, const std::string& /*source*/)
{
    qInfo().noquote() << "Event received: " + fromUtf8(ntf.name());
    QString title;
    QString info;
    QString subtitle;
    const QString type = getEventProperty(ntf, KeyType);
    // A missing property reads as "<not found>", so without the flag no pop-up is sent at the end.
    const bool popup = getEventProperty(ntf, KeyPopup) == QLatin1String("true");
    if (type == QLatin1String("url")) {
        const QString url = getEventProperty(ntf, KeyUrl);
        title = QObject::tr("Page blocked");
        info = getEventProperty(ntf, KeyClassification) == QLatin1String("PUI") ? QObject::tr("URL filtered by administrator")
                                                                                : QObject::tr("untrusted URL");
        subtitle = url;
        // The signal for the screens goes out whether or not a pop-up was asked for.
        emit urlNotify(url);
    } else if (type == QLatin1String("file") || type == QLatin1String("process") || type == QLatin1String("archive")) {
        processThreatEvent(ntf, title, info, subtitle);
    } else {
        // Events without one of the types above are told apart by their name.
        const std::string& name = ntf.name();
        const bool enabled = getEventProperty(ntf, KeyEnabled) == QLatin1String("true");
        if (name == "PROTECTION_AV") {
            emit avProtectionNotify(enabled);
            title = QObject::tr("Permanent protection");
            info = enabled ? QObject::tr("Permanent protection enabled.") : QObject::tr("Permanent protection disabled!");
            emit changeIcon();
            emit eventNotify(title, info, subtitle);
            // Protection changes are announced even without the pop-up flag; returning here keeps
            // a flagged event from being announced a second time below.
            return;
        }
        if (name == "PROTECTION_URL") {
            emit urlProtectionNotify(enabled);
            title = QObject::tr("Safe browsing");
            info = enabled ? QObject::tr("Safe browsing enabled.") : QObject::tr("Safe browsing disabled!");
            emit eventNotify(title, info, subtitle);
            return;
        }
        if (name == "FILTERING_URL") {
            emit urlFilteringNotify(enabled);
        } else if (name == "QUARANTINE") {
            emit quarantineNotify();
        }
    }
    if (popup) {
        emit eventNotify(title, info, subtitle);
    }
}

// Fills the three pop-up texts for the caller. Title and info are set first, so they hold even
// when the malware name cannot be found and the method returns early; the subtitle then stays
// empty and fileNotify is not emitted.
void NotificationCenter::processThreatEvent(const NtfEvent& ntf, QString& title, QString& info, QString& subtitle)
{
    const QString subject = getEventProperty(ntf, KeyFilename);
    // A missing id becomes 0 and is sent on like any other.
    const uint detectionId = getEventProperty(ntf, KeyDetectionId).toUInt();
    const int malwareType = getEventProperty(ntf, KeyMalwareType).toInt();
    title = QObject::tr("Malware detected");
    info = getEventProperty(ntf, KeyIsCritical) == QLatin1String("true")
               ? QObject::tr("Attention: this item is related to critical component. Please,repair it manually")
               : QObject::tr("Operation blocked");
    if (malwareType == SuspiciousMalwareType) {
        title = QObject::tr("Suspicious detected");
        subtitle = QObject::tr("Suspicious found in ") + subject;
        emit fileNotify(subject);
        return;
    }
    auto request = createRequest<MsgArgMalwarenameRequest, MalwareInfo>(_client, "Qivapi", "getMalwareName");
    request->args()->add_detectionid(detectionId);
    if (!request->post()) {
        qDebug() << "Failed to post getMalawareName request";
    }
    // Blocks until the answer arrives or the time is up; null means that there is no name to show.
    const MalwareInfo* result = request->waitResult(MalwareNameTimeoutMs);
    if (result == nullptr) {
        qWarning() << "Unknown malware name for detection id " << detectionId;
        return;
    }
    if (result->items_size() == 0) {
        qWarning() << "Empty MalwareNameInfo items in MalwareInfo";
        return;
    }
    const QString name = fromUtf8(result->items(0).malwarename());
    subtitle = name + QObject::tr(" found in ") + subject;
    // A needed reboot raises an alert of its own, in addition to the event pop-up.
    if (getEventProperty(ntf, KeyRebootNeeded) == QLatin1String("true")) {
        AlertInfo notice(0, AlertInfo::Information, RebootNoticeTimeoutMs,
                         QStringLiteral("rebootActionResultHandler(int)"));
        notice.title = name + QObject::tr(" detected");
        notice.text = QObject::tr("Location: %1").arg(subject);
        const QString processPath = getEventProperty(ntf, KeyProcessName);
        const int slash = processPath.lastIndexOf('/');
        // Keeps the part after the last slash, so "/opt/a/tool" gives "tool". A text without a
        // slash, such as the not-found one, gives an empty name.
        const QString process = slash >= 0 ? processPath.mid(slash + 1) : QString();
        // The process is the malware's own: its name must not be able to add markup.
        notice.details =
            QObject::tr("The process <b><i>%1</i></b> has been compromised. A reboot is needed to remove this threat.")
                .arg(process.toHtmlEscaped());
        notice.buttons = {QObject::tr("Close")};
        notice.defaultButton = QObject::tr("Close");
        enqueueAlert(notice);
    }
    emit fileNotify(subject);
}

// Asks the user to decide on a file or process; other types are logged and get no alert. The
// sample id becomes the alert's id, which suspiciousAlertResultHandler() sends back with the
// answer.
void NotificationCenter::processNotification(NtfAskUser& ntf, const std::string& /*source*/)
{
    const NtfEvent event = ntf.event();
    qInfo().noquote() << "Process ask user notification:  " + fromUtf8(event.name()) +
                             " sampleid: " + QString::number(event.sampleid());
    const QString type = getEventProperty(event, KeyType);
    const QString path = getEventProperty(event, KeyFilename);
    const int subtype = getEventProperty(event, KeyMalwareSubtype).toInt();
    const QString threat = threatCategoryName(subtype);
    if (type != QLatin1String("file") && type != QLatin1String("process")) {
        qInfo().noquote() << "Ask User type is not supported" + type;
        return;
    }
    AlertInfo alert(event.sampleid(), AlertInfo::Question, AskUserTimeoutMs,
                    QStringLiteral("suspiciousAlertResultHandler(int)"));
    alert.title = threat + QObject::tr(" detected");
    alert.text = QObject::tr("Location:");
    // The path is escaped so that a file name cannot add markup to the alert.
    alert.details = path.toHtmlEscaped();
    // The order counts: answer 1 is sent as "EXCLUDE" and any other as "NEUTRALIZE", so Exclude
    // must stay second.
    alert.buttons = {QObject::tr("Neutralize"), QObject::tr("Exclude")};
    alert.defaultButton = QObject::tr("Neutralize");
    // This date comes in Gregorian ticks, unlike the milliseconds since 1970 of the user events
    // below.
    alert.time = fromGregorianTicks(event.date());
    enqueueAlert(alert);
}

// Shows a message or question from another client. Types other than INFO and ASK, such as a REPLY,
// raise no alert.
void NotificationCenter::processNotification(NtfUserEvent& ntf, const std::string& source)
{
    qInfo().noquote() << "User event received from " + fromUtf8(source);
    // The property is in seconds: "5" becomes 5000 ms. A missing or unreadable value becomes 0,
    // which leaves the pop-up open until the user closes it.
    const int timeout = getUserEventProperty(ntf, "TIMEOUT").toInt() * 1000;
    if (ntf.type() == NtfUserEvent::CLIENT_EVENT_TYPE_INFO) {
        AlertInfo alert(ntf.id(), AlertInfo::Information, timeout, QStringLiteral("userInfoAlertResultHandler(int)"));
        alert.title = getUserEventProperty(ntf, "TITLE");
        alert.details = getUserEventProperty(ntf, "MESSAGE");
        alert.origin = source;
        enqueueAlert(alert);
    } else if (ntf.type() == NtfUserEvent::CLIENT_EVENT_TYPE_ASK) {
        AlertInfo alert(ntf.id(), AlertInfo::Question, timeout, QStringLiteral("userAskAlertResultHandler(int)"));
        alert.title = getUserEventProperty(ntf, "TITLE");
        alert.details = getUserEventProperty(ntf, "MESSAGE");
        alert.buttons = {getUserEventProperty(ntf, "OPTION1"), getUserEventProperty(ntf, "OPTION2")};
        // DEFAULT names the option and not its label, so it takes two lookups: "option2" becomes
        // the key "OPTION2", whose value is the button text.
        alert.defaultButton = getUserEventProperty(ntf, getUserEventProperty(ntf, "DEFAULT").toUpper().toStdString());
        // userAskAlertResultHandler() sends the answer to this client.
        alert.origin = source;
        alert.time = QDateTime::fromMSecsSinceEpoch(ntf.date(), Qt::UTC).toLocalTime();
        enqueueAlert(alert);
    }
}

// ---------------------------------------------------------------------------------------------
// State changes

void NotificationCenter::processNotification(NtfModuleStatusEvent& ntf, const std::string& /*source*/)
{
    const auto& status = ntf.modulestatus();
    if (status.modulename() == "FPModule") {
        qDebug() << "Updated FPModule status " << static_cast<int>(status.state());
        emit kernelModuleStatusNotify();
    } else if (status.modulename() == "QIVAPIModule") {
        qDebug() << "Updated QIVAPIModule status " << static_cast<int>(status.state());
        // Only this module's state is passed on; for the other one above, receivers learn just
        // that something changed.
        emit qivapiModuleStatusNotify(status.state());
    } else {
        qDebug() << "Recived unhandled module " << fromUtf8(status.modulename());
    }
}

void NotificationCenter::processNotification(NtfShutdownProcess& ntf, const std::string& /*source*/)
{
    if (ntf.info() == "SHUTDOWN_EXPECTED") {
        emit shutdownReadyNotify();
    }
}

void NotificationCenter::processNotification(NtfConnectionEvent& ntf, const std::string& /*source*/)
{
    emit connectionStatusNotify(ntf.networkstatus());
}

void NotificationCenter::processNotification(NtfUIChangedEvent& ntf, const std::string& /*source*/)
{
    for (const auto& name : ntf.configurationname()) {
        emit uIChangeNotify(fromUtf8(name));
    }
}

void NotificationCenter::processNotification(NtfProductConfigurationChangedEvent& ntf, const std::string& /*source*/)
{
    // One notification can list several settings, and each recognised name emits its own signal.
    for (const auto& name : ntf.configurationname()) {
        if (name == "product.language") {
            emit languageChangedNotify();
        } else if (name == "product.name" || name == "product.type") {
            emit productTypeChanged();
        } else if (name == "product.brand.id") {
            emit restartRequired();
        }
    }
}

void NotificationCenter::processNotification(NtfLoggerModulesStateChanged& ntf, const std::string& /*source*/)
{
    for (const auto& item : ntf.loggers()) {
        if (item.loggermodule() == OwnLoggerModule) {
            emit loggerStateChanged(item.loggerlevel());
            return;
        }
    }
}

void NotificationCenter::processNotification(NtfUpdate& ntf, const std::string& /*source*/)
{
    qInfo().noquote() << "Update event received: " + QString::number(ntf.updatetype()) + " " +
                             (ntf.result() ? "true" : "false");
    switch (ntf.updatetype()) {
    case UPDATE_EVENT_SEARCHING:
        emit updateSearchingNotify();
        break;
    case UPDATE_EVENT_DOWNLOAD_STARTED:
        emit updateDetectingNotify();
        break;
    case UPDATE_EVENT_RUNNING:
        emit updateApplyingNotify();
        break;
    case UPDATE_EVENT_FINISHED:
        // A failed run sends the reason first and then the general end signal, so listeners for
        // either one are told.
        if (!ntf.result())
            emit updateFailedNotify(ntf.failure());
        emit updatedNotify(ntf.result());
        break;
    case UPDATE_EVENT_AVAILABLE:
        emit updateAvailableNotify();
        break;
    // Treated as a finished run that failed: the same two signals in the same order, with the
    // general failure reason because this event brings none.
    case UPDATE_EVENT_NO_ENGINE:
        emit updateFailedNotify(UPDATE_FAILURE_OTHER);
        emit updatedNotify(false);
        break;
    default:
        qDebug() << "Got wrong update notification type";
        break;
    }
}

void NotificationCenter::processNotification(NtfScanProgress& ntf, const std::string& /*source*/)
{
    qInfo() << "Scan event received: " << ntf.scanid() << ntf.progress() << ntf.total() << ntf.treats();
    emit scanProgressNotify(ntf.scanid(), ntf.progress(), ntf.total(), ntf.treats());
}

void NotificationCenter::processNotification(NtfScanStateChanged& ntf, const std::string& /*source*/)
{
    qInfo() << "Scan state changed event received: " << ntf.scanid() << ntf.scanstate();
    emit scanStateChanged(ntf.scanid(), ntf.scanstate());
}

// ---------------------------------------------------------------------------------------------
// VPN and token login

void NotificationCenter::processNotification(NtfVPNStateChanged& ntf, const std::string& /*source*/)
{
    qInfo() << "VPN state changed event received: " << ntf.newrealstate();
    // The cast relies on VPNState using the same numbers as the service.
    emit vpnStateChanged(static_cast<VPNManager::VPNState>(ntf.newrealstate()));
    if (ntf.newrealstate() == VpnConnectedState) {
        // The country source is optional; without one the text shows empty brackets.
        const QString country = _vpnCountry ? _vpnCountry() : QString();
        emit eventNotify(QString(), QObject::tr("A connection to the internet has been established via VPN (%1).").arg(country),
                         QString());
    }
}

void NotificationCenter::processNotification(NtfVPNTrafficStatsUpdated& ntf, const std::string& /*source*/)
{
    qInfo().noquote() << "VPN TrafficStatsUpdated event received: \n\ttype: " + QString::number(ntf.eventtype()) +
                             " , limit: " + QString::number(ntf.limitbytes()) +
                             " , traffic: " + QString::number(ntf.trafficbytes());
    // A limit of 0 leaves the traffic display untouched, but the event type is still checked
    // below.
    if (ntf.limitbytes() != 0) {
        emit updatedVPNTraffic(ntf.limitbytes(), ntf.trafficbytes());
    }
    if (ntf.eventtype() == NtfVPNTrafficStatsUpdated::TRAFFIC_LIMIT_EXCEED) {
        emit vpnError(VPNManager::VPN_TRAFFIC_EXCEEDED);
    } else if (ntf.eventtype() == NtfVPNTrafficStatsUpdated::NEAR_TO_REACH_TRAFFIC_LIMIT) {
        emit vpnError(VPNManager::VPN_ABOUT_TO_EXCEED_TRAFFIC);
    }
}

void NotificationCenter::processNotification(NtfVPNConnectionError& ntf, const std::string& /*source*/)
{
    qInfo() << "VPN ConnectionError received: " << ntf.error();
    if (ntf.error() == NtfVPNConnectionError::VPN_AUTHENTICATION_ERROR) {
        emit vpnError(VPNManager::VPN_AUTHENTICATION_FAILED);
        // A failed login is reported by the signal alone; other errors also bring a pop-up text.
        return;
    }
    emit vpnError(VPNManager::VPN_CONNECTION_FAILED);
    emit eventNotify(QString(), QObject::tr("It was not possible to establish a connection with the VPN."), QString());
}

void NotificationCenter::processNotification(NtfVPNCountriesListUpdated& ntf, const std::string& /*source*/)
{
    qInfo().noquote() << "VPN ListUpdated received for: " + QString::number(ntf.country_size()) + " countries";
    QStringList countries;
    for (const auto& country : ntf.country()) {
        countries.append(fromUtf8(country));
    }
    emit updatedVPNCountries(countries);
}

void NotificationCenter::processNotification(NtfSTSRequestComplete& ntf, const std::string& /*source*/)
{
    qInfo() << "NtfSTSRequestComplete received: " << ntf.returncode();
    // Codes other than 11 and 10 emit nothing, so the login is not reported as completed.
    if (ntf.returncode() == 11) {
        emit stsLoginCompleted(true);
    } else if (ntf.returncode() == 10) {
        emit stsLoginCompleted(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Alerts

const AlertInfo& NotificationCenter::shownAlert() const
{
    return _shownKind == AlertInfo::Information ? _infoAlerts.first() : _questionAlerts.first();
}

// Opens a window for the first entry and returns true. On failure it removes that entry, clears
// the shown state and returns false, so the caller can try the next one. The list must not be
// empty.
bool NotificationCenter::showFirstOf(QList<AlertInfo>& queue)
{
    const AlertInfo alert = queue.first();
    _alertShown = true;
    _shownKind = alert.kind;
    try {
        auto* window = new NotifyWindow(alert, _look ? _look() : NotifyLook());
        // The alert names its slot as text, and indexOfMethod() finds only the normalised form of
        // a signature, without extra spaces or qualifiers.
        const QByteArray slot = QMetaObject::normalizedSignature(alert.resultSlot.toLatin1().constData());
        const int index = metaObject()->indexOfMethod(slot.constData());
        if (index < 0) {
            delete window;
            // Caught a few lines below, so a wrong slot name costs this one alert and is logged.
            throw std::runtime_error("no result slot " + slot.toStdString());
        }
        const int signal = window->metaObject()->indexOfSignal("resultAction(int)");
        connect(window, window->metaObject()->method(signal), this, metaObject()->method(index));
        window->show();
        _notifyWindow = window;
        return true;
    } catch (const std::exception& e) {
        // A window that cannot be built must not keep the screen: the record goes, the next
        // one gets its turn.
        qWarning().noquote() << QStringLiteral("Failed allocation memory for notifyWindow: ") + e.what() + "\n";
        _alertShown = false;
        _notifyWindow = nullptr;
        queue.removeFirst();
        return false;
    }
}

// Decides what is on screen. With information A showing, a new question Q closes A and takes its
// place, while a second question or more information waits. The loop ends because each failed
// attempt removes an entry.
void NotificationCenter::showAlertWindow()
{
    while (true) {
        if (_questionAlerts.isEmpty()) {
            // Without questions, information is shown only if no alert is up.
            if (_alertShown || _infoAlerts.isEmpty()) {
                return;
            }
            if (showFirstOf(_infoAlerts)) {
                return;
            }
            continue;
        }
        if (_alertShown && _notifyWindow != nullptr) {
            if (_shownKind == AlertInfo::Question) {
                return;
            }
            // A question outranks the information on show, which is dropped unanswered.
            retireWindow();
            // The entry on show is the first of its list, so this removes exactly the dropped one;
            // left in place, it would appear again after the question.
            _infoAlerts.removeFirst();
        }
        if (showFirstOf(_questionAlerts)) {
            return;
        }
    }
}

// Takes the window down but leaves the lists alone: each caller removes the matching entry. Needs
// an open window, as the pointer is used unchecked.
void NotificationCenter::retireWindow()
{
    // The window may be delivering the signal that led here.
    _notifyWindow->disconnect(this);
    _notifyWindow->hide();
    _notifyWindow->deleteLater();
    _notifyWindow = nullptr;
    _alertShown = false;
}

void NotificationCenter::closeAlertWindow()
{
    if (_notifyWindow == nullptr) {
        qWarning() << "notify window is null";
        return;
    }
    // The kind on show tells which list holds the entry, and that entry is the first.
    if (_shownKind == AlertInfo::Information) {
        _infoAlerts.removeFirst();
    } else {
        _questionAlerts.removeFirst();
    }
    retireWindow();
    // Gives the next waiting alert its turn; nothing else would trigger it until a new alert
    // arrives.
    showAlertWindow();
}

void NotificationCenter::suspiciousAlertResultHandler(int actionId)
{
    qDebug() << "Suspicious detected alert dialog return actionID " << actionId;
    // Without a window there may be no entry left for shownAlert() to read.
    if (_notifyWindow == nullptr) {
        qWarning() << "notify window is null";
        return;
    }
    const int sampleId = shownAlert().id;
    qDebug() << " sampleId = " << sampleId;
    askUserResponseHandler(sampleId, actionId);
    // Comes last, because it leads to closeAlertWindow(), which removes the alert that was just
    // read.
    emit alertResultHandled();
}

void NotificationCenter::askUserResponseHandler(int sampleId, int actionId)
{
    auto request = createRequest<MsgArgsADMAskResponse, MsgArgsNone>(_client, "ActionDecisionManager",
                                                                       "askUserResponse");
    // Turns the alert's int id back into the unsigned sample id the service sent.
    request->args()->set_eventid(static_cast<uint32_t>(sampleId));
    request->args()->set_actionid(actionId == 1 ? "EXCLUDE" : "NEUTRALIZE");
    if (!request->post()) {
        qDebug() << "Failed to post activate request";
    }
}

// The notice only informs: the answer closes it and is not sent to the service.
void NotificationCenter::rebootActionResultHandler(int actionId)
{
    qDebug() << "Info alert dialog return actionID " << actionId;
    if (_notifyWindow == nullptr) {
        qWarning() << "notify window is null";
        return;
    }
    emit alertResultHandled();
}

// Sends no reply to the client; a missing window is caught later by closeAlertWindow().
void NotificationCenter::userInfoAlertResultHandler(int /*actionId*/)
{
    emit alertResultHandled();
}

// Sends the chosen option back to the client that asked, as a REPLY event with the question's id.
void NotificationCenter::userAskAlertResultHandler(int actionId)
{
    if (_notifyWindow == nullptr) {
        qWarning() << "notify window is null for " << actionId;
        return;
    }
    const AlertInfo& alert = shownAlert();
    qDebug() << fromUtf8(alert.origin);
    qDebug() << actionId;
    auto request = createRequest<MsgArgsNtfUserEvent, MsgArgsNone>(_client, "Notification", "postUserEvent");
    request->args()->set_destination(alert.origin);
    NtfUserEvent* reply = request->args()->mutable_event();
    reply->set_id(alert.id);
    reply->set_type(NtfUserEvent::CLIENT_EVENT_TYPE_REPLY);
    reply->set_date(QDateTime::currentMSecsSinceEpoch());
    NtfUserEvent::Property* result = reply->add_properties();
    result->set_key("RESULT");
    // Answers count from 0 and options from 1: answer 0 is sent as "OPTION1", the key whose text
    // labelled the first button.
    result->set_value("OPTION" + std::to_string(actionId + 1));
    if (!request->post()) {
        qDebug() << "Failed to post activate request";
    }
    // The alert above is a reference into the list, so its fields must be read before this signal
    // lets the entry be removed.
    emit alertResultHandled();
}

} // namespace Tivor::Gui
