#pragma once

#include "TrayBackend.h"

#include <QIcon>
#include <QMenu>
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace Tivor::Gui {

class AppSettings;
class Configuration;
class DiagnosticHandler;
class NotificationCenter;
class ProductTypeHandler;

// What the tray asks to tell whether the computer is protected.
struct TraySources {
    AppSettings* settings = nullptr;
    Configuration* configuration = nullptr;
    DiagnosticHandler* diagnostics = nullptr;
    ProductTypeHandler* productType = nullptr;
    std::function<bool()> serviceConnected;
    // Brings the main window back from the menu entry.
    std::function<void()> showWindow;
};

// The application's icon in the status area: protected or not, a menu entry that brings the
// window back, and the application's short balloons.
class SystemTray : public QObject {
    Q_OBJECT
public:
    enum StatusIcon { Protected = 0, Disabled = 3 };
    Q_ENUM(StatusIcon)

    static constexpr int BalloonMs = 10000;

    // For the declarative type only: it shows nothing.
    explicit SystemTray(QObject* parent = nullptr);
    SystemTray(QWidget* parent, NotificationCenter* notificationCenter, TraySources sources,
               std::unique_ptr<TrayBackend> backend = makeSystemTrayBackend());

    StatusIcon status() const { return _status; }

    Q_INVOKABLE void setToolTip(const QString& tip);
    Q_INVOKABLE void updateIcon();
    Q_INVOKABLE void showNotificationMessage(const QString& title, const QString& info, const QString& subtitle);
    Q_INVOKABLE void showNotificationMessage(const QString& title, const QString& info);

signals:
    void clicked();
    void notificationMessageClicked();

public slots:
    void updateTranslations();
    void serviceConnected();
    void serviceDisconnected();
    void kernelModuleStatusChanged();

private slots:
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void showPopup(const QString& title, const QString& info, const QString& subtitle);

private:
    QString productName() const;

    QWidget* _window = nullptr;
    TraySources _sources;
    std::unique_ptr<TrayBackend> _backend;
    QAction* _action = nullptr;
    QIcon _protectedIcon;
    QIcon _disabledIcon;
    StatusIcon _status = Disabled;
    QMenu _menu;
    bool _kernelActive = false;
};

} // namespace Tivor::Gui
