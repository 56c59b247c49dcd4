/*
 * Turns blocked signals into a Qt signal by reading them from a signalfd. The same numbers must be
 * blocked before an object is made, since a signal that is not blocked is handled in the usual way
 * instead of waiting to be read. If signalfd fails, no notifier exists and received is never
 * emitted.
 */
#include "SignalNotifier.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Tivor::Gui {

namespace {

sigset_t setOf(std::initializer_list<int> numbers)
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : numbers) {
        sigaddset(&set, number);
    }
    return set;
}

} // namespace

void SignalNotifier::block(std::initializer_list<int> numbers)
{
    const sigset_t set = setOf(numbers);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalNotifier::SignalNotifier(std::initializer_list<int> numbers, QObject* parent) : QObject(parent)
{
    const sigset_t set = setOf(numbers);
    _fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (_fd >= 0) {
        _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &SignalNotifier::onReadable);
    }
}

SignalNotifier::~SignalNotifier()
{
    // The notifier goes first because it watches the descriptor closed below.
    delete _notifier;
    if (_fd >= 0) {
        close(_fd);
    }
}

void SignalNotifier::onReadable()
{
    signalfd_siginfo info{};
    // The descriptor is non-blocking, so read fails once no signal is pending and the loop ends.
    while (read(_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        emit received(static_cast<int>(info.ssi_signo));
    }
}

} // namespace Tivor::Gui
