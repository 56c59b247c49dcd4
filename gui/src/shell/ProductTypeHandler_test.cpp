// The product's display name and type against hx_fake_service's configuration table and a
// look-settings file of the test's own.
#include <hx/test/TestSupport.h>

#include "ProductTypeHandler.h"

#include "app/AppSettings.h"
#include "backends/Configuration.h"

#include "FakeService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;

// Builds one member of the configuration table. jsonValue goes in as it stands, so a string must
// arrive with its own quotes: entry("product.type", "int", "4") gives "product.type": {"type":
// "int", "value": 4}.
std::string entry(const std::string& key, const std::string& type, const std::string& jsonValue)
{
    return "\"" + key + "\": {\"type\": \"" + type + "\", \"value\": " + jsonValue + "}";
}

class ProductTypeHandlerTest : public ::testing::Test {
protected:
    // Each call rewrites the same config.ini, so the beta label of the last call is the one in the
    // file.
    std::unique_ptr<AppSettings> settings(bool betaLabel)
    {
        const QString file = dir.filePath("config.ini");
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue("app.product.name", "Halvex");
        ini.setValue("ui.show.beta.label", betaLabel ? "true" : "false");
        // The values must be in the file before the AppSettings below opens the same path, and ini
        // is still alive at that point.
        ini.sync();
        return std::make_unique<AppSettings>(file, QSettings::IniFormat);
    }

    QTemporaryDir dir;
};

TEST_F(ProductTypeHandlerTest, NamesTheProductFromTheServiceWithTheBetaLabel)
{
    struct Case {
        int type;
        const char* serviceName;
        bool betaLabel;
        const char* expected;
    };
    // Only type 4 with the label on gains " BETA"; types 5 and 0 keep the plain name although the
    // label is on.
    const Case cases[] = {
        {4, "Halvex", true, "Halvex BETA"},
        {4, "Halvex", false, "Halvex"},
        {5, "Halvex", true, "Halvex"},
        {0, "Halvex Pro", true, "Halvex Pro"},
        // An empty service name keeps the look setting's.
        {0, "", true, "Halvex"},
    };
    for (const Case& c : cases) {
        // The service name gets its JSON quotes here, and the comma joins the two members into one
        // table.
        FakeService service("", entry("product.type", "int", std::to_string(c.type)) + "," +
                                    entry("product.name", "string", std::string("\"") + c.serviceName + "\""));
        auto client = service.connectClient();
        Configuration configuration(client.get());
        auto look = settings(c.betaLabel);
        // Declared last, so the handler is destroyed before the look settings, configuration and
        // client whose raw pointers it was given.
        ProductTypeHandler handler(look.get(), &configuration, client.get());
        EXPECT_EQ(handler.productName(), c.expected) << c.type << " " << c.serviceName;
        EXPECT_EQ(handler.productType(), c.type);
    }
}

TEST_F(ProductTypeHandlerTest, BeforeTheServiceTheLookSettingNames)
{
    auto look = settings(true);
    ProductTypeHandler handler(look.get(), nullptr, nullptr);
    EXPECT_EQ(handler.productName(), "Halvex");
    EXPECT_EQ(handler.productType(), ProductTypeHandler::PRODUCT_TYPE_NORMAL);

    // Both lambdas append to one list, so the comparison proves the order, type before name, and
    // that each signal came exactly once.
    QStringList order;
    QObject::connect(&handler, &ProductTypeHandler::productTypeChanged, [&order] { order << "type"; });
    QObject::connect(&handler, &ProductTypeHandler::productNameChanged, [&order] { order << "name"; });
    handler.handleProductTypeChanged();
    EXPECT_EQ(order, (QStringList{"type", "name"}));
}

} // namespace
