#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>

class QStatusBar;

namespace Tivor::Gui {

class AppSettings;

// The widget window that hosts a declarative screen: a fixed size from the look settings,
// centred, with the maker's logo (and optionally the community icons) in its status bar.
// Closing it only hides it; the process lives on with its tray icon.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using ProductNameReader = std::function<QString()>;

    // Reads the look settings and the product name through the application object.
    explicit MainWindow(bool withStatusBar, QWidget* parent = nullptr);
    MainWindow(bool withStatusBar, AppSettings* settings, ProductNameReader productName, QWidget* parent = nullptr);

    // A disabled window keeps its close button and logo from doing anything.
    void setDisabled(bool disable);
    bool isDisabled() const { return _disabled; }

signals:
    void socialNetworksClick();
    void tivorLogoClick();
    void closed();

public slots:
    void updateTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build(bool withStatusBar);
    void fillStatusBar();
    int lookInt(const QString& key) const;
    double lookDouble(const QString& key) const;
    QString lookText(const QString& key) const;

    AppSettings* _settings = nullptr;
    ProductNameReader _productName;
    QStatusBar* _statusBar = nullptr;
    bool _disabled = false;
};

} // namespace Tivor::Gui
