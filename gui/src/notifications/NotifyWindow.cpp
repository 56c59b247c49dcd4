/*
 * Builds one alert as a frameless window, moves it to and from the screen corner and reports how
 * it was closed. The constructor lays out the texts and buttons and computes the two end
 * positions. A timeout, a click on the window or a button press each store an index in _result and
 * call slideOut; the end of that animation closes the window and emits the index. One animation
 * object serves both directions, so its end value tells them apart.
 */
#include "NotifyWindow.h"

#include <QDebug>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimerEvent>

namespace Tivor::Gui {

namespace {

// A second line that names a location is a path: its middle goes before its ends do.
const QString LocationMarker = QStringLiteral("Location");
const char* const ButtonIndexProperty = "hxButtonIndex";

constexpr int TitleWidth = 250;
constexpr int DetailsWidth = 300;
constexpr int ButtonWidth = 100;
constexpr int IconSize = 50;

// Width and font are set here because elideMiddle measures with both afterwards. Plain text is the
// default, so markup in a title or text is displayed literally.
QLabel* textLabel(const QString& text, int width, const QFont& font, const QString& style,
                  Qt::TextFormat format = Qt::PlainText)
{
    auto* label = new QLabel();
    label->setTextFormat(format);
    label->setFixedWidth(width);
    label->setFont(font);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

// Cuts the text to one line of the label's width, with the ellipsis in the middle. The full text
// becomes the tooltip only when something was cut.
void elideMiddle(QLabel* label, const QString& text)
{
    const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideMiddle, label->width());
    label->setText(shown);
    if (shown != text) {
        label->setToolTip(text);
    }
}

} // namespace

// The parent argument is ignored: the window is top level, and no parent will delete it. The
// animation moves the window through its pos property and is its child, so it is destroyed with
// it.
NotifyWindow::NotifyWindow(const AlertInfo& info, const NotifyLook& look, QWidget* /*parent*/)
    : QWidget(nullptr), _layout(new QGridLayout()), _info(info), _textColor(look.textColor),
      _animation(new QPropertyAnimation(this, "pos", this))
{
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NativeWindow);
    setFixedSize(WindowWidth, WindowHeight);
    setLayout(_layout);
    setObjectName(QStringLiteral("NotifyWindow"));

    _animation->setDuration(SlideMs);
    connect(_animation, &QPropertyAnimation::finished, this, &NotifyWindow::animationFinished);

    setStyleSheet(QStringLiteral("background-color:") + look.backgroundColor + ";");
    const QString labelStyle = QStringLiteral("QLabel { color : ") + _textColor + "; }";
    const QString buttonStyle = QStringLiteral("QPushButton { color: ") + _textColor + ";}";

    const QRect area = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                   : QRect(0, 0, WindowWidth, WindowHeight);
    // On an available area of 1920 by 1040 at the origin, the shown position is (1570, 890) and
    // the hidden one (1570, 1041), just under the area's lower edge.
    _shownPos = QPoint(area.x() + area.width() - WindowWidth, area.y() + area.height() - WindowHeight);
    _hiddenPos = QPoint(_shownPos.x(), area.y() + area.height() + 1);

    auto* icon = new QLabel();
    const QPixmap image(look.iconPath);
    if (!image.isNull()) {
        icon->setPixmap(image.scaled(IconSize, IconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    _layout->addWidget(icon, 1, 1, 2, 1, Qt::AlignCenter);

    addTexts(look, labelStyle);
    addButtons(buttonStyle);
}

NotifyWindow::~NotifyWindow() = default;

void NotifyWindow::addTexts(const NotifyLook& look, const QString& labelStyle)
{
    QFont bold = look.boldFont;
    bold.setBold(true);
    bold.setPointSize(12);
    QFont regular = look.regularFont;
    regular.setPointSize(10);

    auto* title = textLabel(QString(), TitleWidth, bold, labelStyle);
    title->setObjectName(QStringLiteral("title"));
    elideMiddle(title, _info.title);
    _layout->addWidget(title, 1, 2, 1, 5);

    if (!_info.text.isEmpty()) {
        auto* text = textLabel(_info.text, TitleWidth, regular, labelStyle);
        text->setObjectName(QStringLiteral("text"));
        if (_info.text.contains(LocationMarker)) {
            elideMiddle(text, _info.text);
        }
        _layout->addWidget(text, 2, 2, 1, 5);
    }

    if (!_info.details.isEmpty()) {
        // Another client's message is shown as it came; our own notices carry emphasis, with
        // every outside text in them escaped where they are built.
        const Qt::TextFormat format = _info.origin.empty() ? Qt::RichText : Qt::PlainText;
        auto* details = textLabel(_info.details, DetailsWidth, regular, labelStyle, format);
        details->setObjectName(QStringLiteral("details"));
        _layout->addWidget(details, 3, 1, 1, 6);
    } else {
        _layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), 3, 1, 1, 6);
    }
    _layout->setVerticalSpacing(2);
    // Row 3 alone has a stretch factor, so it takes the spare height and keeps the buttons of row
    // 4 at the bottom.
    _layout->setRowStretch(3, 2);
}

void NotifyWindow::addButtons(const QString& buttonStyle)
{
    const int count = _info.buttons.size();
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton();
        button->setFixedWidth(ButtonWidth);
        button->setStyleSheet(buttonStyle);
        button->setText(button->fontMetrics().elidedText(_info.buttons[i], Qt::ElideRight, ButtonWidth - 5));
        button->setAutoDefault(false);
        button->setDefault(false);
        // Captions may share a prefix ("Allow", "Allow always") or be elided: the index, not
        // the caption, says which one was pressed.
        button->setProperty(ButtonIndexProperty, i);
        connect(button, &QPushButton::clicked, this, &NotifyWindow::action_activated);
        if (count == 1) {
            _layout->addWidget(button, 4, 3, 1, 1, Qt::AlignCenter);
        } else {
            // With two buttons the first spans columns 1 to 3 and the second, i = 1, columns 4 to
            // 6.
            _layout->addWidget(button, 4, i == 0 ? 1 : i + 3, 1, 3, Qt::AlignCenter);
        }
    }
}

// Gives the index of the first caption equal to the default one, or -1 when none matches; that -1
// is then what resultAction reports.
int NotifyWindow::defaultIndex() const
{
    return _info.buttons.indexOf(_info.defaultButton);
}

void NotifyWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A timeout of 0 means no slide-in and no timer, so the alert waits for the user. A running
    // timer means the window was already shown, and a repeated show event must not restart the
    // slide or the countdown.
    if (_info.timeout == 0 || _timerId != 0) {
        return;
    }
    _animation->stop();
    _animation->setStartValue(_hiddenPos);
    _animation->setEndValue(_shownPos);
    _animation->start();
    _timerId = startTimer(_info.timeout, Qt::CoarseTimer);
}

void NotifyWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _timerId) {
        return;
    }
    qInfo() << "Alert closed by timeout";
    _result = defaultIndex();
    slideOut();
}

void NotifyWindow::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    qInfo() << "Alert closed by click";
    _result = defaultIndex();
    slideOut();
}

void NotifyWindow::action_activated()
{
    qInfo() << "Alert closed by user";
    const QVariant index = sender() != nullptr ? sender()->property(ButtonIndexProperty) : QVariant();
    _result = index.isValid() ? index.toInt() : -1;
    slideOut();
}

void NotifyWindow::slideOut()
{
    // The timer repeats until killed, so it is stopped first; otherwise it could fire during the
    // slide and overwrite _result with the default.
    if (_timerId != 0) {
        killTimer(_timerId);
        _timerId = 0;
    }
    _animation->stop();
    // Starting from the current position lets a click during the slide-in turn the window round
    // without a jump.
    _animation->setStartValue(pos());
    _animation->setEndValue(_hiddenPos);
    _animation->start();
}

void NotifyWindow::animationFinished()
{
    // The slide-in ends here too: only the slide-out, which aims at the hidden position,
    // closes the window.
    if (_animation->endValue().toPoint() != _hiddenPos || _emitted) {
        return;
    }
    _emitted = true;
    close();
    emit resultAction(_result);
}

} // namespace Tivor::Gui
