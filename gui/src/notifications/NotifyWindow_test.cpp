// The alert pop-up on the offscreen platform: where it sits, how it lays out its texts and
// buttons, and which index it reports.
#include "NotifyWindow.h"

#include "EventWait.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;

// With the default timeout of 0 the window neither slides in nor closes by itself, so the test's
// own action decides the result.
AlertInfo alert(QVector<QString> buttons, const QString& defaultButton, int timeout = 0)
{
    AlertInfo info(1, AlertInfo::Question, timeout, QStringLiteral("suspiciousAlertResultHandler(int)"));
    info.title = QStringLiteral("Worm detected");
    info.text = QStringLiteral("Location:");
    info.buttons = std::move(buttons);
    info.defaultButton = defaultButton;
    return info;
}

// Relies on child order: addButtons adds the buttons to the window's layout by rising index, so
// child i is button i. The index must be that of an existing button.
QPushButton* buttonAt(NotifyWindow& window, int index)
{
    return window.findChildren<QPushButton*>().at(index);
}

// Runs the closing action and returns the index it led to. The spy is connected before the action
// so that no signal is missed, and events are processed once more after the first signal to catch
// a second one. With no signal it returns -2, which differs from -1, the result when no button
// matches the default.
int reported(NotifyWindow& window, const std::function<void()>& close)
{
    QSignalSpy results(&window, &NotifyWindow::resultAction);
    close();
    EXPECT_TRUE(waitUntil([&] { return results.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(results.count(), 1);
    return results.isEmpty() ? -2 : results[0][0].toInt();
}

TEST(NotifyWindowTest, SitsInTheBottomRightCornerAndHidesJustBelowIt)
{
    NotifyWindow window(alert({"Close"}, "Close"), NotifyLook());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.size(), QSize(350, 150));
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 for the edge. With an
    // area 600 high from 0, bottom() is 599 and the hidden y is 601.
    EXPECT_EQ(window.shownPosition(), QPoint(area.right() + 1 - 350, area.bottom() + 1 - 150));
    EXPECT_EQ(window.hiddenPosition(), QPoint(area.right() + 1 - 350, area.bottom() + 2));

    // The slide-in runs only with a timeout; 60000 ms is far longer than the 100 ms slide.
    NotifyWindow timed(alert({"Close"}, "Close", 60000), NotifyLook());
    timed.show();
    EXPECT_TRUE(waitUntil([&] { return timed.pos() == timed.shownPosition(); }));
}

TEST(NotifyWindowTest, ALocationIsElidedInTheMiddleWithTheWholeTextAsTooltip)
{
    AlertInfo info = alert({}, {});
    info.text = QStringLiteral("Location: /home/user/") + QString(200, 'x') + QStringLiteral("/end.bin");
    NotifyWindow window(info, NotifyLook());
    const auto* text = window.findChild<QLabel*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("Location: /home"));
    EXPECT_TRUE(text->text().endsWith("end.bin"));
    EXPECT_TRUE(text->text().contains(QChar(0x2026)));
    EXPECT_EQ(text->toolTip(), info.text);

    // Without the word Location the text is left to word wrap and stays whole, however long.
    info.text = QString(300, 'y');
    NotifyWindow wrapped(info, NotifyLook());
    EXPECT_EQ(wrapped.findChild<QLabel*>(QStringLiteral("text"))->text(), info.text);
}

TEST(NotifyWindowTest, ButtonsTakeTheirColumns)
{
    struct Case {
        QVector<QString> captions;
        std::vector<int> columns;
    };
    // The column is 3 for a lone button; otherwise it is 1 for index 0 and i + 3 after it, so
    // index 2 gives 5.
    for (const Case& c : {Case{{"Close"}, {3}}, Case{{"A", "B", "C"}, {1, 4, 5}}}) {
        NotifyWindow window(alert(c.captions, {}), NotifyLook());
        auto* layout = qobject_cast<QGridLayout*>(window.layout());
        std::vector<int> columns;
        for (int i = 0; i < c.captions.size(); ++i) {
            int row = 0;
            int column = 0;
            int rows = 0;
            int span = 0;
            layout->getItemPosition(layout->indexOf(buttonAt(window, i)), &row, &column, &rows, &span);
            EXPECT_EQ(row, 4);
            columns.push_back(column);
        }
        EXPECT_EQ(columns, c.columns);
    }
}

TEST(NotifyWindowTest, EachButtonReportsItsOwnIndexAndClosingReportsTheDefault)
{
    const QVector<QString> captions = {"Allow", "Allow always"};
    {
        NotifyWindow window(alert(captions, "Allow"), NotifyLook());
        window.show();
        EXPECT_EQ(reported(window, [&] { buttonAt(window, 0)->click(); }), 0);
    }
    {
        NotifyWindow window(alert(captions, "Allow"), NotifyLook());
        window.show();
        EXPECT_EQ(reported(window, [&] { buttonAt(window, 1)->click(); }), 1);
    }
    {
        // Forty wide letters exceed the 95 pixels left for a caption, so the visible text is cut
        // while the reported index stays 1.
        const QString longCaption = QString(40, 'W');
        NotifyWindow window(alert({"Neutralize", longCaption}, "Neutralize"), NotifyLook());
        EXPECT_NE(buttonAt(window, 1)->text(), longCaption);
        window.show();
        EXPECT_EQ(reported(window, [&] { buttonAt(window, 1)->click(); }), 1);
    }
    {
        NotifyWindow window(alert(captions, "Allow always"), NotifyLook());
        window.show();
        EXPECT_EQ(reported(window, [&] { QTest::mouseClick(&window, Qt::LeftButton); }), 1);
    }
    {
        // Deny is not among the captions, so the lookup of the default gives -1.
        NotifyWindow window(alert(captions, "Deny"), NotifyLook());
        window.show();
        EXPECT_EQ(reported(window, [&] { QTest::mouseClick(&window, Qt::LeftButton); }), -1);
    }
    {
        // Showing the window is the closing action here: it starts the 200 ms timer, whose expiry
        // reports index 0 for Neutralize.
        NotifyWindow window(alert({"Neutralize", "Exclude"}, "Neutralize", 200), NotifyLook());
        EXPECT_EQ(reported(window, [&] { window.show(); }), 0);
    }
}

} // namespace
