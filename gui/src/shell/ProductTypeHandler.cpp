/*
 * Works out the product's type and display name and keeps both until the next reload. The settings
 * supply a first name, a connected service may replace it, and a beta label may be added last.
 * Each constructor loads once without a signal; later changes come in through the slot, which
 * reloads and then notifies.
 */
#include "ProductTypeHandler.h"

#include "app/AppSettings.h"
#include "app/IApplication.h"
#include "backends/Configuration.h"

#include <Tivor/ServiceAPIClient/ServiceAPIClient.h>

namespace Tivor::Gui {

ProductTypeHandler::ProductTypeHandler(QObject* parent)
    : QObject(parent)
    , _fromApplication(true)
{
    // Needs _fromApplication set already, otherwise the pointers would stay null.
    reload();
}

ProductTypeHandler::ProductTypeHandler(AppSettings* settings, Configuration* configuration,
                                       ServiceAPI::ServiceAPIClient* client, QObject* parent)
    : QObject(parent)
    , _settings(settings)
    , _configuration(configuration)
    , _client(client)
{
    reload();
}

void ProductTypeHandler::handleProductTypeChanged()
{
    reload();
    // Both signals follow the reload, so receivers read the new values; they are sent even if
    // nothing changed.
    emit productTypeChanged();
    emit productNameChanged();
}

void ProductTypeHandler::reload()
{
    if (_fromApplication) {
        // The back-ends come and go with the service modules.
        if (auto* app = IApplication::current()) {
            _settings = app->getAppSettings();
            _configuration = app->getConfiguration();
            _client = app->getServiceClient();
        }
    }
    // Without a configuration the type from the last reload is kept.
    if (_configuration != nullptr) {
        _productType = static_cast<ProductType>(
            _configuration->getUInt64(QStringLiteral("product.type"), Configuration::PROFILE_DEFAULT));
    }
    _productName = _settings != nullptr ? _settings->value(QStringLiteral("app.product.name")).toString() : QString();
    if (_client != nullptr && _client->connectionState() == ServiceAPI::STATE_CONNECTED && _configuration != nullptr) {
        const QString serviceName =
            _configuration->getString(QStringLiteral("product.name"), Configuration::PROFILE_DEFAULT);
        // An empty name from the service leaves the one from the settings in place.
        if (!serviceName.isEmpty()) {
            _productName = serviceName;
        }
    }
    if (_productType == PRODUCT_TYPE_BETA && _settings != nullptr &&
        _settings->value(QStringLiteral("ui.show.beta.label")).toBool()) {
        // The name was set afresh above, so repeated reloads do not add the label twice.
        _productName += QStringLiteral(" BETA");
    }
}

} // namespace Tivor::Gui
