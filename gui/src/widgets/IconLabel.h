#pragma once

#include <QLabel>
#include <QPixmap>

namespace Tivor::Gui {

// A clickable picture: it fades to the hovered opacity under the mouse and to the down
// opacity when a button is released on it.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const QPixmap& pixmap, const QSize& size, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
        double normalOpacity = 1.0, double hoveredOpacity = 1.0, double downOpacity = 1.0);
    IconLabel(const QPixmap& pixmap, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
        double normalOpacity = 1.0, double hoveredOpacity = 1.0, double downOpacity = 1.0);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAt(double opacity);

    // Never changed: every opacity is painted from it.
    QPixmap _picture;
    double _normal;
    double _hovered;
    double _down;
};

} // namespace Tivor::Gui
