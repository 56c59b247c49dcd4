/*
 * Shows the protection state in the status area and passes clicks and messages between the desktop
 * and the application. The constructor loads the icons, builds the menu, sets the first state and
 * only then shows the tray and connects its notifications. Each later change of service, kernel
 * module or icon ends in updateIcon, which asks the sources again and does not rely on what the
 * signal said. Messages from different callers meet in the three-argument showNotificationMessage.
 */
#include "SystemTray.h"

#include "app/AppSettings.h"
#include "backends/Configuration.h"
#include "backends/DiagnosticHandler.h"
#include "notifications/NotificationCenter.h"
#include "shell/ProductTypeHandler.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QWidget>

namespace Tivor::Gui {

namespace {

// The translations keep the tray's texts under its short class name.
QString trayText(const char* text)
{
    return QCoreApplication::translate("SystemTray", text);
}

} // namespace

// Leaves _backend and _action null; the methods that use them check first, so calls on such an
// object do nothing visible.
SystemTray::SystemTray(QObject* parent)
    : QObject(parent)
{
}

SystemTray::SystemTray(QWidget* parent, NotificationCenter* notificationCenter, TraySources sources,
                       std::unique_ptr<TrayBackend> backend)
    : QObject(parent)
    , _window(parent)
    , _sources(std::move(sources))
    , _backend(std::move(backend))
{
    // Must come before updateIcon below, which picks one of these two icons. Without settings both
    // stay empty.
    if (_sources.settings != nullptr) {
        _protectedIcon = QIcon(_sources.settings->value(QStringLiteral("tray.icon.enabled")).toString());
        _disabledIcon = QIcon(_sources.settings->value(QStringLiteral("tray.icon.disabled")).toString());
    }
    _action = new QAction(productName(), this);
    connect(_action, &QAction::triggered, this, [this] {
        // showWindow may be left unset, and calling an empty std::function throws.
        if (_sources.showWindow) {
            _sources.showWindow();
        }
    });
    _menu.addAction(_action);
    _backend->setContextMenu(&_menu);
    // Gives the tray its icon and tooltip before show() makes it visible.
    updateIcon();
    _backend->show();
    _backend->onActivated([this](QSystemTrayIcon::ActivationReason reason) { iconActivated(reason); });
    _backend->onMessageClicked([this] { emit notificationMessageClicked(); });
    // Without a notification center the tray still works, but its state changes only when the
    // owner calls the slots or updateIcon.
    if (notificationCenter != nullptr) {
        connect(notificationCenter, &NotificationCenter::eventNotify, this, &SystemTray::showPopup);
        connect(notificationCenter, &NotificationCenter::kernelModuleStatusNotify, this,
                &SystemTray::kernelModuleStatusChanged);
        connect(notificationCenter, &NotificationCenter::changeIcon, this, &SystemTray::updateIcon);
    }
}

QString SystemTray::productName() const
{
    return _sources.productType != nullptr ? _sources.productType->productName() : QString();
}

void SystemTray::setToolTip(const QString& tip)
{
    if (_backend) {
        _backend->setToolTip(tip);
    }
}

void SystemTray::updateIcon()
{
    if (!_backend) {
        return;
    }
    DiagnosticHandler* diagnostics = _sources.diagnostics;
    // A missing source counts against protection: no diagnostics means no active module, no
    // configuration means protection is off.
    const bool kernelActive = diagnostics != nullptr && diagnostics->isKernelModuleActive();
    const bool diskAccessNeeded = diagnostics != nullptr && diagnostics->isKernelModuleFDANeeded();
    const bool protectionOn = _sources.configuration != nullptr &&
                              _sources.configuration->getBool(QStringLiteral("protection.av.enable"),
                                                              Configuration::PROFILE_DEFAULT);
    // All of these must hold at once. With the module active, protection on and the service
    // connected, a need for disk access alone still gives Disabled. An unset serviceConnected
    // function counts as not connected.
    const bool isProtected = kernelActive && protectionOn && _sources.serviceConnected &&
                             _sources.serviceConnected() && !diskAccessNeeded;
    _status = isProtected ? Protected : Disabled;
    _backend->setIcon(isProtected ? _protectedIcon : _disabledIcon);
    // The text starts with a line break, so "Halvex" becomes a tooltip of two lines, "Halvex" and
    // "Computer Protected."
    const QString state = isProtected ? trayText("\nComputer Protected.") : trayText("\nDisabled.");
    _backend->setToolTip(productName() + state);
}

void SystemTray::showNotificationMessage(const QString& title, const QString& info, const QString& subtitle)
{
    // Without an available tray the message is dropped, not kept for later.
    if (!_backend || !_backend->isAvailable()) {
        return;
    }
    // Subtitle "sub" with info "info" gives "sub", a line break, then "info"; an empty subtitle
    // adds no blank line.
    const QString message = subtitle.isEmpty() ? info : subtitle + "\n" + info;
    qDebug().noquote() << "Tray message: " + title;
    _backend->showMessage(title, message, BalloonMs);
}

void SystemTray::showNotificationMessage(const QString& title, const QString& info)
{
    showNotificationMessage(title, info, QString());
}

// Changes the menu entry only; the tooltip gets its text in updateIcon.
void SystemTray::updateTranslations()
{
    if (_action != nullptr) {
        _action->setText(productName());
    }
}

void SystemTray::serviceConnected()
{
    updateIcon();
}

void SystemTray::serviceDisconnected()
{
    updateIcon();
}

void SystemTray::kernelModuleStatusChanged()
{
    DiagnosticHandler* diagnostics = _sources.diagnostics;
    // While disk access is needed no balloon is shown and _kernelActive keeps its old value, so a
    // change is still noticed by the first call after the need has gone.
    if (diagnostics != nullptr && !diagnostics->isKernelModuleFDANeeded()) {
        const bool active = diagnostics->isKernelModuleActive();
        // Repeated signals with the same state show one balloon. The remembered state starts as
        // false, so a first report of an active module is announced and a first report of an
        // inactive one is not.
        if (active != _kernelActive) {
            _kernelActive = active;
            if (active) {
                showNotificationMessage(trayText("Kernel module is loaded"),
                                        trayText("You computer is protected now"));
            } else {
                showNotificationMessage(trayText("Kernel module is unloaded"), trayText("You computer is not protected"));
            }
        }
    }
    // Outside the condition above, because the need for disk access changes the icon even when no
    // balloon is due.
    updateIcon();
}

void SystemTray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click emits clicked(); every activation reason, the context menu included,
    // brings the window forward.
    if (reason == QSystemTrayIcon::Trigger) {
        emit clicked();
    }
    if (_window != nullptr) {
        _window->activateWindow();
    }
}

void SystemTray::showPopup(const QString& title, const QString& info, const QString& subtitle)
{
    showNotificationMessage(title, info, subtitle);
}

} // namespace Tivor::Gui
