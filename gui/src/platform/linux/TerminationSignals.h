#pragma once

#include <QObject>

namespace Tivor::Gui {

// SIGINT and SIGTERM as a request to end the GUI loop (so the orderly quit runs). Until
// armed, a signal ends the process as its default action would.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // In main, before any thread exists.
    static void blockInThisProcess();

    explicit TerminationSignals(QObject* parent = nullptr);

    void arm() { _armed = true; }

signals:
    void terminationRequested();

private:
    void onSignal(int number);

    bool _armed = false;
};

} // namespace Tivor::Gui
