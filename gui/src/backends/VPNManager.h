#pragma once

#include "OSVersion.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The GUI's mirror of the service's VPN: its state, countries and traffic, and the screens'
// commands as service requests. States also arrive from the notification centre's signals.
class VPNManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList countries READ countries NOTIFY countriesUpdated)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool loginInProgress READ loginInProgress NOTIFY loginInProgressChanged)
    Q_PROPERTY(unsigned long traffics READ traffics NOTIFY trafficChanged)
    Q_PROPERTY(unsigned long limits READ limits NOTIFY trafficChanged)
    // Whether the service reports a traffic limit at all: its -1 reaches QML as the largest
    // unsigned value, so comparing `limits` cannot tell.
    Q_PROPERTY(bool hasLimit READ hasLimit NOTIFY trafficChanged)
    Q_PROPERTY(VPNState realState READ realState NOTIFY realStateChanged)
    Q_PROPERTY(bool isSupported READ isSupported CONSTANT)
public:
    static constexpr int RequestTimeoutMs = 3000;

    enum VPNState {
        VPN_STATE_UNINITIALIZED = 0,
        VPN_STATE_INITIALIZED = 1,
        VPN_STATE_LOGIN_IN_PROGRESS = 2,
        VPN_STATE_LOGOUT_IN_PROGRESS = 3,
        VPN_STATE_DISCONNECTED = 4,
        VPN_STATE_CONNECTING = 5,
        VPN_STATE_DISCONNECTING = 6,
        VPN_STATE_CONNECTED = 7,
    };
    Q_ENUM(VPNState)
    // 2 and 3 are the traffic warnings the notification centre raises.
    enum VPNError {
        VPN_CONNECTION_FAILED = 0,
        VPN_AUTHENTICATION_FAILED = 1,
        VPN_ABOUT_TO_EXCEED_TRAFFIC = 2,
        VPN_TRAFFIC_EXCEEDED = 3,
        VPN_PASSWORD_REQUESTED = 4,
        VPN_LOGIN_FAILED = 5,
    };
    Q_ENUM(VPNError)

    // For the QML type, which the screens use for its enumerations only: it sends nothing.
    explicit VPNManager(QObject* parent = nullptr);
    // available: the service's "module.vpn.available", read each time a gate needs it.
    VPNManager(ServiceAPI::ServiceAPIClient* client, OSVersionReader osVersion, std::function<bool()> available,
               QObject* parent = nullptr);

    QStringList countries() const;
    bool isConnected() const { return _isConnected; }
    bool loginInProgress() const { return _loginInProgress; }
    // -1 (no limit) reads as the largest value on the QML side, as the screens expect.
    unsigned long traffics() const { return static_cast<unsigned long>(_traffics); }
    unsigned long limits() const { return static_cast<unsigned long>(_limits); }
    qint64 trafficMiB() const { return _traffics; }
    qint64 limitMiB() const { return _limits; }
    bool hasLimit() const { return _hasLimit; }
    VPNState realState() const { return _realState; }
    bool isSupported() const { return _isSupported; }

    Q_INVOKABLE bool connect(const QString& country);
    Q_INVOKABLE bool disconnect();
    Q_INVOKABLE bool login(const QString& password);
    Q_INVOKABLE bool login() { return login(QString()); }
    Q_INVOKABLE QString getCountry();

signals:
    void connectionChanging(bool isConnection);
    void connectedChanged();
    void loginInProgressChanged();
    void error(Tivor::Gui::VPNManager::VPNError error);
    void countriesUpdated();
    void countryChanged(const QString& country);
    void realStateChanged();
    void trafficChanged();
    void vpnLoginSuccess();

public slots:
    void updateTrafficStats();
    void updateTrafficStats(qlonglong limit, qlonglong traffic);
    void updateCountries();
    void updateCountries(QStringList& countries);
    void getState();
    void updateState(Tivor::Gui::VPNManager::VPNState state);
    void vpnError(Tivor::Gui::VPNManager::VPNError errorType);
    void vpnDiconnected();
    void onStsLoginCompleted(bool loginSuccessfull);

private:
    // The two gates of the state, traffic and error roads; each logs why it closed.
    bool gatesOpen(const char* unsupported, const char* unavailable, bool warnUnavailable = false) const;
    void setTraffic(qint64 limitBytes, qint64 trafficBytes);
    void setLoginInProgress(bool inProgress);

    ServiceAPI::ServiceAPIClient* _client = nullptr;
    std::function<bool()> _available;
    QStringList _countries;
    mutable QMutex _countriesLock;
    bool _isConnected = false;
    bool _loginInProgress = false;
    VPNState _realState = VPN_STATE_UNINITIALIZED;
    qint64 _traffics = 0;
    qint64 _limits = 0;
    // The service reports no limit as -1 or 0 bytes.
    bool _hasLimit = false;
    bool _isSupported = false;
};

} // namespace Tivor::Gui
