// The start-up bench's anchor: the least a Qt Quick window costs, a bare QQuickWidget with an
// empty QML file, titled "QuickAnchor".
#include <QApplication>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("import QtQuick 2.15\nItem { width: 800; height: 600 }\n") < 0) {
        return 1;
    }
    file.close();
    QQuickWidget widget;
    widget.setResizeMode(QQuickWidget::SizeRootObjectToView);
    widget.setSource(QUrl::fromLocalFile(path));
    widget.setWindowTitle(QStringLiteral("QuickAnchor"));
    widget.show();
    return application.exec();
}
