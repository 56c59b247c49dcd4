#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace Tivor::Gui {

class Configuration;

// Opens the maker's web pages in the default browser, asking the redirector service for a page
// by its identifier with the product's identity, read afresh from the configuration each time.
class TivorURLRedirector : public QObject {
    Q_OBJECT
public:
    // Reads the configuration through the application object.
    explicit TivorURLRedirector(QObject* parent = nullptr);
    TivorURLRedirector(Configuration* configuration, QObject* parent = nullptr);

    Q_INVOKABLE void redirectTo(const QString& app, const QVariantMap& map);
    Q_INVOKABLE void redirectTo(const QString& app);
    // `link` may hold the placeholders {ProductID}, {Lang} and {CustomID}; token and id add nothing.
    Q_INVOKABLE void redirectTo(const QString& link, const QString& token, const QString& id);

    static QString redirectorBase();

private:
    struct Identity {
        QString productId;
        QString language;
        QString customId;
    };
    Identity readIdentity() const;
    static void open(const QString& address);

    Configuration* _configuration = nullptr;
    QString _base;
};

} // namespace Tivor::Gui
