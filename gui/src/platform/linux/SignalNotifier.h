#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace Tivor::Gui {

// Signals as events of the GUI loop: Qt may not be called from a signal handler, so the
// signals are blocked in every thread and read from a signalfd the loop watches.
class SignalNotifier : public QObject {
    Q_OBJECT
public:
    // In main, before any thread exists, so that every thread inherits the mask.
    static void block(std::initializer_list<int> numbers);

    SignalNotifier(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~SignalNotifier() override;

signals:
    void received(int number);

private:
    void onReadable();

    int _fd = -1;
    QSocketNotifier* _notifier = nullptr;
};

} // namespace Tivor::Gui
