#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Tivor::Gui {

// The product's language codes ("eng", "por-BR") as two-letter codes, display names and flag
// names; lower-case country codes as English names; dates as locale texts.
class ISOConverter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE static QString getLanguageName(const QString& code);
    Q_INVOKABLE static QString getCountryFlag(const QString& code);
    Q_INVOKABLE static QString toISO_639_1(const QString& code);
    Q_INVOKABLE static QStringList getISO_639_2CodesList();
    Q_INVOKABLE static QString getCountryName(const QString& code);
    Q_INVOKABLE static QString getLocalizedDateString(const QLocale& locale, const QDateTime& date);
    Q_INVOKABLE static QString getLocalizedMonthString(const QLocale& locale, const QDateTime& date);
};

} // namespace Tivor::Gui
