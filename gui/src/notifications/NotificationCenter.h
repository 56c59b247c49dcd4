/*
 * Hands service notifications from the client's thread to the GUI and brings the user's answers
 * back. ntfCallback takes a message on the client's side, notificationArrived carries it as a
 * closure, and notificationHandler is the slot for that closure; one processNotification overload
 * per message type does the translation. Alerts wait in two lists, information and questions, and
 * share the one window pointer. The result-handler slots receive the choice made there.
 */
#pragma once

#include "AlertInfo.h"
#include "NotifyWindow.h"
#include "backends/VPNManager.h"

#include <service_api/service_api.pb.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// A notification's work, carried from the client's worker thread to the GUI thread.
using ntfClosure = std::function<void()>;

// The GUI's one receiver of service notifications: each becomes signals for the screens and
// back-ends, and four kinds become alerts shown one at a time in a NotifyWindow.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static constexpr int MalwareNameTimeoutMs = 3000;
    static constexpr int AskUserTimeoutMs = 10000;
    static constexpr int RebootNoticeTimeoutMs = 20000;

    // The client stays behind a raw pointer, so it must outlive this object. Observers are added
    // and removed apart from construction, by addNotificationObservers and
    // removeNotificationObservers, and must be gone before the centre is destroyed.
    NotificationCenter(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);
    ~NotificationCenter() override;

    // The client's observer callback: runs on its worker thread and only hands over.
    template <typename Ntf>
    void ntfCallback(Ntf& message, const std::string& source);

    void enqueueAlert(const AlertInfo& alert);

    // The look of the pop-ups, read when each is built.
    void setLookProvider(std::function<NotifyLook()> provider) { _look = std::move(provider); }
    // The name of the VPN's current country, for the "connected" balloon.
    void setVpnCountryProvider(std::function<QString()> provider) { _vpnCountry = std::move(provider); }

    // The message's static type picks the overload. Source identifies the sender: a user question
    // arriving from "P" is answered with "P" as the destination, so it must be passed on
    // unchanged.
    void processNotification(ServiceAPI::NtfEvent& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfAskUser& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfUserEvent& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfModuleStatusEvent& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfShutdownProcess& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfConnectionEvent& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfUIChangedEvent& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfProductConfigurationChangedEvent& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfLoggerModulesStateChanged& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfUpdate& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfScanProgress& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfScanStateChanged& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfVPNStateChanged& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfVPNTrafficStatsUpdated& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfVPNConnectionError& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfVPNCountriesListUpdated& ntf, const std::string& source);
    void processNotification(ServiceAPI::NtfSTSRequestComplete& ntf, const std::string& source);

    // Null while no pop-up is up, and null again once the alert is answered. Ask for it afresh
    // each time instead of keeping the pointer across event processing.
    NotifyWindow* shownWindow() const { return _notifyWindow; }

signals:
    void urlNotify(QString value);
    void fileNotify(QString filename);
    void avProtectionNotify(bool enabled);
    void urlProtectionNotify(bool enabled);
    void urlFilteringNotify(bool enabled);
    void scanProgressNotify(int scanId, int progress, int total, int treats);
    void scanStateChanged(int scanId, int state);
    void updateSearchingNotify();
    void updateDetectingNotify();
    void updateApplyingNotify();
    void updatedNotify(bool result);
    // Just before updatedNotify(false): why the update failed (an UpdateFailure value).
    void updateFailedNotify(int failure);
    void updateAvailableNotify();
    void quarantineNotify();
    void shutdownReadyNotify();
    void connectionStatusNotify(int status);
    void kernelModuleStatusNotify();
    void qivapiModuleStatusNotify(bool status);
    void uIChangeNotify(QString configName);
    void languageChangedNotify();
    void loggerStateChanged(int level);
    void productTypeChanged();
    void eventNotify(QString title, QString info, QString subtitle);
    // The argument type is spelled with its full namespace because Qt's metatype lookup and
    // string-based connections compare type names as text.
    void notificationArrived(Tivor::Gui::ntfClosure closure);
    void alertInfoEnqueued();
    void alertResultHandled();
    void changeIcon();
    void vpnStateChanged(Tivor::Gui::VPNManager::VPNState state);
    void vpnError(Tivor::Gui::VPNManager::VPNError err);
    void updatedVPNTraffic(qint64 limit, qint64 traffic);
    // The list is a non-const reference, which Qt can't copy into a queued connection. Receivers
    // need a direct connection, and a change made by one is seen by the next.
    void updatedVPNCountries(QStringList& countries);
    void stsLoginCompleted(bool success);
    void restartRequired();

public slots:
    void notificationHandler(Tivor::Gui::ntfClosure closure);
    void suspiciousAlertResultHandler(int actionId);
    void askUserResponseHandler(int sampleId, int actionId = 0);
    void rebootActionResultHandler(int actionId);
    void userInfoAlertResultHandler(int actionId);
    void userAskAlertResultHandler(int actionId);

private slots:
    void showAlertWindow();
    void closeAlertWindow();

private:
    void processThreatEvent(const ServiceAPI::NtfEvent& ntf, QString& title, QString& info, QString& subtitle);
    bool showFirstOf(QList<AlertInfo>& queue);
    const AlertInfo& shownAlert() const;
    void retireWindow();

    NotifyWindow* _notifyWindow = nullptr;
    QList<AlertInfo> _infoAlerts;
    QList<AlertInfo> _questionAlerts;
    bool _alertShown = false;
    int _shownKind = -1;
    ServiceAPI::ServiceAPIClient* _client;
    // Empty until its setter runs, as is _vpnCountry below. Calling an empty std::function throws
    // std::bad_function_call, so each use needs a check; the tests set neither and still get
    // pop-ups.
    std::function<NotifyLook()> _look;
    std::function<QString()> _vpnCountry;
};

} // namespace Tivor::Gui

// A closure can travel through a queued signal only if Qt's metatype system knows how to copy it.
// The macro specialises a Qt template, so it stays outside the namespaces and names the type in
// full.
Q_DECLARE_METATYPE(Tivor::Gui::ntfClosure)

#include <NtfCallback.h>
