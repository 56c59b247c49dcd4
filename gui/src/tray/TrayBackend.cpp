/*
 * Forwards the TrayBackend calls straight to one QSystemTrayIcon held by value, so code that knows
 * only the interface drives the real desktop icon; the class stays hidden here and is reached
 * through the factory at the end.
 */
#include "TrayBackend.h"

#include <QMenu>

namespace Tivor::Gui {

namespace {

class QtTrayBackend : public TrayBackend {
public:
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { _icon.setIcon(icon); }
    void setToolTip(const QString& tip) override { _icon.setToolTip(tip); }
    // QSystemTrayIcon takes no ownership of the menu, so the caller has to keep it alive.
    void setContextMenu(QMenu* menu) override { _icon.setContextMenu(menu); }
    void show() override { _icon.show(); }
    void showMessage(const QString& title, const QString& message, int durationMs) override
    {
        _icon.showMessage(title, message, QSystemTrayIcon::NoIcon, durationMs);
    }
    void onActivated(std::function<void(QSystemTrayIcon::ActivationReason)> handler) override
    {
        // The icon is sender and context in one, so the connection ends with it. A second call
        // adds a handler and replaces none.
        QObject::connect(&_icon, &QSystemTrayIcon::activated, &_icon, std::move(handler));
    }
    void onMessageClicked(std::function<void()> handler) override
    {
        QObject::connect(&_icon, &QSystemTrayIcon::messageClicked, &_icon, std::move(handler));
    }

private:
    QSystemTrayIcon _icon;
};

} // namespace

std::unique_ptr<TrayBackend> makeSystemTrayBackend()
{
    return std::make_unique<QtTrayBackend>();
}

} // namespace Tivor::Gui
