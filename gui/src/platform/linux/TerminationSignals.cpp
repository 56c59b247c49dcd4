#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Tivor::Gui {

namespace {

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void TerminationSignals::blockInThisProcess()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    const sigset_t set = terminationSet();
    _fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (_fd >= 0) {
        _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    }
}

TerminationSignals::~TerminationSignals()
{
    delete _notifier;
    if (_fd >= 0) {
        close(_fd);
    }
}

void TerminationSignals::onReadable()
{
    signalfd_siginfo info{};
    while (read(_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (_armed) {
            emit terminationRequested();
            continue;
        }
        const int number = static_cast<int>(info.ssi_signo);
        std::signal(number, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(number);
    }
}

} // namespace Tivor::Gui
