#pragma once

// What the screens, models, look and tray ask of the running application. The application
// object builds and includes all of them, so they reach it through this interface and never
// include it back.

#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

class AppSettings;
class Configuration;
class ProductTypeHandler;
class Quarantine;
class Reports;

class IApplication {
public:
    virtual ~IApplication() = default;

    // The process's application object, or null when it is not one of ours (a test's own).
    static IApplication* current();

    virtual ServiceAPI::ServiceAPIClient* getServiceClient() const = 0;
    virtual Configuration* getConfiguration() const = 0;
    virtual AppSettings* getAppSettings() const = 0;
    virtual Quarantine* getQuarantine() const = 0;
    virtual Reports* getReports() const = 0;
    virtual ProductTypeHandler* getProductTypeHandler() const = 0;
    virtual bool isServiceConnected() const = 0;
    // The translated name of a classification code; empty for an unknown code.
    virtual QString classificationName(const QString& code) const = 0;
    // Runs slot each time the language changes, for as long as receiver lives.
    virtual QMetaObject::Connection onLanguageChanged(QObject* receiver, std::function<void()> slot) = 0;
};

} // namespace Tivor::Gui
