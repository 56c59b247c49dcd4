#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <functional>

namespace Tivor::Gui {

class AppSettings;

// Where the fonts' inputs come from: the look settings, whether the service is connected, and
// the product language as the service keeps it.
struct FontSources {
    AppSettings* settings = nullptr;
    std::function<bool()> connected;
    std::function<QString()> productLanguage;
};

// The product's font sets and the named font types of the look settings, for the screens and
// the pop-ups. Japanese needs its own family; every other language uses the default set.
class FontManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fontLightFamily READ fontLightFamily NOTIFY fontLightFamilyChanged)
    Q_PROPERTY(QString fontRegularFamily READ fontRegularFamily NOTIFY fontRegularFamilyChanged)
    Q_PROPERTY(QString fontBoldFamily READ fontBoldFamily NOTIFY fontBoldFamilyChanged)
public:
    // The screens' own objects: inputs from the running application.
    explicit FontManager(QObject* parent = nullptr);
    explicit FontManager(FontSources sources, QObject* parent = nullptr);

    QString fontLightFamily() const { return _light.family(); }
    QString fontRegularFamily() const { return _regular.family(); }
    QString fontBoldFamily() const { return _bold.family(); }

    QFont lightFont() const { return _light; }
    QFont regularFont() const { return _regular; }
    QFont boldFont() const { return _bold; }

    Q_INVOKABLE QFont getQMLFont(const QString& fontTypeName) const;
    Q_INVOKABLE QString getTextColor(const QString& fontTypeName, const QString& optionalParameter) const;
    Q_INVOKABLE QString getTextColor(const QString& fontTypeName) const;

signals:
    void fontLightFamilyChanged();
    void fontRegularFamilyChanged();
    void fontBoldFamilyChanged();

public slots:
    void updateFonts();

private:
    QString setting(const QString& key) const;

    FontSources _sources;
    QFont _light;
    QFont _regular;
    QFont _bold;
};

} // namespace Tivor::Gui
