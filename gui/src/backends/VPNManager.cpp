/*
 * Keeps the GUI's copy of the VPN state, countries and traffic, and sends the screens' commands to
 * the service. Requests block the caller for up to RequestTimeoutMs, except the last login step,
 * which is only posted. New states enter through updateState and failures through vpnError, and
 * both emit the signals the screens follow. Login has two steps: login() asks "STS", then
 * onStsLoginCompleted posts the VPN login, and a later state or error ends the login-in-progress
 * flag. The country list alone is guarded by a mutex.
 */
#include "VPNManager.h"

#include "WaitedRequest.h"

#include <QDebug>
#include <QMutexLocker>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

namespace {

constexpr qint64 BytesPerMiB = 1048576;
constexpr qint64 NoLimit = -1;
// Result codes of the "STS" login that make login() report VPN_PASSWORD_REQUESTED instead of a
// general login failure.
constexpr uint64_t PasswordRequested = 2;
constexpr uint64_t NoPassword = 3;

// A missing reader or a failed read counts as unsupported, which closes the gates for the object's
// whole life.
bool supportedOn(const OSVersionReader& osVersion)
{
    int major = 0;
    int minor = 0;
    if (!osVersion || !osVersion(major, minor)) {
        qWarning() << "Failed getting product version";
        return false;
    }
    qInfo().noquote() << QStringLiteral("OS full version %1.%2").arg(major).arg(minor);
    // The minor number decides within major version 10: 10.12 is refused and 10.13 accepted, while
    // 11.0 passes by its major number alone.
    if (major > 10 || minor > 12) {
        qInfo() << "VPN feature supported";
        return true;
    }
    qWarning() << "VPN feature is not supported for Sierra or older OS X versions";
    return false;
}

// Queued connections and the screens carry the enumerations by both spellings.
void registerVpnTypes()
{
    qRegisterMetaType<VPNManager::VPNState>("VPNManager::VPNState");
    qRegisterMetaType<VPNManager::VPNError>("VPNManager::VPNError");
    qRegisterMetaType<VPNManager::VPNState>("Tivor::Gui::VPNManager::VPNState");
    qRegisterMetaType<VPNManager::VPNError>("Tivor::Gui::VPNManager::VPNError");
}

} // namespace

VPNManager::VPNManager(QObject* parent) : QObject(parent)
{
    registerVpnTypes();
}

// Reads the OS version once but keeps the availability callback for later calls. The first
// requests run in here, before the creator can connect to any signal; three unanswered ones may
// hold construction for about 9 seconds (3 * 3000 ms).
VPNManager::VPNManager(ServiceAPIClient* client, OSVersionReader osVersion, std::function<bool()> available,
                       QObject* parent)
    : QObject(parent), _client(client), _available(std::move(available)), _isSupported(supportedOn(osVersion))
{
    registerVpnTypes();
    // Every connection change refreshes the countries, then the traffic counters.
    QObject::connect(this, &VPNManager::connectedChanged, this, qOverload<>(&VPNManager::updateCountries));
    // The QObject:: prefix is needed because this class's own connect(country) hides the inherited
    // one. qOverload picks the versions that take no arguments and fetch from the service.
    QObject::connect(this, &VPNManager::connectedChanged, this, qOverload<>(&VPNManager::updateTrafficStats));
    // Has to come after the connections above: if the service is already connected,
    // connectedChanged is emitted from here and must find them in place. The two calls below cover
    // the case where nothing changed.
    getState();
    updateCountries();
    updateTrafficStats();
}

QStringList VPNManager::countries() const
{
    // Held while the list is copied, so a caller never sees it half rebuilt by updateCountries().
    QMutexLocker lock(&_countriesLock);
    return _countries;
}

// Checks OS support first, so the availability callback is not called on an unsupported system. An
// unsupported system is logged at debug level; warnUnavailable raises only the second message to a
// warning.
bool VPNManager::gatesOpen(const char* unsupported, const char* unavailable, bool warnUnavailable) const
{
    if (!_isSupported) {
        qDebug().noquote() << unsupported;
        return false;
    }
    // An empty callback counts as unavailable; calling it would throw std::bad_function_call.
    if (!_available || !_available()) {
        if (warnUnavailable) {
            qWarning().noquote() << unavailable;
        } else {
            qDebug().noquote() << unavailable;
        }
        return false;
    }
    return true;
}

void VPNManager::getState()
{
    if (_client == nullptr ||
        !gatesOpen("Skip sending getState request for not supported VPN feature",
                   "Skip sending getState request for not available VPN feature")) {
        return;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsVPNState>(_client, "VPN", "getState");
    const MsgArgsVPNState* result =
        waitedResult(request, QStringLiteral("Failed to post get vpn state request"),
                     QStringLiteral("Failed to read response for get vpn state request result with error: "),
                     RequestTimeoutMs);
    if (result == nullptr) {
        // An unanswered state request is treated like a lost connection: vpnError also drops a
        // connected state before it reports the error.
        vpnError(VPN_CONNECTION_FAILED);
        return;
    }
    // The number is cast without translation, so the VPNState values must stay equal to those the
    // service sends.
    updateState(static_cast<VPNState>(result->realstate()));
}

// Single entry for new states, from getState and from outside. Fields are stored before their
// signals go out, so a slot that reads the properties sees the new values.
void VPNManager::updateState(VPNState state)
{
    _realState = state;
    emit realStateChanged();
    const bool connected = _realState == VPN_STATE_CONNECTED;
    // Emits on a real change only, because each connectedChanged triggers two blocking requests.
    // Going from 5 (connecting) to 7 (connected) emits it; a second 7 emits just realStateChanged.
    if (_isConnected != connected) {
        _isConnected = connected;
        emit connectedChanged();
    }
    // Relies on the order of the enumeration: values from 4 (disconnected) to 7 (connected) mean
    // that the login is over, while 2 (login in progress) leaves the flag set.
    if (state >= VPN_STATE_DISCONNECTED && _loginInProgress) {
        setLoginInProgress(false);
        emit vpnLoginSuccess();
    }
}

void VPNManager::vpnDiconnected()
{
    // With the flag already false, connectedChanged is not repeated, so a series of errors does
    // not send the refresh requests again.
    if (_isConnected) {
        _realState = VPN_STATE_DISCONNECTED;
        _isConnected = false;
        emit connectedChanged();
    }
    emit realStateChanged();
}

// Common road for failures. With a gate closed, nothing is changed or emitted. Otherwise the login
// flag and the connection are brought up to date before error() goes out, so listeners find the
// new state.
void VPNManager::vpnError(VPNError errorType)
{
    if (!gatesOpen("Skip VPN error notification for not supported VPN feature",
                   "Skip VPN error notification - VPN is not available.", true)) {
        return;
    }
    if (errorType == VPN_PASSWORD_REQUESTED || errorType == VPN_LOGIN_FAILED) {
        _loginInProgress = false;
        emit loginInProgressChanged();
    }
    // Login and traffic errors leave the connection as it is.
    if (errorType == VPN_CONNECTION_FAILED || errorType == VPN_AUTHENTICATION_FAILED) {
        vpnDiconnected();
    }
    emit error(errorType);
}

// Takes bytes and keeps whole MiB, rounded down: a limit of 209715200 becomes 200, and 1572864
// used bytes (1.5 MiB) become 1.
void VPNManager::setTraffic(qint64 limitBytes, qint64 trafficBytes)
{
    _hasLimit = limitBytes > 0;
    // The marker is stored undivided, because -1 / 1048576 is 0 in integer arithmetic and would no
    // longer read as "no limit".
    if (limitBytes == NoLimit) {
        _limits = NoLimit;
    } else {
        _traffics = trafficBytes / BytesPerMiB;
        _limits = limitBytes / BytesPerMiB;
    }
    emit trafficChanged();
}

// A failed request keeps the last known figures and emits nothing.
void VPNManager::updateTrafficStats()
{
    if (_client == nullptr || !gatesOpen("Skip updateing TrafficStats for not supported VPN feature",
                                         "Skip updating TrafficStats for not available VPN feature")) {
        return;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsVPNTrafficStats>(_client, "VPN", "getTrafficStats");
    const MsgArgsVPNTrafficStats* result = waitedResult(
        request, QStringLiteral("Failed to post vpn update traffic stats request"),
        QStringLiteral("Failed to read response for vpn update traffic stats request result with error: "),
        RequestTimeoutMs);
    if (result != nullptr) {
        setTraffic(result->limitbytes(), result->trafficbytes());
    }
}

// For figures the caller already has: no request is sent and no gate is checked. The limit comes
// first, then the traffic.
void VPNManager::updateTrafficStats(qlonglong limit, qlonglong traffic)
{
    setTraffic(limit, traffic);
}

// Asks the service whatever the gates say. On failure the old list stays and countriesUpdated is
// not emitted.
void VPNManager::updateCountries()
{
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsVPNCountriesList>(_client, "VPN", "getCountries");
    const MsgArgsVPNCountriesList* result =
        waitedResult(request, QStringLiteral("Failed to post vpn get countries request"),
                     QStringLiteral("Failed to read response for vpn get countries request result with error: "),
                     RequestTimeoutMs);
    if (result == nullptr) {
        return;
    }
    {
        // The inner block releases the lock before the signal goes out. QMutex is not recursive by
        // default, so a directly connected slot calling countries() would otherwise deadlock.
        QMutexLocker lock(&_countriesLock);
        _countries.clear();
        for (const MsgArgsVPNCountry& entry : result->country()) {
            _countries.append(QString::fromStdString(entry.country()));
        }
    }
    emit countriesUpdated();
}

// Replaces the whole list with one the caller supplies, without a request, under the same rule of
// unlocking before the signal.
void VPNManager::updateCountries(QStringList& countries)
{
    {
        QMutexLocker lock(&_countriesLock);
        _countries = countries;
    }
    emit countriesUpdated();
}

// Emits countryChanged on every successful read, even when the country is the same, so a directly
// connected slot must not call getCountry() again or it would recurse. An empty text means
// failure.
QString VPNManager::getCountry()
{
    if (_client == nullptr) {
        return {};
    }
    auto request = createRequest<MsgArgsNone, MsgArgsVPNCountry>(_client, "VPN", "getCountry");
    const MsgArgsVPNCountry* result =
        waitedResult(request, QStringLiteral("Failed to post get country request"),
                     QStringLiteral("Failed to read response for get country request result with error: "),
                     RequestTimeoutMs);
    if (result == nullptr) {
        return {};
    }
    const QString country = QString::fromStdString(result->country());
    emit countryChanged(country);
    return country;
}

// True means that the service answered the request, not that the tunnel is up; isConnected changes
// only when a state arrives through updateState.
bool VPNManager::connect(const QString& country)
{
    if (_client == nullptr) {
        return false;
    }
    auto request = createRequest<MsgArgsVPNCountry, MsgArgsNone>(_client, "VPN", "connect");
    request->args()->set_country(country.toStdString());
    if (waitedResult(request, QStringLiteral("Failed to post vpn connect request"),
                     QStringLiteral("Failed to read response for vpn connect request result with error: "),
                     RequestTimeoutMs) == nullptr) {
        return false;
    }
    emit connectionChanging(true);
    return true;
}

// As with connect(), success only announces the change through connectionChanging(false); the
// state fields are not touched here.
bool VPNManager::disconnect()
{
    if (_client == nullptr) {
        return false;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(_client, "VPN", "disconnect");
    if (waitedResult(request, QStringLiteral("Failed to post vpn disconnect request"),
                     QStringLiteral("Failed to read response for vpn disconnect request result with error: "),
                     RequestTimeoutMs) == nullptr) {
        return false;
    }
    emit connectionChanging(false);
    return true;
}

void VPNManager::setLoginInProgress(bool inProgress)
{
    _loginInProgress = inProgress;
    emit loginInProgressChanged();
}

// First login step. On success the login-in-progress flag stays set on purpose, since the login
// ends later in updateState or vpnError. On failure vpnError reports the reason.
bool VPNManager::login(const QString& password)
{
    // The password itself never reaches the log.
    qDebug() << "VPN login requested";
    setLoginInProgress(true);
    // Stays -1 without a client, and is -1 again when posting fails or no answer comes, so all of
    // these take the failure path below.
    qint64 code = -1;
    if (_client != nullptr) {
        const QString postFailure = QStringLiteral("Failed to post sts login request");
        const QString readFailure = QStringLiteral("Failed to read response for sts login request result with error: ");
        const MsgArgsSTSRequestResult* result = nullptr;
        // An empty password, as sent by the overload without arguments, selects the "login"
        // operation, which carries no credentials.
        if (!password.isEmpty()) {
            auto request = createRequest<MsgArgsSTSCred, MsgArgsSTSRequestResult>(_client, "STS",
                                                                                 "loginWithCredentials");
            request->args()->set_password(password.toStdString());
            result = waitedResult(request, postFailure, readFailure, RequestTimeoutMs);
            // The code is copied out here because the request goes out of scope at the end of this
            // branch.
            code = result != nullptr ? static_cast<qint64>(result->resultcode()) : -1;
        } else {
            auto request = createRequest<MsgArgsNone, MsgArgsSTSRequestResult>(_client, "STS", "login");
            result = waitedResult(request, postFailure, readFailure, RequestTimeoutMs);
            code = result != nullptr ? static_cast<qint64>(result->resultcode()) : -1;
        }
    }
    if (code == 0) {
        qDebug() << "STS login request sucessfull";
        return true;
    }
    qWarning().noquote() << QStringLiteral("STS login failed with error code: %1").arg(code);
    // Codes 2 and 3 ask the user for a password; any other non-zero code, such as -1 or 5, is a
    // plain login failure.
    const bool needsPassword = code == static_cast<qint64>(PasswordRequested) || code == static_cast<qint64>(NoPassword);
    vpnError(needsPassword ? VPN_PASSWORD_REQUESTED : VPN_LOGIN_FAILED);
    return false;
}

// Second login step, run once the outcome of the first is known. The request is only posted, so
// just a failed post is reported from here.
void VPNManager::onStsLoginCompleted(bool loginSuccessfull)
{
    if (!loginSuccessfull) {
        vpnError(VPN_LOGIN_FAILED);
        return;
    }
    if (_client == nullptr) {
        return;
    }
    // The outcome comes back as state notifications.
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(_client, "VPN", "login");
    if (!request->post()) {
        qWarning() << "Failed to post vpn login request";
        vpnError(VPN_LOGIN_FAILED);
    }
}

} // namespace Tivor::Gui
