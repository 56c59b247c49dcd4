#pragma once

#include <QObject>
#include <QString>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

class AppSettings;
class Configuration;

// The product's display name and type as the screens show them, reloaded when the service
// connects or announces a change of the product's configuration.
class ProductTypeHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(ProductType productType READ productType NOTIFY productTypeChanged)
    Q_PROPERTY(QString productName READ productName NOTIFY productNameChanged)
public:
    // The numbers the service keeps in "product.type"; only the beta type changes anything here.
    enum ProductType {
        PRODUCT_TYPE_NORMAL = 0,
        PRODUCT_TYPE_1 = 1,
        PRODUCT_TYPE_2 = 2,
        PRODUCT_TYPE_3 = 3,
        PRODUCT_TYPE_BETA = 4,
        PRODUCT_TYPE_BETA_NOSERV = 5,
        PRODUCT_TYPE_6 = 6,
        PRODUCT_TYPE_7 = 7,
        PRODUCT_TYPE_8 = 8,
        PRODUCT_TYPE_9 = 9,
    };
    Q_ENUM(ProductType)

    // Reads through the application object's getters at every reload.
    explicit ProductTypeHandler(QObject* parent = nullptr);
    ProductTypeHandler(AppSettings* settings, Configuration* configuration, ServiceAPI::ServiceAPIClient* client,
                       QObject* parent = nullptr);

    ProductType productType() const { return _productType; }
    QString productName() const { return _productName; }

signals:
    void productTypeChanged();
    void productNameChanged();

public slots:
    void handleProductTypeChanged();

private:
    void reload();

    bool _fromApplication = false;
    AppSettings* _settings = nullptr;
    Configuration* _configuration = nullptr;
    ServiceAPI::ServiceAPIClient* _client = nullptr;
    ProductType _productType = PRODUCT_TYPE_NORMAL;
    QString _productName;
};

} // namespace Tivor::Gui
