/*
 * Builds a fixed-size window from the look settings, centres it and fills its status bar with
 * clickable images. Construction does all the layout in one pass; afterwards only the title and
 * the disabled state change. Clicks and closing leave the class as signals, and the _disabled flag
 * holds back the logo's signal and the closing. Settings are read through three small helpers that
 * return zero or empty text without a settings object.
 */
#include "MainWindow.h"

#include "app/AppSettings.h"
#include "app/IApplication.h"
#include "shell/ProductTypeHandler.h"
#include "widgets/IconLabel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMap>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>

namespace Tivor::Gui {

namespace {

IApplication* application()
{
    return IApplication::current();
}

// Looks up the application and its handler at each call, so either may still be missing when the
// window is built; the name is then empty.
QString productNameOfApplication()
{
    IApplication* app = application();
    return app != nullptr && app->getProductTypeHandler() != nullptr ? app->getProductTypeHandler()->productName()
                                                                     : QString();
}

} // namespace

// Hands over the function, not its result, so that a later updateTitle() reads the name current at
// that time.
MainWindow::MainWindow(bool withStatusBar, QWidget* parent)
    : MainWindow(withStatusBar, application() != nullptr ? application()->getAppSettings() : nullptr,
        productNameOfApplication, parent)
{ }

MainWindow::MainWindow(bool withStatusBar, AppSettings* settings, ProductNameReader productName, QWidget* parent)
    : QMainWindow(parent)
    , _settings(settings)
    , _productName(std::move(productName))
{
    build(withStatusBar);
}

void MainWindow::build(bool withStatusBar)
{
    _statusBar = new QStatusBar(this);
    _disabled = false;
    const int screenHeight = lookInt(QStringLiteral("ui.mainscreen.height"));
    setFixedWidth(lookInt(QStringLiteral("ui.mainscreen.width")));
    if (withStatusBar) {
        // The status bar's height is added to the screen's, so the hosted screen keeps its full
        // height: 400 and 50 give 450.
        setFixedHeight(screenHeight + lookInt(QStringLiteral("ui.statusbar.height")));
        updateTitle();
        setStatusBar(_statusBar);
        fillStatusBar();
    } else {
        setFixedHeight(screenHeight);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Needs the fixed size set above. A 640 by 450 window in a 1920 by 1040 area at 0,0 moves
        // to 960 - 320 = 640 and 520 - 225 = 295.
        move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
    }
}

void MainWindow::fillStatusBar()
{
    const int logoHeight = lookInt(QStringLiteral("ui.statusbar.logo.height"));
    auto* logo = new IconLabel(QPixmap(lookText(QStringLiteral("ui.statusbar.tivor.logo"))),
        QSize(lookInt(QStringLiteral("ui.statusbar.tivorlogo.width")), logoHeight), this, {},
        lookDouble(QStringLiteral("ui.statusbar.tivor.opacity.normal")),
        lookDouble(QStringLiteral("ui.statusbar.tivor.opacity.hovered")), 1.0);
    _statusBar->setContentsMargins(23, 11, 0, 11);
    _statusBar->addWidget(logo);
    connect(logo, &IconLabel::clicked, this, [this] {
        // The flag is tested at each click, so enabling the window again needs no new connection.
        if (!_disabled) {
            emit tivorLogoClick();
        }
    });

    // Only the exact text "true" shows the icons; "1" or "True" leaves them out.
    if (lookText(QStringLiteral("ui.statusbar.sn.enabled")) != QLatin1String("true")) {
        return;
    }
    const QSize iconSize(lookInt(QStringLiteral("ui.statusbar.snlogo.width")), logoHeight);
    // Created in the order media centre, facebook, twitter; shown as facebook, twitter, media centre.
    QMap<QString, IconLabel*> icons;
    for (const QString& name : {QStringLiteral("mediacenter"), QStringLiteral("facebook"), QStringLiteral("twitter")}) {
        // Each icon has its own group of keys, for example "ui.statusbar.facebook.logo".
        const QString prefix = QStringLiteral("ui.statusbar.") + name;
        auto* icon = new IconLabel(QPixmap(lookText(prefix + QStringLiteral(".logo"))), iconSize, this, {},
            lookDouble(prefix + QStringLiteral(".opacity.normal")),
            lookDouble(prefix + QStringLiteral(".opacity.hovered")),
            lookDouble(prefix + QStringLiteral(".opacity.down")));
        // The icons share one signal without arguments, so a receiver is not told which one was
        // clicked.
        connect(icon, &IconLabel::clicked, this, &MainWindow::socialNetworksClick);
        icons.insert(name, icon);
    }
    for (const QString& name : {QStringLiteral("facebook"), QStringLiteral("twitter"), QStringLiteral("mediacenter")}) {
        // Permanent widgets stand at the right end of the bar, in the order they are added, while
        // the logo stays at the left.
        _statusBar->addPermanentWidget(icons.value(name));
    }
}

void MainWindow::setDisabled(bool disable)
{
    // QWidget::setDisabled() is not virtual. Call this one through a MainWindow, or the flag that
    // closeEvent() and the logo test stays unchanged.
    _disabled = disable;
    QMainWindow::setDisabled(disable);
}

void MainWindow::updateTitle()
{
    // Calling an empty std::function would throw, so a window without a reader keeps its title.
    if (_productName) {
        setWindowTitle(_productName());
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (_disabled) {
        // An ignored event makes close() return false and leaves the window visible.
        event->ignore();
        return;
    }
    // Receivers run while the window is still visible; Qt hides it after this handler returns with
    // the event accepted.
    emit closed();
    event->accept();
}

int MainWindow::lookInt(const QString& key) const
{
    // A value that is not a number also gives 0.
    return _settings != nullptr ? _settings->value(key).toInt() : 0;
}

double MainWindow::lookDouble(const QString& key) const
{
    return _settings != nullptr ? _settings->value(key).toDouble() : 0.0;
}

QString MainWindow::lookText(const QString& key) const
{
    return _settings != nullptr ? _settings->value(key).toString() : QString();
}

} // namespace Tivor::Gui
