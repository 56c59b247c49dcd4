/*
 * Looks up language and country codes for display and writes dates in the manner of a locale. The
 * three language getters share languageField, which finds an entry in one table and reads a single
 * field of it, while country names come from countryNames() by the same steps. A code absent from
 * its table is logged and handed back unchanged, so a caller sees no separate error value. The
 * date functions remove the dots that some locales put after abbreviations.
 */
#include "ISOConverter.h"

#include "CountryNames.h"

#include <QDebug>
#include <QMap>

namespace Tivor::Gui {

namespace {

struct Language {
    QString shortCode;
    QString displayName;
    // An upper-case country code, so it can't be passed to getCountryName, whose keys are
    // lower-case: "US" is not found there.
    QString flag;
};

const QMap<QString, Language>& languages()
{
    // Built on the first call and then kept. languageField calls languages() twice and compares
    // the iterators, which is valid only because both calls return this same map.
    static const QMap<QString, Language> table = {
        {QStringLiteral("dan"), {QStringLiteral("da"), QStringLiteral("Danish - Dansk"), QStringLiteral("DK")}},
        {QStringLiteral("ger"), {QStringLiteral("de"), QStringLiteral("German - Deutsch"), QStringLiteral("DE")}},
        {QStringLiteral("eng"), {QStringLiteral("en"), QStringLiteral("English - English"), QStringLiteral("US")}},
        {QStringLiteral("spa"), {QStringLiteral("es"), QString::fromUtf8("Spanish - Español"), QStringLiteral("ES")}},
        {QStringLiteral("fin"), {QStringLiteral("fi"), QStringLiteral("Finnish - Suomi"), QStringLiteral("FI")}},
        {QStringLiteral("fra"), {QStringLiteral("fr"), QString::fromUtf8("French - Français"), QStringLiteral("FR")}},
        {QStringLiteral("hun"), {QStringLiteral("hu"), QStringLiteral("Hungarian - Magyar"), QStringLiteral("HU")}},
        {QStringLiteral("ita"), {QStringLiteral("it"), QStringLiteral("Italian - Italiano"), QStringLiteral("IT")}},
        {QStringLiteral("jpn"), {QStringLiteral("ja"), QString::fromUtf8("Japanese - 日本語"), QStringLiteral("JP")}},
        {QStringLiteral("nld"), {QStringLiteral("nl"), QStringLiteral("Dutch - Nederlands"), QStringLiteral("NL")}},
        {QStringLiteral("por-BR"),
         {QStringLiteral("pt_br"), QString::fromUtf8("Brazilian - Português (Brasil)"), QStringLiteral("BR")}},
        {QStringLiteral("por"),
         {QStringLiteral("pt_pt"), QString::fromUtf8("Portuguese - Português (Portugal)"), QStringLiteral("PT")}},
        {QStringLiteral("rus"), {QStringLiteral("ru"), QString::fromUtf8("Russian - Русский"), QStringLiteral("RU")}},
        {QStringLiteral("swe"), {QStringLiteral("sv"), QStringLiteral("Swedish - Svenska"), QStringLiteral("SE")}},
    };
    return table;
}

// Field is a pointer to a member of Language, so one search serves all three getters. With
// shortCode, "por" gives "pt_pt"; "pt" is a value and not a key, so it comes back as "pt" with a
// warning.
template <typename Field>
QString languageField(const QString& code, Field field)
{
    const auto found = languages().constFind(code);
    if (found == languages().constEnd()) {
        qWarning().noquote() << "Language with code " + code + " not found.";
        return code;
    }
    return (*found).*field;
}

QString withoutDots(QString text)
{
    return text.remove(QLatin1Char('.'));
}

} // namespace

QString ISOConverter::getLanguageName(const QString& code)
{
    return languageField(code, &Language::displayName);
}

QString ISOConverter::getCountryFlag(const QString& code)
{
    return languageField(code, &Language::flag);
}

QString ISOConverter::toISO_639_1(const QString& code)
{
    return languageField(code, &Language::shortCode);
}

QStringList ISOConverter::getISO_639_2CodesList()
{
    // QMap keeps its keys sorted, so the list is in key order and not in the order of the table's
    // rows: "ger" comes after "fra".
    return languages().keys();
}

QString ISOConverter::getCountryName(const QString& code)
{
    const auto found = countryNames().constFind(code);
    if (found == countryNames().constEnd()) {
        qWarning().noquote() << "Country with code " + code + " not found.";
        return code;
    }
    return *found;
}

QString ISOConverter::getLocalizedDateString(const QLocale& locale, const QDateTime& date)
{
    QString text = withoutDots(locale.toString(date, QStringLiteral("dd-MMM-yyyy hh:mm")));
    // With a three-letter month the text has 17 characters, as in "05-Mar-2020 14:07". The dots
    // are removed before this check, so "Mar." would not count as longer.
    if (text.size() < 18) {
        return text;
    }
    // A month abbreviation longer than three letters: the standalone short name reads better.
    const int first = text.indexOf(QLatin1Char('-'));
    // Searching from the end keeps a hyphen inside the month name within the replaced part.
    const int last = text.lastIndexOf(QLatin1Char('-'));
    const QString month = withoutDots(locale.standaloneMonthName(date.date().month(), QLocale::ShortFormat));
    // For "05-sept-2020 14:07" the hyphens are at 2 and 7, so the 4 characters from index 3 are
    // replaced.
    return text.replace(first + 1, last - first - 1, month);
}

QString ISOConverter::getLocalizedMonthString(const QLocale& locale, const QDateTime& date)
{
    const QLocale::FormatType form = locale == QLocale(QStringLiteral("fi")) ? QLocale::ShortFormat : QLocale::LongFormat;
    return withoutDots(locale.standaloneMonthName(date.date().month(), form));
}

} // namespace Tivor::Gui
