/*
 * Checks FontManager against a real INI file and replaceable connection and language values. The
 * fixture writes and loads the file before each test, and its sources read the fixture's members
 * through callbacks, so a test changes a member and calls updateFonts to play a change in the
 * service. The tests cover fonts per type, colour keys, and the family switch with its signals.
 */
#include "FontManager.h"

#include "app/AppSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Tivor::Gui::AppSettings;
using Tivor::Gui::FontManager;
using Tivor::Gui::FontSources;

struct FontManagerTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    bool connected = true;
    QString language = QStringLiteral("eng");

    void SetUp() override
    {
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before AppSettings opens it. The titular2 values are near misses: wrong letter case and
        // a size that is not a number.
        std::ofstream(path.toStdString()) << "[General]\n"
                                             "ui.titular1.text.size=24\n"
                                             "ui.titular1.text.weight=Bold\n"
                                             "ui.titular1.text.style=uppercase\n"
                                             "ui.titular1L.text.weight=Light\n"
                                             "ui.titular2.text.weight=bold\n"
                                             "ui.titular2.text.style=Uppercase\n"
                                             "ui.titular2.text.size=big\n"
                                             "ui.subtitular3B.text.color=#101010\n"
                                             "ui.subtitular3B.text.accent.color=#20a020\n";
        settings = std::make_unique<AppSettings>(path, QSettings::IniFormat);
    }
    FontSources sources()
    {
        // The callbacks capture the fixture, so assigning connected or language later reaches a
        // FontManager already built. The settings pointer is borrowed from the fixture.
        return {settings.get(), [this] { return connected; }, [this] { return language; }};
    }
};

TEST_F(FontManagerTest, FontTypesTakeSizeCaseAndWeightFromTheirExactSettings)
{
    FontManager fonts(sources());
    // Read from a fresh QFont, since pixelSize is -1 where the default size is set in points.
    const int defaultPixelSize = QFont().pixelSize();
    const struct {
        const char* type;
        int pixelSize;
        bool capitals;
        int weight;
        QString family;
    } rows[] = {
        {"titular1", 24, true, QFont::Bold, fonts.fontBoldFamily()},
        {"titular1L", defaultPixelSize, false, QFont::Light, fonts.fontLightFamily()},
        // Only "Bold", "Light" and "uppercase" match; a size that is no number keeps the default.
        {"titular2", defaultPixelSize, false, QFont::Normal, fonts.fontRegularFamily()},
        {"number4", defaultPixelSize, false, QFont::Normal, fonts.fontRegularFamily()},
    };
    for (const auto& row : rows) {
        const QFont font = fonts.getQMLFont(QString::fromLatin1(row.type));
        EXPECT_EQ(font.pixelSize(), row.pixelSize) << row.type;
        EXPECT_EQ(font.capitalization() == QFont::AllUppercase, row.capitals) << row.type;
        EXPECT_EQ(font.weight(), row.weight) << row.type;
        EXPECT_EQ(font.family(), row.family) << row.type;
    }
}

TEST_F(FontManagerTest, TextColoursComeFromTheTypeOrItsParameterKey)
{
    FontManager fonts(sources());
    EXPECT_EQ(fonts.getTextColor(QStringLiteral("subtitular3B")), QStringLiteral("#101010"));
    EXPECT_EQ(fonts.getTextColor(QStringLiteral("subtitular3B"), QStringLiteral("accent")), QStringLiteral("#20a020"));
    // The key with "clear" is absent, and the type's own #101010 is not used in its place.
    EXPECT_EQ(fonts.getTextColor(QStringLiteral("subtitular3B"), QStringLiteral("clear")), QString());
    EXPECT_EQ(FontManager(FontSources {}).getTextColor(QStringLiteral("subtitular3B")), QString());
}

TEST_F(FontManagerTest, UpdateFontsFollowsTheProductLanguageOnlyWhileConnectedAndAlwaysSignals)
{
    FontManager fonts(sources());
    EXPECT_EQ(fonts.fontRegularFamily(), QStringLiteral("Montserrat"));
    QStringList signalled;
    // Connections to a plain lambda run at once, so the list records the order of emission.
    QObject::connect(&fonts, &FontManager::fontLightFamilyChanged, [&] { signalled << "light"; });
    QObject::connect(&fonts, &FontManager::fontRegularFamilyChanged, [&] { signalled << "regular"; });
    QObject::connect(&fonts, &FontManager::fontBoldFamilyChanged, [&] { signalled << "bold"; });

    language = QStringLiteral("jpn");
    fonts.updateFonts();
    EXPECT_EQ(fonts.fontLightFamily(), QStringLiteral("VL PGothic"));
    EXPECT_EQ(fonts.fontRegularFamily(), QStringLiteral("VL PGothic"));
    EXPECT_EQ(fonts.boldFont().styleName(), QStringLiteral("Bold"));
    EXPECT_EQ(signalled, (QStringList {"light", "regular", "bold"}));

    connected = false;
    language = QStringLiteral("spa");
    // While disconnected, "spa" is ignored and the Japanese set stays, yet three more signals
    // bring the total from 3 to 6.
    fonts.updateFonts();
    EXPECT_EQ(fonts.fontRegularFamily(), QStringLiteral("VL PGothic"));
    EXPECT_EQ(signalled.size(), 6);

    connected = true;
    // Connected again, the same "spa" now takes effect and brings back the default family, which
    // getQMLFont follows too.
    fonts.updateFonts();
    EXPECT_EQ(fonts.fontBoldFamily(), QStringLiteral("Montserrat"));
    EXPECT_EQ(fonts.getQMLFont(QStringLiteral("titular1")).family(), QStringLiteral("Montserrat"));
}

} // namespace
