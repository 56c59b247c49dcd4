#pragma once

#include "AlertInfo.h"

#include <QFont>
#include <QPoint>
#include <QWidget>

class QGridLayout;
class QPropertyAnimation;

namespace Tivor::Gui {

// The colours, icon and fonts of the pop-ups, from the look settings.
struct NotifyLook {
    QString backgroundColor;
    QString textColor;
    QString iconPath;
    QFont boldFont;
    QFont regularFont;
};

// The small frameless pop-up in the bottom-right corner that shows one alert and reports the
// chosen button's index through resultAction, once.
class NotifyWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int WindowWidth = 350;
    static constexpr int WindowHeight = 150;
    static constexpr int SlideMs = 100;

    NotifyWindow(const AlertInfo& info, const NotifyLook& look, QWidget* parent = nullptr);
    ~NotifyWindow() override;

    QPoint shownPosition() const { return _shownPos; }
    QPoint hiddenPosition() const { return _hiddenPos; }

signals:
    void resultAction(int actionID);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void action_activated();
    void animationFinished();

private:
    void addTexts(const NotifyLook& look, const QString& labelStyle);
    void addButtons(const QString& buttonStyle);
    void slideOut();
    int defaultIndex() const;

    QGridLayout* _layout;
    AlertInfo _info;
    QString _textColor;
    int _timerId = 0;
    QPropertyAnimation* _animation;
    QPoint _shownPos;
    QPoint _hiddenPos;
    int _result = -1;
    bool _emitted = false;
};

} // namespace Tivor::Gui
