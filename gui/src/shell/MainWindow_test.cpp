// The main window's frame: its fixed size and place, the status bar's logo and community
// icons, the title, and closing that only hides.
#include <hx/test/TestSupport.h>

#include "MainWindow.h"

#include "app/AppSettings.h"
#include "widgets/IconLabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;

const std::string Images = HX_GUI_TEST_SOURCE_DIR "/resources/images/";

// Each case builds its window from a small look file of its own, with no application object needed
// for the settings or the name.
class MainWindowTest : public ::testing::Test {
protected:
    // Writes the look file and opens it; community switches the three extra icons. Only facebook
    // gets a logo path, so the other two icons are made from empty pixmaps and must still work.
    std::unique_ptr<AppSettings> look(bool community)
    {
        hx::test::writeFile(dir / "look.ini",
            "[General]\nui.mainscreen.width=640\nui.mainscreen.height=400\nui.statusbar.height=50\n"
            "ui.statusbar.tivor.logo="
                + Images
                + "tray_enabled.png\n"
                  "ui.statusbar.tivorlogo.width=100\nui.statusbar.logo.height=20\n"
                  "ui.statusbar.tivor.opacity.normal=0.5\nui.statusbar.tivor.opacity.hovered=1\n"
                  "ui.statusbar.sn.enabled="
                + std::string(community ? "true" : "false")
                + "\n"
                  "ui.statusbar.snlogo.width=20\n"
                  "ui.statusbar.facebook.logo="
                + Images + "tray_disabled.png\n");
        return std::make_unique<AppSettings>(QString::fromStdString(dir / "look.ini"), QSettings::IniFormat);
    }

    // Sends press and release straight to the widget, so neither the mouse position nor the window
    // being shown matters. Both events are handled before the function returns.
    static void click(QWidget* widget)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }

    hx::test::TempDir dir;
};

TEST_F(MainWindowTest, TheMainWindowHasAFixedCentredSizeTheLogoAndTheProductName)
{
    const auto settings = look(false);
    MainWindow window(true, settings.get(), [] { return QStringLiteral("Halvex"); });
    // Equal minimum and maximum mean a fixed size. The height is 400 for the screen plus 50 for
    // the status bar.
    EXPECT_EQ(window.minimumSize(), QSize(640, 450));
    EXPECT_EQ(window.maximumSize(), QSize(640, 450));
    EXPECT_EQ(window.windowTitle(), "Halvex");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // 320 and 225 are half the window's width and height.
    EXPECT_EQ(window.pos(), QPoint(area.left() + area.width() / 2 - 320, area.top() + area.height() / 2 - 225));

    const QList<IconLabel*> icons = window.statusBar()->findChildren<IconLabel*>();
    ASSERT_EQ(icons.size(), 1);
    QSignalSpy logo(&window, &MainWindow::tivorLogoClick);
    click(icons.front());
    EXPECT_EQ(logo.count(), 1);
}

// Without a status bar the height stays at 400, and build() does not set the title even though a
// name is available.
TEST_F(MainWindowTest, TheFirstStartWindowHasNoStatusBarHeight)
{
    const auto settings = look(false);
    MainWindow window(false, settings.get(), [] { return QStringLiteral("Halvex"); });
    EXPECT_EQ(window.maximumSize(), QSize(640, 400));
    EXPECT_TRUE(window.windowTitle().isEmpty());
}

TEST_F(MainWindowTest, CommunityIconsComeAfterTheLogoWhenEnabled)
{
    const auto settings = look(true);
    MainWindow window(true, settings.get(), [] { return QString(); });
    QSignalSpy community(&window, &MainWindow::socialNetworksClick);
    const QList<IconLabel*> icons = window.statusBar()->findChildren<IconLabel*>();
    // The logo and three community icons.
    ASSERT_EQ(icons.size(), 4);
    // mid(1) skips the logo, which was added to the status bar first and so comes first among its
    // children.
    for (IconLabel* icon : icons.mid(1)) {
        click(icon);
    }
    EXPECT_EQ(community.count(), 3);
}

// Goes through the disabled state first and then the enabled one on the same window, so it also
// shows that disabling can be undone.
TEST_F(MainWindowTest, ClosingHidesUnlessDisabled)
{
    const auto settings = look(false);
    MainWindow window(true, settings.get(), [] { return QStringLiteral("Halvex"); });
    QSignalSpy closed(&window, &MainWindow::closed);
    QSignalSpy logo(&window, &MainWindow::tivorLogoClick);
    // Without this the window would be invisible from the start, and the visibility checks below
    // would say nothing about closing.
    window.show();

    window.setDisabled(true);
    EXPECT_TRUE(window.isDisabled());
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    click(window.statusBar()->findChildren<IconLabel*>().front());
    // The refused close must not be announced either, since receivers take closed() as a real
    // closing.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(logo.count(), 0);

    window.setDisabled(false);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.count(), 1);
    // Hidden, not deleted: it shows again.
    window.show();
    EXPECT_TRUE(window.isVisible());
}

// lookInt() returns 0 without settings, so width and height, the latter 0 + 0, are zero and
// nothing is dereferenced.
TEST_F(MainWindowTest, WithoutLookSettingsEverySizeIsZero)
{
    MainWindow window(true, nullptr, [] { return QStringLiteral("Halvex"); });
    EXPECT_EQ(window.maximumSize(), QSize(0, 0));
}

} // namespace
