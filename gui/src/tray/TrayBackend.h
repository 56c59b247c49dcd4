#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

namespace Tivor::Gui {

// The icon in the desktop's status area as the tray object drives it; tests put a recorder here.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;

    // Without a tray host (a bare X server, the offscreen platform) balloons go nowhere.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& tip) = 0;
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    virtual void showMessage(const QString& title, const QString& message, int durationMs) = 0;
    virtual void onActivated(std::function<void(QSystemTrayIcon::ActivationReason)> handler) = 0;
    virtual void onMessageClicked(std::function<void()> handler) = 0;
};

// The toolkit's tray icon: a StatusNotifierItem when a watcher runs, else an XEmbed icon.
std::unique_ptr<TrayBackend> makeSystemTrayBackend();

} // namespace Tivor::Gui
