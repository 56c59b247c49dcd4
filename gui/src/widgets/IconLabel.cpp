/*
 * Repaints one kept picture at one of three opacities as mouse events arrive. Both constructors
 * end in the second one, which makes the label its own event filter and paints the normal state.
 * From then on eventFilter() picks the opacity and showAt() renders it.
 */
#include "IconLabel.h"

#include <QEvent>
#include <QPainter>

namespace Tivor::Gui {

IconLabel::IconLabel(const QPixmap& pixmap, const QSize& size, QWidget* parent, Qt::WindowFlags flags,
    double normalOpacity, double hoveredOpacity, double downOpacity)
    : IconLabel(pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation), parent, flags, normalOpacity,
          hoveredOpacity, downOpacity)
{
}

IconLabel::IconLabel(const QPixmap& pixmap, QWidget* parent, Qt::WindowFlags flags, double normalOpacity,
    double hoveredOpacity, double downOpacity)
    : QLabel(parent, flags)
    , _picture(pixmap)
    , _normal(normalOpacity)
    , _hovered(hoveredOpacity)
    , _down(downOpacity)
{
    installEventFilter(this);
    showAt(_normal);
}

// Starting from the untouched picture keeps opacities from multiplying: 0.5 followed by 0.2 shows
// 0.2, not 0.1.
void IconLabel::showAt(double opacity)
{
    QPixmap shown(_picture.size());
    // A new QPixmap has undefined contents, which would shine through the half-transparent
    // picture.
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, _picture);
    painter.end();
    setPixmap(shown);
}

bool IconLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Enter:
            showAt(_hovered);
            break;
        case QEvent::Leave:
            showAt(_normal);
            break;
        case QEvent::MouseButtonRelease:
            // This opacity stays until the next Enter or Leave.
            showAt(_down);
            emit clicked();
            break;
        default:
            break;
        }
    }
    // The label's own handling goes on.
    return QLabel::eventFilter(watched, event);
}

} // namespace Tivor::Gui
