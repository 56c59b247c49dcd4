#include "TestHook.h"

#include "platform/linux/SignalNotifier.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSaveFile>
#include <QWidget>

#include <csignal>
#include <cstdlib>

namespace Tivor::Gui {

namespace {

void addQuickTexts(QQuickItem* item, const QString& title, QString& out)
{
    if (item == nullptr || !item->isVisible()) {
        return;
    }
    if (item->inherits("QQuickText")) {
        out += QStringLiteral("text\t%1\t%2\n").arg(title, item->property("text").toString());
    }
    for (QQuickItem* child : item->childItems()) {
        addQuickTexts(child, title, out);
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

QString TestHook::visibleDump()
{
    QString out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        const QString title = window->windowTitle();
        const QRect frame = window->geometry();
        out += QStringLiteral("window\t%1\t%2,%3,%4,%5\n")
                   .arg(title)
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height());
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                out += QStringLiteral("text\t%1\t%2\n").arg(title, label->text());
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                // Where a test clicks it, in screen coordinates.
                const QPoint centre = button->mapToGlobal(button->rect().center());
                out += QStringLiteral("text\t%1\t%2\n").arg(title, button->text());
                out += QStringLiteral("button\t%1\t%2\t%3,%4\n").arg(title, button->text()).arg(centre.x()).arg(centre.y());
            } else if (auto* quick = qobject_cast<QQuickWidget*>(widget)) {
                addQuickTexts(quick->rootObject(), title, out);
            }
        }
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
