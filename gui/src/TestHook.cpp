#include "TestHook.h"

#include "platform/linux/SignalNotifier.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickWidget>
#include <QSaveFile>
#include <QSizeF>
#include <QWidget>

#include <csignal>
#include <cstdlib>

namespace Tivor::Gui {

namespace {

// Texts, and where a test clicks them or the named items: "at" and "item" lines with the
// centre in screen coordinates (`origin` is the scene's top left on the screen).
void addQuickTexts(QQuickItem* item, const QString& title, const QPoint& origin, QString& out)
{
    if (item == nullptr || !item->isVisible() || item->opacity() <= 0) {
        return;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QString where = QStringLiteral("%1,%2")
                              .arg(origin.x() + qRound(centre.x()))
                              .arg(origin.y() + qRound(centre.y()));
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        out += QStringLiteral("text\t%1\t%2\n").arg(title, text);
        out += QStringLiteral("at\t%1\t%2\t%3\n").arg(title, text, where);
    }
    if (!item->objectName().isEmpty()) {
        out += QStringLiteral("item\t%1\t%2\t%3\n").arg(title, item->objectName(), where);
        // What the item covers on the screen; a text that overflows its own box covers what
        // it paints, so that a test sees a text run under its neighbours.
        QSizeF extent(item->width(), item->height());
        if (item->inherits("QQuickText")) {
            extent = extent.expandedTo(
                QSizeF(item->property("contentWidth").toReal(), item->property("contentHeight").toReal()));
        }
        const QPointF corner = item->mapToScene(QPointF(0, 0));
        out += QStringLiteral("box\t%1\t%2\t%3,%4,%5,%6\n")
                   .arg(title, item->objectName())
                   .arg(origin.x() + qRound(corner.x()))
                   .arg(origin.y() + qRound(corner.y()))
                   .arg(qRound(extent.width()))
                   .arg(qRound(extent.height()));
    }
    for (QQuickItem* child : item->childItems()) {
        addQuickTexts(child, title, origin, out);
    }
}

} // namespace

void TestHook::blockInThisProcess()
{
    SignalNotifier::block({SIGUSR1});
}

TestHook::TestHook(QObject* parent) : QObject(parent)
{
    auto* notifier = new SignalNotifier({SIGUSR1}, this);
    connect(notifier, &SignalNotifier::received, this, &TestHook::writeDump);
}

namespace {

QString windowLine(const QString& title, const QRect& frame)
{
    return QStringLiteral("window\t%1\t%2,%3,%4,%5\n")
        .arg(title)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

} // namespace

QString TestHook::visibleDump()
{
    QString out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        const QString title = window->windowTitle();
        out += windowLine(title, window->geometry());
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                out += QStringLiteral("text\t%1\t%2\n").arg(title, label->text());
            } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                // As shown: a password field gives its mask characters, never what was typed.
                out += QStringLiteral("text\t%1\t%2\n").arg(title, edit->displayText());
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                // Where a test clicks it, in screen coordinates.
                const QPoint centre = button->mapToGlobal(button->rect().center());
                out += QStringLiteral("text\t%1\t%2\n").arg(title, button->text());
                out += QStringLiteral("button\t%1\t%2\t%3,%4\n").arg(title, button->text()).arg(centre.x()).arg(centre.y());
            } else if (auto* quick = qobject_cast<QQuickWidget*>(widget)) {
                // From the scene's own root: popups sit beside the screen's root item.
                addQuickTexts(quick->quickWindow()->contentItem(), title, quick->mapToGlobal(QPoint(0, 0)), out);
            }
        }
    }
    // The screens' own top-level windows (dialogs, About, the shutdown countdown).
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        if (quickWindow == nullptr || !quickWindow->isVisible()) {
            continue;
        }
        const QString title = quickWindow->title();
        out += windowLine(title, quickWindow->geometry());
        addQuickTexts(quickWindow->contentItem(), title, quickWindow->mapToGlobal(QPoint(0, 0)), out);
    }
    return out;
}

void TestHook::writeDump()
{
    const char* path = std::getenv("HX_GUI_TEST_DUMP");
    if (path == nullptr || *path == '\0') {
        return;
    }
    // Whole or not at all: the test waits for the file to appear.
    QSaveFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(visibleDump().toUtf8());
        file.commit();
    }
}

} // namespace Tivor::Gui
