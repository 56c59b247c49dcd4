// The packed look settings name only images that are there, keep their switches and carry the
// flags as the screens ask for them.
// Before the Qt headers, whose "signals" would break it.
#include <hx/test/TestSupport.h>

#include "look/TintedImageProvider.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QResource>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Tivor::Gui::TintedImageProvider;

// Makes the packaged resource file part of Qt's resource tree for the length of one test, so that
// paths such as ":/config.ini" resolve to the contents that ship beside the program.
class LookSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The package is found from the program's own folder: "/x/bin/hx_gui" is cut at its last
        // slash and gives "/x/bin/../share/resources.0.dat".
        const std::string program = hx::test::programPath("hx_gui");
        images = QString::fromStdString(program.substr(0, program.rfind('/')) + "/../share/resources.0.dat");
        // A fatal failure in SetUp keeps the test body from running, so a missing package shows up
        // once, with its path.
        ASSERT_TRUE(QResource::registerResource(images)) << images.toStdString();
    }
    void TearDown() override { QResource::unregisterResource(images); }

    // Kept as a member because unregistering must name the same file as registering did.
    QString images;
};

TEST_F(LookSettingsTest, EveryImageItNamesLoads)
{
    const QSettings settings(QStringLiteral(":/config.ini"), QSettings::IniFormat);
    int checked = 0;
    for (const QString& key : settings.allKeys()) {
        const QString value = settings.value(key).toString();
        // The flags entry is a prefix and not an image; the next test covers it. Values that are
        // no resource url, such as numbers and switches, are passed over.
        if (key == QStringLiteral("ui.icons.flags.path") || !(value.startsWith(QStringLiteral("qrc:/")) || value.startsWith(QStringLiteral(":/")))) {
            continue;
        }
        const QString path = TintedImageProvider::localPath(value);
        EXPECT_TRUE(QFile::exists(path)) << key.toStdString() << " " << value.toStdString();
        // Existing is not enough: a damaged file would exist and still not decode.
        EXPECT_FALSE(QImage(path).isNull()) << key.toStdString() << " " << value.toStdString();
        ++checked;
    }
    // Without this floor a missing or empty config.ini would pass, since the loop would then check
    // nothing.
    EXPECT_GT(checked, 40);
}

TEST_F(LookSettingsTest, SwitchesKeysAndFlagsAreAsTheScreensRead)
{
    const QSettings settings(QStringLiteral(":/config.ini"), QSettings::IniFormat);
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"ui.screen.configuration.enabled", "true"},
        {"ui.statistics.tile.extended.status.enabled", "true"},
        {"ui.statistics.tile.statistics.screen", "true"},
        {"ui.show.first.startup.screen", "true"},
        {"ui.tileBoard.contains.updateTile", "false"},
        {"app.product.copyright", "\u00a9 %1 Halvex"},
    };
    for (const auto& row : expected) {
        // Compared as text, so a switch stored as "1" would fail. A missing key reads as an empty
        // text, which matches no row.
        EXPECT_EQ(settings.value(QString::fromLatin1(row.key)).toString().toStdString(), row.value) << row.key;
    }
    // The misspelled names are the ones the screens ask for.
    for (const char* key : {"ui.tiles.icon.acivation", "ui.tabview.genearal.opacity"}) {
        EXPECT_TRUE(settings.contains(QString::fromLatin1(key))) << key;
    }
    // Country codes in capitals, appended to the flags prefix.
    const QString flags = TintedImageProvider::localPath(settings.value(QStringLiteral("ui.icons.flags.path")).toString());
    for (const char* code : {"DE", "US", "JP", "BR"}) {
        EXPECT_FALSE(QImage(flags + QString::fromLatin1(code) + QStringLiteral(".png")).isNull()) << code;
    }
    // Resource names are case-sensitive, so a lower-case code finds no flag.
    EXPECT_FALSE(QFile::exists(flags + QStringLiteral("de.png")));
}

TEST_F(LookSettingsTest, TintedImagesKeepTheShapeInTheColour)
{
    TintedImageProvider provider;
    QSize size;
    // Both parts are encoded, which turns the url's own slashes into %2F and leaves one plain
    // slash to split the id at.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("#ff0000"))) + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("qrc:/images/ui/stop.svg")));
    const QImage image = provider.requestImage(id, &size, QSize(64, 64));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(size, QSize(64, 64));
    // Inside the square: the colour; outside it: still transparent.
    EXPECT_EQ(QColor(image.pixel(32, 32)), QColor(QStringLiteral("#ff0000")));
    // QColor drops the alpha of a pixel, so transparency needs this check of its own.
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    // An unknown colour or image gives no image at all.
    EXPECT_TRUE(provider.requestImage(QStringLiteral("nocolour/qrc%3A%2Fimages%2Fui%2Fstop.svg"), &size, {}).isNull());
    // This url maps to a well-formed resource path and fails only when the image is read.
    EXPECT_TRUE(provider.requestImage(QStringLiteral("%23ff0000/qrc%3A%2Fmissing.svg"), &size, {}).isNull());
}

} // namespace
