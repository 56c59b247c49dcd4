/*
 * Blocks SIGINT and SIGTERM, then either passes each on as a Qt signal once armed or lets it end
 * the process.
 */
#include "TerminationSignals.h"

#include "SignalNotifier.h"

#include <csignal>

namespace Tivor::Gui {

void TerminationSignals::blockInThisProcess()
{
    SignalNotifier::block({SIGINT, SIGTERM});
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    auto* notifier = new SignalNotifier({SIGINT, SIGTERM}, this);
    connect(notifier, &SignalNotifier::received, this, &TerminationSignals::onSignal);
}

void TerminationSignals::onSignal(int number)
{
    if (_armed) {
        emit terminationRequested();
        return;
    }
    // Reading the signalfd consumed the signal, so it is raised again, after the default action is
    // back and the number unblocked; while blocked it would only stay pending.
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}

} // namespace Tivor::Gui
