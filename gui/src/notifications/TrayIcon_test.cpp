// The tray icons of the look settings are images every platform's tray takes, ICO included.
#include <hx/test/TestSupport.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QResource>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

TEST(TrayIconTest, TheLookSettingsTrayIconsLoadAndWriteAsIco)
{
    const std::string program = hx::test::programPath("hx_gui");
    // For a program at /a/bin/hx_gui this gives /a/bin/../share/resources.0.dat.
    const QString images = QString::fromStdString(program.substr(0, program.rfind('/')) + "/../share/resources.0.dat");
    ASSERT_TRUE(QResource::registerResource(images)) << images.toStdString();
    // The ":/" path resolves inside the resource file, so registration has to come first.
    const QSettings settings(QStringLiteral(":/config.ini"), QSettings::IniFormat);
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("ico"));
    // An unset key gives an empty path and thus a null image, which fails with the key's name.
    for (const char* key : {"tray.icon.enabled", "tray.icon.disabled"}) {
        const QString path = settings.value(QString::fromLatin1(key)).toString();
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << key << " " << path.toStdString();
        QBuffer ico;
        ico.open(QIODevice::WriteOnly);
        EXPECT_TRUE(icon.save(&ico, "ICO")) << key;
        // The icon is encoded in memory and decoded again; only the size is compared, not the
        // pixels.
        EXPECT_TRUE(QImage::fromData(ico.data(), "ICO").size() == icon.size()) << key;
    }
    QResource::unregisterResource(images);
}

} // namespace
