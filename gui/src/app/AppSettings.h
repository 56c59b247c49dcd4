#pragma once

#include <QSettings>
#include <QVariant>

namespace Tivor::Gui {

// The read-only look settings (":/config.ini" in the image resource file): sizes, colours,
// images, fonts and the product's display texts.
class AppSettings : public QSettings {
    Q_OBJECT
public:
    AppSettings(const QString& fileName, QSettings::Format format, QObject* parent = nullptr)
        : QSettings(fileName, format, parent)
    {
    }

    Q_INVOKABLE QVariant value(const QString& key, const QVariant& defaultValue) const
    {
        return QSettings::value(key, defaultValue);
    }
    Q_INVOKABLE QVariant value(const QString& key) const { return QSettings::value(key); }
};

} // namespace Tivor::Gui
