#pragma once

#include <QObject>

class QSocketNotifier;

namespace Tivor::Gui {

// SIGINT and SIGTERM as an event of the GUI loop: Qt may not be called from a signal handler,
// so the signals are blocked in every thread and read from a signalfd the loop watches.
// Until armed, a signal ends the process as its default action would.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // In main, before any thread exists, so that every thread inherits the mask.
    static void blockInThisProcess();

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    void arm() { _armed = true; }

signals:
    void terminationRequested();

private:
    void onReadable();

    int _fd = -1;
    QSocketNotifier* _notifier = nullptr;
    bool _armed = false;
};

} // namespace Tivor::Gui
