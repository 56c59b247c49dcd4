/*
 * Supplies the product's font family and builds fonts and colours from look settings. The sources
 * give settings, connection state and language; updateFonts picks the family from the language,
 * and getQMLFont combines the family in use with the size, case and weight stored under a font
 * type's name. A QFont returned earlier is a separate value, so callers ask again after the family
 * signals to pick up a change.
 */
#include "FontManager.h"

#include "app/AppSettings.h"
#include "app/IApplication.h"
#include "backends/Configuration.h"

#include <QFontDatabase>

namespace Tivor::Gui {

namespace {

const QString DefaultFamily = QStringLiteral("Montserrat");
const QString JapaneseFamily = QStringLiteral("VL PGothic");

QFont setFont(const QString& family, const QString& style)
{
    QFont font(family);
    font.setStyleName(style);
    return font;
}

struct FontSet {
    QFont light;
    QFont regular;
    QFont bold;
};

FontSet fontSet(const QString& family)
{
    return {setFont(family, QStringLiteral("Light")), setFont(family, QStringLiteral("Regular")),
        setFont(family, QStringLiteral("Bold"))};
}

// The files lie in the image resource file; a missing one leaves the family to fontconfig.
void registerApplicationFonts()
{
    for (const char* file : {":/fonts/Montserrat-Light.ttf", ":/fonts/Montserrat-Regular.ttf",
             ":/fonts/Montserrat-Bold.ttf", ":/fonts/VL-PGothic-Regular.ttf"}) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
}

// The callbacks ask the application on each call, so connection and language are current, while
// the settings pointer is fetched once. Without an application the sources are empty and
// FontManager keeps its default set.
FontSources applicationSources()
{
    auto* app = IApplication::current();
    if (app == nullptr) {
        return {};
    }
    return {app->getAppSettings(), [app] { return app->isServiceConnected(); },
        [app] {
            Configuration* configuration = app->getConfiguration();
            return configuration != nullptr ? configuration->getString(QStringLiteral("product.language"))
                                            : QString();
        }};
}

} // namespace

FontManager::FontManager(QObject* parent)
    : FontManager(applicationSources(), parent)
{
}

FontManager::FontManager(FontSources sources, QObject* parent)
    : QObject(parent)
    , _sources(std::move(sources))
{
    registerApplicationFonts();
    const FontSet defaults = fontSet(DefaultFamily);
    _light = defaults.light;
    _regular = defaults.regular;
    _bold = defaults.bold;
}

void FontManager::updateFonts()
{
    // Without the service the language is unknown, so the set in use stays.
    if (_sources.connected && _sources.connected()) {
        const QString language = _sources.productLanguage ? _sources.productLanguage() : QString();
        // The language must be exactly "jpn" for the Japanese family; "spa", "eng" or an empty
        // string select the default one.
        const FontSet set = fontSet(language == QLatin1String("jpn") ? JapaneseFamily : DefaultFamily);
        _light = set.light;
        _regular = set.regular;
        _bold = set.bold;
    }
    // Emitted even when the set stayed the same, so a bound property may read an unchanged family.
    emit fontLightFamilyChanged();
    emit fontRegularFamilyChanged();
    emit fontBoldFamilyChanged();
}

// A missing key and a missing settings object both give an empty string.
QString FontManager::setting(const QString& key) const
{
    return _sources.settings != nullptr ? _sources.settings->value(key).toString() : QString();
}

QFont FontManager::getQMLFont(const QString& fontTypeName) const
{
    // For "titular1" the keys are ui.titular1.text.size, ui.titular1.text.style and
    // ui.titular1.text.weight.
    const QString prefix = QStringLiteral("ui.") + fontTypeName + QStringLiteral(".text.");
    QFont font;
    // Qt refuses a pixel size of 0 (missing or not a number), which keeps the default size.
    const int size = setting(prefix + QStringLiteral("size")).toInt();
    if (size > 0) {
        font.setPixelSize(size);
    }
    // The comparisons here and below are case-sensitive: "Uppercase" leaves the capitalisation
    // alone, and a weight of "bold" falls through to the regular font.
    if (setting(prefix + QStringLiteral("style")) == QLatin1String("uppercase")) {
        font.setCapitalization(QFont::AllUppercase);
    }
    const QString weight = setting(prefix + QStringLiteral("weight"));
    if (weight == QLatin1String("Bold")) {
        font.setFamily(_bold.family());
        font.setWeight(QFont::Bold);
    } else if (weight == QLatin1String("Light")) {
        font.setFamily(_light.family());
        font.setWeight(QFont::Light);
    } else {
        font.setFamily(_regular.family());
        font.setWeight(QFont::Normal);
    }
    return font;
}

QString FontManager::getTextColor(const QString& fontTypeName, const QString& optionalParameter) const
{
    // For "subtitular3B" the key is ui.subtitular3B.text.color, and with "accent" it is
    // ui.subtitular3B.text.accent.color. A missing parameter key gives an empty string and does
    // not fall back to the plain colour.
    const QString prefix = QStringLiteral("ui.") + fontTypeName + QStringLiteral(".text.");
    return optionalParameter.isEmpty() ? setting(prefix + QStringLiteral("color"))
                                       : setting(prefix + optionalParameter + QStringLiteral(".color"));
}

QString FontManager::getTextColor(const QString& fontTypeName) const
{
    return getTextColor(fontTypeName, QString());
}

} // namespace Tivor::Gui
