/*
 * Builds web addresses that carry the product's identity and hands them to the desktop. An address
 * is made either by appending query values to the redirector base or by filling placeholders in a
 * link supplied by the caller. Both ways read the identity first, percent-encode the values they
 * insert, and end in open(), which lets only http and https through. The identity is read on each
 * call, while the base is fixed when the object is constructed.
 */
#include "TivorURLRedirector.h"

#include "app/IApplication.h"
#include "backends/Configuration.h"
#include "platform/linux/TestOverride.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace Tivor::Gui {

namespace {

// Values partly come from service data: encoded, they cannot add or change query values.
QString queryComponent(const QString& text)
{
    // "x&y=z" becomes "x%26y%3Dz". The encoded form is pure ASCII, so the Latin-1 conversion loses
    // nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// The null configuration makes readIdentity ask the application object at the time of each call.
TivorURLRedirector::TivorURLRedirector(QObject* parent)
    : TivorURLRedirector(nullptr, parent)
{
}

TivorURLRedirector::TivorURLRedirector(Configuration* configuration, QObject* parent)
    : QObject(parent)
    , _configuration(configuration)
    , _base(redirectorBase())
{
}

QString TivorURLRedirector::redirectorBase()
{
    return testOverridable("HX_GUI_REDIRECTOR", "https://www.tivor.example/redirector/");
}

// A configuration given to the constructor wins over the application's. With neither, the three
// fields stay empty and the address is still built and opened, with empty values.
TivorURLRedirector::Identity TivorURLRedirector::readIdentity() const
{
    Configuration* configuration = _configuration;
    if (configuration == nullptr) {
        if (auto* app = IApplication::current()) {
            configuration = app->getConfiguration();
        }
    }
    if (configuration == nullptr) {
        qWarning() << "No configuration to read the product identity from";
        return {};
    }
    Identity identity;
    identity.productId = configuration->getString("product.id", Configuration::PROFILE_DEFAULT);
    identity.language = configuration->getString("product.language", Configuration::PROFILE_DEFAULT);
    identity.customId = configuration->getString("product.custom.id", Configuration::PROFILE_DEFAULT);
    return identity;
}

// With product "P", language "eng" and no custom id, app "X" and {b: 1, a: 2} give
// "?app=X&prod=P&lang=eng&custom=&a=2&b=1" after the base. Keys are encoded as well as values.
void TivorURLRedirector::redirectTo(const QString& app, const QVariantMap& map)
{
    const Identity identity = readIdentity();
    QString address = _base + "?app=" + queryComponent(app) + "&prod=" + queryComponent(identity.productId) +
                      "&lang=" + queryComponent(identity.language) + "&custom=" + queryComponent(identity.customId);
    // A QVariantMap walks its keys in ascending order.
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        address += "&" + queryComponent(entry.key()) + "=" + queryComponent(entry.value().toString());
    }
    open(address);
}

void TivorURLRedirector::redirectTo(const QString& app)
{
    redirectTo(app, QVariantMap());
}

void TivorURLRedirector::redirectTo(const QString& link, const QString& token, const QString& id)
{
    Q_UNUSED(token)
    Q_UNUSED(id)
    const Identity identity = readIdentity();
    // Replaced in ascending key order.
    const std::pair<const char*, QString> values[] = {
        {"{CustomID}", identity.customId},
        {"{Lang}", identity.language},
        {"{ProductID}", identity.productId},
    };
    QString address = link;
    for (const auto& [placeholder, value] : values) {
        // Replaces every occurrence, in exact case, so "{lang}" stays as it is. Braces inside a
        // value are already %7B and %7D, so an inserted value cannot form a placeholder for a
        // later round.
        address.replace(QLatin1String(placeholder), queryComponent(value), Qt::CaseSensitive);
    }
    open(address);
}

void TivorURLRedirector::open(const QString& address)
{
    qDebug() << "Redirect to: " << address;
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // Checked after the placeholders are filled, on the address that would really be opened. One
    // without a scheme is refused too; the caller learns nothing, as the refusal is only logged.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qWarning() << "Refusing to open a link that is not a web address:" << address;
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace Tivor::Gui
